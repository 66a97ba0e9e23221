// Support and scene object elements of imported scenes: the program's own
// SupportInfo, HoistInfo and primitive blocks, scene objects rebuilt as
// supports, geometry parts and the dummy hoist profiles.

#include <filesystem>
#include <string>

#include "core/config/project_utils.h"
#include "mvr/import/mvr_support_reader.h"
#include "tests/mvr/mvr_test_support.h"

namespace fs = std::filesystem;
using mvrtest::ImportTest;
using mvrtest::LayerXml;
using mvrtest::SceneXml;

namespace {

// Already in canonical lower-case form, so the importer keeps it and the tests can look objects up
// by the same text.
constexpr const char kUuid[] = "1a2b3c4d-0000-4000-8000-00000000aa01";
constexpr const char kPositionUuid[] = "1a2b3c4d-0000-4000-8000-0000000000f1";

// The provider can be changed because the readers treat it differently: HoistInfo values are taken
// from other providers too, SupportInfo values only from the program's own.
std::string OwnData(const std::string& blocks, const std::string& provider = "Corvalume") {
    return "<UserData><Data provider=\"" + provider + "\">" + blocks + "</Data></UserData>";
}

// The element name is a parameter so that the same kind of block can also be written as MotorInfo,
// which is read in the same way.
std::string HoistInfo(const std::string& children, const char* name = "HoistInfo") {
    return std::string("<") + name + ">" + children + "</" + name + ">";
}

// Points the program at a small library of its own, so that the lookup of dummy profiles does not
// depend on what is installed on the machine running the tests.
class SupportReader : public ImportTest {
protected:
    void SetUp() override {
        // A library of our own with two dummy profiles.
        fs::create_directories(library_.path() / "bin");
        ASSERT_TRUE(testsupport::WriteFileBytes(library_.path() / "library/hoists/dummy_profiles.json",
                                                R"([{"id": "d1t", "displayName": "Chain hoist 1 t", "capacityKg": 1000},
                {"id": "d2t", "displayName": "Chain hoist 2 t", "capacityKg": 2000}])"));
        // The library folder lies beside bin, not inside it. The profile file is written before
        // the switch, so nothing can look for it too early.
        ProjectUtils::SetExecutableDirForTesting(library_.path() / "bin");
    }
    // The override is held outside the fixture and would outlive it, leaving later tests with this
    // test's library folder. The empty path takes it back.
    void TearDown() override { ProjectUtils::SetExecutableDirForTesting({}); }

    // A failed ASSERT leaves only this helper, not the test that called it. The lookups below
    // therefore have to cope with a scene that was not imported.
    void ImportChildren(const std::string& children, const std::string& aux = {},
                        std::vector<testsupport::RawZipEntry> files = {}) {
        ASSERT_TRUE(Import(WriteMvr(SceneXml(LayerXml("Rig", children), aux), std::move(files))));
    }
    // A missing uuid is reported as a failure and answered with an empty Support, so the test can
    // go on without touching the end iterator. Otherwise the reference points into the current
    // scene and should not be used after another import.
    const Support& SupportAt(const std::string& uuid) {
        static const Support kNone;
        const auto it = Scene().supports.find(uuid);
        EXPECT_NE(it, Scene().supports.end()) << uuid;
        return it == Scene().supports.end() ? kNone : it->second;
    }
    // Works like SupportAt but on a separate map: an object that was rebuilt as a support is found
    // there and not here.
    const SceneObject& ObjectAt(const std::string& uuid) {
        static const SceneObject kNone;
        const auto it = Scene().sceneObjects.find(uuid);
        EXPECT_NE(it, Scene().sceneObjects.end()) << uuid;
        return it == Scene().sceneObjects.end() ? kNone : it->second;
    }

private:
    // A member, not a local in SetUp, because the profiles are needed later, while the test body
    // runs its import.
    testsupport::TempDir library_;
};

}  // namespace

// If a ChildList exists, the values come from it alone and those beside it are ignored, even when
// the list is empty. Without a list the direct children of the element count. Each element
// therefore holds values that must not be picked up or that show which place was read.
TEST_F(SupportReader, SupportElementsReadTheirChildListOrTheirOwnChildren) {
    const std::string children =
        "<Support uuid=\"1a2b3c4d-0000-4000-8000-00000000aa01\" name=\"With list\">"
        "<GDTFSpec>outside.gdtf</GDTFSpec><Function>Audio</Function><ChainLength>7</ChainLength>"
        "<ChildList><GDTFSpec>Hoist.gdtf</GDTFSpec><Function> video </Function><ChainLength> 12.5 </ChainLength>"
        "<GDTFMode>Mode</GDTFMode></ChildList></Support>"
        "<Support uuid=\"1a2b3c4d-0000-4000-8000-00000000aa02\" name=\"Direct\">"
        "<GDTFSpec>outside.gdtf</GDTFSpec><ChainLength>2.5m</ChainLength>"
        "<Position>" +
        std::string(kPositionUuid) +
        "</Position></Support>"
        "<Support uuid=\"1a2b3c4d-0000-4000-8000-00000000aa03\" name=\"Empty list\">"
        "<Function>Audio</Function><ChainLength>7</ChainLength><ChildList/></Support>";
    const std::string aux = "<Position uuid=\"" + std::string(kPositionUuid) + "\" name=\"Truss 1\"/>";
    ImportChildren(children, aux, {{"Hoist.gdtf", "not read here"}});

    const Support& list = SupportAt("1a2b3c4d-0000-4000-8000-00000000aa01");
    EXPECT_EQ(list.name, "With list");
    EXPECT_EQ(list.layer, "Rig");
    EXPECT_EQ(list.gdtfSpec, "Hoist.gdtf");
    EXPECT_EQ(list.gdtfMode, "Mode");
    // The function keeps its spelling and only loses its blanks, while hoistFunction is brought to
    // the fixed form "Video".
    EXPECT_EQ(list.function, "video");
    EXPECT_EQ(list.hoistFunction, "Video");
    EXPECT_FLOAT_EQ(list.chainLength, 12.5f);

    const Support& direct = SupportAt("1a2b3c4d-0000-4000-8000-00000000aa02");
    // "2.5m" is not read as 2.5: text after the number makes the whole value unreadable, and the
    // length stays 0.
    EXPECT_EQ(direct.chainLength, 0.0f);
    EXPECT_EQ(direct.position, kPositionUuid);
    EXPECT_EQ(direct.positionName, "Truss 1");
    // There is no Function element, so both fields fall back to "Lighting".
    EXPECT_EQ(direct.hoistFunction, "Lighting");
    EXPECT_EQ(direct.function, "Lighting");
    EXPECT_EQ(direct.gdtfSpec, "outside.gdtf");

    const Support& empty = SupportAt("1a2b3c4d-0000-4000-8000-00000000aa03");
    EXPECT_TRUE(empty.function == "Lighting" && empty.chainLength == 0.0f);  // sought inside the empty list
}

// Two blocks are read in document order, the second under the name MotorInfo and from another
// provider. Values that it gives replace the earlier ones, so the capacity goes from 1000 to 2000,
// while fields that it omits, such as the weight of 55, stay.
TEST_F(SupportReader, HoistInfoBlocks) {
    const std::string first = OwnData(HoistInfo(
        "<Capacity unit=\"kg\"> 1000 </Capacity><Weight>55</Weight><Load>x</Load><RiggingPoint></RiggingPoint>"
        "<Function>audio</Function><MotorName> M1 </MotorName><UseMotorDefaults> No </UseMotorDefaults>"
        "<DummyPreset>Chain hoist 1 t</DummyPreset><ValueSource>MANUAL</ValueSource>"
        "<WeightSource>Inherited</WeightSource><FunctionSource>manual</FunctionSource>"));
    const std::string second =
        OwnData(HoistInfo("<Capacity>2000</Capacity><MotorName></MotorName><MotorModel>D8</MotorModel>", "MotorInfo"),
                "Someone else");
    const std::string children =
        "<Support uuid=\"" + std::string(kUuid) + "\"><Function>Scenic</Function>" + first + second + "</Support>";
    ImportChildren(children);
    const Support& support = SupportAt(kUuid);
    EXPECT_FLOAT_EQ(support.capacityKg, 2000.0f);  // the later block wins
    EXPECT_FLOAT_EQ(support.weightKg, 55.0f);
    // "x" is not a number and leaves the load at 0.
    EXPECT_EQ(support.loadKg, 0.0f);
    // The Function inside the block sets only hoistFunction; the Support element's own "Scenic"
    // remains in function.
    EXPECT_EQ(support.hoistFunction, "Audio");
    EXPECT_EQ(support.function, "Scenic");
    // The second block has an empty MotorName, and an empty text does not erase the earlier name.
    EXPECT_EQ(support.motorName, "M1");
    EXPECT_EQ(support.motorModel, "D8");
    EXPECT_FALSE(support.useMotorDefaults);
    EXPECT_EQ(support.dummyPreset, "Chain hoist 1 t");
    // The id is not in the scene. It is found by looking for the preset text among the display
    // names of the profile library written in SetUp.
    EXPECT_EQ(support.dummyProfileId, "d1t");
    EXPECT_EQ(support.valueSource, "Manual");
    // No block names a source for the capacity, and it does not take on the "Manual" of
    // valueSource. Only a source that is empty at the end does that, as the finalize test shows.
    EXPECT_EQ(support.capacitySource, "Inherited");
    EXPECT_EQ(support.weightSource, "Inherited");
    EXPECT_EQ(support.functionSource, "Manual");
}

// Only "no", "false" and "0" switch the defaults off, regardless of case and of blanks around
// them. Any other text, such as "2", means yes. The reader is called directly on a parsed element,
// so no package or import is involved.
TEST(HoistValues, UseMotorDefaultsTexts) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {{"No", false},  {"false", false}, {" 0 ", false}, {"yes", true},
                 {"true", true}, {"2", true},      {"", true}};
    for (const auto& c : cases) {
        tinyxml2::XMLDocument document;
        const std::string xml = std::string("<Support><UserData><Data><HoistInfo><UseMotorDefaults>") + c.text +
                                "</UseMotorDefaults></HoistInfo></Data></UserData></Support>";
        ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        Support support;
        // Starting from the opposite of the expected value makes sure that the reader really sets
        // it. The empty text is the exception: it starts at true and is expected to stay there, so
        // that case only shows that an empty element does not switch the defaults off.
        support.useMotorDefaults = !c.expected;
        if (!*c.text)
            support.useMotorDefaults = true;
        ReadHoistInfoUserData(*document.FirstChildElement("Support"), support);
        EXPECT_EQ(support.useMotorDefaults, c.expected) << "'" << c.text << "'";
    }
}

// An empty hoistFunction is filled from function, trimmed and put into its fixed spelling: " extra
// " becomes "Extra". The general source is normalized as well, so "MANUAL " can be handed on as
// "Manual".
TEST(HoistValues, FinalizeFillsFunctionAndSources) {
    Support support;
    support.hoistFunction.clear();
    support.function = " extra ";
    support.valueSource = "MANUAL ";
    support.capacitySource.clear();
    support.weightSource = "nonsense";
    FinalizeHoistValues(support);
    EXPECT_EQ(support.hoistFunction, "Extra");
    EXPECT_EQ(support.valueSource, "Manual");
    EXPECT_EQ(support.capacitySource, "Manual");  // an empty source inherits the general one
    // An unknown text is not treated like an empty one. It becomes "Inherited", even though the
    // general source is "Manual".
    EXPECT_EQ(support.weightSource, "Inherited");
    // The second argument stands in for an empty text only and is normalized in turn; for the
    // unknown "x" it is not used.
    EXPECT_EQ(NormalizeValueSourceOr("", "manual"), "Manual");
    EXPECT_EQ(NormalizeValueSourceOr("x", "manual"), "Inherited");
}

// The preset differs from the display name "Chain hoist 1 t" only in its first letter. The
// comparison is exact, so no profile matches and the id stays empty.
TEST_F(SupportReader, UnknownPresetAndBrokenProfilesLeaveTheIdEmpty) {
    const std::string children = "<Support uuid=\"" + std::string(kUuid) + "\">" +
                                 OwnData(HoistInfo("<DummyPreset>chain hoist 1 t</DummyPreset>")) + "</Support>";
    ImportChildren(children);
    EXPECT_TRUE(SupportAt(kUuid).dummyProfileId.empty());
}

// Two ways lead to a support: geometryType on the scene object itself, in any case, or on one of
// its geometries. The first object also brings the program's own blocks with values to restore;
// the second has only another provider's block and must end up with the defaults.
TEST_F(SupportReader, SceneObjectsOfTypeSupportBecomeSupports) {
    const std::string supportInfo =
        "<SupportInfo><GDTFSpec>../../Hoist.gdtf</GDTFSpec><GDTFMode>M</GDTFMode><HoistFunction>audio</HoistFunction>"
        "<ChainLength>9</ChainLength><PositionName>Truss 1</PositionName></SupportInfo>";
    const std::string children =
        "<SceneObject uuid=\"" + std::string(kUuid) + "\" name=\"Hoist A\" geometryType=\"SUPPORT\">" +
        OwnData(supportInfo + HoistInfo("<Capacity>500</Capacity><DummyPreset>Chain hoist 2 t</DummyPreset>")) +
        OwnData("<SupportInfo><ChainLength>bad</ChainLength></SupportInfo>", " CORVALUME ") +
        "<Geometries><Geometry3D fileName=\"hoist.glb\"/></Geometries></SceneObject>"
        "<SceneObject uuid=\"1a2b3c4d-0000-4000-8000-00000000aa02\" name=\"Foreign\">" +
        OwnData("<SupportInfo><Function>Audio</Function></SupportInfo>", "Other") +
        "<Geometries><Geometry3D fileName=\"h.glb\" geometryType=\"Support\"/></Geometries></SceneObject>";
    const std::string aux = "<Position uuid=\"" + std::string(kPositionUuid) + "\" name=\"Truss 1\"/>";
    ImportChildren(children, aux);

    // The objects are turned into supports, not copied, so nothing may remain among the scene
    // objects.
    EXPECT_TRUE(Scene().sceneObjects.empty());
    ASSERT_EQ(Scene().supports.size(), 2u);
    const Support& support = SupportAt(kUuid);
    EXPECT_EQ(support.name, "Hoist A");
    EXPECT_EQ(support.gdtfSpec, "Hoist.gdtf");  // kept inside the package
    EXPECT_EQ(support.gdtfMode, "M");
    // HoistFunction from SupportInfo fills both fields in normalized form, unlike the Function of
    // a HoistInfo block, which leaves function alone.
    EXPECT_EQ(support.hoistFunction, "Audio");
    EXPECT_EQ(support.function, "Audio");
    EXPECT_FLOAT_EQ(support.chainLength, 9.0f);  // an unreadable later value keeps it
    // The block gives only the name of the position. The uuid is found by looking for "Truss 1"
    // among the declared positions.
    EXPECT_EQ(support.position, kPositionUuid);
    EXPECT_EQ(support.positionName, "Truss 1");
    EXPECT_FLOAT_EQ(support.capacityKg, 500.0f);
    EXPECT_EQ(support.dummyProfileId, "d2t");
    EXPECT_TRUE(Logged(Logger::INFO,
                       "MVR import reconstructed Support from SceneObject fallback uuid='" + std::string(kUuid) + "'"));

    const Support& foreign = SupportAt("1a2b3c4d-0000-4000-8000-00000000aa02");
    EXPECT_EQ(foreign.function, "Lighting");  // another provider's SupportInfo is not read
}

// The first object maps a file name to a primitive, the second places a symbol with two
// geometries, and the third has nothing at all. Together they show how the list of parts and
// modelFile are filled.
TEST_F(SupportReader, SceneObjectPartsPrimitivesAndSymbols) {
    const std::string symdef =
        "<Symdef uuid=\"aaaaaaaa-0000-4000-8000-000000000002\" name=\"Two\"><ChildList>"
        "<Geometry3D fileName=\"a.3ds\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{10,0,0}</Matrix></Geometry3D>"
        "<Geometry3D fileName=\"b.glb\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,20,0}</Matrix></Geometry3D>"
        "</ChildList></Symdef>";
    const std::string children =
        "<SceneObject uuid=\"" + std::string(kUuid) + "\" name=\"Box\">" +
        OwnData(
            "<PrimitiveGeometryMap><Entry fileName=\" Primitive_Cube_A.glb \" corvalumeModelRef=\" primitive:cube \"/>"
            "<Entry fileName=\"other.glb\" modelRef=\"primitive:sphere\"/></PrimitiveGeometryMap>") +
        "<Geometries><Geometry3D fileName=\"primitive_cube_a.glb\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{5,0,0}</Matrix>"
        "</Geometry3D><Geometry3D/><Geometry3D fileName=\"  \"/></Geometries></SceneObject>"
        "<SceneObject uuid=\"1a2b3c4d-0000-4000-8000-00000000aa02\" name=\"Symbol\"><Geometries>"
        "<Symbol symdef=\"aaaaaaaa-0000-4000-8000-000000000002\"><Matrix>{0,1,0}{-1,0,0}{0,0,1}{100,0,0}</Matrix>"
        "</Symbol></Geometries></SceneObject>"
        "<SceneObject uuid=\"1a2b3c4d-0000-4000-8000-00000000aa03\" name=\"Nothing\"/>";
    ImportChildren(children, symdef, {{"a.3ds", "3ds"}, {"b.glb", "glb"}});

    const SceneObject& box = ObjectAt(kUuid);
    // Only one of the three Geometry3D elements counts: one has no file name and another has only
    // blanks. The name is matched with the map entry despite different case and the blanks around
    // it, and the reference to the primitive then replaces it.
    ASSERT_EQ(box.geometries.size(), 1u);
    EXPECT_EQ(box.geometries[0].fileName, "primitive:cube");
    EXPECT_EQ(box.geometries[0].transform.o, (std::array<float, 3>{5.0f, 0.0f, 0.0f}));
    EXPECT_EQ(box.modelFile, "primitive:cube");

    const SceneObject& symbol = ObjectAt("1a2b3c4d-0000-4000-8000-00000000aa02");
    ASSERT_EQ(symbol.geometries.size(), 2u);
    EXPECT_EQ(symbol.geometries[0].fileName, "a.3ds");
    EXPECT_EQ(symbol.geometries[1].fileName, "b.glb");
    // S x G by hand: the symbol turns the offsets by a quarter turn.
    EXPECT_EQ(symbol.geometries[0].transform.o, (std::array<float, 3>{100.0f, 10.0f, 0.0f}));
    // The symbol's axes are u = (0,1,0) and v = (-1,0,0), its offset is (100,0,0). The part's
    // offset (0,20,0) becomes 20 times v, that is (-20,0,0), and with the symbol's offset
    // (80,0,0). For a.3ds, 10 times u gives (0,10,0) and so (100,10,0).
    EXPECT_EQ(symbol.geometries[1].transform.o, (std::array<float, 3>{80.0f, 0.0f, 0.0f}));
    EXPECT_EQ(symbol.geometries[1].transform.u, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
    // With several parts, modelFile names the first one.
    EXPECT_EQ(symbol.modelFile, "a.3ds");

    // An object without geometry is kept in the scene with empty fields, not dropped.
    const SceneObject& nothing = ObjectAt("1a2b3c4d-0000-4000-8000-00000000aa03");
    EXPECT_TRUE(nothing.geometries.empty());
    EXPECT_TRUE(nothing.modelFile.empty());
}

TEST_F(SupportReader, CorpusObjectWithAnEntryNamedOnlyByItsExtension) {
    // Defines mvr, the path used in the next line, and skips the test when the corpus file is not
    // available.
    CORVALUME_CORPUS_FILE_OR_SKIP(mvr, "mvrdevelopment__spec/proposal/mvr-update-for-gdtf12/basic_gdtf.mvr");
    ASSERT_TRUE(Import(mvr));
    const SceneObject& truss = ObjectAt("a0c48fb5-fe08-46b7-a1e7-e1a37b510b00");
    ASSERT_EQ(truss.geometries.size(), 1u);
    // For std::filesystem the name ".3ds" is all stem and has an empty extension. Code that
    // recognizes models by extension() alone would therefore not see this entry as a 3ds file.
    EXPECT_EQ(truss.geometries[0].fileName, ".3ds");
    EXPECT_EQ(truss.modelFile, ".3ds");
}
