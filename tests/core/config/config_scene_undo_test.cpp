// Scene access, selection, layers, the undo history with its dirty state, and
// the GUI services over the process-wide store.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config_store_test_support.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/scene_data_provider.h"
#include "core/config/undo_history.h"

namespace {

using configtest::ConfigStoreTest;
using configtest::FakeLayouts;

// Drives the store and the bare undo history through their public calls and compares scene,
// selection, layouts text and the dirty flag after every move. AddFixture writes straight into the
// live scene map, without an undo step and without marking the store, so a case that wants an edit
// recorded pushes first and edits afterwards: a step holds the state from before the change. The
// UndoHistory cases pass scene, selection and layouts text by hand and so show the exchange
// between live and stored state on its own. The services case works on the process-wide store,
// which outlives it, and takes its fixture, selection and setting out again.
void AddFixture(ConfigManager& store, const std::string& uuid, const std::string& layer = {}) {
    Fixture fixture;
    fixture.uuid = uuid;
    fixture.name = "Fixture " + uuid;
    fixture.layer = layer;
    store.GetScene().fixtures[uuid] = fixture;
}

// --- Selection --------------------------------------------------------------

TEST_F(ConfigStoreTest, SelectionListsAreStoredAsGiven) {
    ConfigManager store;
    // The duplicate "b" and a UUID the scene lacks show that the setter neither sorts, merges nor
    // checks the list.
    const std::vector<std::string> list{"b", "a", "b", "not-in-scene"};
    store.SetSelectedFixtures(list);
    EXPECT_EQ(store.GetSelectedFixtures(), list);
    // The getter hands out a reference to the store's own list, so here the setter's argument may
    // be the very object it writes to; it must not clear that list before reading it.
    store.SetSelectedFixtures(store.GetSelectedFixtures());
    EXPECT_EQ(store.GetSelectedFixtures(), list);
    store.SetSelectedTrusses({"t"});
    store.SetSelectedSupports({"s"});
    store.SetSelectedSceneObjects({"o"});
    EXPECT_EQ(store.GetSelectedTrusses(), std::vector<std::string>{"t"});
    EXPECT_EQ(store.GetSelectedSupports(), std::vector<std::string>{"s"});
    EXPECT_EQ(store.GetSelectedSceneObjects(), std::vector<std::string>{"o"});
    // Selecting is no project change: none of the four setters marks the store.
    EXPECT_FALSE(store.IsDirty());
}

// The selection goes into the settings a project keeps and comes back from
// them without the UUIDs that name nothing of the scene (any more), once
// each and in order; neither way is a change of the project.
TEST_F(ConfigStoreTest, TheSelectionTravelsInTheSettingsWithoutStaleUuids) {
    ConfigManager store;
    AddFixture(store, "a");
    AddFixture(store, "b");
    // Nothing here gives the truss record a UUID of its own; the map key "t" is what the restore
    // below has to find.
    store.GetScene().trusses["t"] = Truss{};
    store.SetSelectedFixtures({"b", "gone", "a", "b"});
    store.SetSelectedTrusses({"t"});
    store.StoreSelectionInSettings();
    // Storing writes the list as it stands, joined by spaces, with the stale and the repeated
    // entry still in it. The filtering happens on the way back.
    EXPECT_EQ(store.GetValue("selected_fixtures"), "b gone a b");
    EXPECT_FALSE(store.IsDirty());

    // Emptying the live lists first makes sure that whatever returns comes from the settings.
    store.SetSelectedFixtures({});
    store.SetSelectedTrusses({});
    // Of the stored "b gone a b", "gone" was never in the scene, "a" stops being in it here, and
    // the second "b" is a repeat, so a single "b" is left.
    store.GetScene().fixtures.erase("a");
    store.RestoreSelectionFromSettings();
    EXPECT_EQ(store.GetSelectedFixtures(), std::vector<std::string>{"b"});
    EXPECT_EQ(store.GetSelectedTrusses(), std::vector<std::string>{"t"});
    EXPECT_TRUE(store.GetSelectedSupports().empty());
    EXPECT_TRUE(store.GetSelectedSceneObjects().empty());
    EXPECT_FALSE(store.IsDirty());
    EXPECT_FALSE(store.CanUndo());
}

// A command that changed nothing the user asked for takes its step back:
// the scene and the selection of before, a clean project, nothing to redo.
TEST_F(ConfigStoreTest, RevertingTheNewestStepLeavesNoTrace) {
    ConfigManager store;
    AddFixture(store, "a");
    store.SetSelectedFixtures({"a"});
    store.MarkSaved();
    // With no step in the history the call reports false and leaves the store as it is.
    EXPECT_FALSE(store.RevertNewestUndoState());
    // The step holds the scene without layers and the selection {"a"}; the two edits that follow
    // are what the revert has to take back.
    store.PushUndoState("import rider");
    store.GetScene().layers["layer_default"] = Layer{};
    store.SetSelectedFixtures({});
    EXPECT_TRUE(store.IsDirty());
    EXPECT_TRUE(store.RevertNewestUndoState());
    EXPECT_TRUE(store.GetScene().layers.empty());
    EXPECT_EQ(store.GetSelectedFixtures(), std::vector<std::string>{"a"});
    EXPECT_FALSE(store.IsDirty());
    EXPECT_FALSE(store.CanUndo());
    // This is where a revert differs from Undo: the step is discarded and does not move to the
    // redo side.
    EXPECT_FALSE(store.CanRedo());
}

// --- Layers -------------------------------------------------------------------

TEST_F(ConfigStoreTest, LayerVisibilityAndCurrentLayer) {
    ConfigManager store;
    EXPECT_TRUE(store.IsLayerVisible(""));
    // The empty layer name and "No Layer" mean the same layer, so hiding the one hides both
    // spellings.
    store.SetHiddenLayers({"No Layer"});
    EXPECT_FALSE(store.IsLayerVisible(""));
    EXPECT_FALSE(store.IsLayerVisible("No Layer"));
    EXPECT_TRUE(store.IsLayerVisible("Truss"));
    EXPECT_EQ(store.GetCurrentLayer(), "No Layer");
    store.SetCurrentLayer("FOH");
    EXPECT_EQ(store.GetCurrentLayer(), "FOH");
    // An empty name is turned into "No Layer" when set, so readers of the current layer never have
    // to handle "".
    store.SetCurrentLayer("");
    EXPECT_EQ(store.GetCurrentLayer(), "No Layer");
    EXPECT_FALSE(store.IsDirty());
}

TEST_F(ConfigStoreTest, LayerColorsAndNewLayerKeys) {
    ConfigManager store;
    // The reference stays bound to the live map, so the checks below see what SetLayerColor writes
    // without fetching the scene again.
    auto& layers = store.GetScene().layers;
    layers["u1"] = Layer{"u1", "Truss", "#FF0000", {}};
    layers["u2"] = Layer{"u2", "Blank", "", {}};

    EXPECT_EQ(store.GetLayerColor("Truss"), "#FF0000");
    // A record with an empty colour reads the same as a layer without a record: no colour.
    EXPECT_EQ(store.GetLayerColor("Blank"), std::nullopt);
    EXPECT_EQ(store.GetLayerColor("Nowhere"), std::nullopt);

    // The layer is looked up by its name, not by its key; the record under "u1" is recoloured in
    // place and the map keeps its two entries.
    store.SetLayerColor("Truss", "#00FF00");
    EXPECT_EQ(layers.at("u1").color, "#00FF00");
    EXPECT_EQ(layers.size(), 2u);

    // No record is named "FOH", so one is added. The number in its key starts at the count of
    // records plus one: two records give "layer_3", which also becomes its uuid.
    store.SetLayerColor("FOH", "#123456");
    ASSERT_EQ(layers.count("layer_3"), 1u);
    EXPECT_EQ(layers.at("layer_3").name, "FOH");
    EXPECT_EQ(layers.at("layer_3").uuid, "layer_3");
    EXPECT_EQ(store.GetLayerColor("FOH"), "#123456");

    // Four records now; "layer_5" is taken, so the next one is "layer_6".
    layers["layer_5"] = Layer{"layer_5", "Other", "", {}};
    // The empty name is stored as "No Layer", and reading with "" finds that record again.
    store.SetLayerColor("", "#ABCDEF");
    ASSERT_EQ(layers.count("layer_6"), 1u);
    EXPECT_EQ(layers.at("layer_6").name, "No Layer");
    EXPECT_EQ(store.GetLayerColor(""), "#ABCDEF");
    // Setting a colour does not mark the store by itself; a caller who wants the change counted as
    // unsaved needs an undo step as well.
    EXPECT_FALSE(store.IsDirty());
}

TEST_F(ConfigStoreTest, NewLayerKeySkipsATakenOne) {
    ConfigManager store;
    auto& layers = store.GetScene().layers;
    layers["a"] = Layer{"a", "A", "", {}};
    // Two records make "layer_3" the first candidate, but it is taken here, so the search goes on
    // to "layer_4". Without that search the colour call would overwrite layer "B".
    layers["layer_3"] = Layer{"layer_3", "B", "", {}};
    store.SetLayerColor("C", "#000000");
    ASSERT_EQ(layers.count("layer_4"), 1u);
    EXPECT_EQ(layers.at("layer_4").name, "C");
}

TEST_F(ConfigStoreTest, LayerNamesAreSortedAndUnique) {
    ConfigManager store;
    // "No Layer" is listed even for an empty scene.
    EXPECT_EQ(store.GetLayerNames(), std::vector<std::string>{"No Layer"});
    AddFixture(store, "f1", "Truss");
    AddFixture(store, "f2", "FOH");
    AddFixture(store, "f3", "Truss");
    // A fixture with an empty layer counts towards "No Layer", which is listed already and must
    // not appear twice.
    AddFixture(store, "f4", "");
    EXPECT_EQ(store.GetLayerNames(), (std::vector<std::string>{"FOH", "No Layer", "Truss"}));

    Support support;
    support.layer = "Rig";
    store.GetScene().supports["s"] = support;
    GroupObject group;
    // The layer of a group object is not collected, so "GroupOnly" is absent from the list
    // expected below, while the support's "Rig" is in it.
    group.layer = "GroupOnly";
    store.GetScene().groupObjects["g"] = group;
    // The name of a layer record is taken as it stands. An empty one therefore adds "" to the
    // list, in front of the others, whereas an empty layer on a fixture becomes "No Layer".
    store.GetScene().layers["l"] = Layer{"l", "", "", {}};
    EXPECT_EQ(store.GetLayerNames(), (std::vector<std::string>{"", "FOH", "No Layer", "Rig", "Truss"}));
}

// --- Undo and dirty state ----------------------------------------------------------

TEST_F(ConfigStoreTest, TwentyOnePushesKeepTwentySteps) {
    ConfigManager store;
    std::vector<MvrScene> before;  // the scene before each push
    for (int i = 0; i < 21; ++i) {
        // Copied ahead of push number i, so before[i] equals the scene that step i holds and is
        // what undoing that step must give back.
        before.push_back(store.GetScene());
        store.PushUndoState(std::string("step ").append(std::to_string(i)));
        AddFixture(store, std::string("f").append(std::to_string(i)));
    }
    // The limit is twenty steps; the last push dropped the oldest one, "step 0".
    EXPECT_EQ(store.GetHistory().UndoCount(), 20u);
    // The walk ends at 1, as "step 0" is gone. Its twenty undos lead back to before[1], the scene
    // that holds just "f0".
    for (int i = 20; i >= 1; --i) {
        ASSERT_TRUE(store.CanUndo());
        EXPECT_EQ(store.Undo(), "step " + std::to_string(i));
        EXPECT_EQ(store.GetScene(), before[i]);
    }
    EXPECT_EQ(store.GetScene().fixtures.size(), 1u);  // the state before the second push
    EXPECT_FALSE(store.CanUndo());
    EXPECT_EQ(store.GetHistory().RedoCount(), 20u);

    const MvrScene scene = store.GetScene();
    // Marking the store saved first turns the dirty flag into a witness: an Undo that did nothing
    // but still marked would show up below.
    store.MarkSaved();
    EXPECT_EQ(store.Undo(), "");
    EXPECT_FALSE(store.IsDirty());  // nothing was undone, nothing changed
    EXPECT_EQ(store.GetScene(), scene);

    // Redoing "step 1" gives the scene after its edit, which is the one captured before push 2,
    // hence before[2].
    EXPECT_EQ(store.Redo(), "step 1");
    EXPECT_EQ(store.GetScene(), before[2]);
    // One redo has left nineteen steps to redo; a new push drops them all, since they no longer
    // follow from the present state.
    store.PushUndoState("new");
    EXPECT_FALSE(store.CanRedo());
    EXPECT_EQ(store.Redo(), "");
}

TEST_F(ConfigStoreTest, UndoRestoresSelectionAndLayoutsExactly) {
    ConfigManager store;
    // The value is dereferenced on the next line, so a missing one has to end the test here.
    ASSERT_TRUE(store.HasValue("layouts_collection"));
    const std::string layoutsA = *store.GetValue("layouts_collection");
    store.SetSelectedFixtures({"z", "a", "z"});
    store.SetSelectedSupports({"s1"});
    // Pushed before the writes below, so the step takes the first layouts text and both
    // selections, with the order and the repeated "z" intact.
    store.PushUndoState("change layouts");
    store.SetValue("layouts_collection", "B");
    store.SetSelectedFixtures({"other"});
    store.SetSelectedSupports({});

    // The counter is shared by the whole process, so the check compares against its value just
    // before the undo. The restored text has to be loaded exactly once, or the layouts would go on
    // showing "B".
    const int loads = FakeLayouts::loads;
    EXPECT_EQ(store.Undo(), "change layouts");
    EXPECT_EQ(store.GetValue("layouts_collection"), layoutsA);
    EXPECT_EQ(FakeLayouts::loads, loads + 1);
    EXPECT_EQ(FakeLayouts::lastLoadedText, layoutsA);
    EXPECT_EQ(store.GetSelectedFixtures(), (std::vector<std::string>{"z", "a", "z"}));
    EXPECT_EQ(store.GetSelectedSupports(), std::vector<std::string>{"s1"});

    // Redo brings back what was live when the undo ran: "B", "other" and an empty support
    // selection. The step exchanged its content with the live state during the undo.
    EXPECT_EQ(store.Redo(), "change layouts");
    EXPECT_EQ(store.GetValue("layouts_collection"), "B");
    EXPECT_EQ(store.GetSelectedFixtures(), std::vector<std::string>{"other"});
    EXPECT_TRUE(store.GetSelectedSupports().empty());
}

TEST_F(ConfigStoreTest, UndoOfAStepWithoutLayoutsErasesTheText) {
    // Takes the place of the usual layouts hook and has to exist before the store, whose
    // constructor calls that hook; a hook that does its work could write the setting this case
    // needs to be absent.
    configtest::ScopedLayoutsHook noLayouts(LayoutsConfigHook{});
    ConfigManager store;
    store.RemoveValue("layouts_collection");
    store.PushUndoState("before layouts");
    store.SetValue("layouts_collection", "made later");
    // The step has a name and was pushed without a layouts text, so the absence itself is restored
    // and the setting is removed. The step takes "made later" in exchange, for the redo.
    EXPECT_EQ(store.Undo(), "before layouts");
    EXPECT_FALSE(store.HasValue("layouts_collection"));
    EXPECT_EQ(store.Redo(), "before layouts");
    EXPECT_EQ(store.GetValue("layouts_collection"), "made later");
}

TEST_F(ConfigStoreTest, UnnamedStepWithoutLayoutsLeavesTheSettingAlone) {
    configtest::ScopedLayoutsHook noLayouts(LayoutsConfigHook{});
    ConfigManager store;
    store.RemoveValue("layouts_collection");
    // The empty name is the one difference from the case above: for such a step a missing text
    // means that nothing was recorded, and the undo keeps the present setting.
    store.PushUndoState("");
    store.SetValue("layouts_collection", "kept");
    // The empty result is the name of the step here. As an empty history gives the same answer,
    // CanUndo is what tells the two apart.
    EXPECT_EQ(store.Undo(), "");
    EXPECT_EQ(store.GetValue("layouts_collection"), "kept");
}

// The setting and the steps exchange their texts on every step: walking the
// whole history back and forth, with the setting absent in some states and
// an unnamed step that leaves the setting alone, gives each state's text
// every time.
TEST_F(ConfigStoreTest, UndoAndRedoWalkTheLayoutsTextThroughEveryStep) {
    configtest::ScopedLayoutsHook noLayouts(LayoutsConfigHook{});
    ConfigManager store;
    struct State {
        const char* step;                 // pushed before the text below is set
        std::optional<std::string> text;  // the setting after the step
    };
    // The unnamed steps at both ends behave differently. The first is pushed while the setting is
    // absent, so its undo leaves "Z" alone; the last is pushed while the setting is "C", so its
    // undo puts "C" back over "E".
    const State states[] = {{"", "Z"},      {"first", "A"},  {"second", std::nullopt},
                            {"third", "C"}, {"fourth", "C"}, {"", "E"}};
    store.RemoveValue("layouts_collection");
    for (const State& state : states) {
        store.PushUndoState(state.step);
        if (state.text)
            store.SetValue("layouts_collection", *state.text);
        else
            store.RemoveValue("layouts_collection");
    }
    // What the setting holds once each step is undone: the state before the
    // step; the unnamed first step (pushed without a text) leaves it as it is.
    const std::optional<std::string> afterUndo[] = {"C", "C", std::nullopt, "A", "Z", "Z"};
    // The second round would reveal a text that the first one lost or left in the wrong step.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Undo starts at the newest step, so step i belongs to entry 5 - i. For i = 3, "third" is
        // undone and entry 2 applies: the setting is absent, as "second" had left it.
        for (int i = 5; i >= 0; --i) {
            EXPECT_EQ(store.Undo(), states[i].step) << i;
            EXPECT_EQ(store.GetValue("layouts_collection"), afterUndo[5 - i]) << i;
        }
        EXPECT_FALSE(store.CanUndo());
        for (int i = 0; i <= 5; ++i) {
            EXPECT_EQ(store.Redo(), states[i].step) << i;
            EXPECT_EQ(store.GetValue("layouts_collection"), states[i].text) << i;
        }
        EXPECT_FALSE(store.CanRedo());
    }
}

TEST_F(ConfigStoreTest, DirtyStateFollowsPushesSavesAndUndo) {
    ConfigManager store;
    EXPECT_FALSE(store.IsDirty());
    // The push alone marks the store, before anything in the scene has changed.
    store.PushUndoState("a");
    EXPECT_TRUE(store.IsDirty());
    store.MarkSaved();
    EXPECT_FALSE(store.IsDirty());
    // The saved point lies after step "a", so going back behind it is a difference from the saved
    // state.
    store.Undo();
    EXPECT_TRUE(store.IsDirty());
    store.MarkSaved();
    // The saved point has moved to the undone state, and now the redo is what leaves it.
    store.Redo();
    EXPECT_TRUE(store.IsDirty());
    // Dropping the steps is not a save: an unsaved state stays unsaved.
    store.ClearHistory();
    EXPECT_TRUE(store.IsDirty());
    EXPECT_FALSE(store.CanUndo());
    EXPECT_FALSE(store.CanRedo());
    store.Reset();
    EXPECT_FALSE(store.IsDirty());
}

// The dirty state follows the content: undo and redo back to the state last
// saved leave the project clean, any other state is dirty; a setting that no
// snapshot holds keeps it dirty until the next save.
TEST_F(ConfigStoreTest, DirtyStateReturnsWithTheSavedStateThroughUndoAndRedo) {
    ConfigManager store;
    store.Reset();
    struct Step {
        const char* what;
        std::function<void()> act;
        // The answer expected from IsDirty once the action has run.
        bool dirty;
    };
    // Pushes before it touches the scene, and the subscript creates the fixture under the given
    // name, so an undo of this step removes the fixture again.
    const auto edit = [&store](const char* name) {
        store.PushUndoState(name);
        store.GetScene().fixtures[name].uuid = name;
    };
    // The rows run in order on one store, and each expected flag depends on all the rows before
    // it. Adding, removing or moving a row changes what the later ones test.
    const std::vector<Step> steps = {
        {"fresh", [] {}, false},
        {"edit a", [&] { edit("a"); }, true},
        {"save", [&] { store.MarkSaved(); }, false},
        {"edit b", [&] { edit("b"); }, true},
        {"undo b: the saved state", [&] { store.Undo(); }, false},
        {"undo a: before the save", [&] { store.Undo(); }, true},
        {"undo with nothing left changes nothing", [&] { store.Undo(); }, true},
        {"redo a: the saved state", [&] { store.Redo(); }, false},
        {"redo b", [&] { store.Redo(); }, true},
        {"redo with nothing left changes nothing", [&] { store.Redo(); }, true},
        {"undo b again", [&] { store.Undo(); }, false},
        {"a selection is no unsaved change",
         [&] {
             // A step pushed this way can be undone and redone like the others but does not count
             // as a move away from the saved content, unlike one from PushUndoState.
             store.PushSelectionUndoState("fixture selection");
             store.SetSelectedFixtures({"a"});
         },
         false},
        {"nor is its undo", [&] { store.Undo(); }, false},
        {"nor its redo", [&] { store.Redo(); }, false},
        {"an edit after it is", [&] { edit("s"); }, true},
        {"undo the edit: back at the saved content", [&] { store.Undo(); }, false},
        {"undo the selection too", [&] { store.Undo(); }, false},
        {"a layouts change is undone with its step",
         [&] {
             // The edit pushes its step before the layouts text changes, so a single undo takes
             // back the fixture and the text together.
             edit("c");
             store.SetValue("layouts_collection", "{\"layouts\": []}");
         },
         true},
        {"undo c", [&] { store.Undo(); }, false},
        {"a new edit drops the redo of c", [&] { edit("d"); }, true},
        {"undo d", [&] { store.Undo(); }, false},
        {"a setting no snapshot holds", [&] { store.SetValue("print_include_grid", "0"); }, true},
        {"an undo does not take it back", [&] { store.Undo(); }, true},
        {"a redo neither", [&] { store.Redo(); }, true},
        {"until it is saved", [&] { store.MarkSaved(); }, false},
        {"a marked change outside the steps", [&] { store.MarkModified(); }, true},
        {"undo keeps it", [&] { store.Undo(); }, true},
        {"reset", [&] { store.Reset(); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(store.IsDirty(), step.dirty);
    }
}

TEST(UndoHistoryTest, RedoMovesBackWithoutTrimming) {
    // With room for two steps the third push drops "one", and "after one" is the oldest scene that
    // can be reached.
    UndoHistory history(2);
    MvrScene scene;
    SelectionState selection;
    history.Push(scene, selection, "one", std::nullopt);
    scene.provider = "after one";
    history.Push(scene, selection, "two", std::string("L"));
    scene.provider = "after two";
    history.Push(scene, selection, "three", std::nullopt);
    scene.provider = "after three";
    EXPECT_EQ(history.UndoCount(), 2u);

    std::optional<std::string> layouts;
    // The third argument is the live layouts text, which moves into the step; the last one
    // receives the text the step held. "now" therefore goes into "three" and comes out at the
    // final redo.
    EXPECT_EQ(history.Undo(scene, selection, std::string("now"), &layouts), "three");
    EXPECT_EQ(scene.provider, "after two");
    EXPECT_EQ(layouts, std::nullopt);
    EXPECT_EQ(history.Undo(scene, selection, std::nullopt, &layouts), "two");
    EXPECT_EQ(scene.provider, "after one");
    // This is the text handed over when "two" was pushed.
    EXPECT_EQ(layouts, "L");
    EXPECT_EQ(history.Undo(scene, selection, std::nullopt, &layouts), "");
    EXPECT_EQ(history.RedoCount(), 2u);
    // Moving steps back from the redo side must not trim as a push does, or one of the two would
    // be lost on the way.
    EXPECT_EQ(history.Redo(scene, selection, std::nullopt, &layouts), "two");
    EXPECT_EQ(scene.provider, "after two");
    EXPECT_EQ(history.Redo(scene, selection, std::nullopt, &layouts), "three");
    EXPECT_EQ(scene.provider, "after three");
    EXPECT_EQ(layouts, "now");
}

// Undo and redo exchange every part of the scene, including maps that are
// empty on one side only.
TEST(UndoHistoryTest, UndoAndRedoExchangeEveryPartOfTheScene) {
    // Every text is built from the tag, and the numbers from its length: "before" has 6 characters
    // and "after, longer" has 13, so the versions become 6 and 7 against 13 and 14. A part left
    // out of the exchange then shows up as a difference.
    const auto scene = [](const std::string& tag, bool withGroups) {
        MvrScene s;
        s.basePath = "/projects/" + tag;
        s.fixtures["f-" + tag].name = tag;
        s.trusses["t-" + tag].name = tag;
        s.supports["s-" + tag].name = tag;
        s.sceneObjects["o-" + tag].name = tag;
        if (withGroups)
            s.groupObjects["g-" + tag].name = tag;
        s.layers["l-" + tag].name = tag;
        s.positions["p-" + tag] = tag;
        s.symdefFiles["d-" + tag] = tag + ".3ds";
        s.symdefTypes["d-" + tag] = tag;
        s.symdefMatrices["d-" + tag].o[0] = static_cast<float>(tag.size());
        s.symdefGeometries["d-" + tag].resize(tag.size());
        s.provider = "provider " + tag;
        s.providerVersion = "version " + tag;
        s.auxTexts.push_back("<Class name=\"" + tag + "\"/>");
        s.providerDataTexts.push_back("<Data provider=\"" + tag + "\"/>");
        s.packageFiles.push_back(tag + ".jpg");
        s.versionMajor = static_cast<int>(tag.size());
        s.versionMinor = static_cast<int>(tag.size()) + 1;
        return s;
    };
    const MvrScene before = scene("before", true);
    const MvrScene after = scene("after, longer", false);
    // Two equal scenes would make the comparisons below pass without any exchange.
    ASSERT_NE(before, after);

    UndoHistory history;
    SelectionState selection;
    history.Push(before, selection, "edit", std::nullopt);
    // Replacing the whole scene plays the part of an edit after the push.
    MvrScene current = after;
    std::optional<std::string> layouts;
    EXPECT_EQ(history.Undo(current, selection, std::nullopt, &layouts), "edit");
    EXPECT_EQ(current, before);
    EXPECT_EQ(history.Redo(current, selection, std::nullopt, &layouts), "edit");
    EXPECT_EQ(current, after);
    // The maps still work after the exchange: they find and take entries.
    EXPECT_EQ(current.fixtures.count("f-after, longer"), 1u);
    // Edited after the redo and without a new push. The undo has to take in the scene as it is at
    // that moment; a copy kept from the first round would lose "g-new" on the next redo.
    current.groupObjects["g-new"].name = "new";
    EXPECT_EQ(history.Undo(current, selection, std::nullopt, &layouts), "edit");
    EXPECT_EQ(current.groupObjects.count("g-before"), 1u);
    EXPECT_EQ(history.Redo(current, selection, std::nullopt, &layouts), "edit");
    EXPECT_EQ(current.groupObjects.count("g-new"), 1u);
}

// --- Services over the process-wide store ----------------------------------------

TEST(GuiConfigServicesTest, ServicesHandOutTheStoresOwnObjects) {
    // Should this be the first use of the process-wide store, it reads and
    // creates its folders in a scratch tree.
    testsupport::TempDir scratch;
    // Both variables have to be redirected before the first call of Instance or Get, since the
    // process-wide store picks its folders when it is created.
    testsupport::ScopedEnv home("HOME", scratch.path().string());
    testsupport::ScopedEnv tmp("TMPDIR", scratch.path().string());
    IGuiConfigServices& services = ConfigManagerGuiConfigServices::Instance();
    EXPECT_EQ(&services, &ConfigManagerGuiConfigServices::Instance());
    ConfigManager& store = ConfigManager::Get();
    // Comparing addresses rather than contents rules out that a service works on a copy.
    EXPECT_EQ(&services.GetConfigManager(), &store);
    const IGuiConfigServices& constServices = services;
    EXPECT_EQ(&constServices.GetConfigManager(), &store);
    EXPECT_EQ(&constServices.GetSelection(), &services.GetSelection());

    EXPECT_EQ(&services.GetProjectSession().GetScene(), &store.GetScene());
    EXPECT_EQ(&constServices.GetProjectSession().GetScene(), &store.GetScene());
    EXPECT_EQ(&SceneDataProvider::Instance().GetFixtures(), &store.GetScene().fixtures);
    EXPECT_EQ(&SceneDataProvider::Instance().GetTrusses(), &store.GetScene().trusses);
    EXPECT_EQ(&SceneDataProvider::Instance().GetSceneObjects(), &store.GetScene().sceneObjects);

    const std::vector<std::string>& selected = services.GetSelection().GetSelectedFixtures();
    EXPECT_EQ(&selected, &store.GetSelectedFixtures());
    // This one is a copy, unlike the reference above, so it survives the writes below and can be
    // put back at the end.
    const auto previousSelection = store.GetSelectedFixtures();
    store.SetSelectedFixtures({"x", "y"});
    // Read through the reference taken earlier: the setter has to change the list in place for
    // such references to stay good.
    EXPECT_EQ(selected, (std::vector<std::string>{"x", "y"}));
    services.GetSelection().SetSelectedFixtures({"q"});
    EXPECT_EQ(store.GetSelectedFixtures(), std::vector<std::string>{"q"});
    store.SetSelectedFixtures(previousSelection);

    EXPECT_EQ(&services.GetLayers().GetCurrentLayer(), &store.GetCurrentLayer());

    // A change through one side shows through the other.
    auto& fixtures = services.GetProjectSession().GetScene().fixtures;
    fixtures["services-test"] = Fixture{};
    EXPECT_EQ(store.GetScene().fixtures.count("services-test"), 1u);
    // Taken out again because the store lives on for the rest of the process.
    fixtures.erase("services-test");

    const auto previous = store.GetValue("services_test_key");
    services.GetPreferences().SetFloat("services_test_key", 2.0f);
    // The float is stored as text with six decimals, whichever side writes it.
    EXPECT_EQ(store.GetValue("services_test_key"), "2.000000");
    EXPECT_EQ(services.GetPreferences().GetFloat("services_test_key"), 2.0f);
    services.GetPreferences().RemoveValue("services_test_key");
    EXPECT_FALSE(store.HasValue("services_test_key"));
    // A project file that cannot be found is reported by the return value.
    EXPECT_FALSE(services.GetProjectSession().LoadProject("/nonexistent/p.cvlm"));
    EXPECT_EQ(services.GetProjectSession().IsDirty(), store.IsDirty());
}

}  // namespace
