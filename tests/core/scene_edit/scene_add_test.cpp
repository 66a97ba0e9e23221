// The add commands' scene work: chooser lists, scene-relative references,
// fixture ids, keys, names and the layer record, each in one undo step.

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/scene_edit/scene_add.h"
#include "scene_edit_test_support.h"

namespace {

using sceneedittest::SceneEditTest;

// Checks the path of an add command from the choice offered to the record stored. Choice lists are
// built from what the scene already holds, a chosen path is turned into a reference relative to
// the scene's base folder, and one clock number per command yields the item keys and the key of a
// new layer record. The later tests run the fixture, object and truss commands on a shared config
// and compare the returned ids with the scene and the undo history. Passing fixed clock numbers is
// what makes the expected keys predictable.
TEST_F(SceneEditTest, ChooserListsHaveOneEntryPerNameInByteOrderWithTheFirstFile) {
    MvrScene& scene = config.GetScene();
    auto fixture = [&](const std::string& uuid, const std::string& type, const std::string& file) {
        scene.fixtures[uuid].typeName = type;
        scene.fixtures[uuid].gdtfSpec = file;
    };
    // "b" is inserted before "a", yet "Wash" must offer A.gdtf: the first file is decided by the
    // order of the ids, not by insertion. "Zeta" comes before "alpha" because capitals have lower
    // byte values, and entries lacking a type or a file are left out.
    fixture("b", "Wash", "B.gdtf");
    fixture("a", "Wash", "A.gdtf");
    fixture("c", "alpha", "alpha.gdtf");
    fixture("d", "Zeta", "zeta.gdtf");
    fixture("e", "", "nameless.gdtf");
    fixture("f", "NoFile", "");
    EXPECT_EQ(BuildFixtureTypeChoices(scene),
              (std::vector<SceneTypeChoice>{{"Wash", "A.gdtf"}, {"Zeta", "zeta.gdtf"}, {"alpha", "alpha.gdtf"}}));

    scene.sceneObjects["2"].name = "Chair";
    scene.sceneObjects["2"].modelFile = "chair2.glb";
    scene.sceneObjects["1"].name = "Chair";
    scene.sceneObjects["1"].modelFile = "chair1.glb";
    scene.sceneObjects["3"].name = "Cube";  // a primitive: no model file
    // A truss is offered by its symbolFile. "Ladder" has only a modelFile and therefore does not
    // appear in the list.
    scene.trusses["x"].name = "Box";
    scene.trusses["x"].symbolFile = "box.glb";
    scene.trusses["x"].modelFile = "box.gdtf";
    scene.trusses["y"].name = "Ladder";
    scene.trusses["y"].modelFile = "ladder.gdtf";  // no display file
    EXPECT_EQ(BuildSceneObjectChoices(scene), (std::vector<SceneTypeChoice>{{"Chair", "chair1.glb"}}));
    EXPECT_EQ(BuildTrussChoices(scene), (std::vector<SceneTypeChoice>{{"Box", "box.glb"}}));
    EXPECT_EQ(ChoiceNames(BuildFixtureTypeChoices(scene)), (std::vector<std::string>{"Wash", "Zeta", "alpha"}));
    EXPECT_TRUE(BuildFixtureTypeChoices(MvrScene{}).empty());
}

TEST(SceneRelativeReference, InsideTheBaseFolderByWholeComponents) {
    struct Case {
        const char* base;
        const char* chosen;
        const char* stored;
    };
    // Without a base folder the path is kept as given. Otherwise both sides are normalized and
    // compared folder by folder, so "/s/showcase" is not inside "/s/show" although the text starts
    // the same, and "g/../h" shrinks to "h". A path outside the base, or the base itself, stays
    // absolute.
    const Case cases[] = {
        {"", "/s/show/g/x.gdtf", "/s/show/g/x.gdtf"},
        {"", "rel/x.gdtf", "rel/x.gdtf"},
        {"/s/show", "/s/show/g/x.gdtf", "g/x.gdtf"},
        {"/s/show/", "/s/show/x.gdtf", "x.gdtf"},
        {"/s/./show", "/s/show/g/../h/x.gdtf", "h/x.gdtf"},
        {"/s/show", "/s/showcase/x.gdtf", "/s/showcase/x.gdtf"},
        {"/s/show", "/s/sho", "/s/sho"},
        {"/s/show", "/t/x.gdtf", "/t/x.gdtf"},
        {"/s/show", "/s/show", "/s/show"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SceneRelativeReference(c.base, c.chosen), c.stored) << c.base << " | " << c.chosen;
    }
    // A relative file is taken from the working folder.
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(SceneRelativeReference(cwd, "sub/x.glb"), "sub/x.glb");
    // The relative file first becomes a path under the working folder; measured from that folder's
    // "sub", only "x.glb" is left.
    EXPECT_EQ(SceneRelativeReference(cwd + "/sub", "sub/x.glb"), "x.glb");
}

TEST(SceneRelativeReference, StoredReferencesResolveAgainstTheBaseFolder) {
    EXPECT_EQ(ResolveStoredReference("/s/show", "g/x.gdtf"), "/s/show/g/x.gdtf");
    EXPECT_EQ(ResolveStoredReference("/s/show", "/abs/x.gdtf"), "/abs/x.gdtf");
    EXPECT_EQ(ResolveStoredReference("", "g/x.gdtf"), "g/x.gdtf");
    // Resolving a stored reference and making it relative again returns the same text, so
    // repeating the two steps does not alter it.
    EXPECT_EQ(SceneRelativeReference("/s/show", ResolveStoredReference("/s/show", "g/x.gdtf")), "g/x.gdtf");
}

TEST(SceneItemKeys, OneClockReadingKeysAllItemsOfACommand) {
    // An indexed key keeps the clock in its first sixteen hex digits and puts the item index in
    // the last group.
    EXPECT_EQ(IndexedItemKey(123456789012345, 0), "00007048-860d-df79-8000-000000000000");
    // A negative clock is written as its 64-bit two's complement, so -5 ends in fffb and the key
    // keeps its usual length.
    EXPECT_EQ(IndexedItemKey(-5, 2), "ffffffff-ffff-fffb-8000-000000000002");
    EXPECT_EQ(SequentialItemKey(41, 0), "00000000-0000-0029-0000-000000000000");
    // A sequential key adds the index to the clock instead: 41 + 2 = 43, which is 2b in hex, and
    // the last two groups stay zero.
    EXPECT_EQ(SequentialItemKey(41, 2), "00000000-0000-002b-0000-000000000000");
    EXPECT_EQ(CopyName("Chair", 1, 0), "Chair");
    // The index counts from 0 but the name counts from 1, so index 2 gives "Chair 3"; a single
    // copy gets no number at all.
    EXPECT_EQ(CopyName("Chair", 3, 2), "Chair 3");
    const std::int64_t first = ReadCommandClock();
    EXPECT_LE(first, ReadCommandClock());
}

// Builds a complete fixture request in which only the unit count and the wanted id vary. An id of
// 0 or below leaves the numbering to the command.
NewFixtures Robin(int units, std::int64_t id) {
    NewFixtures request;
    request.typeName = "Robin Viva CMY";
    request.gdtfPath = "/lib/fixtures/viva.gdtf";
    request.name = "Spot";
    request.mode = "Mode 1";
    request.requestedId = id;
    request.unitCount = units;
    request.powerW = 500.0f;
    request.weightKg = 19.0f;
    request.color = "#112233";
    return request;
}

TEST_F(SceneEditTest, FixtureUnitsFollowTheLargestIdInOneStepAndKeepTheSelection) {
    AddFixture("old").fixtureId = 12;
    AddFixture("older").fixtureId = 3;
    config.SetSelectedFixtures({"old"});
    // The expected layer name below depends on this default. The scene itself holds no layer
    // record yet, so the first add has to create one.
    ASSERT_EQ(config.GetCurrentLayer(), "No Layer");

    // The largest id present is 12, so the three units get 13, 14 and 15; the unused numbers
    // between 3 and 12 are not filled. The clock 777 is 309 in hex.
    const AddResult added = AddFixtures(config, Robin(3, 0), 777);
    ASSERT_TRUE(added.error.empty());
    EXPECT_EQ(added.uuids,
              (std::vector<std::string>{"00000000-0000-0309-8000-000000000000", "00000000-0000-0309-8000-000000000001",
                                        "00000000-0000-0309-8000-000000000002"}));
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(config.GetSelectedFixtures(), std::vector<std::string>{"old"});
    // The reference is used again after a second add and two undos, so the config has to keep its
    // scene in the same place throughout.
    const MvrScene& scene = config.GetScene();
    for (int i = 0; i < 3; ++i) {
        const Fixture& fixture = scene.fixtures.at(added.uuids[static_cast<std::size_t>(i)]);
        EXPECT_EQ(fixture.uuid, added.uuids[static_cast<std::size_t>(i)]);
        EXPECT_EQ(fixture.fixtureId, 13 + i);
        EXPECT_EQ(fixture.name, "Spot");
        EXPECT_EQ(fixture.typeName, "Robin Viva CMY");
        // The scene has no base folder here, so the path is stored in full.
        EXPECT_EQ(fixture.gdtfSpec, "/lib/fixtures/viva.gdtf");
        EXPECT_EQ(fixture.gdtfMode, "Mode 1");
        EXPECT_EQ(fixture.layer, "No Layer");
        EXPECT_EQ(fixture.powerConsumptionW, 500.0f);
        EXPECT_EQ(fixture.weightKg, 19.0f);
        EXPECT_EQ(fixture.color, "#112233");
        // Unit number, id text and address are not part of the request and stay at their empty
        // defaults.
        EXPECT_EQ(fixture.unitNumber, 0);
        EXPECT_TRUE(fixture.fixtureIdText.empty());
        EXPECT_TRUE(fixture.address.empty());
        EXPECT_EQ(fixture.transform, Matrix{});
    }
    // The key of the layer record is "layer_" followed by the clock in decimal, unlike the hex
    // digits of the item keys.
    ASSERT_EQ(scene.layers.count("layer_777"), 1u);
    EXPECT_EQ(scene.layers.at("layer_777").name, "No Layer");
    EXPECT_TRUE(scene.layers.at("layer_777").color.empty());

    // Requested ids are used as given, taken or not; the layer record is
    // made once.
    const AddResult again = AddFixtures(config, Robin(2, 13), 778);
    // Id 13 already belongs to a unit of the first add. A requested id is not moved to a free
    // number, so both fixtures now carry it.
    EXPECT_EQ(scene.fixtures.at(again.uuids[0]).fixtureId, 13);
    EXPECT_EQ(scene.fixtures.at(again.uuids[1]).fixtureId, 14);
    EXPECT_EQ(scene.layers.size(), 1u);
    EXPECT_EQ(UndoSteps(), 2u);

    EXPECT_EQ(config.Undo(), "add fixture");
    EXPECT_EQ(config.Undo(), "add fixture");
    // After both undos only "old" and "older" remain. The layer record goes as well, since it was
    // created within the first add's step.
    EXPECT_EQ(scene.fixtures.size(), 2u);
    EXPECT_TRUE(scene.layers.empty());
}

TEST_F(SceneEditTest, FixtureIdsStartAtOneAndNeverPassTheLargestId) {
    struct Case {
        int largestInScene;  // 0: no fixture
        std::int64_t requested;
        int units;
        std::int64_t first;  // 0: refused
    };
    // The last id, first + units - 1, may reach 2147483647 but not pass it. With 2147483646 in the
    // scene one more unit fits and two are refused as a whole. The request is 64 bits wide, so
    // 99999999999 reaches the check uncut instead of wrapping to a small number.
    const Case cases[] = {
        {0, 0, 1, 1},
        {0, -7, 2, 1},
        {12, 0, 3, 13},
        {12, 5, 2, 5},
        {2147483646, 0, 1, 2147483647},
        {2147483646, 0, 2, 0},
        {2147483647, 0, 1, 0},
        {0, 2147483647, 1, 2147483647},
        {0, 2147483647, 2, 0},
        {0, 99999999999, 1, 0},
    };
    for (const Case& c : cases) {
        config.GetScene().Clear();
        // The history is emptied as well, because steps left by earlier cases would spoil the
        // check that a refused add pushes none.
        config.ClearHistory();
        if (c.largestInScene > 0) {
            AddFixture("existing").fixtureId = c.largestInScene;
        }
        const MvrScene before = config.GetScene();
        const AddResult added = AddFixtures(config, Robin(c.units, c.requested), 5);
        SCOPED_TRACE(std::to_string(c.largestInScene) + " " + std::to_string(c.requested));
        if (c.first == 0) {
            EXPECT_TRUE(added.uuids.empty());
            // The message has to name the limit itself; the rest of its wording is left open.
            EXPECT_NE(added.error.find("2147483647"), std::string::npos) << added.error;
            EXPECT_EQ(UndoSteps(), 0u);
            // A refusal leaves the scene as it was: no units up to the limit and no layer record
            // either.
            EXPECT_EQ(config.GetScene(), before);
        } else {
            ASSERT_TRUE(added.error.empty()) << added.error;
            EXPECT_EQ(config.GetScene().fixtures.at(added.uuids.front()).fixtureId, c.first);
            EXPECT_EQ(config.GetScene().fixtures.at(added.uuids.back()).fixtureId, c.first + c.units - 1);
        }
    }
}

TEST_F(SceneEditTest, FixtureReferencesAreStoredRelativeToTheScene) {
    // One file lies below the base folder and the other in a folder whose name merely begins with
    // it, so only the first is shortened.
    config.GetScene().basePath = "/s/show";
    NewFixtures inside = Robin(1, 0);
    inside.gdtfPath = "/s/show/g/x.gdtf";
    NewFixtures sibling = Robin(1, 0);
    sibling.gdtfPath = "/s/showcase/x.gdtf";
    const AddResult a = AddFixtures(config, inside, 1);
    const AddResult b = AddFixtures(config, sibling, 2);
    EXPECT_EQ(config.GetScene().fixtures.at(a.uuids[0]).gdtfSpec, "g/x.gdtf");
    EXPECT_EQ(config.GetScene().fixtures.at(b.uuids[0]).gdtfSpec, "/s/showcase/x.gdtf");
}

TEST_F(SceneEditTest, SceneObjectsAreNumberedOnlyWhenSeveralAreAdded) {
    config.SetCurrentLayer("Set");
    config.GetScene().basePath = "/s/show";
    const AddResult one = AddSceneObjects(config, "Chair", "/s/show/models/chair.glb", 1, 100);
    // Scene objects use sequential keys: 100 is 64 in hex, and the three copies at clock 200 get
    // c8, c9 and ca.
    EXPECT_EQ(one.uuids, std::vector<std::string>{"00000000-0000-0064-0000-000000000000"});
    const AddResult three = AddSceneObjects(config, "Chair", "/elsewhere/chair.glb", 3, 200);
    EXPECT_EQ(three.uuids,
              (std::vector<std::string>{"00000000-0000-00c8-0000-000000000000", "00000000-0000-00c9-0000-000000000000",
                                        "00000000-0000-00ca-0000-000000000000"}));
    const MvrScene& scene = config.GetScene();
    EXPECT_EQ(scene.sceneObjects.at("00000000-0000-0064-0000-000000000000").name, "Chair");
    EXPECT_EQ(scene.sceneObjects.at("00000000-0000-0064-0000-000000000000").modelFile, "models/chair.glb");
    EXPECT_EQ(scene.sceneObjects.at("00000000-0000-0064-0000-000000000000").layer, "Set");
    const char* names[] = {"Chair 1", "Chair 2", "Chair 3"};
    for (int i = 0; i < 3; ++i) {
        const SceneObject& object = scene.sceneObjects.at(three.uuids[static_cast<std::size_t>(i)]);
        EXPECT_EQ(object.name, names[i]);
        EXPECT_EQ(object.modelFile, "/elsewhere/chair.glb");
        EXPECT_TRUE(object.geometries.empty());
        EXPECT_EQ(object.transform, Matrix{});
    }
    // The second add finds the "Set" record made at clock 100 and reuses it, so no "layer_200"
    // appears.
    EXPECT_EQ(scene.layers.size(), 1u);
    EXPECT_EQ(scene.layers.at("layer_100").name, "Set");
    EXPECT_EQ(UndoSteps(), 2u);
    EXPECT_EQ(config.Undo(), "add scene object");
    // A count of 0 returns no ids and pushes no step; the one step left is the first add, as the
    // second was just undone.
    EXPECT_TRUE(AddSceneObjects(config, "Chair", "x.glb", 0, 300).uuids.empty());
    EXPECT_EQ(UndoSteps(), 1u);
}

TEST_F(SceneEditTest, TrussCopiesKeepTheLoadedRecordWithSceneRelativeFiles) {
    config.GetScene().basePath = "/s/show";
    Truss loaded;
    // The name of the loaded record is replaced by the one passed to the command, while dimensions
    // and weight are taken over.
    loaded.name = "ignored";
    loaded.gdtfSpec = "/s/show/trusses/box.gdtf";
    loaded.symbolFile = "/s/show/trusses/box.glb";
    loaded.modelFile = "/s/show/trusses/box.gdtf";
    loaded.lengthMm = 3000.0f;
    loaded.weightKg = 21.0f;
    const AddResult added = AddTrusses(config, loaded, "Box 30", 2, 50);
    ASSERT_EQ(added.uuids, (std::vector<std::string>{"00000000-0000-0032-0000-000000000000",
                                                     "00000000-0000-0033-0000-000000000000"}));
    // Must not be used after the undo below, which removes the truss this reference points to.
    const Truss& first = config.GetScene().trusses.at("00000000-0000-0032-0000-000000000000");
    EXPECT_EQ(first.name, "Box 30 1");
    EXPECT_EQ(config.GetScene().trusses.at("00000000-0000-0033-0000-000000000000").name, "Box 30 2");
    EXPECT_EQ(first.uuid, "00000000-0000-0032-0000-000000000000");
    EXPECT_EQ(first.layer, "No Layer");
    EXPECT_EQ(first.symbolFile, "trusses/box.glb");
    EXPECT_EQ(first.modelFile, "trusses/box.gdtf");
    // Only symbolFile and modelFile are made relative to the scene; gdtfSpec keeps the path it was
    // loaded with, even though it lies inside the base folder.
    EXPECT_EQ(first.gdtfSpec, "/s/show/trusses/box.gdtf");
    EXPECT_EQ(first.lengthMm, 3000.0f);
    EXPECT_EQ(first.weightKg, 21.0f);
    EXPECT_EQ(config.Undo(), "add truss");

    // An empty model file has to stay empty; treating it as a path would give the truss a
    // reference to a file it does not have.
    loaded.modelFile.clear();
    const AddResult single = AddTrusses(config, loaded, "Box 30", 1, 60);
    EXPECT_EQ(config.GetScene().trusses.at(single.uuids[0]).name, "Box 30");
    EXPECT_TRUE(config.GetScene().trusses.at(single.uuids[0]).modelFile.empty());
}

}  // namespace
