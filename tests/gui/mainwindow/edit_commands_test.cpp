// Undo, redo, delete, the dialogs and tools of the Edit and Tools menus, the
// page commands and the View toggle of the data views, on the real main
// window with recording viewers in the view slots.
#include "tests/gui/mainwindow/main_window_fixture.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <wx/aui/aui.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/notebook.h>

#include "core/layouts/layout_collection.h"
#include "core/layouts/layout_render_cache.h"
#include "core/scene/scene_view_refresh.h"
#include "gdtf_test_archives.h"
#include "gui/symbols/fixture_symbols_flow.h"
#include "gui/dialogs/preferences_dialog.h"
#include "gui/dialogs/preferences_events.h"
#include "gui/layouts/layout_panel.h"
#include "gui/panels/layer_panel.h"
#include "gui/panels/rigging_panel.h"
#include "gui/panels/summary_panel.h"
#include "gui/tables/object_table_panel.h"
#include "gui/tables/truss_table_panel.h"
#include "gui/tables/hoist_table_panel.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"
#include "tests/core/tables/fixture_table_test_support.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

// Takes a copy, so the caller's list keeps its order. Used where the test is about which uuids are
// there and not about their sequence.
std::vector<std::string> Sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// Every scene notice delivered, as the views hear it (last in the order).
struct NoticeRecorder : scene_views::SceneViewListener {
    // One entry per delivery, holding its change flags, so the size tells how many notices came
    // and the entry what they announced.
    std::vector<scene_views::SceneChanges> notices;
    void OnSceneChanged(const scene_views::SceneNotice& notice) override { notices.push_back(notice.changes); }
};

// Shared ground for the tests below: a window with a 2D viewport, a recorder that hears scene
// notices, and helpers to build a scene, select in it and read back what happened. The usual order
// in a test is to build, push an undo state, change, call ClearRecords, run the command and then
// count.
class EditCommands : public mwtest::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // ClearRecords and SceneChanges2D read the 2D viewport's counter, so the viewport has to
        // exist before a test starts.
        frame->Ensure2DViewport();
        subscription = std::make_unique<scene_views::ScopedSubscription>(&recorder, scene_views::ViewOrder::Page);
        // Leaves the history empty, so that the undo counts in the tests start from zero.
        config.ClearHistory();
    }
    void TearDown() override {
        // The subscription holds the recorder's address and is dropped first, before the base
        // class takes its part down.
        subscription.reset();
        MainWindowFixture::TearDown();
    }

    // Fixtures F1..F3 (ids 1..3), truss T1, hoist S1, object O1, in the tables.
    void BuildScene() {
        // The items are written straight into the scene without an undo step, so the history is
        // still empty afterwards and a test can expect its own step to be the first.
        MvrScene& scene = config.GetScene();
        for (int i = 1; i <= 3; ++i) {
            const std::string uuid = "F" + std::to_string(i);
            scene.fixtures[uuid] = tabletest::MakeFixture(uuid, "Spot " + std::to_string(i), i);
        }
        scene.trusses["T1"].uuid = "T1";
        scene.trusses["T1"].name = "Truss 1";
        scene.supports["S1"].uuid = "S1";
        scene.supports["S1"].name = "Hoist 1";
        scene.sceneObjects["O1"].uuid = "O1";
        scene.sceneObjects["O1"].name = "Riser";
        // Refreshed once after all six items are in, so the views take in the complete scene.
        frame->RefreshAll();
        Turn();
    }
    void Select(const std::vector<std::string>& fixtures, const std::vector<std::string>& trusses,
                const std::vector<std::string>& supports, const std::vector<std::string>& objects) {
        // Replaces all four selections, so an empty list clears its kind. This writes the
        // configuration alone; a test that needs rows selected in the fixture table as well calls
        // SelectByUuids on that panel.
        config.SetSelectedFixtures(fixtures);
        config.SetSelectedTrusses(trusses);
        config.SetSelectedSupports(supports);
        config.SetSelectedSceneObjects(objects);
    }
    std::vector<std::string> SceneKeys() const {
        // The uuids of all four maps in one sorted list. After BuildScene that is F1, F2, F3, O1,
        // S1, T1, which is why some tests simply expect a size of 6.
        std::vector<std::string> keys;
        const MvrScene& scene = config.GetScene();
        for (const auto& [uuid, item] : scene.fixtures)
            keys.push_back(uuid);
        for (const auto& [uuid, item] : scene.trusses)
            keys.push_back(uuid);
        for (const auto& [uuid, item] : scene.supports)
            keys.push_back(uuid);
        for (const auto& [uuid, item] : scene.sceneObjects)
            keys.push_back(uuid);
        return Sorted(keys);
    }
    std::string LastConsoleLine() const {
        std::string text = ConsoleText();
        // Line ends at the back go first, or the last line would be found empty. From "a\nUndo\n"
        // this leaves "a\nUndo" and returns "Undo"; text without a line break is returned whole,
        // and an empty console gives an empty string.
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        const std::size_t cut = text.rfind('\n');
        return cut == std::string::npos ? text : text.substr(cut + 1);
    }
    void ClearRecords() {
        // Runs first so that notices still waiting from the preparation arrive now and are cleared
        // with the rest, instead of being counted for the command under test.
        Turn();
        recorder.notices.clear();
        frame->GetTrussPanel()->calls.Clear();
        frame->GetSceneObjectPanel()->calls.Clear();
        frame->GetLayoutPanel()->calls.Clear();
        frame->GetLayoutViewer()->calls.Clear();
        frame->GetSummaryPanel()->calls.Clear();
        frame->GetRiggingPanel()->calls.Clear();
        // The viewport's count is not reset but remembered as a base: 7 here and 8 later make one
        // scene change.
        sceneChanges2D = frame->GetViewport2D()->GetSyncCount(true);
    }
    // Scene changes the 2D viewer took in since the last ClearRecords.
    std::uint64_t SceneChanges2D() const { return frame->GetViewport2D()->GetSyncCount(true) - sceneChanges2D; }
    std::uint64_t sceneChanges2D = 0;
    void ShowLayoutViewer(bool shown) {
        // Marking the pane is not enough; the manager's Update() applies it. Callers that need the
        // viewer really on screen also pump events until it is.
        frame->GetDockingManager()->GetPane("LayoutViewer").Show(shown);
        frame->GetDockingManager()->Update();
    }
    static layouts::LayoutDefinition LayoutWithTwoViews(const std::string& name) {
        layouts::LayoutDefinition layout;
        layout.name = name;
        // The two views get different ids, so a test that deletes one can tell which is left.
        layout.view2dViews.resize(2);
        layout.view2dViews[0].id = 1;
        layout.view2dViews[1].id = 2;
        return layout;
    }

    // The collection holds "Plan" and "Notes", saved and listed again.
    void ListPlanAndNotes() {
        layouts::LayoutDefinition plan;
        plan.name = "Plan";
        layouts::LayoutDefinition notes;
        notes.name = "Notes";
        // Replaces the whole collection, so a loop can call this at the start of a case and lose
        // what the case before it added, renamed or removed.
        layouts::LayoutCollection::Instance().SetLayouts({plan, notes});
        // Stored in the configuration as well, so that it agrees with the collection before a test
        // pushes its undo state.
        layouts::LayoutCollection::Instance().SaveToConfig(config);
        frame->GetLayoutPanel()->ReloadLayouts();
        // Whatever the reload queued is handled here and does not fall into the steps the test is
        // about to count.
        wxTheApp->ProcessPendingEvents();
    }

    // Declared before the subscription that points to it. Members go in reverse order, so the
    // recorder outlives the subscription even without TearDown.
    NoticeRecorder recorder;
    std::unique_ptr<scene_views::ScopedSubscription> subscription;
};

TEST_F(EditCommands, UndoRestoresSceneSelectionAndLayoutWithoutSelectionEvents) {
    BuildScene();
    ASSERT_TRUE(layouts::LayoutCollection::Instance().AddLayout(LayoutWithTwoViews("Plan")));
    frame->OnLayoutSelected("Plan");
    // F2 comes before F1 on purpose: the undo has to restore the configuration's selection in this
    // order, while the table's answer is sorted before it is compared.
    Select({"F2", "F1"}, {"T1"}, {"S1"}, {"O1"});
    // The state is pushed before the changes, since this is what the undo goes back to. The new
    // name, the missing truss and the other selection that follow must all be reversed by one
    // undo.
    config.PushUndoState("edit fixture");
    config.GetScene().fixtures["F1"].name = "Renamed";
    config.GetScene().trusses.erase("T1");
    Select({"F3"}, {}, {}, {});
    frame->RefreshAll();
    ClearRecords();

    Command(cmd::Undo);
    Turn();

    EXPECT_EQ(LastConsoleLine(), "Undo edit fixture");
    EXPECT_EQ(config.GetScene().fixtures.at("F1").name, "Spot 1");
    EXPECT_EQ(SceneKeys(), (std::vector<std::string>{"F1", "F2", "F3", "O1", "S1", "T1"}));
    // The tables show the restored scene with the restored rows selected.
    FixtureTablePanel* fixtures = frame->GetFixturePanel();
    // Asserted, not just expected: the row is used as an index next, and a missing row's -1 would
    // turn into a huge number when cast to size_t.
    ASSERT_GE(fixtures->FindRowByUuid("F1"), 0);
    EXPECT_EQ(fixtures->GetRows()[static_cast<size_t>(fixtures->FindRowByUuid("F1"))].shown.cells[fixture_table::kName],
              "Spot 1");
    EXPECT_EQ(Sorted(fixtures->GetSelectedUuids()), (std::vector<std::string>{"F1", "F2"}));
    for (SceneTablePanel* table : {static_cast<SceneTablePanel*>(frame->GetTrussPanel()),
                                   static_cast<SceneTablePanel*>(frame->GetSceneObjectPanel())}) {
        EXPECT_TRUE(table->calls.calls.empty()) << "no window calls a table; it follows the notice";
    }
    ASSERT_GE(frame->GetHoistPanel()->FindRowByUuid("S1"), 0);
    EXPECT_EQ(frame->GetTrussPanel()->GetSelectedUuids(), (std::vector<std::string>{"T1"}));
    EXPECT_EQ(frame->GetHoistPanel()->GetSelectedUuids(), (std::vector<std::string>{"S1"}));
    EXPECT_EQ(frame->GetSceneObjectPanel()->GetSelectedUuids(), (std::vector<std::string>{"O1"}));
    // One notice of the whole step; no table handed the selection on as a
    // new one of the user's (no selection step pushed over the redo step),
    // and the 3D viewport highlights the restored selection.
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_TRUE(recorder.notices[0] & scene_views::kSelectionChanged);
    EXPECT_TRUE(recorder.notices[0] & scene_views::kFixturesChanged);
    // The 3D controller holds the items of all kinds in one set, so the five restored uuids of
    // four kinds are compared together.
    EXPECT_EQ(Sorted(std::vector<std::string>(frame->GetViewport3D()->GetController().GetSelectedUuids().begin(),
                                              frame->GetViewport3D()->GetController().GetSelectedUuids().end())),
              (std::vector<std::string>{"F1", "F2", "O1", "S1", "T1"}));
    EXPECT_EQ(config.GetSelectedFixtures(), (std::vector<std::string>{"F2", "F1"}));
    // Exactly one step was pushed and it is now used up. Had restoring the rows been taken for a
    // new selection by the user, there would be a step to undo here.
    EXPECT_FALSE(config.CanUndo());
    EXPECT_EQ(config.GetHistory().RedoCount(), 1u);
    // Layouts list, the active layout, the plan viewer and the summary.
    EXPECT_EQ(frame->GetLayoutPanel()->calls.Count("ReloadLayouts"), 1u);
    EXPECT_EQ(frame->GetLayoutViewer()->calls.Count("SetLayout"), 1u);
    ASSERT_TRUE(frame->GetLayoutViewer()->GetLayout().has_value());
    EXPECT_EQ(frame->GetLayoutViewer()->GetLayout()->name, "Plan");
    EXPECT_EQ(SceneChanges2D(), 1u);
    const auto& highlighted = frame->GetViewport2D()->GetController().GetSelectedUuids();
    EXPECT_TRUE(highlighted.count("F2") && highlighted.count("F1"));
    EXPECT_EQ(frame->GetSummaryPanel()->GetShownKind(), SceneItemKind::Fixture);

    // Cleared again so that the redo is counted by itself.
    ClearRecords();
    Command(cmd::Redo);
    Turn();
    EXPECT_EQ(LastConsoleLine(), "Redo edit fixture");
    // The redo brings back the state as it was just before the undo. Nothing had pushed that
    // state, with its selection of F3, so the undo must have kept it.
    EXPECT_EQ(config.GetScene().fixtures.at("F1").name, "Renamed");
    EXPECT_EQ(config.GetScene().trusses.count("T1"), 0u);
    EXPECT_EQ(fixtures->GetSelectedUuids(), (std::vector<std::string>{"F3"}));
    EXPECT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(frame->GetViewport3D()->GetController().GetSelectedUuids().size(), 1u);
    EXPECT_EQ(frame->GetViewport3D()->GetController().GetSelectedUuids().count("F3"), 1u);
    EXPECT_TRUE(config.CanUndo());
    EXPECT_FALSE(config.CanRedo());
}

// An undo takes the shown layout page again only when the step changed its
// layout, or when the page shows what the step changed: a 2D view the plan
// (names, placements, ...), a legend anything of the scene; and only once.
// A hidden page is always handed the layout and checks the scene once shown.
TEST_F(EditCommands, AnUndoReloadsTheLayoutPageOnlyWhenItsLayoutOrWhatItShowsChanged) {
    // One step is made and undone per case. The enum names the change, and the table pairs it with
    // a kind of page.
    enum class Step { RenameFixture, ReaddressFixture, EditPageText };
    struct Case {
        const char* what;
        bool view;
        bool legend;
        bool shown;
        Step step;
        // How many SetLayout calls the undo may cause. The readdressed fixture gives 0 on a plan
        // page but 1 on a legend page; the plan page gets its 1 from the renamed fixture.
        std::size_t reloads;
    };
    const Case cases[] = {
        {"text page, renamed fixture", false, false, true, Step::RenameFixture, 0},
        {"plan page, readdressed fixture", true, false, true, Step::ReaddressFixture, 0},
        {"plan page, renamed fixture", true, false, true, Step::RenameFixture, 1},
        {"legend page, readdressed fixture", false, true, true, Step::ReaddressFixture, 1},
        {"text page, its text edited", false, false, true, Step::EditPageText, 1},
        {"hidden plan page, readdressed fixture", true, false, false, Step::ReaddressFixture, 1},
    };
    BuildScene();
    LayoutViewerPanel* viewer = frame->GetLayoutViewer();
    layouts::LayoutCollection& collection = layouts::LayoutCollection::Instance();
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layouts::LayoutDefinition page;
        // The pages of earlier cases are still in the collection, so a running number keeps the
        // names apart: "Page 1" to "Page 6".
        page.name = "Page " + std::to_string(++number);
        // All the pages carry this text, which lets the check at the end of the loop read it
        // whatever else the page holds.
        page.textViews.resize(1);
        page.textViews[0].id = 1;
        page.textViews[0].frame = {300, 20, 200, 60};
        page.textViews[0].text = "Light Plot";
        if (c.view) {
            page.view2dViews.resize(1);
            page.view2dViews[0].id = 1;
            page.view2dViews[0].frame = {20, 20, 200, 150};
        }
        if (c.legend) {
            page.legendViews.resize(1);
            page.legendViews[0].id = 1;
            page.legendViews[0].frame = {20, 200, 200, 150};
        }
        ASSERT_TRUE(collection.AddLayout(page));
        ShowLayoutViewer(c.shown);
        if (c.shown) {
            // The pane comes on screen through the event loop. The wait can run out, so the state
            // is asserted after it; otherwise a case meant for a shown page could run on a hidden
            // one.
            shelltest::PumpUntil([&] { return viewer->IsShownOnScreen(); }, 1000);
            ASSERT_TRUE(viewer->IsShownOnScreen());
        }
        frame->OnLayoutSelected(page.name);
        // Cleared after the page is added and selected, so that the one step to undo is the change
        // made in the switch.
        config.ClearHistory();
        config.PushUndoState("edit");
        Fixture& fixture = config.GetScene().fixtures.at("F1");
        switch (c.step) {
        case Step::RenameFixture:
            fixture.name += " renamed";
            break;
        case Step::ReaddressFixture:
            fixture.address = "2.101";
            break;
        case Step::EditPageText: {
            // The text is changed in the collection and handed to the viewer too, as both hold the
            // page. This SetLayout comes before ClearRecords and so is not counted as a reload.
            layouts::LayoutTextDefinition text = page.textViews[0];
            text.text = "Rig";
            ASSERT_TRUE(collection.UpdateText(page.name, text));
            page.textViews[0] = text;
            viewer->SetLayout(page);
            break;
        }
        }
        // The page as the app leaves it after the change.
        viewer->SyncRenderCacheState(true);
        wxTheApp->ProcessPendingEvents();
        ClearRecords();

        Command(cmd::Undo);
        EXPECT_EQ(viewer->calls.Count("SetLayout"), c.reloads);
        // Nor does the layouts list have the page reloaded on the next turn.
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(viewer->calls.Count("SetLayout"), c.reloads);
        EXPECT_EQ(frame->GetLayoutPanel()->calls.Count("ReloadLayouts"), 1u);
        ASSERT_TRUE(viewer->GetLayout().has_value());
        EXPECT_EQ(viewer->GetLayout()->name, page.name);
        // Holds for all cases: where the text was edited to "Rig" the undo must bring the old one
        // back, and elsewhere it must not have been touched.
        EXPECT_EQ(viewer->GetLayout()->textViews.at(0).text, "Light Plot");
        // Of the six cases, just the shown plan page with the renamed fixture gets in here.
        if (c.shown && c.view && c.reloads > 0) {
            // Checked against the scene the step brought back.
            EXPECT_TRUE(viewer->IsCheckedAgainstScene(layouts::ComputeSceneContentSignature(config.GetScene())));
        }
    }
    // Hides the pane again, since the last case is not the only one that may have changed it.
    ShowLayoutViewer(false);
}

// Undo and redo over a hidden page with a legend walk none of the scene's
// fixtures for its rows, whether the step changed what the legend shows or
// not: the page is handed its layout and builds the rows when it is shown
// (or its rows are asked for), once, from the scene as it is then.
TEST_F(EditCommands, StepsOverAHiddenLegendPageLeaveItsRowsToBeBuiltWhenShown) {
    enum class Step { RenameFixture, RetypeFixture };
    struct Case {
        const char* what;
        Step step;
    };
    const Case cases[] = {
        {"renamed fixture: the same rows", Step::RenameFixture},
        {"fixture of another type: other rows", Step::RetypeFixture},
    };
    BuildScene();
    LayoutViewerPanel* viewer = frame->GetLayoutViewer();
    layouts::LayoutCollection& collection = layouts::LayoutCollection::Instance();
    // The counter only grows, so the checks below compare it with a value taken earlier.
    const auto builds = [viewer] { return viewer->GetRenderCounters().legendRowBuilds; };
    // Puts the legend into one line such as "Unknown x2,Wash x1". Asking for the rows can itself
    // build them, so the places where this is called matter to the build counts.
    const auto rows = [viewer] {
        std::string text;
        for (const LegendRow& row : viewer->GetLegendRows()) {
            text += (text.empty() ? "" : ",") + row.typeName + " x" + std::to_string(row.count);
        }
        return text;
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layouts::LayoutDefinition page;
        page.name = "Legend page " + std::to_string(++number);
        page.legendViews.resize(1);
        page.legendViews[0].id = 1;
        page.legendViews[0].frame = {20, 200, 200, 150};
        ASSERT_TRUE(collection.AddLayout(page));
        ShowLayoutViewer(false);
        frame->OnLayoutSelected(page.name);
        // Builds the rows once while the page is hidden, before the count is taken as a base. The
        // three fixtures of BuildScene come under one type.
        EXPECT_EQ(rows(), "Unknown x3");
        config.ClearHistory();
        config.PushUndoState("edit");
        Fixture& fixture = config.GetScene().fixtures.at("F1");
        if (c.step == Step::RenameFixture) {
            fixture.name += " renamed";
        } else {
            fixture.typeName = "Wash";
        }
        ClearRecords();

        const std::uint64_t before = builds();
        // Ends on an undo, so in both cases the scene is back in the state pushed above, with
        // three fixtures of the same type.
        Command(cmd::Undo);
        Command(cmd::Redo);
        Command(cmd::Undo);
        wxTheApp->ProcessPendingEvents();
        EXPECT_GE(viewer->calls.Count("SetLayout"), 1u) << "the hidden page is handed its layout";
        EXPECT_EQ(builds(), before) << "no rows built while hidden";

        // Shown, or asked for: built once, from the scene the undo left.
        ShowLayoutViewer(true);
        shelltest::PumpUntil([&] { return viewer->IsShownOnScreen(); }, 1000);
        // More turns of the event loop give the page the chance to build its rows a second time;
        // the count below shows that it does not.
        shelltest::Pump(20);
        EXPECT_EQ(rows(), "Unknown x3");
        EXPECT_EQ(builds(), before + 1);
        EXPECT_EQ(rows(), "Unknown x3");
        EXPECT_EQ(builds(), before + 1) << "rows up to date are not built again";

        // Shown, the step that changes the rows shows them at once.
        Command(cmd::Redo);
        // The redo gives F1 the type "Wash" again and leaves F2 and F3 as they were, hence two and
        // one. A new name alone changes no row.
        if (c.step == Step::RetypeFixture) {
            EXPECT_EQ(rows(), "Unknown x2,Wash x1");
        } else {
            EXPECT_EQ(rows(), "Unknown x3");
        }
    }
    ShowLayoutViewer(false);
}

// A delete outside layout mode does not reach the hidden page: shown again,
// the page checks its plan against the scene and its legend counts the
// fixtures that are left.
TEST_F(EditCommands, APageShownAgainShowsWhatWasDeletedWhileItWasHidden) {
    BuildScene();
    LayoutViewerPanel* viewer = frame->GetLayoutViewer();
    layouts::LayoutDefinition page;
    page.name = "Plan and legend";
    page.view2dViews.resize(1);
    page.view2dViews[0].id = 1;
    // The page holds both a plan and a legend, as the two are checked in different ways after the
    // pane is shown again.
    page.view2dViews[0].frame = {20, 20, 200, 150};
    page.legendViews.resize(1);
    page.legendViews[0].id = 2;
    page.legendViews[0].frame = {20, 200, 200, 150};
    ASSERT_TRUE(layouts::LayoutCollection::Instance().AddLayout(page));
    ShowLayoutViewer(true);
    shelltest::PumpUntil([&] { return viewer->IsShownOnScreen(); }, 1000);
    ASSERT_TRUE(viewer->IsShownOnScreen());
    frame->OnLayoutSelected(page.name);
    shelltest::Pump(20);
    // One row with a count of 3 is the starting point; without it the 2 at the end would prove
    // little.
    ASSERT_EQ(viewer->GetLegendRows().size(), 1u);
    EXPECT_EQ(viewer->GetLegendRows()[0].count, 3);

    ShowLayoutViewer(false);
    // Selected in the configuration and in the table alike. The pane is hidden by now, so the
    // delete falls on the scene and not on the page.
    Select({"F1"}, {}, {}, {});
    frame->GetFixturePanel()->SelectByUuids({"F1"}, false);
    Command(cmd::Delete);
    ASSERT_EQ(config.GetScene().fixtures.count("F1"), 0u);
    wxTheApp->ProcessPendingEvents();

    ShowLayoutViewer(true);
    shelltest::PumpUntil([&] { return viewer->IsShownOnScreen(); }, 1000);
    shelltest::Pump(20);
    ASSERT_EQ(viewer->GetLegendRows().size(), 1u);
    EXPECT_EQ(viewer->GetLegendRows()[0].count, 2);
    // The signature is computed from the scene as it is now, without F1, so a page still checked
    // against the earlier scene would fail.
    EXPECT_TRUE(viewer->IsCheckedAgainstScene(layouts::ComputeSceneContentSignature(config.GetScene())));
    ShowLayoutViewer(false);
}

// The layouts list shows the collection's names after every undo and redo
// that changes them, read back from the list control itself, and keeps the
// remembered layout selected where it is still there.
TEST_F(EditCommands, UndoAndRedoListTheLayoutNamesTheyRestore) {
    // RenameOther touches the layout that is not selected, so the list changes while the selected
    // name stays valid throughout.
    enum class Change { Rename, Add, Remove, RenameOther };
    struct Case {
        const char* title;
        Change change;
    };
    const Case cases[] = {
        {"rename the listed layout", Change::Rename},
        {"add a layout", Change::Add},
        {"remove a layout", Change::Remove},
        {"rename another layout", Change::RenameOther},
    };
    layouts::LayoutCollection& collection = layouts::LayoutCollection::Instance();
    LayoutPanel* list = frame->GetLayoutPanel();
    const auto names = [&collection] {
        std::vector<std::string> all;
        for (const auto& layout : collection.GetLayouts())
            all.push_back(layout.name);
        return all;
    };
    // Reads the control's rows one by one rather than the collection, so a list that was not
    // brought up to date is noticed.
    const auto rows = [list] {
        std::vector<std::string> shown;
        for (int r = 0; r < list->GetList()->GetItemCount(); ++r)
            shown.push_back(list->RowName(r));
        return shown;
    };
    const auto selectedRow = [list] { return list->RowName(list->GetList()->GetSelectedRow()); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ListPlanAndNotes();
        ASSERT_EQ(rows(), (std::vector<std::string>{"Plan", "Notes"}));
        ASSERT_EQ(selectedRow(), "Plan");
        config.ClearHistory();
        config.PushUndoState("layout change");
        // Changes the collection directly and does not ask the list to reload. What the list shows
        // afterwards is therefore the work of undo and redo.
        switch (c.change) {
        case Change::Rename:
            ASSERT_TRUE(collection.UpdateLayout("Plan", "Stage plan"));
            break;
        case Change::Add: {
            layouts::LayoutDefinition extra;
            extra.name = "Extra";
            ASSERT_TRUE(collection.AddLayout(extra));
            break;
        }
        case Change::Remove:
            ASSERT_TRUE(collection.RemoveLayout("Notes"));
            break;
        case Change::RenameOther:
            ASSERT_TRUE(collection.UpdateLayout("Notes", "Rig notes"));
            break;
        }
        // Taken before the undo, because the redo has to list exactly this again. Removing "Notes"
        // leaves just "Plan"; renaming "Plan" gives "Stage plan" and "Notes".
        const std::vector<std::string> changed = names();

        Command(cmd::Undo);
        EXPECT_EQ(rows(), (std::vector<std::string>{"Plan", "Notes"}));
        EXPECT_EQ(rows(), names());
        EXPECT_EQ(selectedRow(), "Plan");
        Command(cmd::Redo);
        EXPECT_EQ(rows(), changed);
        EXPECT_EQ(rows(), names());
        // A renamed layout is no longer there: the first row is selected.
        EXPECT_EQ(selectedRow(), changed.front());
        // A second undo after the redo shows that the round trip can be repeated with the same
        // result.
        Command(cmd::Undo);
        EXPECT_EQ(rows(), (std::vector<std::string>{"Plan", "Notes"}));
        wxTheApp->ProcessPendingEvents();
    }
}

// An undo leaves the layouts list alone when it shows the collection and the
// remembered layout is selected, else selects that layout again without
// reporting it: whether the row is selected is the control's own answer, so
// a selection lost or moved through the control (the toolkit itself, as a
// click does, or the control's own calls, which send no event) is seen.
TEST_F(EditCommands, AnUndoSelectsTheRememberedLayoutAgainHoweverTheListLostIt) {
    using TreeSelectionOf = void* (*)(void*);
    using UnselectAll = void (*)(void*);
    // Looked up by name among the libraries already loaded into the process, so the test needs no
    // toolkit headers. Pointers pass as void*, and the assertions below stop the test if a name is
    // not found.
    static auto selectionOf = reinterpret_cast<TreeSelectionOf>(dlsym(RTLD_DEFAULT, "gtk_tree_view_get_selection"));
    static auto unselectAll = reinterpret_cast<UnselectAll>(dlsym(RTLD_DEFAULT, "gtk_tree_selection_unselect_all"));
    ASSERT_NE(selectionOf, nullptr);
    ASSERT_NE(unselectAll, nullptr);
    enum class Loss { None, ToolkitUnselect, ControlUnselect, ControlSelectsAnother };
    struct Case {
        const char* title;
        Loss loss;
    };
    const Case cases[] = {
        {"still selected", Loss::None},
        {"unselected through the toolkit, as a click does", Loss::ToolkitUnselect},
        {"unselected through the control", Loss::ControlUnselect},
        {"another row selected through the control, no event", Loss::ControlSelectsAnother},
    };
    LayoutPanel* list = frame->GetLayoutPanel();
    wxDataViewListCtrl* control = list->GetList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ListPlanAndNotes();
        ASSERT_EQ(list->RowName(control->GetSelectedRow()), "Plan");
        switch (c.loss) {
        case Loss::None:
            break;
        case Loss::ToolkitUnselect:
            // Works on the native tree view below the wxWidgets control, so none of the control's
            // own selection calls are involved.
            unselectAll(selectionOf(control->GtkGetTreeView()));
            break;
        case Loss::ControlUnselect:
            control->UnselectAll();
            break;
        case Loss::ControlSelectsAnother:
            // Row 1 is "Notes", as "Plan" was listed first.
            control->SelectRow(1);
            break;
        }
        // Compares two truths: "Plan" is still selected exactly when nothing was done to it. This
        // proves the loss took place before the undo is asked to repair it.
        EXPECT_EQ(list->RowName(control->GetSelectedRow()) == "Plan", c.loss == Loss::None);
        EXPECT_EQ(list->GetReportedLayout(), "Plan");
        config.ClearHistory();
        // Nothing is changed after the push, so the undo restores an equal collection and the
        // selection is the only thing left to put right.
        config.PushUndoState("edit fixture");
        list->calls.Clear();
        Command(cmd::Undo);
        EXPECT_EQ(list->RowName(control->GetSelectedRow()), "Plan");
        EXPECT_EQ(control->GetItemCount(), 2);
        EXPECT_EQ(list->GetReportedLayout(), "Plan");
        // Pending events run before the last check, so a report queued by selecting the row again
        // would have changed the window's current layout by then.
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(frame->GetCurrentLayoutName(), "Plan") << "no other layout was reported";
    }
}

// The summary an undo refreshes is the one of the table shown, however the
// page was changed: by the page commands, by the notebook without an event,
// and by the toolkit itself, as a click on a tab does.
TEST_F(EditCommands, AnUndoSummarisesTheShownPageHoweverItWasChanged) {
    using SetCurrentPage = void (*)(void*, int);
    // Found by name at run time, as in the test before. It changes the page of the native notebook
    // widget directly.
    static auto setCurrentPage = reinterpret_cast<SetCurrentPage>(dlsym(RTLD_DEFAULT, "gtk_notebook_set_current_page"));
    ASSERT_NE(setCurrentPage, nullptr);
    // Indexed by page number, so the order has to be that of the notebook: fixtures, trusses,
    // hoists, objects. The check below uses the same index into kAllSceneItemKinds.
    const int pageCommands[] = {cmd::ShowFixturesPage, cmd::ShowTrussesPage, cmd::ShowHoistsPage, cmd::ShowObjectsPage};
    enum class Way { Command, NoEvent, Toolkit };
    struct Case {
        const char* title;
        Way way;
        int page;
    };
    // The cases build on each other, since each starts on the page the one before it left: 0, then
    // 2, 1, 3, 0, 3, 1. Reordering them would make titles such as "back to the first page" untrue
    // and could leave a case with no change to make.
    const Case cases[] = {
        {"page command", Way::Command, 2},
        {"notebook without an event", Way::NoEvent, 1},
        {"the toolkit", Way::Toolkit, 3},
        {"the toolkit, back to the first page", Way::Toolkit, 0},
        {"notebook without an event, from the first page", Way::NoEvent, 3},
        {"page command after a change without an event", Way::Command, 1},
    };
    BuildScene();
    wxNotebook* notebook = frame->GetDataNotebook();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        switch (c.way) {
        case Way::Command:
            Command(pageCommands[c.page]);
            break;
        case Way::NoEvent:
            // ChangeSelection() sends no page events, unlike SetSelection(), so nothing that waits
            // for such an event learns of the new page.
            notebook->ChangeSelection(static_cast<size_t>(c.page));
            break;
        case Way::Toolkit:
            setCurrentPage(notebook->GetHandle(), c.page);
            break;
        }
        // Makes sure the page really changed before the summary is judged by it.
        ASSERT_EQ(notebook->GetSelection(), c.page);
        config.ClearHistory();
        config.PushUndoState("edit fixture");
        Command(cmd::Undo);
        Turn();
        // The summary shows the kind of the table page shown.
        EXPECT_EQ(frame->GetSummaryPanel()->GetShownKind(), kAllSceneItemKinds[c.page]);
    }
    // Goes back to the fixtures page.
    Command(cmd::ShowFixturesPage);
}

TEST_F(EditCommands, UndoAndRedoNameTheirStepInTheConsole) {
    struct Case {
        const char* description;
        const char* undoLine;
        const char* redoLine;
    };
    const Case cases[] = {
        {"edit fixture", "Undo edit fixture", "Redo edit fixture"},
        {"", "Undo", "Redo"},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty history, so the undo and the redo can only mean the step
        // pushed here.
        config.ClearHistory();
        config.PushUndoState(c.description);
        Command(cmd::Undo);
        EXPECT_EQ(LastConsoleLine(), c.undoLine);
        Command(cmd::Redo);
        EXPECT_EQ(LastConsoleLine(), c.redoLine);
    }
}

TEST_F(EditCommands, AnEmptyHistoryDoesNothing) {
    BuildScene();
    // Marked as saved so that the last check can tell whether an undo or redo without a step made
    // the project count as changed.
    config.MarkSaved();
    ClearRecords();
    const std::string console = ConsoleText();
    Command(cmd::Undo);
    Command(cmd::Redo);
    EXPECT_EQ(ConsoleText(), console);
    Turn();
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_TRUE(frame->GetTrussPanel()->calls.calls.empty());
    EXPECT_TRUE(frame->GetLayoutPanel()->calls.calls.empty());
    EXPECT_TRUE(frame->GetSummaryPanel()->calls.calls.empty());
    EXPECT_FALSE(config.IsDirty());
}

TEST_F(EditCommands, DeleteIsOneStepOverEveryTable) {
    BuildScene();
    Select({"F1", "F2"}, {"T1"}, {}, {});
    // The fixtures are selected in their table as well, while the truss is selected in the
    // configuration only. The delete has to take both.
    frame->GetFixturePanel()->SelectByUuids({"F1", "F2"}, false);

    Command(cmd::Delete);
    EXPECT_EQ(SceneKeys(), (std::vector<std::string>{"F3", "O1", "S1"}));
    // Three items of two kinds make a single step, so the one undo below brings all of them back.
    EXPECT_EQ(config.GetHistory().UndoCount(), 1u);
    EXPECT_TRUE(config.GetSelectedFixtures().empty());
    EXPECT_TRUE(config.GetSelectedTrusses().empty());
    EXPECT_EQ(frame->GetFixturePanel()->FindRowByUuid("F1"), -1);
    // The recorded call includes its argument in the text, so the string must match it exactly.
    EXPECT_EQ(frame->GetTrussPanel()->calls.Count("DeleteSelected false"), 1u);
    // The console says what went, kind by kind.
    EXPECT_EQ(LastConsoleLine(), "Deleted 2 fixtures: Spot 1 (1), Spot 2 (2); 1 truss: Truss 1");

    Command(cmd::Undo);
    Turn();
    EXPECT_EQ(LastConsoleLine(), "Undo delete selected elements");
    EXPECT_EQ(SceneKeys(), (std::vector<std::string>{"F1", "F2", "F3", "O1", "S1", "T1"}));
    EXPECT_GE(frame->GetFixturePanel()->FindRowByUuid("F1"), 0);
    EXPECT_FALSE(config.CanUndo());
}

TEST_F(EditCommands, DeleteTakesItemsSelectedOnlyInAViewer) {
    BuildScene();
    // Confirms that the table has no selection of its own, so what the delete takes can come from
    // the configuration alone.
    ASSERT_TRUE(frame->GetFixturePanel()->GetSelectedUuids().empty());
    Select({"F3"}, {}, {"S1"}, {"O1"});
    Command(cmd::Delete);
    EXPECT_EQ(SceneKeys(), (std::vector<std::string>{"F1", "F2", "T1"}));
    // A single item uses the singular, and the kinds are parted by semicolons. Fixtures show their
    // number in brackets after the name; hoists and objects show the name alone.
    EXPECT_EQ(LastConsoleLine(), "Deleted 1 fixture: Spot 3 (3); 1 hoist: Hoist 1; 1 scene object: Riser");
    EXPECT_EQ(config.GetHistory().UndoCount(), 1u);
    // Tables without a selection of their kind are left alone.
    EXPECT_EQ(frame->GetTrussPanel()->calls.Count("DeleteSelected false"), 0u);
}

TEST_F(EditCommands, DeleteWorksOnTheShownLayoutFirst) {
    BuildScene();
    Select({"F1"}, {}, {}, {});
    LayoutViewerPanel* viewer = frame->GetLayoutViewer();
    // The collection and the viewer each get their own equal copy of the layout. The delete must
    // reach both, which is why both are checked.
    ASSERT_TRUE(layouts::LayoutCollection::Instance().AddLayout(LayoutWithTwoViews("Plan")));
    viewer->SetLayout(LayoutWithTwoViews("Plan"));

    // Shown, with an element selected: only the element goes, from the
    // collection too, as the layout's own undo step.
    ShowLayoutViewer(true);
    // Selects by position, not by id: element 0 is the view with id 1, so the view with id 2 is
    // the one that stays.
    viewer->SelectViewElement(0);
    Command(cmd::Delete);
    ASSERT_TRUE(viewer->GetLayout().has_value());
    EXPECT_EQ(viewer->GetLayout()->view2dViews.size(), 1u);
    EXPECT_EQ(viewer->GetLayout()->view2dViews[0].id, 2);
    // All six scene items remain, although F1 is selected as well; a selected element on the shown
    // page comes first.
    EXPECT_EQ(SceneKeys().size(), 6u);
    EXPECT_EQ(config.GetSelectedFixtures(), (std::vector<std::string>{"F1"}));
    EXPECT_EQ(config.GetHistory().UndoCount(), 1u);
    // Points into the collection itself and is read at once, before another command can change the
    // layouts. It stays null if "Plan" is gone, so it is asserted before use.
    const layouts::LayoutDefinition* stored = nullptr;
    for (const auto& layout : layouts::LayoutCollection::Instance().GetLayouts()) {
        if (layout.name == "Plan")
            stored = &layout;
    }
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->view2dViews.size(), 1u);

    // Hidden, with an element selected: the scene selection goes.
    ShowLayoutViewer(false);
    // Position 0 is now the view with id 2, the last one. It is selected but the pane is hidden,
    // so it must survive while F1 goes.
    viewer->SelectViewElement(0);
    Command(cmd::Delete);
    EXPECT_EQ(viewer->GetLayout()->view2dViews.size(), 1u);
    EXPECT_EQ(config.GetScene().fixtures.count("F1"), 0u);
    EXPECT_EQ(config.GetHistory().UndoCount(), 2u);

    // Shown, no element selected: the scene selection goes.
    ShowLayoutViewer(true);
    // No value means no element is selected; then being shown is not enough for the page to take
    // the delete.
    viewer->SelectViewElement(std::nullopt);
    Select({"F2"}, {}, {}, {});
    Command(cmd::Delete);
    EXPECT_EQ(config.GetScene().fixtures.count("F2"), 0u);
    EXPECT_EQ(config.GetHistory().UndoCount(), 3u);
    // The steps come off in reverse order: the deletes of F2 and F1, then that of the layout's
    // view. The descriptions show which of the two kinds of delete each command was.
    EXPECT_EQ(config.Undo(), "delete selected elements");
    EXPECT_EQ(config.Undo(), "delete selected elements");
    EXPECT_EQ(config.Undo(), "delete layout 2d view");
}

TEST_F(EditCommands, DeleteWithNothingSelectedPushesNothing) {
    BuildScene();
    Select({}, {}, {}, {});
    // With the project saved and the history empty, a delete that pushed a step or marked a change
    // would show in the checks below.
    config.MarkSaved();
    ClearRecords();
    const std::string console = ConsoleText();
    Command(cmd::Delete);
    EXPECT_EQ(SceneKeys().size(), 6u);
    EXPECT_EQ(ConsoleText(), console);
    EXPECT_FALSE(config.CanUndo());
    EXPECT_FALSE(config.IsDirty());
    EXPECT_EQ(frame->GetTrussPanel()->calls.Count("DeleteSelected false"), 0u);
}

TEST_F(EditCommands, AutoPatchTwiceGivesTheSameAddressesAndTwoSteps) {
    testsupport::TempDir folder;
    const std::filesystem::path type = folder.path() / "wash.gdtf";
    // Builds a mode of 20 channels. That width decides the addresses expected later: 1.1, then 1 +
    // 20 = 21, then 21 + 20 = 41.
    std::string modes = "<DMXModes><DMXMode Name=\"M20\"><DMXChannels>";
    for (int i = 1; i <= 20; ++i) {
        modes += "<DMXChannel Offset=\"" + std::to_string(i) + "\"><LogicalChannel Attribute=\"Dimmer\"/></DMXChannel>";
    }
    modes += "</DMXChannels></DMXMode></DMXModes>";
    ASSERT_TRUE(gdtftest::WriteZip(type, {{"description.xml", gdtftest::GdtfDescription("Name=\"Wash\"", modes)}}));
    BuildScene();
    for (int i = 1; i <= 3; ++i) {
        Fixture& fixture = config.GetScene().fixtures.at("F" + std::to_string(i));
        // All three use the same archive and mode and start at the same address, 9.9, so any
        // correct patch has to change them. Their x positions, 1000, 2000 and 3000, rise with
        // their ids.
        fixture.gdtfSpec = type.string();
        fixture.gdtfMode = "M20";
        fixture.typeName = "Wash";
        fixture.address = "9.9";
        fixture.transform.o = {i * 1000.0f, 0.0f, 0.0f};
    }
    auto addresses = [&] {
        // Reads the scene anew on every call and in the order F1 to F3, so results from before and
        // after a command can be compared directly.
        std::vector<std::string> out;
        for (int i = 1; i <= 3; ++i)
            out.push_back(config.GetScene().fixtures.at("F" + std::to_string(i)).address);
        return out;
    };
    ClearRecords();
    Command(cmd::AutoPatch);
    const std::vector<std::string> first = addresses();
    EXPECT_EQ(first, (std::vector<std::string>{"1.1", "1.21", "1.41"}));
    EXPECT_EQ(LastConsoleLine(), "Auto patch: 3 fixtures got a new address");
    // The second patch finds the addresses already right and changes none, yet it still counts as
    // a step of its own.
    Command(cmd::AutoPatch);
    EXPECT_EQ(addresses(), first);
    EXPECT_EQ(LastConsoleLine(), "Auto patch: no address changed");
    EXPECT_EQ(config.GetHistory().UndoCount(), 2u);
    EXPECT_TRUE(dialogs.shown.empty());
    // The fixture views take each patch in: one notice per step.
    Turn();
    EXPECT_EQ(recorder.notices, (std::vector<scene_views::SceneChanges>{scene_views::kFixturesChanged}))
        << "the two steps of one turn reach the views together";
    EXPECT_EQ(SceneChanges2D(), 1u);
    // Takes back the second patch, which had changed nothing; the old 9.9 returns with the next
    // undo.
    Command(cmd::Undo);
    EXPECT_EQ(LastConsoleLine(), "Undo auto patch");
    Command(cmd::Undo);
    EXPECT_EQ(addresses(), (std::vector<std::string>{"9.9", "9.9", "9.9"}));
}

// A stand-in "xdg-open" that writes its argument count and arguments.
std::filesystem::path WriteRecordingOpener(const std::filesystem::path& bin, const std::filesystem::path& record) {
    const std::filesystem::path script = bin / "xdg-open";
    // The script writes the number of its arguments and then each one in brackets, so a path that
    // was split at a space would show as several. It writes to a ".part" file and renames that at
    // the end, so once the record exists it is complete and the waiting test cannot read half of
    // it. The single quotes need a record path without a single quote in it.
    const std::string text = "#!/bin/sh\n"
                             "printf '%s\\n' \"$#\" > '" +
                             record.string() +
                             ".part'\n"
                             "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" +
                             record.string() +
                             ".part'; done\n"
                             "mv '" +
                             record.string() + ".part' '" + record.string() + "'\n";
    EXPECT_TRUE(testsupport::WriteFileBytes(script, text));
    // Sets the execute bit; without it the script would not be run when found through PATH.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

TEST_F(EditCommands, TheLibraryRootGoesToTheDesktopAsOneArgument) {
    testsupport::TempDir folder;
    // The name holds a space and a command substitution. If the path went through a shell unquoted
    // or in double quotes, the command would run and leave a file named "x", and that file is
    // looked for at the end.
    const std::filesystem::path library = folder.path() / "lib $(touch x)";
    std::filesystem::create_directories(library / "fixtures");
    std::filesystem::create_directories(folder.path() / "bin");
    std::filesystem::create_directories(folder.path() / "cwd");
    const std::filesystem::path record = folder.path() / "args.txt";
    WriteRecordingOpener(folder.path() / "bin", record);
    const char* path = std::getenv("PATH");
    testsupport::ScopedEnv libraryEnv("CORVALUME_LIBRARY_PATH", library.string());
    testsupport::ScopedEnv pathEnv("PATH", (folder.path() / "bin").string() + ":" + (path ? path : ""));
    const std::filesystem::path previousCwd = std::filesystem::current_path();
    // A stray "x" would be created in the working directory, so the command runs in a folder made
    // for this test.
    std::filesystem::current_path(folder.path() / "cwd");

    Command(cmd::OpenUserLibraryFolder);
    const bool recorded = shelltest::PumpUntil([&] { return std::filesystem::exists(record); }, 1000);
    // Put back before the assertion, which would leave the test early and keep the process in a
    // folder that belongs to the temporary directory.
    std::filesystem::current_path(previousCwd);

    ASSERT_TRUE(recorded);
    // "1" on the first line is the argument count; the second line is the path with its space and
    // "$(touch x)" untouched.
    EXPECT_EQ(testsupport::ReadFileBytes(record), "1\n[" + library.string() + "]\n");
    EXPECT_TRUE(dialogs.shown.empty());
    for (const std::filesystem::path& where : {folder.path() / "cwd", folder.path(), library, previousCwd}) {
        EXPECT_FALSE(std::filesystem::exists(where / "x")) << where;
    }
}

TEST_F(EditCommands, TheLibraryFolderCommandExplainsWhatFailed) {
    testsupport::TempDir folder;
    std::filesystem::create_directories(folder.path() / "lib" / "fixtures");
    std::filesystem::create_directories(folder.path() / "empty-bin");
    {
        // No "xdg-open" anywhere in PATH.
        testsupport::ScopedEnv libraryEnv("CORVALUME_LIBRARY_PATH", (folder.path() / "lib").string());
        // PATH holds nothing but an empty folder. The block around these lines ends the overrides
        // before the second half sets its own.
        testsupport::ScopedEnv pathEnv("PATH", (folder.path() / "empty-bin").string());
        Command(cmd::OpenUserLibraryFolder);
    }
    {
        // No library: the override is unset, and neither the data folder
        // nor the private temporary one can be made below a file.
        ASSERT_TRUE(testsupport::WriteFileBytes(folder.path() / "home-file", "x"));
        // An empty optional removes the variable, as opposed to giving it another value.
        testsupport::ScopedEnv libraryEnv("CORVALUME_LIBRARY_PATH", std::nullopt);
        testsupport::ScopedEnv homeEnv("HOME", (folder.path() / "home-file").string());
        testsupport::ScopedEnv dataEnv("XDG_DATA_HOME", (folder.path() / "home-file" / "data").string());
        testsupport::ScopedEnv tempEnv("TMPDIR", (folder.path() / "home-file").string());
        Command(cmd::OpenUserLibraryFolder);
    }
    // One message from each half, in the order the commands ran. Their texts differ, so the two
    // causes of failure can be told apart.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].title, "Open user library folder");
    EXPECT_EQ(dialogs.shown[0].message, "Could not open the user library folder.");
    EXPECT_EQ(dialogs.shown[1].title, "Open user library folder");
    EXPECT_EQ(dialogs.shown[1].message, "Could not resolve writable user library path.");
}

TEST_F(EditCommands, SymbolGenerationAndTheDialogsOpenFromTheMenus) {
    // The flow runs under the main window: on a project without fixtures it
    // ends in its one message.
    struct RecordingAsker : FixtureSymbolAsker {
        // The window each message was shown over, with its text; the title and the icon are not
        // kept.
        std::vector<std::pair<wxWindow*, std::string>> messages;
        void ShowMessage(wxWindow* parent, const std::string&, const std::string& text, SymbolMessageIcon) override {
            messages.emplace_back(parent, text);
        }
    };
    // The test keeps its own share of the asker, so the messages can still be read after the asker
    // has been taken out again.
    auto asker = std::make_shared<RecordingAsker>();
    SetFixtureSymbolAsker(asker);
    Command(cmd::GenerateFixtureSymbols);
    // Taken out before the first assertion, so that a failure there does not leave it in place for
    // the tests that follow.
    SetFixtureSymbolAsker(nullptr);
    ASSERT_EQ(asker->messages.size(), 1u);
    EXPECT_EQ(asker->messages[0].second, "No fixtures available in this project.");
    EXPECT_EQ(asker->messages[0].first, frame);
    EXPECT_NE(frame->GetMenuBar()->FindItem(cmd::GenerateFixtureSymbols), nullptr);

    Command(cmd::Preferences);
    Command(cmd::EditDictionaries);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].title, "Preferences");
    EXPECT_EQ(dialogs.shown[0].parent, frame);
    EXPECT_EQ(dialogs.shown[1].title, "Dictionary editor");
    EXPECT_EQ(dialogs.shown[1].parent, frame);
}

TEST_F(EditCommands, PageCommandsChangeThePageLikeTheUser) {
    wxNotebook* notebook = frame->GetDataNotebook();
    int changes = 0;
    notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [&](wxBookCtrlEvent& event) {
        ++changes;
        // Skip() passes the event on to the handlers bound earlier. Without it this counter would
        // swallow the page change and the window would not hear of it.
        event.Skip();
    });
    struct Case {
        int id;
        int page;
        const char* summary;
    };
    // The window starts on page 0, so the fixtures page comes last. In this order all four
    // commands go to a different page and cause one change event each.
    const Case cases[] = {{cmd::ShowTrussesPage, 1, "ShowTrussSummary"},
                          {cmd::ShowHoistsPage, 2, "ShowHoistSummary"},
                          {cmd::ShowObjectsPage, 3, "ShowObjectSummary"},
                          {cmd::ShowFixturesPage, 0, "ShowFixtureSummary"}};
    int expected = 0;
    for (const Case& c : cases) {
        Command(c.id);
        EXPECT_EQ(notebook->GetSelection(), c.page);
        EXPECT_EQ(changes, ++expected) << c.page;
        // The summary follows the page shown.
        Turn();
        // The expected kind is found by the page number; the summary name in the table appears
        // only in the failure message.
        EXPECT_EQ(frame->GetSummaryPanel()->GetShownKind(), kAllSceneItemKinds[c.page]) << c.summary;
    }
}

TEST_F(EditCommands, TheFixturesEntryTogglesTheWholeDataNotebook) {
    wxMenuItem* item = frame->GetMenuBar()->FindItem(cmd::ToggleDataNotebook);
    ASSERT_NE(item, nullptr);
    // GetItemLabelText() gives the label without mnemonic and accelerator. The entry reads
    // "Fixtures" although it shows and hides the notebook with all its pages.
    EXPECT_EQ(std::string(item->GetItemLabelText().utf8_str()), "Fixtures");
    ASSERT_TRUE(IsPaneVisible(frame->GetDockingManager(), "DataNotebook"));
    Command(cmd::ToggleDataNotebook);
    EXPECT_FALSE(IsPaneVisible(frame->GetDockingManager(), "DataNotebook"));
    EXPECT_FALSE(frame->GetDataNotebook()->IsShown());
    EXPECT_FALSE(item->IsChecked());
    Command(cmd::ToggleDataNotebook);
    EXPECT_TRUE(frame->GetDataNotebook()->IsShown());
    EXPECT_TRUE(item->IsChecked());
    // Hiding and showing leaves the pages in place; the notebook is not emptied and filled again.
    EXPECT_EQ(frame->GetDataNotebook()->GetPageCount(), 4u);
}

TEST_F(EditCommands, ACancelledCloseHasWrittenCameraAndPerspective) {
    BuildScene();
    // The pushed step makes the project count as changed, and that is what makes the close ask a
    // question that can be answered with Cancel.
    config.PushUndoState("edit fixture");
    ASSERT_TRUE(config.IsDirty());
    // A yaw of 61 set here is what the check at the end looks for in the written file.
    frame->GetViewport3D()->GetCamera().SetOrientation(61.0f, 20.0f);
    dialogs.Answer(wxID_CANCEL);
    Command(cmd::Close);
    shelltest::Pump(3);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_FALSE(frame->IsBeingDeleted());
    std::ifstream in(ConfigManager::GetUserConfigPath());
    // With exceptions turned off, a missing or broken file gives a discarded value instead of
    // throwing, and the check for an object then fails cleanly.
    const nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(saved.is_object());
    // The search runs over the whole text, so it does not depend on how deep the keys are nested.
    // A floating point value is dumped with its fraction, hence "61.0".
    const std::string text = saved.dump();
    EXPECT_NE(text.find("\"camera_yaw\""), std::string::npos);
    EXPECT_NE(text.find("61.0"), std::string::npos);
    EXPECT_NE(text.find("\"layout_perspective\""), std::string::npos);
}

}  // namespace

namespace {

// "Preferences..." through the menu, the dialog's own controls and OK: a
// distance change is stored, written and announced once, and the main window
// shows the new unit.
TEST_F(EditCommands, PreferencesOkAnnouncesAUnitChangeOnce) {
    ConfigManager& settings = ConfigManager::Get();
    // A known starting unit, so that choosing the other one is a real change.
    settings.SetValue("ui_distance_unit_system", "metric");
    // The change events the window gets, and the notices the views get.
    int events = 0;
    frame->Bind(EVT_PREFERENCES_CHANGED, [&events](wxCommandEvent& event) {
        ++events;
        // Lets the window's own handler run after the counter; the unit shown in the status bar
        // depends on the event getting through.
        event.Skip();
    });
    Turn();
    recorder.notices.clear();
    // This function stands in for the user while the dialog is open and returns the dialog's
    // result. Both returns are cast to int because a lambda without a stated return type needs
    // them to agree.
    dialogs.AnswerWith([](wxDialog* shown) {
        auto* dialog = dynamic_cast<PreferencesDialog*>(shown);
        if (!dialog)
            return static_cast<int>(wxID_CANCEL);
        wxChoice* distance = dialog->DistanceChoice();
        distance->SetSelection(1);
        // SetSelection() sends no event, so the choice event a user would cause is built by hand
        // with the same index and sent to the control. Otherwise the dialog could miss the new
        // unit.
        wxCommandEvent choice(wxEVT_CHOICE, distance->GetId());
        choice.SetEventObject(distance);
        choice.SetInt(1);
        distance->ProcessWindowEvent(choice);
        wxWindow* ok = dialog->FindWindow(wxID_OK);
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(ok);
        // Sends a click to the OK button so that the dialog's own handling of OK runs, where
        // merely returning the id would pass it by.
        ok->ProcessWindowEvent(click);
        return static_cast<int>(wxID_OK);
    });
    Command(cmd::Preferences);
    shelltest::Pump(5);
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().title, "Preferences");
    EXPECT_EQ(settings.GetValue("ui_distance_unit_system").value_or(""), "imperial");
    // Counted before the next turn; the scene notice is counted after it. Each has to come exactly
    // once for a single OK.
    EXPECT_EQ(events, 1);
    Turn();
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_TRUE(recorder.notices[0] & scene_views::kViewSettingsChanged);
    EXPECT_EQ(Status(1), "X: -- ft  Y: -- ft  Z: -- ft");
    // The configuration is a single shared object, so the unit is put back for whatever runs next.
    settings.SetValue("ui_distance_unit_system", "metric");
}

}  // namespace
