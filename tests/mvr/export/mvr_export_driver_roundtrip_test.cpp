// Export and import again: a scene built here and the corpus show files come
// back whole.

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "core/scene/glb_writer.h"
#include "core/dictionaries/truss_gdtf.h"
#include "core/dictionaries/truss_loader.h"
#include "raw_zip_writer.h"
#include "mvr_export_driver_test_support.h"

namespace {

using mvrtest::ExportDriverTest;
using mvrtest::PlacedAt;
using mvrtest::TurnedAndMoved;

// Exports a scene, imports the result and compares it with what went in, for a scene built here
// and for corpus show files. BuildScene fills the current scene, WorldPlacements takes a snapshot
// of it, and ExpectSamePlacements holds a later scene against that snapshot. An import refills the
// same scene that the test reads, so everything to be compared must be copied before it.
// CorpusRoundTrip follows the same order but begins with an import.
constexpr const char kOuter[] = "11111111-0000-4000-8000-000000000001";
constexpr const char kInner[] = "11111111-0000-4000-8000-000000000002";
constexpr const char kGroupedFixture[] = "22222222-0000-4000-8000-000000000001";
constexpr const char kSpot[] = "22222222-0000-4000-8000-000000000002";
constexpr const char kGroupedTruss[] = "33333333-0000-4000-8000-000000000001";
constexpr const char kOwnGdtfTruss[] = "33333333-0000-4000-8000-000000000002";
constexpr const char kBoxTruss[] = "33333333-0000-4000-8000-000000000003";
constexpr const char kGroupedSupport[] = "44444444-0000-4000-8000-000000000001";
constexpr const char kGroupedObject[] = "55555555-0000-4000-8000-000000000001";
constexpr const char kPosition[] = "66666666-0000-4000-8000-000000000001";

// The helpers reach the scene through Scene() or ConfigManager at the time of the call, so the
// same code serves before and after an import.
class RoundTripTest : public ExportDriverTest {
protected:
    // Two nested, turned and moved groups holding a fixture, a support, an
    // object and a truss; a fixture and two trusses at layer level.
    void BuildScene() {
        MvrScene& scene = Scene();
        // The model must really exist, because the export leaves out files it cannot find. The
        // trusses below share it.
        const auto model = Work() / "truss.glb";
        ASSERT_TRUE(WritePrimitiveSpecGlb("primitive:cube", model));
        scene.positions[kPosition] = "LX1";
        Layer rig;
        rig.uuid = "77777777-0000-4000-8000-000000000001";
        rig.name = "Rig";
        rig.color = "#FF0000";
        scene.layers[rig.uuid] = rig;

        GroupObject outer;
        outer.uuid = kOuter;
        outer.name = "Outer";
        outer.layer = "Rig";
        // The outer group stands in its layer, so this is both its local and its world placement.
        outer.transform = TurnedAndMoved(1, 1000, 2000, 500);
        GroupObject inner;
        inner.uuid = kInner;
        inner.name = "Inner";
        inner.layer = "Rig";
        inner.parentGroupUuid = kOuter;
        // Transforms in the scene are world placements, also inside groups. The inner one is
        // therefore built as outer times local, while the file will carry only the local step.
        inner.transform = MultiplyMatrix(outer.transform, TurnedAndMoved(2, 500, 250, 100));
        outer.children = {{4, kInner}};
        // The number in front gives the kind of child: 0 fixture, 1 truss, 2 support, 3 scene
        // object, 4 group. It must fit the table that holds the uuid.
        inner.children = {{0, kGroupedFixture}, {2, kGroupedSupport}, {3, kGroupedObject}, {1, kGroupedTruss}};
        scene.groupObjects[kOuter] = outer;
        scene.groupObjects[kInner] = inner;

        Fixture grouped;
        grouped.uuid = kGroupedFixture;
        grouped.name = "Grouped wash";
        grouped.layer = "Rig";
        grouped.address = "2.1";
        // Placed in the world although the fixture sits two groups deep. The export has to take
        // both groups out again and the import has to put them back.
        grouped.transform = TurnedAndMoved(3, 3000, -1000, 4000);
        scene.fixtures[grouped.uuid] = grouped;
        Fixture spot;
        spot.uuid = kSpot;
        spot.name = "Spot";
        spot.layer = "Rig";
        spot.address = "1.17";
        spot.color = "#FF0000";
        spot.category = "Spot";
        spot.categorySource = "Manual";
        // Both the uuid and the name of the position are set, since both are expected back after
        // the import.
        spot.position = kPosition;
        spot.positionName = "LX1";
        spot.transform = TurnedAndMoved(1, -2500, 1250, 6000);
        scene.fixtures[spot.uuid] = spot;

        Truss groupedTruss;
        groupedTruss.uuid = kGroupedTruss;
        groupedTruss.name = "Grouped truss";
        groupedTruss.layer = "Rig";
        groupedTruss.model = "Box 2.5m";
        groupedTruss.lengthMm = 2500;
        groupedTruss.symbolFile = PathToUtf8String(model);
        groupedTruss.representation = TrussRepresentation::Geometry3D;
        // The truss's group is stored twice, here and in the group's list of children, and the two
        // have to agree.
        groupedTruss.parentGroupUuid = kInner;
        groupedTruss.transform = TurnedAndMoved(2, 7000, 8000, 9000);
        scene.trusses[groupedTruss.uuid] = groupedTruss;
        // Starts as a copy, so whatever must differ has to be replaced below, above all the uuid,
        // which is the key in the table.
        Truss own = groupedTruss;
        own.uuid = kOwnGdtfTruss;
        own.name = "Own GDTF truss";
        own.model = "Ladder 3m";
        own.lengthMm = 3000;
        // Taken over from the grouped truss. This one is in no group's list and stands directly in
        // the layer.
        own.parentGroupUuid.clear();
        own.transform = TurnedAndMoved(0, -4000, 0, 7000);
        const auto ownGdtf = Work() / "Ladder 3m.gdtf";
        // Model and length must be set before this call, as the GDTF is made from the truss passed
        // in. gdtfSpec follows after it, once there is a file to point to.
        ASSERT_TRUE(ExportTrussGdtf(own, ownGdtf));
        own.gdtfSpec = PathToUtf8String(ownGdtf);
        scene.trusses[own.uuid] = own;
        // Has the same model and length as the grouped truss and no GDTF of its own either, so two
        // trusses of one type go through the export.
        Truss box = groupedTruss;
        box.uuid = kBoxTruss;
        box.name = "Box truss";
        box.parentGroupUuid.clear();
        box.transform = TurnedAndMoved(1, 0, 3000, 7000);
        scene.trusses[box.uuid] = box;

        Support support;
        support.uuid = kGroupedSupport;
        support.name = "Hoist";
        support.layer = "Rig";
        support.capacityKg = 500;
        support.weightKg = 42;
        support.chainLength = 18;
        support.dummyProfileId = "dummy-500";
        support.valueSource = "Manual";
        support.capacitySource = "Manual";
        support.transform = TurnedAndMoved(0, 100, 200, 10000);
        scene.supports[support.uuid] = support;

        SceneObject object;
        object.uuid = kGroupedObject;
        object.name = "Riser";
        object.layer = "Rig";
        // The cylinder has equal ends, so it leaves the export as a scaled unit cylinder and does
        // not come back with this text.
        object.geometries = {{"primitive:cube", TurnedAndMoved(0, 0, 0, 0)},
                             {"primitive:cylinder;top=50;bottom=50;height=2000", TurnedAndMoved(0, 0, 0, 1000)}};
        object.modelFile = object.geometries.front().fileName;
        object.transform = TurnedAndMoved(1, -500, -500, 0);
        scene.sceneObjects[object.uuid] = object;
    }

    // World placements of every item of the current scene by uuid.
    std::map<std::string, Matrix> WorldPlacements() {
        // One map for all five kinds works because the uuids used here differ between kinds; a
        // shared one would be overwritten by the later table. The kind is not recorded, so an item
        // that came back in another table would still match.
        std::map<std::string, Matrix> placements;
        for (const auto& [uuid, item] : Scene().fixtures)
            placements[uuid] = item.transform;
        for (const auto& [uuid, item] : Scene().trusses)
            placements[uuid] = item.transform;
        for (const auto& [uuid, item] : Scene().supports)
            placements[uuid] = item.transform;
        for (const auto& [uuid, item] : Scene().sceneObjects)
            placements[uuid] = item.transform;
        for (const auto& [uuid, item] : Scene().groupObjects)
            placements[uuid] = item.transform;
        return placements;
    }

    // Looks only for the expected items, so extra ones in the scene go unnoticed here. A missing
    // item ends this helper at once but not the test that called it.
    void ExpectSamePlacements(const std::map<std::string, Matrix>& expected, float tolerance) {
        const std::map<std::string, Matrix> actual = WorldPlacements();
        for (const auto& [uuid, matrix] : expected) {
            const auto found = actual.find(uuid);
            ASSERT_NE(found, actual.end()) << uuid;
            EXPECT_TRUE(PlacedAt(found->second, matrix, tolerance)) << uuid;
        }
    }

    // Import, export, import again: the same fixtures at the same places with the
    // same addresses, and an archive that unzip accepts.
    void CorpusRoundTrip(const std::filesystem::path& file) {
        ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(file), false, false)) << file;
        MvrScene& scene = ConfigManager::Get().GetScene();
        // Address and transform are copied, because the second import refills the scene they come
        // from.
        std::map<std::string, std::pair<std::string, Matrix>> fixtures;
        for (const auto& [uuid, fixture] : scene.fixtures)
            fixtures[uuid] = {fixture.address, fixture.transform};
        // Without this a file that gave no fixtures would pass, since the loop at the end would
        // have nothing to compare.
        ASSERT_FALSE(fixtures.empty());
        const auto output = Work() / (file.stem().string() + "-export.mvr");
        ASSERT_TRUE(MvrExporter::ExportToFile(PathToUtf8String(output))) << file;
        // The archive test depends on a tool that may not be installed. It is looked for first,
        // and without it only this step is left out.
        if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
            // The quotes keep a path with spaces in one piece. Option -t reads every entry and
            // compares its checksum, so a wrong size or CRC gives a result other than 0.
            EXPECT_EQ(std::system(("unzip -tqq '" + output.string() + "' >/dev/null 2>&1").c_str()), 0) << output;
        }
        ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(output), false, false));
        const MvrScene& back = ConfigManager::Get().GetScene();
        // Equal counts and every uuid found again together mean that it is the same set of
        // fixtures. Other kinds of items are not compared.
        ASSERT_EQ(back.fixtures.size(), fixtures.size());
        for (const auto& [uuid, expected] : fixtures) {
            const auto found = back.fixtures.find(uuid);
            ASSERT_NE(found, back.fixtures.end()) << uuid;
            EXPECT_EQ(found->second.address, expected.first) << uuid;
            // Placements pass through six significant digits in the file.
            float tolerance = 1e-3f;
            // The largest coordinate sets the tolerance for the whole placement. At 6000 it is
            // 6000 * 2e-5 = 0.12, and up to 50 the floor of 1e-3 holds. Six digits turn 123456.7
            // into 123457, an error of 0.3 against an allowed 2.5.
            for (float value : expected.second.o)
                tolerance = std::max(tolerance, std::abs(value) * 2e-5f);
            EXPECT_TRUE(PlacedAt(found->second.transform, expected.second, tolerance)) << uuid;
        }
    }
};

TEST_F(RoundTripTest, SceneBuiltHereComesBackWhole) {
    BuildScene();
    // A copy, not a reference: after the import Scene() holds the scene that was read.
    const MvrScene original = Scene();
    const std::map<std::string, Matrix> placements = WorldPlacements();
    ASSERT_TRUE(Export("first.mvr"));
    ASSERT_TRUE(Import(Output()));
    const MvrScene& back = Scene();

    // Reduces any of the scene's tables to its set of uuids, so different item types can be
    // compared in one way and without regard to order.
    const auto keys = [](const auto& table) {
        std::set<std::string> out;
        for (const auto& item : table)
            out.insert(item.first);
        return out;
    };
    EXPECT_EQ(keys(back.fixtures), keys(original.fixtures));
    EXPECT_EQ(keys(back.trusses), keys(original.trusses));
    EXPECT_EQ(keys(back.groupObjects), keys(original.groupObjects));
    // Supports are written as scene objects, so this test only asks that the two items come back
    // in one table or the other. The next test insists on the right one.
    std::set<std::string> objectsAndSupports = keys(back.sceneObjects);
    for (const auto& key : keys(back.supports))
        objectsAndSupports.insert(key);
    EXPECT_EQ(objectsAndSupports, (std::set<std::string>{kGroupedObject, kGroupedSupport}));
    ExpectSamePlacements(placements, 1e-3f);

    EXPECT_EQ(back.fixtures.at(kGroupedFixture).address, "2.1");
    EXPECT_EQ(back.fixtures.at(kSpot).address, "1.17");
    EXPECT_EQ(back.fixtures.at(kSpot).color, "#FF0000");
    EXPECT_EQ(back.fixtures.at(kSpot).category, "Spot");
    EXPECT_EQ(back.fixtures.at(kSpot).position, kPosition);
    EXPECT_EQ(back.fixtures.at(kSpot).positionName, "LX1");
    EXPECT_EQ(back.groupObjects.at(kOuter).children, (std::vector<GroupChildRef>{{4, kInner}}));
    std::set<std::string> innerChildren;
    // Gathered in a set because the order of children inside the group is not part of what is
    // checked.
    for (const GroupChildRef& child : back.groupObjects.at(kInner).children)
        innerChildren.insert(child.uuid);
    EXPECT_EQ(innerChildren, (std::set<std::string>{kGroupedFixture, kGroupedSupport, kGroupedObject, kGroupedTruss}));
    EXPECT_EQ(back.trusses.at(kGroupedTruss).parentGroupUuid, kInner);
    EXPECT_EQ(back.trusses.at(kBoxTruss).layer, "Rig");

    // The imported scene exports again, and a moved truss comes back moved.
    ASSERT_TRUE(Export("second.mvr"));
    const Matrix moved = TurnedAndMoved(3, 12000, -6000, 4500);
    // Sets a world placement on a truss that came from a group. The export must work out a new
    // local matrix for it and not repeat the one that was read.
    Scene().trusses.at(kGroupedTruss).transform = moved;
    // The same move for a truss directly in the layer, where no group is involved.
    Scene().trusses.at(kBoxTruss).transform = moved;
    ASSERT_TRUE(Export("moved.mvr"));
    ASSERT_TRUE(Import(Output()));
    EXPECT_TRUE(PlacedAt(Scene().trusses.at(kGroupedTruss).transform, moved));
    EXPECT_TRUE(PlacedAt(Scene().trusses.at(kBoxTruss).transform, moved));
    // The neighbour in the same group must not have moved along. It is compared with the placement
    // from before the first export, so any drift over the repeated trips would show as well.
    EXPECT_TRUE(PlacedAt(Scene().fixtures.at(kGroupedFixture).transform, placements.at(kGroupedFixture)));
}

TEST_F(RoundTripTest, SceneBuiltHereKeepsHoistsPrimitivesAndTrussTypes) {
    BuildScene();
    // A truss whose model sits turned and raised inside its element.
    Truss& box = Scene().trusses.at(kBoxTruss);
    // The model gets an offset of its own inside the truss, which must not be mixed up with the
    // placement of the truss itself.
    box.geometryTransform = TurnedAndMoved(1, 0, 0, 145);
    // Copied now, because the import replaces the scene that box refers into.
    const Matrix boxWorld = box.transform;
    ASSERT_TRUE(Export("first.mvr"));
    ASSERT_TRUE(Import(Output()));
    const MvrScene& back = Scene();

    ASSERT_EQ(back.supports.count(kGroupedSupport), 1u);
    // The support travels as a SceneObject, so the import has to recognise it and must not leave a
    // second copy among the objects.
    EXPECT_EQ(back.sceneObjects.count(kGroupedSupport), 0u);
    const Support& hoist = back.supports.at(kGroupedSupport);
    EXPECT_EQ(hoist.capacityKg, 500.0f);
    EXPECT_EQ(hoist.weightKg, 42.0f);
    EXPECT_EQ(hoist.chainLength, 18.0f);
    EXPECT_EQ(hoist.dummyProfileId, "dummy-500");
    EXPECT_EQ(hoist.hoistFunction, "Lighting");
    EXPECT_EQ(hoist.valueSource, "Manual");
    EXPECT_EQ(hoist.capacitySource, "Manual");
    // A weight was given but no source for it, so the source stays at its default and is not
    // inferred from the value.
    EXPECT_EQ(hoist.weightSource, "Inherited");
    EXPECT_TRUE(PlacedAt(hoist.transform, TurnedAndMoved(0, 100, 200, 10000)));

    // The uniform cylinder comes back as the unit cylinder scaled by its part.
    const SceneObject& riser = back.sceneObjects.at(kGroupedObject);
    ASSERT_EQ(riser.geometries.size(), 2u);
    EXPECT_EQ(riser.geometries[0].fileName, "primitive:cube");
    EXPECT_EQ(riser.geometries[1].fileName, "primitive:cylinder");
    // Keeps the part's offset of 1000 and replaces only the axes: 50 / 500 = 0.1 across and 2000 /
    // 1000 = 2 along the height.
    Matrix scaled = TurnedAndMoved(0, 0, 0, 1000);
    scaled.u = {0.1f, 0, 0};
    scaled.v = {0, 2.0f, 0};
    scaled.w = {0, 0, 0.1f};
    EXPECT_TRUE(PlacedAt(riser.geometries[1].transform, scaled, 1e-6f));

    // The file must bring back the element's own placement. If the model's turn and its 145 were
    // added to it, this would fail.
    EXPECT_TRUE(PlacedAt(back.trusses.at(kBoxTruss).transform, boxWorld));
    for (const auto& [uuid, truss] : back.trusses) {
        // Only one of the three trusses had a GDTF before the export, but all of them must come
        // back with one that exists on disk.
        ASSERT_FALSE(truss.gdtfSpec.empty()) << uuid;
        std::filesystem::path spec = PathFromUtf8(truss.gdtfSpec);
        // A relative path counts from the folder of the imported scene, not from the working
        // directory of the test.
        if (spec.is_relative()) {
            spec = PathFromUtf8(back.basePath) / spec;
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(spec)) << spec;
    }
    EXPECT_EQ(back.trusses.at(kBoxTruss).model, "Box 2.5m");
    // The imported scene now refers to files brought in by the import, and these must be good
    // enough to export from again.
    ASSERT_TRUE(Export("second.mvr"));
}

TEST_F(RoundTripTest, TrussNestedInAFixtureStaysWhereItWasRead) {
    // A truss in the child list of a fixture inside a group: its placement is
    // relative to the fixture, which an export of the group does not repeat.
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<GeneralSceneDescription verMajor="1" verMinor="6" provider="Other Tool" providerVersion="2">
<Scene><Layers><Layer name="Rig" uuid="77777777-0000-4000-8000-000000000002"><ChildList>
<GroupObject uuid="11111111-0000-4000-8000-000000000009"><Matrix>{0,1,0}{-1,0,0}{0,0,1}{100,200,300}</Matrix><ChildList>
<Fixture uuid="22222222-0000-4000-8000-000000000009" name="Carrier"><FixtureID>1</FixtureID><FixtureIDNumeric>1</FixtureIDNumeric><UnitNumber>0</UnitNumber>
<Matrix>{-1,0,0}{0,-1,0}{0,0,1}{1000,0,0}</Matrix><ChildList>
<Truss uuid="33333333-0000-4000-8000-000000000009" name="Nested"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,500,0}</Matrix><Geometries/><FixtureID>2</FixtureID></Truss>
</ChildList></Fixture></ChildList></GroupObject></ChildList></Layer></Layers></Scene></GeneralSceneDescription>
)";
    const auto package = Work() / "nested.mvr";
    // The package is put together by hand because the nesting has to come from outside: the scene
    // built here has no truss below a fixture.
    ASSERT_TRUE(testsupport::WriteRawZip(package, {{"GeneralSceneDescription.xml", xml, true}}));
    ASSERT_TRUE(Import(package));
    // The group's matrix puts the fixture at (100, 1200, 300), and with both turns applied the
    // truss ends up at (600, 1200, 300). Taken relative to the group alone it would land at (-400,
    // 200, 300), which is the mistake this test would catch.
    const std::map<std::string, Matrix> placements = WorldPlacements();
    // Makes sure that the nested truss was read at all; otherwise the comparison at the end would
    // pass without it.
    ASSERT_EQ(placements.count("33333333-0000-4000-8000-000000000009"), 1u);
    ASSERT_TRUE(Export("nested-export.mvr"));
    ASSERT_TRUE(Import(Output()));
    ExpectSamePlacements(placements, 1e-3f);
    // Shows that the last import read the exported file, since the first package named another
    // provider.
    EXPECT_EQ(Scene().provider, "Corvalume");
}

TEST_F(RoundTripTest, CorpusDemoShow) {
    // The macro brings in the variable file, which is declared nowhere else in the test.
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "open-stage__python-mvr/tests/demo_show.mvr");
    CorpusRoundTrip(file);
}

TEST_F(RoundTripTest, CorpusFestivalWithMissingGdtfFiles) {
    // Here the fixtures' places and addresses have to survive although GDTF files are missing, so
    // the export must not drop a fixture over its type.
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
    CorpusRoundTrip(file);
}

TEST_F(RoundTripTest, CorpusGeneratedFileWithMissingSymbolModel) {
    // The same check for a symbol whose model is missing: the export has to succeed and keep the
    // fixtures.
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "mvrdevelopment__libMVRgdtf/generated/testMvr.mvr");
    CorpusRoundTrip(file);
}

}  // namespace
