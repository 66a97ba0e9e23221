// The 2D plan of the real main window shows the whole rig the first time it
// is shown after the festival rig is imported (no plan view stored), on the
// screen: the rig's pixels fill the plan without reaching its border. A
// project that stores its plan view keeps that view instead, and a new scene
// imported while the plan is shown is framed again.
#include "tests/gui/mainwindow/main_window_fixture.h"

#include <algorithm>
#include <map>

#include <wx/aui/aui.h>
#include <wx/image.h>

#include "gui/viewer2d/viewer2d_panel.h"
#include "screen_read.h"

namespace {

constexpr const char* kFestival = "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr";

// The box of the pixels that differ from the plan's background (its most
// common colour), in client pixels; empty when every pixel is background.
wxRect DrawnBox(wxWindow* window) {
    const wxImage image = testsupport::ReadScreen(wxRect(window->GetScreenPosition(), window->GetClientSize()));
    if (!image.IsOk())
        return {};
    std::map<unsigned, int> counts;
    const auto colour = [&](int x, int y) {
        return (unsigned(image.GetRed(x, y)) << 16) | (unsigned(image.GetGreen(x, y)) << 8) | image.GetBlue(x, y);
    };
    for (int y = 0; y < image.GetHeight(); y += 3)
        for (int x = 0; x < image.GetWidth(); x += 3)
            ++counts[colour(x, y)];
    const unsigned background =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    int x0 = image.GetWidth(), y0 = image.GetHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (colour(x, y) != background) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    return x1 < 0 ? wxRect() : wxRect(wxPoint(x0, y0), wxPoint(x1, y1));
}

class PlanFirstShow : public mwtest::RealProjectIoFixture {
protected:
    void SetUp() override {
        RealProjectIoFixture::SetUp();
        frame->SetSize(0, 0, 1366, 768);
    }
    Viewer2DPanel* Plan() const { return frame->GetViewport2D(); }

    void Import(const std::filesystem::path& file) {
        // Nothing to save first: no question stops the import.
        config.MarkSaved();
        files.Answer(PathToUtf8String(file));
        Command(cmd::ImportMvr);
        ASSERT_EQ(config.GetScene().fixtures.size(), 146u);
        // Only the lines and symbols of the rig on the plan.
        config.SetFloat("grid_show", 0.0f);
        config.SetFloat("ruler_show", 0.0f);
    }
    // View > 2D Viewport, until the plan painted on screen after every
    // notice was taken in.
    void ShowPlan() {
        Command(cmd::Toggle2DViewport);
        ASSERT_NE(Plan(), nullptr);
        WaitForFrame();
    }
    void WaitForFrame() {
        const std::uint64_t before = Plan()->GetFramesPainted();
        Plan()->Refresh();
        ASSERT_TRUE(shelltest::PumpUntil(
            [&] {
                return !scene_views::IsPending() && Plan()->IsShownOnScreen() &&
                       Plan()->GetClientSize().GetWidth() > 100 && Plan()->GetFramesPainted() > before;
            },
            500));
        shelltest::Pump(3);
    }
    // The plan shows what FitWholePlan gives for its size, stored as the
    // plan view, and the rig's pixels fill it inside its border.
    void ExpectWholeRigShown(const char* when) {
        SCOPED_TRACE(when);
        Viewer2DPanel* plan = Plan();
        const wxSize size = plan->GetClientSize();
        float x = 0, y = 0, zoom = 0;
        ASSERT_TRUE(plan->FitWholePlan(size.GetWidth(), size.GetHeight(), x, y, zoom));
        const Viewer2DViewState state = plan->GetViewState();
        EXPECT_NEAR(state.zoom, zoom, 1e-3f * zoom);
        EXPECT_NEAR(state.offsetX, x, 0.5f);
        EXPECT_NEAR(state.offsetY, y, 0.5f);
        EXPECT_NEAR(config.GetFloat("view2d_zoom"), state.zoom, 1e-3f * zoom);
        const wxRect drawn = DrawnBox(plan);
        ASSERT_FALSE(drawn.IsEmpty()) << "the rig is drawn";
        EXPECT_GT(drawn.GetLeft(), 0);
        EXPECT_GT(drawn.GetTop(), 0);
        EXPECT_LT(drawn.GetRight(), size.GetWidth() - 1);
        EXPECT_LT(drawn.GetBottom(), size.GetHeight() - 1);
        EXPECT_TRUE(drawn.GetWidth() > size.GetWidth() * 0.6 || drawn.GetHeight() > size.GetHeight() * 0.6)
            << "drawn " << drawn.GetWidth() << " x " << drawn.GetHeight() << " of " << size.GetWidth() << " x "
            << size.GetHeight();
    }
};

TEST_F(PlanFirstShow, AnImportedRigIsShownWholeAndAStoredViewIsKept) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, kFestival);
    // A plan view left from an earlier rig: the import starts afresh.
    config.SetFloat("view2d_zoom", 4.0f);
    config.SetFloat("view2d_offset_x", 300.0f);
    Import(file);
    if (HasFatalFailure())
        return;
    ShowPlan();
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(Plan()->IsFitPending());
    ExpectWholeRigShown("first show after the import");

    // A project that stores its plan view opens with that view.
    testsupport::TempDir dir;
    const std::string project = PathToUtf8String(dir / "stored-view.json");
    UseFakePackage();
    config.SetFloat("view2d_zoom", 2.5f);
    config.SetFloat("view2d_offset_x", 120.0f);
    config.SetFloat("view2d_offset_y", -80.0f);
    ASSERT_TRUE(mwtest::FakeSaveProject(config, project));
    // The plan shows that view (a layout's 2D view may keep the plan from
    // reloading it); the load must not frame over it.
    Plan()->SetViewState(120.0f, -80.0f, 2.5f, Viewer2DView::Top, Plan()->GetRenderMode());
    ASSERT_TRUE(frame->LoadProjectFromPath(project, false));
    WaitForFrame();
    if (HasFatalFailure())
        return;
    const Viewer2DViewState kept = Plan()->GetViewState();
    EXPECT_FLOAT_EQ(kept.zoom, 2.5f);
    EXPECT_FLOAT_EQ(kept.offsetX, 120.0f);
    EXPECT_FLOAT_EQ(kept.offsetY, -80.0f);
    EXPECT_FLOAT_EQ(config.GetFloat("view2d_zoom"), 2.5f);

    // Importing again while the plan is shown frames the new scene.
    project_io::SetBackend({});
    Import(file);
    if (HasFatalFailure())
        return;
    WaitForFrame();
    if (HasFatalFailure())
        return;
    ExpectWholeRigShown("import while shown");
}

TEST_F(PlanFirstShow, AnEmptySceneKeepsTheViewAndFramesNothing) {
    config.GetScene().Clear();
    scene_views::Notify(scene_views::kSceneReplaced);
    ShowPlan();
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(Plan()->IsFitPending()) << "one attempt, not one per frame";
    const Viewer2DViewState state = Plan()->GetViewState();
    EXPECT_FLOAT_EQ(state.zoom, 1.0f);
    EXPECT_FLOAT_EQ(state.offsetX, 0.0f);
    EXPECT_FLOAT_EQ(state.offsetY, 0.0f);
}

}  // namespace
