// The main window's 2D Layout View on screen: the plan paints as soon as
// its pane is shown, dark with the grid and the rulers, framed by "Z"; its
// render options beside it repaint it at once.
#include "tests/gui/mainwindow/main_window_fixture.h"

#include <wx/checkbox.h>
#include <wx/image.h>

#include "screen_read.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "gui/viewer2d/viewer2d_render_panel.h"

namespace {

using mwtest::MainWindowFixture;

// Shares of the area's pixels that are black and that are bright.
struct Shares {
    // The shares run from 0 to 1 and do not add up to 1: a white pixel counts as lit too, and a
    // dim one counts nowhere.
    double black = 0.0;
    double lit = 0.0;
    double white = 0.0;
};

// Reads the screen and not the plan's own buffer, so it sees a plan that was really painted; the
// window has to be visible.
Shares ScreenShares(wxWindow* window) {
    const wxRect area(window->GetScreenPosition(), window->GetClientSize());
    const wxImage image = testsupport::ReadScreen(area);
    Shares shares;
    // A failed read gives zero shares, which the callers' waiting loops take as "not yet" and try
    // again.
    if (!image.IsOk())
        return shares;
    std::size_t black = 0, lit = 0, white = 0;
    // Widened before the multiplication, so the product is not computed as an int.
    const std::size_t total = std::size_t(image.GetWidth()) * image.GetHeight();
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int sum = image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y);
            if (sum == 0)
                ++black;
            // Lit means a channel average above 60: a grey of (60, 60, 60) sums to 180 and is not
            // counted.
            if (sum > 3 * 60)
                ++lit;
            if (sum == 3 * 255)
                ++white;
        }
    }
    shares.black = double(black) / total;
    shares.lit = double(lit) / total;
    shares.white = double(white) / total;
    return shares;
}

TEST_F(MainWindowFixture, TheTwoDLayoutViewPaintsTheDarkPlanOnceShown) {
    config.GetScene().Clear();
    Fixture fixture;
    fixture.uuid = "plan-fixture";
    // The two fixtures lie 5 m by 3 m apart, a small area that a fitted view must enlarge beyond
    // zoom 1.
    fixture.transform.o = {2000.0f, 1000.0f, 0.0f};
    config.GetScene().fixtures[fixture.uuid] = fixture;
    fixture.uuid = "plan-fixture-2";
    fixture.transform.o = {-3000.0f, -2000.0f, 0.0f};
    config.GetScene().fixtures[fixture.uuid] = fixture;
    config.SetFloat("view2d_dark_mode", 1.0f);
    config.SetFloat("grid_show", 1.0f);
    config.SetFloat("ruler_show", 1.0f);

    Command(cmd::Layout2DView);
    Viewer2DPanel* plan = frame->GetViewport2D();
    ASSERT_NE(plan, nullptr);
    // A pane can be shown before the layout has given it its size, hence the wait for a usable
    // width.
    ASSERT_TRUE(shelltest::PumpUntil([&] { return plan->IsShownOnScreen() && plan->GetClientSize().GetWidth() > 50; }));
    // No resize or pointer move needed: the plan draws by itself.
    Shares shares;
    // `shares` lives outside the lambda so that the failure message can print the last reading.
    ASSERT_TRUE(shelltest::PumpUntil([&] {
        shares = ScreenShares(plan);
        return shares.black > 0.3;
    })) << "black "
        << shares.black;
    EXPECT_GT(shares.lit, 0.002) << "grid lines and rulers";
    EXPECT_LT(shares.lit, 0.5);

    // Shown for the first time without a stored view: the two fixtures
    // framed already.
    EXPECT_GT(plan->GetViewState().zoom, 1.0f);
    const Viewer2DViewState shown = plan->GetViewState();
    // Back to zoom 1 in the same view, so that a larger zoom afterwards can come from ZoomToFit()
    // alone.
    plan->SetViewState(0.0f, 0.0f, 1.0f, static_cast<Viewer2DView>(shown.view), plan->GetRenderMode());
    const float zoom = plan->GetViewState().zoom;
    plan->SetFocus();
    ASSERT_TRUE(plan->ZoomToFit());
    EXPECT_GT(plan->GetViewState().zoom, zoom);
    EXPECT_NEAR(config.GetFloat("view2d_zoom"), plan->GetViewState().zoom, 1e-4f) << "the main plan saves its view";
}

TEST_F(MainWindowFixture, TheRenderOptionsBesideThePlanTurnItWhiteWhenDarkModeGoesOff) {
    config.GetScene().Clear();
    config.SetFloat("view2d_dark_mode", 1.0f);
    config.SetFloat("grid_show", 1.0f);
    Command(cmd::Layout2DView);
    Viewer2DPanel* plan = frame->GetViewport2D();
    Viewer2DRenderPanel* options = frame->GetViewport2DRenderPanel();
    ASSERT_NE(plan, nullptr);
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(shelltest::PumpUntil([&] {
        return plan->IsShownOnScreen() && options->IsShownOnScreen() && plan->GetClientSize().GetWidth() > 50;
    }));
    EXPECT_TRUE(options->GetDarkModeCheck()->GetValue());
    Shares shares;
    // The plan must be seen dark first; otherwise the white found later would not prove that the
    // check box changed it.
    ASSERT_TRUE(shelltest::PumpUntil([&] {
        shares = ScreenShares(plan);
        return shares.black > 0.3;
    })) << "black "
        << shares.black;

    wxCheckBox* dark = options->GetDarkModeCheck();
    // SetValue() sends no event, so the event of a user's click is built and handed to the box.
    // The value comes first, so a handler finds the new state both in the box and behind the
    // event.
    dark->SetValue(false);
    wxCommandEvent event(wxEVT_CHECKBOX, dark->GetId());
    event.SetEventObject(dark);
    dark->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(config.GetFloat("view2d_dark_mode"), 0.0f);
    // The repaint follows through the event loop, so the screen is read until it shows the light
    // plan.
    ASSERT_TRUE(shelltest::PumpUntil([&] {
        shares = ScreenShares(plan);
        return shares.white > 0.3;
    })) << "white "
        << shares.white << ", black " << shares.black;
    EXPECT_LT(shares.black, 0.05);
    // Puts back the dark setting the test began with.
    config.SetFloat("view2d_dark_mode", 1.0f);
}

}  // namespace
