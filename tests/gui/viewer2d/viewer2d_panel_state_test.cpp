// The 2D plan viewer's state without drawing: defaults, the five view
// settings (hand-edited values kept in range), what each kind of panel
// saves, the layout frame's size, selections and resyncs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>

#include "core/config/config_manager.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

// Saves the five view settings and puts them back after each test, since ConfigManager::Get() is
// shared by the whole test program. Selections are not saved; TearDown() just empties the fixture
// and truss lists. A setting that a test changes outside kKeys would leak into later tests, so a
// new key belongs in that array.
class PlanPanelState : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* key : kKeys)
            saved_.push_back(config.GetValue(key).value_or(""));
        frame = new wxFrame(nullptr, wxID_ANY, "plan", wxDefaultPosition, wxSize(400, 300));
    }
    void TearDown() override {
        // Destroying a top-level window only schedules its deletion, so the yield lets that finish
        // here. The tests' panels are locals whose destructors have already run, which matters
        // because a frame deletes the children it still has.
        frame->Destroy();
        wxTheApp->Yield(true);
        // The index pairs each saved text with its key, so SetUp() has to walk kKeys in this same
        // order.
        for (std::size_t i = 0; i < saved_.size(); ++i)
            config.SetValue(kKeys[i], saved_[i]);
        config.SetSelectedFixtures({});
        config.SetSelectedTrusses({});
    }
    static constexpr const char* kKeys[] = {"view2d_offset_x", "view2d_offset_y", "view2d_zoom", "view2d_render_mode",
                                            "view2d_view"};
    ConfigManager& config = ConfigManager::Get();
    wxFrame* frame = nullptr;

private:
    std::vector<std::string> saved_;
};

TEST_F(PlanPanelState, AFreshPanelShowsTopInWhiteAtZoomOne) {
    // LoadViewState() is not called, so these are the constructor's own values whatever the store
    // holds.
    Viewer2DPanel panel(frame, false, true, true);
    const Viewer2DViewState state = panel.GetViewState();
    EXPECT_EQ(state.offsetX, 0.0f);
    EXPECT_EQ(state.offsetY, 0.0f);
    EXPECT_EQ(state.zoom, 1.0f);
    EXPECT_EQ(state.view, 0);
    EXPECT_EQ(panel.GetRenderMode(), Viewer2DRenderMode::White) << "although the setting's default differs";
}

TEST_F(PlanPanelState, LoadedSettingsAreTruncatedAndKeptInTheirRanges) {
    struct Case {
        const char* zoom;
        const char* mode;
        const char* view;
        float zoomLoaded;
        Viewer2DRenderMode modeLoaded;
        int viewLoaded;
    };
    // Views run from 0 to 2, render modes from 0 to 4 and zoom from 0.1 to 100. In the first row
    // 3.9 becomes mode 3, not 4, so fractions are cut and not rounded. Zoom 0 and -3 both rise to
    // 0.1 and 1e9 falls to 100, while nan and abc give the default 1 rather than a limit.
    const Case cases[] = {
        {"2", "3.9", "2.5", 2.0f, Viewer2DRenderMode::ByLayer, 2},
        {"0", "-1", "7", 0.1f, Viewer2DRenderMode::Wireframe, 2},
        {"-3", "9", "-2", 0.1f, Viewer2DRenderMode::ByUniverse, 0},
        {"nan", "1", "1", 1.0f, Viewer2DRenderMode::White, 1},
        {"1e9", "0", "0", 100.0f, Viewer2DRenderMode::Wireframe, 0},
        {"abc", "2", "1", 1.0f, Viewer2DRenderMode::ByDeviceType, 1},
    };
    for (const Case& c : cases) {
        config.SetValue("view2d_zoom", c.zoom);
        config.SetValue("view2d_render_mode", c.mode);
        config.SetValue("view2d_view", c.view);
        config.SetValue("view2d_offset_x", "12.5");
        Viewer2DPanel panel(frame, false, true, true);
        panel.LoadViewState();
        const Viewer2DViewState state = panel.GetViewState();
        EXPECT_EQ(state.zoom, c.zoomLoaded) << c.zoom;
        EXPECT_EQ(panel.GetRenderMode(), c.modeLoaded) << c.mode;
        EXPECT_EQ(state.view, c.viewLoaded) << c.view;
        EXPECT_EQ(state.offsetX, 12.5f);
    }
}

TEST_F(PlanPanelState, OnlyThePersistingPanelSavesItsView) {
    config.SetFloat("view2d_zoom", 1.0f);
    config.SetFloat("view2d_view", 0.0f);
    // The panel that must not save goes first: its checks need the 1 and 0 stored above, which the
    // second pass overwrites.
    for (const bool persist : {false, true}) {
        Viewer2DPanel panel(frame, !persist, persist, persist);
        panel.SetViewState(-40.0f, 15.0f, 0.05f, Viewer2DView::Side, Viewer2DRenderMode::ByLayer);
        panel.SaveViewState();
        // 0.05 lies below the 0.1 that loading allows; SetViewState() itself applies no limit.
        EXPECT_EQ(panel.GetViewState().zoom, 0.05f) << "stored as given";
        EXPECT_EQ(config.GetFloat("view2d_view"), persist ? 2.0f : 0.0f);
        EXPECT_EQ(config.GetFloat("view2d_offset_x"), persist ? -40.0f : config.GetFloat("view2d_offset_x"));
        if (persist) {
            EXPECT_EQ(config.GetFloat("view2d_offset_y"), 15.0f);
            EXPECT_EQ(config.GetFloat("view2d_render_mode"), 3.0f);
        } else {
            EXPECT_EQ(config.GetFloat("view2d_zoom"), 1.0f);
        }
    }
    // The record form keeps the render mode.
    Viewer2DPanel panel(frame, false, true, true);
    panel.SetViewState(0, 0, 1, Viewer2DView::Top, Viewer2DRenderMode::ByUniverse);
    Viewer2DViewState record;
    record.offsetX = 3.0f;
    record.zoom = 4.0f;
    record.view = 1;
    panel.SetViewState(record);
    EXPECT_EQ(panel.GetRenderMode(), Viewer2DRenderMode::ByUniverse);
    EXPECT_EQ(panel.GetViewState().offsetX, 3.0f);
    EXPECT_EQ(panel.GetViewState().view, 1);
}

TEST_F(PlanPanelState, TheViewSizeIsTheFixedFrameElseTheClientSize) {
    Viewer2DPanel panel(frame, true, false, false);
    panel.SetClientSize(640, 480);
    panel.SetLayoutFrame(1.5f, wxSize(300, 200));
    EXPECT_EQ(panel.GetViewState().viewportWidth, 300);
    EXPECT_EQ(panel.GetViewState().viewportHeight, 200);
    // One zero side is enough to drop the whole fixed frame: the result is 640 by 480, not a mix
    // such as 640 by 300.
    panel.SetLayoutFrame(1.5f, wxSize(0, 300));
    EXPECT_EQ(panel.GetViewState().viewportWidth, 640);
    EXPECT_EQ(panel.GetViewState().viewportHeight, 480);
}

TEST_F(PlanPanelState, SelectionsReachOnlyInteractivePanelsAndEachUuidOnce) {
    Viewer2DPanel layout(frame, false, false, false);
    layout.SetSelectedUuids({"a"});
    EXPECT_TRUE(layout.GetController().GetSelectedUuids().empty());

    Viewer2DPanel main(frame, false, true, true);
    main.SetSelectedUuids({"a", "b"});
    EXPECT_EQ(main.GetController().GetSelectedUuids().size(), 2u);

    config.SetSelectedFixtures({"u1", "u2"});
    config.SetSelectedTrusses({"u2", "t1"});
    main.SyncSelectionFromScene(false);
    // u2 is in both lists, but the ids are merged into a set, so four entries make three.
    EXPECT_EQ(main.GetController().GetSelectedUuids(), (std::unordered_set<std::string>{"u1", "u2", "t1"}));
    layout.SyncSelectionFromScene(false);
    EXPECT_TRUE(layout.GetController().GetSelectedUuids().empty());
}

TEST_F(PlanPanelState, SceneResyncsWaitWhileThePlanIsMoved) {
    Viewer2DPanel panel(frame, false, true, true);
    config.SetSelectedFixtures({"u1"});
    // Opens the 200 ms wait. The resync below has to run inside it, so nothing slow may be put
    // between the two calls.
    panel.NoteInteraction();
    panel.SyncSelectionFromScene(true);
    EXPECT_EQ(panel.GetSyncCount(true), 0u) << "within 200 ms of a pan step";
    EXPECT_TRUE(panel.GetController().GetSelectedUuids().empty());
    // The argument tells a scene change (true) from a selection change (false), and GetSyncCount()
    // counts the two apart. The skipped call was not counted, and the fixture chosen earlier
    // arrives only with this one.
    panel.SyncSelectionFromScene(false);
    EXPECT_EQ(panel.GetSyncCount(false), 1u) << "a selection resync always runs";
    EXPECT_EQ(panel.GetController().GetSelectedUuids().size(), 1u);

    // A panel that is not interactive takes scene changes at once.
    Viewer2DPanel layout(frame, false, false, false);
    layout.NoteInteraction();
    layout.SyncSelectionFromScene(true);
    EXPECT_EQ(layout.GetSyncCount(true), 1u);
}

TEST_F(PlanPanelState, ZoomToFitNeedsSomethingToFrame) {
    config.GetScene().Clear();
    Viewer2DPanel panel(frame, false, false, true);
    // A real client size rules out an empty window as the reason for the refusal. The 7 and 2
    // checked below show that a refusal leaves the view as it was.
    panel.SetClientSize(400, 300);
    panel.SetViewState(7, 8, 2, Viewer2DView::Top, Viewer2DRenderMode::White);
    EXPECT_FALSE(panel.ZoomToFit());
    EXPECT_EQ(panel.GetViewState().offsetX, 7.0f);
    EXPECT_EQ(panel.GetViewState().zoom, 2.0f);
}

}  // namespace
