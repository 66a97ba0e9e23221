// The scene description walk: layers, groups, placements, uuids, positions,
// symbol definitions, colours, progress and the summary lines.

#include <array>
#include <cmath>

#include "core/base/uuid_utils.h"
#include "mvr/import/mvr_geometry.h"
#include "tests/mvr/mvr_test_support.h"

namespace {

using mvrtest::ImportTest;
using mvrtest::LayerXml;
using mvrtest::SceneXml;

// A placement as a 4x4 matrix with the axes and the offset as columns,
// multiplied by hand (independent of the code under test).
using Mat4 = std::array<std::array<double, 4>, 4>;

// The twelve numbers are four triples in file order: three axes, then the offset. Triple col
// becomes column col, so in the nested group test the last triple {1000, -250, 300} ends up in
// r[0][3], r[1][3] and r[2][3].
Mat4 ToMat4(const std::array<double, 12>& m) {
    Mat4 r{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col)
            r[row][col] = m[col * 3 + row];
    }
    // The bottom row lets Mul carry offsets along: the 1 multiplies the left matrix's offset
    // column into the result. With zeros here the parent's offset would drop out of each product.
    r[3] = {0, 0, 0, 1};
    return r;
}

// Applies b first and then a, so a parent placement belongs on the left and its child on the
// right. The braces on r matter, because the loop adds into cells that must start at zero.
Mat4 Mul(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

// Writes the triples in the order in which ToMat4 reads them, so one array can serve both as scene
// input and as the expected value. Nine significant digits are enough for a float; what a double
// such as cos(0.5) loses beyond them is far below the tolerance of ExpectPlacement.
std::string MatrixXml(const std::array<double, 12>& m) {
    std::string text = "<Matrix>";
    for (int axis = 0; axis < 4; ++axis) {
        text += "{";
        for (int i = 0; i < 3; ++i) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.9g", m[axis * 3 + i]);
            text += buffer;
            if (i < 2)
                text += ",";
        }
        text += "}";
    }
    return text + "</Matrix>";
}

// Compares the three upper rows only, as the bottom row is constant and Matrix has no place for
// it. The tolerance is absolute up to a magnitude of 1 and relative above it: an expected 0.5 may
// be off by 0.0001, an expected 1000 by 0.1. The pointer array gives the named columns u, v, w and
// o the same index as the columns of Mat4.
void ExpectPlacement(const Matrix& actual, const Mat4& expected) {
    const std::array<const std::array<float, 3>*, 4> axes = {&actual.u, &actual.v, &actual.w, &actual.o};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR((*axes[col])[row], expected[row][col], 1e-4 * std::max(1.0, std::fabs(expected[row][col])))
                << "column " << col << " row " << row;
}

// An empty uuid leaves the attribute out altogether, which is how the tests ask for a generated
// uuid. Name and inner are pasted in unescaped, so callers must pass text that is already valid
// XML.
std::string FixtureXml(const std::string& uuid, const std::string& name, const std::string& inner = {}) {
    return "<Fixture" + (uuid.empty() ? std::string() : " uuid=\"" + uuid + "\"") + " name=\"" + name + "\">" + inner +
           "</Fixture>";
}

class SceneReader : public ImportTest {};

// The outer group turns by 0.5 rad about z, the inner one by 0.5 rad about x, and the fixture by a
// quarter turn about z. Turns about different axes do not commute, so a reader that multiplies in
// the wrong order cannot pass by luck.
TEST_F(SceneReader, NestedGroupsComposePlacementsAndListDirectChildrenOnly) {
    const double c = std::cos(0.5), s = std::sin(0.5);
    const std::array<double, 12> outer = {c, s, 0, -s, c, 0, 0, 0, 1, 1000, -250, 300};
    const std::array<double, 12> inner = {1, 0, 0, 0, c, s, 0, -s, c, 10, 500, 200};
    const std::array<double, 12> own = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30};
    const std::string xml = SceneXml(LayerXml(
        "Rig", "<GroupObject uuid=\"aaaaaaaa-0000-0000-0000-000000000001\" name=\"Outer\">" + MatrixXml(outer) +
                   "<ChildList><GroupObject uuid=\"aaaaaaaa-0000-0000-0000-000000000002\" name=\"Inner\">" +
                   MatrixXml(inner) + "<ChildList>" +
                   FixtureXml("aaaaaaaa-0000-0000-0000-000000000003", "Spot", MatrixXml(own)) +
                   "</ChildList></GroupObject></ChildList></GroupObject>"));
    ASSERT_TRUE(Import(WriteMvr(xml)));

    const MvrScene& scene = Scene();
    const Fixture& fixture = scene.fixtures.at("aaaaaaaa-0000-0000-0000-000000000003");
    // The chain runs from the outermost parent on the left to the fixture's own matrix on the
    // right. The layer has no matrix here and adds nothing.
    ExpectPlacement(fixture.transform, Mul(Mul(ToMat4(outer), ToMat4(inner)), ToMat4(own)));
    EXPECT_EQ(fixture.layer, "Rig");

    const GroupObject& outerGroup = scene.groupObjects.at("aaaaaaaa-0000-0000-0000-000000000001");
    const GroupObject& innerGroup = scene.groupObjects.at("aaaaaaaa-0000-0000-0000-000000000002");
    // Each list holds one entry: the outer group names the inner group, with 4 as the first
    // member, and the inner group names the fixture, with 0. The fixture must not show up in the
    // outer list, although it lies below that group too.
    EXPECT_EQ(outerGroup.children, (std::vector<GroupChildRef>{{4, "aaaaaaaa-0000-0000-0000-000000000002"}}));
    EXPECT_EQ(innerGroup.children, (std::vector<GroupChildRef>{{0, "aaaaaaaa-0000-0000-0000-000000000003"}}));
    EXPECT_EQ(innerGroup.parentGroupUuid, outerGroup.uuid);
    EXPECT_TRUE(outerGroup.parentGroupUuid.empty());
    // A group keeps two placements: transform is composed with its parents like that of a fixture,
    // while localTransform stays as written in its own Matrix element.
    ExpectPlacement(innerGroup.transform, Mul(ToMat4(outer), ToMat4(inner)));
    ExpectPlacement(innerGroup.localTransform, ToMat4(inner));
    EXPECT_TRUE(Logged(Logger::INFO, "MVR import preserved GroupObject count=2"));
}

// Placements add up along every ancestor, whatever its element type. B gets 5000 in z from the
// layer, 100 in x from fixture A and 50 in y of its own. C has no matrix, so it takes over the 7
// of the focus point and the layer's 5000.
TEST_F(SceneReader, LayerMatrixLiftsItsObjectsAndChildListsOfAnyElementAreRead) {
    const std::string xml =
        SceneXml(LayerXml("Elevated",
                          FixtureXml("bbbbbbbb-0000-0000-0000-000000000001", "A",
                                     "<Matrix>{1,0,0}{0,1,0}{0,0,1}{100,0,0}</Matrix>"
                                     "<ChildList>" +
                                         FixtureXml("bbbbbbbb-0000-0000-0000-000000000002", "B",
                                                    "<Matrix>{1,0,0}{0,1,0}{0,0,1}{0,50,0}</Matrix>") +
                                         "</ChildList>") +
                              "<FocusPoint uuid=\"bbbbbbbb-0000-0000-0000-00000000000f\">"
                              "<Matrix>{1,0,0}{0,1,0}{0,0,1}{7,0,0}</Matrix><ChildList>" +
                              FixtureXml("bbbbbbbb-0000-0000-0000-000000000003", "C") + "</ChildList></FocusPoint>",
                          "", "<Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,5000}</Matrix>"));
    ASSERT_TRUE(Import(WriteMvr(xml)));
    const MvrScene& scene = Scene();
    // Exact comparison is fine in this test: the axes are all unit axes and the offsets are small
    // whole numbers, which floats hold and add without rounding.
    EXPECT_EQ(scene.fixtures.at("bbbbbbbb-0000-0000-0000-000000000001").transform.o,
              (std::array<float, 3>{100, 0, 5000}));
    EXPECT_EQ(scene.fixtures.at("bbbbbbbb-0000-0000-0000-000000000002").transform.o,
              (std::array<float, 3>{100, 50, 5000}));
    EXPECT_EQ(scene.fixtures.at("bbbbbbbb-0000-0000-0000-000000000003").transform.o,
              (std::array<float, 3>{7, 0, 5000}));
    // B sits inside another fixture, not directly in the layer, and still has to carry the layer's
    // name.
    EXPECT_EQ(scene.fixtures.at("bbbbbbbb-0000-0000-0000-000000000002").layer, "Elevated");
}

// Four objects cover the cases: a uuid in braces, one in upper case without dashes and with blanks
// around it, a missing one, and a truss that repeats the second in canonical form.
TEST_F(SceneReader, InvalidUuidsFallBackToSeededOnesAndCanonicalOnesPassSilently) {
    const std::string braces = "{9348C96B-AE5E-B828-7A49-E51E6FCA5069}";
    const std::string xml = SceneXml(
        LayerXml("L1", FixtureXml(braces, " Spot 1 ", "<Matrix>{1,0,0}{0,1,0}{0,0,1}{1000,0,2500}</Matrix>") +
                           FixtureXml("  9348C96BAE5EB8287A49E51E6FCA5070 ", "Spot 2") + FixtureXml("", "No id") +
                           "<Truss uuid=\"9348c96b-ae5e-b828-7a49-e51e6fca5070\" name=\"T\"/>"));
    ASSERT_TRUE(Import(WriteMvr(xml)));
    const MvrScene& scene = Scene();

    // Comparing the whole list also proves what is not logged: the undashed uuid and the missing
    // one must pass without this warning.
    EXPECT_EQ(Lines(Logger::WARN, "MVR import: Fixture UUID"),
              std::vector<std::string>{"MVR import: Fixture UUID '" + braces +
                                       "' is invalid. Applying deterministic fallback."});
    // The seed joins kind, layer, trimmed name, matrix text and the uuid as written, so importing
    // the same scene again gives the same uuid. Changing any part of this format changes the uuids
    // of such objects. Only the seed trims the name; the stored name keeps its blanks, as checked
    // below.
    const std::string seeded = MakeNameBasedUuid("mvr:Fixture:L1:Spot 1:{1,0,0}{0,1,0}{0,0,1}{1000,0,2500}:" + braces);
    ASSERT_TRUE(scene.fixtures.count(seeded));
    EXPECT_EQ(scene.fixtures.at(seeded).name, " Spot 1 ");

    EXPECT_TRUE(scene.fixtures.count("9348c96b-ae5e-b828-7a49-e51e6fca5070"));
    // Without a uuid the seed still ends in the colon, and without a Matrix element it holds the
    // identity placement as text.
    EXPECT_TRUE(scene.fixtures.count(MakeNameBasedUuid("mvr:Fixture:L1:No id:{1,0,0}{0,1,0}{0,0,1}{0,0,0}:")));

    // One uuid set for all kinds: the truss collides with the second fixture.
    EXPECT_EQ(Lines(Logger::WARN, "MVR import: UUID collision"),
              std::vector<std::string>{"MVR import: UUID collision for Truss "
                                       "'9348c96b-ae5e-b828-7a49-e51e6fca5070'. Applying controlled fallback UUID."});
    // The seed for a collision has the disputed uuid with #1 at its end. This sets it apart from
    // the plain fallback seed of the same object.
    EXPECT_TRUE(scene.trusses.count(
        MakeNameBasedUuid("mvr:Truss:L1:T:{1,0,0}{0,1,0}{0,0,1}{0,0,0}:9348c96b-ae5e-b828-7a49-e51e6fca5070#1")));
}

// P1 gets a uuid seeded from its old uuid and its name, while the upper-case one is merely put in
// lower case. The references in the fixtures have to go through the same change, or they would
// point at keys that are no longer in the position map.
TEST_F(SceneReader, NonCanonicalPositionUuidsAreMigratedAndReferencesResolveToThem) {
    const std::string aux = "<Position uuid=\"P1\" name=\"Truss 1\"/>"
                            "<Position uuid=\"AABBCCDD-0000-0000-0000-000000000001\" name=\"Upper\"/>";
    const std::string xml = SceneXml(
        LayerXml("L", FixtureXml("cccccccc-0000-0000-0000-000000000001", "A", "<Position>P1</Position>") +
                          FixtureXml("cccccccc-0000-0000-0000-000000000002", "B",
                                     "<Position>AABBCCDD-0000-0000-0000-000000000001</Position>") +
                          FixtureXml("cccccccc-0000-0000-0000-000000000003", "C", "<Position>Stage</Position>")),
        aux);
    ASSERT_TRUE(Import(WriteMvr(xml)));
    const MvrScene& scene = Scene();
    const std::string generated = MakeNameBasedUuid("mvr:legacy-position:P1:Truss 1");
    EXPECT_TRUE(Logged(Logger::WARN, "MVR import migrated non-canonical Position uuid 'P1' -> '" + generated + "'"));
    const Fixture& a = scene.fixtures.at("cccccccc-0000-0000-0000-000000000001");
    EXPECT_EQ(a.position, generated);
    EXPECT_EQ(a.positionName, "Truss 1");
    const Fixture& b = scene.fixtures.at("cccccccc-0000-0000-0000-000000000002");
    EXPECT_EQ(b.position, "aabbccdd-0000-0000-0000-000000000001");
    EXPECT_EQ(b.positionName, "Upper");
    // An undeclared reference becomes a position named by itself.
    const Fixture& c = scene.fixtures.at("cccccccc-0000-0000-0000-000000000003");
    EXPECT_EQ(c.positionName, "Stage");
    // Two declared positions and the one made from the reference "Stage", which serves as both key
    // and name.
    EXPECT_EQ(scene.positions.size(), 3u);
    EXPECT_EQ(scene.positions.at("Stage"), "Stage");
}

// The walk counts groups as well as fixtures: 30 loose fixtures and 10 groups with 2 fixtures each
// give 30 + 10 + 20 = 60 elements, of which 50 are fixtures. The first total belongs to the walk,
// the second to the mode resolution.
TEST_F(SceneReader, ProgressIsReportedAtTheFirstEveryTwentyFifthAndTheLastElement) {
    std::string children;
    int serial = 0;
    // The running number gives each fixture its own name. They have no uuid and no matrix, so
    // equal names would yield equal seeds and thus uuid collisions.
    auto nextFixture = [&serial] { return FixtureXml("", std::to_string(++serial)); };
    for (int i = 0; i < 30; ++i)
        children += nextFixture();
    for (int g = 0; g < 10; ++g) {
        children += "<GroupObject name=\"G";
        children += std::to_string(g);
        children += "\"><ChildList>";
        children += nextFixture();
        children += nextFixture();
        children += "</ChildList></GroupObject>";
    }
    std::vector<MvrImporter::ProgressState> reports;
    ASSERT_TRUE(Import(WriteMvr(SceneXml(LayerXml("L", children))),
                       [&](const MvrImporter::ProgressState& state) { reports.push_back(state); }));

    // Only the start of the message is compared, because the text goes on after the bracket. The
    // total must be 60 from the first report on, so the elements have to be counted before the
    // walk.
    std::vector<int> walk;
    for (const auto& state : reports) {
        if (state.message.rfind("Importing scene objects (", 0) == 0) {
            walk.push_back(state.current);
            EXPECT_EQ(state.total, 60);
        }
    }
    EXPECT_EQ(walk, (std::vector<int>{1, 25, 50, 60}));
    // An ASSERT, because the lines below index into the list and would read past its end if
    // reports were missing.
    ASSERT_GE(reports.size(), 4u);
    EXPECT_EQ(reports[0].message, "Preparing import...");
    EXPECT_EQ(reports[1].message, "Extracting package resources...");
    EXPECT_EQ(reports[2].message, "Parsing scene data...");
    // The mode resolution closes the import: its stage text, then its
    // fixture loop (the first, every fiftieth and the last fixture).
    std::vector<std::pair<int, int>> modes;
    // The size of the list stands for "not found"; the ASSERT_LT below then fails if the building
    // stage was never reported.
    std::size_t building = reports.size();
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (reports[i].message == "Building fixtures, trusses, and objects...")
            building = i;
        if (reports[i].message == "Resolving GDTF modes...")
            modes.emplace_back(reports[i].current, reports[i].total);
    }
    ASSERT_LT(building, reports.size());
    // The left side is the number of reports after the building stage. It must match the number of
    // mode reports, so an additional stage at the end would be noticed here.
    EXPECT_EQ(reports.size() - building - 1, modes.size());
    // The fiftieth fixture is also the last one, and it must be reported once, not twice.
    EXPECT_EQ(modes, (std::vector<std::pair<int, int>>{{1, 50}, {50, 50}}));
    EXPECT_EQ(Scene().fixtures.size(), 50u);
}

// The first import has no layer named "No Layer", so a default layer is added for the fixture in
// the nameless one. The second declares a layer of that name with its own uuid, and then no
// default may appear beside it.
TEST_F(SceneReader, LayersRecordsAndTheDefaultLayer) {
    const std::string xml =
        SceneXml(LayerXml("", FixtureXml("dddddddd-0000-0000-0000-000000000001", "Unlayered")) +
                 LayerXml("Red", "", "", "<Color>0.64,0.33,21.26</Color>") + "<Layer name=\"A\"/><Layer name=\"B\"/>");
    ASSERT_TRUE(Import(WriteMvr(xml)));
    const MvrScene& scene = Scene();
    EXPECT_EQ(scene.fixtures.at("dddddddd-0000-0000-0000-000000000001").layer, "No Layer");
    // Two layers without uuid share the empty key; the later one stays.
    ASSERT_TRUE(scene.layers.count(""));
    EXPECT_EQ(scene.layers.at("").name, "B");
    ASSERT_TRUE(scene.layers.count("layer_default"));
    EXPECT_EQ(scene.layers.size(), 2u);  // "" (B) and the default; "Red" has no uuid either
    EXPECT_EQ(scene.layers.at("layer_default").name, "No Layer");

    // The second import replaces the scene, so the reference taken above must not be relied on for
    // the old contents. Scene() is therefore called anew below.
    ClearLines();
    const std::string named =
        SceneXml(LayerXml("No Layer", "", "eeeeeeee-0000-0000-0000-000000000001") +
                 LayerXml("Red", "", "eeeeeeee-0000-0000-0000-000000000002", "<Color>0.64,0.33,21.26</Color>"));
    ASSERT_TRUE(Import(WriteMvr(named, {}, "named.mvr")));
    EXPECT_FALSE(Scene().layers.count("layer_default"));
    EXPECT_EQ(Scene().layers.at("eeeeeeee-0000-0000-0000-000000000002").color, "#FF0000");
}

// The texts hold x, y and the luminance Y. A y of 0 gives no colour, since the conversion from xyY
// divides by it, while a Y of 0 is simply black. The last case shows that blanks around the
// numbers and text after the third one do no harm.
TEST_F(SceneReader, ColoursFromCieTexts) {
    struct Case {
        const char* text;
        const char* hex;
    } cases[] = {
        {"0.3127,0.3290,1", "#FFFFFF"},
        {"0.3127,0.3290,0", "#000000"},
        {"0.3,0,1", ""},
        {"red", ""},
        {"0.64,0.33,0.2126", "#FF0000"},
        {"0.15,0.06,0.0722", "#0000FF"},
        {"0.64,0.33,21.26", "#FF0000"},  // Y on 0 to 100, as MVR writes it
        {"0.312712,0.329008,100.000000", "#FFFFFF"},
        {" 0.3127 , 0.3290 , 1 trailing", "#FFFFFF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CieColorTextToHex(c.text), c.hex) << c.text;
}

// Three imports, from a version that is too new to a document without a scene. All of them
// succeed: neither the version nor the absent Scene node makes an import fail.
TEST_F(SceneReader, VersionHeadAndDocumentsWithoutSceneOrLayers) {
    ASSERT_TRUE(
        Import(WriteMvr(SceneXml("", "", R"(verMajor="1" verMinor="7" provider="Acme" providerVersion="2.1")"))));
    // The text says "Warning", but the line is logged at INFO level, so a search among the WARN
    // lines would miss it.
    EXPECT_TRUE(Logged(Logger::INFO, "Warning: unsupported MVR version 1.7. Results may be incomplete."));
    EXPECT_EQ(Scene().versionMinor, 7);
    EXPECT_EQ(Scene().provider, "Acme");
    EXPECT_EQ(Scene().providerVersion, "2.1");

    ClearLines();
    ASSERT_TRUE(Import(WriteMvr(SceneXml("", "", R"(verMajor="1" verMinor="-1")"), {}, "b.mvr")));
    EXPECT_TRUE(Lines(Logger::INFO, "Warning: unsupported").empty());
    // A negative minor version is kept as read and raises no warning.
    EXPECT_EQ(Scene().versionMinor, -1);

    ClearLines();
    // This setting shows whether the project was reset. It must be gone afterwards, which means
    // that a document without a Scene node still replaces the open project with an empty one.
    ConfigManager::Get().SetValue("scene_reader_sentinel", "1");
    const std::string noScene = "<?xml version=\"1.0\"?><GeneralSceneDescription verMajor=\"1\" verMinor=\"x\"/>";
    ASSERT_TRUE(Import(WriteMvr(noScene, {}, "c.mvr")));
    EXPECT_TRUE(Logged(Logger::INFO, "No Scene node found in GeneralSceneDescription"));
    // The text "x" is not a number, so the minor version ends up as 6 and not as the -1 of the
    // import before.
    EXPECT_EQ(Scene().versionMinor, 6);
    EXPECT_TRUE(Scene().fixtures.empty());
    EXPECT_FALSE(ConfigManager::Get().HasValue("scene_reader_sentinel"));
    EXPECT_TRUE(Lines(Logger::INFO, "Parsed scene").empty());
}

// The import resets the configuration, but both dictionary paths and the log switch belong to the
// machine and must come through. An ordinary project setting must not.
TEST_F(SceneReader, ResetKeepsTheMachineSettingsTheImportReads) {
    ConfigManager& config = ConfigManager::Get();
    config.SetValue("fixtures_dictionary_active_path", "/data/my_fixtures.json");
    config.SetValue("trusses_dictionary_active_path", "/data/my_trusses.json");
    config.SetFloat("mvr_import_detailed_log", 1.0f);
    config.SetValue("some_project_setting", "42");
    ASSERT_TRUE(Import(WriteMvr(SceneXml(LayerXml("L", FixtureXml("", "A"))))));
    EXPECT_EQ(config.GetValue("fixtures_dictionary_active_path"), "/data/my_fixtures.json");
    EXPECT_EQ(config.GetValue("trusses_dictionary_active_path"), "/data/my_trusses.json");
    EXPECT_FLOAT_EQ(config.GetFloat("mvr_import_detailed_log"), 1.0f);
    EXPECT_FALSE(config.HasValue("some_project_setting"));
    // Putting the kept settings back must not count as a change by the user, or a freshly imported
    // project would look modified.
    EXPECT_FALSE(config.IsDirty());
    // The switch survives imports, as just shown, so a later import would not turn it off by
    // itself.
    config.SetFloat("mvr_import_detailed_log", 0.0f);
}

// In SD1 the geometry lies inside a symbol, so its offset is (1,0,0) + (0,2,0) = (1,2,0). SD2
// holds only a symbol that refers to SD1; the reference is not followed here, so SD2 keeps its
// type but gets neither geometry nor file. The definition without uuid has no key and leaves no
// entry.
TEST_F(SceneReader, SymbolDefinitionsCollectNestedGeometryWithComposedPlacements) {
    const std::string aux =
        "<Symdef uuid=\"SD1\" geometryType=\" Truss \"><ChildList>"
        "<Symbol symdef=\"other\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{1,0,0}</Matrix><ChildList>"
        "<Geometry3D fileName=\"deep.glb\" geometryType=\"Pipe\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,2,0}</Matrix>"
        "</Geometry3D></ChildList></Symbol>"
        "<Geometry3D fileName=\"flat.3ds\"/>"
        "</ChildList></Symdef>"
        "<Symdef uuid=\"SD2\" geometryType=\"Marker\"><ChildList><Symbol symdef=\"SD1\"/></ChildList></Symdef>"
        "<Symdef><ChildList><Geometry3D fileName=\"ignored.3ds\"/></ChildList></Symdef>";
    ASSERT_TRUE(Import(WriteMvr(SceneXml("", aux))));
    const MvrScene& scene = Scene();
    ASSERT_EQ(scene.symdefGeometries.at("SD1").size(), 2u);
    const SymdefGeometry& deep = scene.symdefGeometries.at("SD1")[0];
    EXPECT_EQ(deep.fileName, "deep.glb");
    EXPECT_EQ(deep.geometryType, "Pipe");
    EXPECT_EQ(deep.transform.o, (std::array<float, 3>{1, 2, 0}));
    // The maps with a single value per definition describe the first geometry found, here
    // deep.glb. Its type "Pipe" takes precedence over the "Truss" on the Symdef element.
    EXPECT_EQ(scene.symdefFiles.at("SD1"), "deep.glb");
    EXPECT_EQ(scene.symdefTypes.at("SD1"), "Pipe");
    EXPECT_EQ(scene.symdefMatrices.at("SD1").o, (std::array<float, 3>{1, 2, 0}));
    EXPECT_FALSE(scene.symdefGeometries.count("SD2"));
    EXPECT_FALSE(scene.symdefFiles.count("SD2"));
    EXPECT_EQ(scene.symdefTypes.at("SD2"), "Marker");
    EXPECT_EQ(scene.symdefGeometries.size(), 1u);
}

// Both documents fail before the reset: the first is well-formed but has the wrong root, the
// second never closes its elements. Scene, settings and selection are checked separately, since
// each could be lost without the others.
TEST_F(SceneReader, UnreadableFailuresBeforeTheResetKeepTheProject) {
    ConfigManager& config = ConfigManager::Get();
    config.Reset();
    Fixture kept;
    kept.uuid = "ffffffff-0000-0000-0000-000000000001";
    kept.name = "Kept";
    config.GetScene().fixtures[kept.uuid] = kept;
    config.SetValue("sentinel_setting", "still here");
    config.SetSelectedFixtures({kept.uuid});
    // A full copy, not a reference, since a reference would follow any change and the comparison
    // below would hold trivially.
    const MvrScene before = config.GetScene();

    const std::string foo = "<?xml version=\"1.0\"?><Foo/>";
    EXPECT_FALSE(Import(WriteMvr(foo, {}, "foo.mvr")));
    EXPECT_TRUE(Logged(Logger::INFO, "Missing GeneralSceneDescription node"));
    EXPECT_FALSE(Import(WriteMvr("<GeneralSceneDescription><Scene>", {}, "broken.mvr")));
    // Exactly one line, from the broken document. The one with the wrong root loads as XML and is
    // turned down later with its own message.
    EXPECT_EQ(Lines(Logger::INFO, "Failed to load XML: ").size(), 1u);

    EXPECT_EQ(config.GetScene(), before);
    EXPECT_EQ(config.GetValue("sentinel_setting"), "still here");
    EXPECT_EQ(config.GetSelectedFixtures(), std::vector<std::string>{kept.uuid});
}

}  // namespace
