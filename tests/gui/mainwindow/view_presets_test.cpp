// The main window's view presets and layout mode: the perspective checks
// and edits, the saved arrangement restored (or refused) at start, the
// layout-mode round trip of the 2D settings, layout selection and the
// cursor position in the status bar.
#include "main_window_fixture.h"

#include <wx/aui/aui.h>
#include <wx/checkbox.h>
#include <wx/radiobox.h>

#include "core/layouts/layout_collection.h"
#include "core/base/path_utils.h"
#include "gui/mainwindow/view_presets.h"
#include "gui/layouts/layout_panel.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/dialogs/preferences_events.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"
#include "gui/shell/wx_utf8.h"

namespace {

using mwtest::MainWindowFixture;

// The checker gets bare text here, with no window. A name counts as repeated only when it is not
// empty and both of its occurrences are closed by a ';'. The fourth case holds Console twice, but
// the second lacks its ';', so the answer is false.
TEST(PerspectiveText, DuplicatePaneNames) {
    struct Case {
        const char* text;
        bool duplicate;
    };
    const Case cases[] = {
        {"layout2|name=Console;prop=1|name=RiggingPanel;prop=2|", false},
        {"layout2|name=Console;prop=1|name=Console;prop=2|", true},
        {"layout2|name=;x|name=;y|", false},            // empty names do not count
        {"layout2|name=Console;|name=Console", false},  // no ';' ends the scan
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PerspectiveHasDuplicatePaneNames(c.text), c.duplicate) << c.text;
    }
}

// The new shares are fixed and do not depend on the stored ones: Console goes from 100000, 1 or 3
// to 45000 and RiggingPanel from 2 to 55000, while Other keeps its 7. The whole string is
// compared, so the text around each number must come through unchanged.
TEST(PerspectiveText, ProportionsOfThePaneSectionsOnly) {
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"layout2|name=Console;caption=C;prop=100000;bestw=1|name=Other;prop=7;|",
         "layout2|name=Console;caption=C;prop=45000;bestw=1|name=Other;prop=7;|"},
        // every section of the pane, and the rigging pane as well
        {"name=Console;prop=1;|name=RiggingPanel;prop=2;|name=Console;prop=3;",
         "name=Console;prop=45000;|name=RiggingPanel;prop=55000;|name=Console;prop=45000;"},
        // a section without "prop=" or without its ';' stays as it was
        {"x|name=Console;caption=C|name=RiggingPanel;prop=9", "x|name=Console;caption=C|name=RiggingPanel;prop=9"},
        // another pane's "prop=" after the section is not touched
        {"name=Console;|name=Rig;prop=5;", "name=Console;|name=Rig;prop=5;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdjustBottomPaneProportions(c.before), c.after) << c.before;
    }
}

// The two escaped bytes are the UTF-8 form of one accented letter. The text goes from UTF-8 to a
// path, to display text and back, and must return byte for byte. A conversion that relied on the C
// locale's character set could lose the letter.
TEST(PathText, AccentedNamesSurviveInTheCLocale) {
    const std::string utf8 = "/shows/Caf\xC3\xA9 Tour.cvlm";
    EXPECT_EQ(std::string(PathToDisplayText(PathFromUtf8(utf8)).utf8_str()), utf8);
}

// Ids are matched exactly, so a capital D in the 3D id finds nothing. Pane lists are compared as
// vectors, which makes their order count as well. A null docking manager matches no preset and
// must not be dereferenced.
TEST(ViewPresets, RegistryById) {
    ASSERT_TRUE(FindViewModePreset("layout_mode_view"));
    EXPECT_EQ(FindViewModePreset("layout_mode_view")->hiddenPanes.size(), 8u);
    EXPECT_EQ(FindViewModePreset("3d_layout_view")->shownPanes,
              (std::vector<std::string>{"FileToolbar", "EditToolbar", "LayoutViewsToolbar", "LayoutToolbar"}));
    EXPECT_FALSE(FindViewModePreset("3D_layout_view"));
    EXPECT_FALSE(PerspectiveMatchesPreset(nullptr, *FindViewModePreset("3d_layout_view")));
}

// Shown and Perspective read the docking manager's live state, so a test sees what was really
// applied and not just what was stored. Logged searches at INFO level, where the fallback messages
// are expected.
class ViewPresetWindow : public MainWindowFixture {
protected:
    bool Shown(const char* pane) { return IsPaneVisible(frame->GetDockingManager(), pane); }
    std::string Perspective() { return WxToUtf8(frame->GetDockingManager()->SavePerspective()); }
    bool Logged(const std::string& text) { return log.Contains(Logger::INFO, text); }
};

TEST_F(ViewPresetWindow, StartWithoutStoredValuesIsThe3DView) {
    EXPECT_TRUE(Shown("3DViewport"));
    EXPECT_TRUE(Shown("FileToolbar"));
    EXPECT_FALSE(Shown("LayoutPanel"));
    EXPECT_FALSE(Shown("LayoutViewer"));
    EXPECT_FALSE(frame->IsLayoutMode());
    EXPECT_FALSE(frame->GetDefault3DPerspective().empty());
    // Falling back to the 3D view at start is no choice of the user, so no view mode may have been
    // written.
    EXPECT_FALSE(config.GetValue("layout_view_mode"));
}

// Takes the live arrangement, marks Console's share with 12345, loads that text through a preset
// and reads the live arrangement again. The stored share must have given way to 45000 beside
// 55000.
TEST_F(ViewPresetWindow, LoadedPerspectivesShareTheBottomDock45To55) {
    std::string perspective = Perspective();
    SetPaneProportionInPerspective(perspective, "Console", "12345");
    // Proves the marker got into the text. Without it the test could pass on an arrangement that
    // never held another share.
    ASSERT_NE(perspective.find("prop=12345"), std::string::npos);
    frame->ApplyViewModePreset(*FindViewModePreset("3d_layout_view"), perspective, false, false);
    const std::string now = Perspective();
    const std::size_t console = now.find("name=Console;");
    const std::size_t rigging = now.find("name=RiggingPanel;");
    ASSERT_NE(console, std::string::npos);
    ASSERT_NE(rigging, std::string::npos);
    // The section is cut from the pane's name to the next '|', so a matching share in another
    // pane's section cannot satisfy the check.
    EXPECT_EQ(now.substr(console, now.find('|', console) - console).find("prop=45000;") != std::string::npos, true);
    EXPECT_EQ(now.substr(rigging, now.find('|', rigging) - rigging).find("prop=55000;") != std::string::npos, true);
}

TEST_F(ViewPresetWindow, DuplicatePaneNamesAreRefusedBeforeLoading) {
    // The live arrangement is valid by itself. The one section added at its end makes the second
    // Console, so the refusal can only come from the repeated name.
    config.SetValue("layout_perspective", Perspective() + "name=Console;caption=Console;|");
    frame->ApplySavedLayout();
    EXPECT_TRUE(Logged("Saved layout perspective contains duplicate pane names; falling back to default layout."));
    // The refused text is also erased from the settings, so applying the saved layout again would
    // not meet it a second time.
    EXPECT_FALSE(config.GetValue("layout_perspective"));
    EXPECT_TRUE(Shown("3DViewport"));
}

TEST_F(ViewPresetWindow, AnIncompatiblePerspectiveIsRemoved) {
    // The viewport has to be hidden before the arrangement is saved below. That gives a
    // well-formed text which fails only because it does not show the viewport its preset needs.
    frame->GetDockingManager()->GetPane("3DViewport").Hide();
    frame->GetDockingManager()->Update();
    config.SetValue("layout_view_mode", "3d_layout_view");
    config.SetValue("layout_perspective", Perspective());
    frame->ApplySavedLayout();
    EXPECT_TRUE(Logged(
        "Saved layout perspective is incompatible with preset '3d_layout_view'; falling back to default layout."));
    EXPECT_FALSE(config.GetValue("layout_perspective"));
    // Only the arrangement is dropped. The chosen view mode stays and the default layout is used
    // for it.
    EXPECT_EQ(config.GetValue("layout_view_mode"), "3d_layout_view");
}

TEST_F(ViewPresetWindow, ARenderOptionsPerspectiveMakesThe2DPanesAndPicksThe2DView) {
    // The 2D panes must not exist yet, otherwise finding them after the call would not show that
    // applying the saved layout made them. No view mode is stored either, so the 2D preset has to
    // be picked from the perspective's pane name.
    ASSERT_FALSE(frame->GetViewport2D());
    config.SetValue("layout_perspective",
                    "layout2|name=2DRenderOptions;caption=2D Render Options;state=2099196;dir=2;layer=0;row=0;"
                    "pos=0;prop=100000;bestw=220;besth=100;minw=-1;minh=-1;maxw=-1;maxh=-1;floatx=-1;floaty=-1;"
                    "floatw=-1;floath=-1|");
    frame->ApplySavedLayout();
    EXPECT_TRUE(frame->GetViewport2D());
    EXPECT_TRUE(frame->GetViewport2DRenderPanel());
    // The 2D preset was chosen; the perspective does not show its viewport.
    EXPECT_TRUE(Logged(
        "Saved layout perspective is incompatible with preset '2d_layout_view'; falling back to default layout."));
}

// Walks through the three view commands in one window. Each must store its mode, and the
// arrangements captured on the first visit must still be the same after later switches.
TEST_F(ViewPresetWindow, TheLayoutViewCommandsPersistTheirChoice) {
    Command(cmd::Layout2DView);
    EXPECT_TRUE(Shown("2DViewport"));
    EXPECT_FALSE(Shown("3DViewport"));
    EXPECT_EQ(config.GetValue("layout_view_mode"), "2d_layout_view");
    // The stored text must be the arrangement after the switch. One saved too early would still
    // describe the 3D panes and differ from the live one.
    EXPECT_EQ(config.GetValue("layout_perspective"), Perspective());
    EXPECT_FALSE(config.IsDirty());  // the arrangement of the panes is no unsaved change
    const std::string default2D = frame->GetDefault2DPerspective();
    EXPECT_FALSE(default2D.empty());

    Command(cmd::Layout3DView);
    EXPECT_TRUE(Shown("3DViewport"));
    EXPECT_FALSE(Shown("2DViewport"));
    EXPECT_EQ(config.GetValue("layout_view_mode"), "3d_layout_view");

    Command(cmd::LayoutModeView);
    EXPECT_TRUE(frame->IsLayoutMode());
    EXPECT_TRUE(Shown("LayoutViewer"));
    EXPECT_FALSE(Shown("Console"));
    const std::string captured = frame->GetLayoutModePerspective();
    Command(cmd::Layout2DView);
    Command(cmd::LayoutModeView);
    // Entering layout mode a second time must reuse the first capture and not take a new one from
    // the panes as they then stand.
    EXPECT_EQ(frame->GetLayoutModePerspective(), captured);
    EXPECT_EQ(frame->GetDefault2DPerspective(), default2D);
    EXPECT_EQ(config.GetValue("layout_view_mode"), "layout_mode_view");
}

// Two groups of 2D settings part ways here. Render mode, grid and hidden layers are saved on entry
// and put back on leaving, so the render mode goes 1, 3, 1. Offset, zoom and view direction are
// carried over, so the offset of 5 set in layout mode remains.
TEST_F(ViewPresetWindow, LeavingLayoutModeRestoresThe2DOptionsButKeepsTheView) {
    frame->Ensure2DViewport();
    config.SetFloat("view2d_render_mode", 1.0f);
    config.SetFloat("grid_show", 1.0f);
    config.SetHiddenLayers({"Audio"});
    Command(cmd::LayoutModeView);
    // The saved options exist only during layout mode: entry fills them, and leaving uses them up,
    // as checked further down.
    ASSERT_TRUE(frame->GetNormalMode2DSettings());

    // The layout's 2D view brings its own options and view.
    config.SetFloat("view2d_render_mode", 3.0f);
    config.SetFloat("grid_show", 0.0f);
    config.SetHiddenLayers({"Truss"});
    Viewer2DViewState view;
    view.offsetX = 5.0f;
    view.zoom = 2.0f;
    view.view = 1;
    // The view is set on the panel and not in the settings. The values read from the settings
    // after leaving can therefore only have been written by the switch.
    frame->GetViewport2D()->SetViewState(view);

    Command(cmd::Layout2DView);
    EXPECT_FALSE(frame->IsLayoutMode());
    EXPECT_FALSE(frame->GetNormalMode2DSettings());
    EXPECT_EQ(config.GetFloat("view2d_render_mode"), 1.0f);
    EXPECT_EQ(config.GetFloat("grid_show"), 1.0f);
    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{"Audio"}));
    EXPECT_EQ(config.GetFloat("view2d_offset_x"), 5.0f);
    EXPECT_EQ(config.GetFloat("view2d_zoom"), 2.0f);
    EXPECT_EQ(config.GetFloat("view2d_view"), 1.0f);
    EXPECT_EQ(frame->GetViewport2D()->GetViewState().offsetX, 5.0f);
    // The render options show the restored settings.
    Viewer2DRenderPanel* options = frame->GetViewport2DRenderPanel();
    // The box's selection index equals the stored render mode, so 1.0 is entry 1. This shows that
    // the controls were refreshed along with the settings.
    EXPECT_EQ(options->GetRenderModeBox()->GetSelection(), 1);
    EXPECT_TRUE(options->GetShowGridCheck()->GetValue());
}

// Both calls may be repeated freely: the same panel object stays, the default arrangements are not
// captured again, and the 2D pane exists without being shown.
TEST_F(ViewPresetWindow, SecondViewportCallsChangeNothing) {
    frame->Ensure2DViewport();
    Viewer2DPanel* viewer = frame->GetViewport2D();
    const std::string default2D = frame->GetDefault2DPerspective();
    const std::string default3D = frame->GetDefault3DPerspective();
    frame->Ensure2DViewport();
    frame->Ensure3DViewport();
    EXPECT_EQ(frame->GetViewport2D(), viewer);
    EXPECT_EQ(frame->GetDefault2DPerspective(), default2D);
    EXPECT_EQ(frame->GetDefault3DPerspective(), default3D);
    EXPECT_TRUE(Shown("3DViewport"));
    EXPECT_FALSE(Shown("2DViewport"));
}

TEST_F(ViewPresetWindow, CursorPositionInTheDisplayUnit) {
    config.SetValue("ui_distance_unit_system", "imperial");
    frame->Ensure2DViewport();
    // The panel's callback is called directly, so no mouse is needed. One metre is about 3.2808
    // feet, shown with two decimals as 3.28.
    frame->GetViewport2D()->GetCursorPositionCallback()(Viewer2DCursorPosition{1.0f, 0.0f, 0.0f});
    EXPECT_EQ(Status(1), "X: 3.28 ft  Y: 0.00 ft  Z: 0.00 ft");
    frame->GetViewport2D()->GetCursorPositionCallback()(std::nullopt);
    EXPECT_EQ(Status(1), "X: -- ft  Y: -- ft  Z: -- ft");

    config.SetValue("ui_distance_unit_system", "metric");
    wxCommandEvent changed(EVT_PREFERENCES_CHANGED);
    // Changing the setting alone does not redraw the text; the event does. The last position was
    // none, so the dashes stay and only the unit changes.
    frame->GetEventHandler()->ProcessEvent(changed);
    EXPECT_EQ(Status(1), "X: -- m  Y: -- m  Z: -- m");
    frame->UpdateCursorPositionStatus(std::array<float, 3>{-2.5f, 0.0f, 1.25f});
    EXPECT_EQ(Status(1), "X: -2.50 m  Y: 0.00 m  Z: 1.25 m");
}

TEST_F(ViewPresetWindow, LayoutSelectionWithTheViewerHiddenOrAMissingName) {
    const auto& all = layouts::LayoutCollection::Instance().GetLayouts();
    ASSERT_FALSE(all.empty());
    const std::string name = all.front().name;
    // Layout mode has not been entered, so the viewer is hidden. The selection must still reach
    // it, but without busy text or cursor, since no page on screen would finish and clear them.
    frame->OnLayoutSelected(name);
    EXPECT_EQ(frame->GetCurrentLayoutName(), name);
    ASSERT_TRUE(frame->GetLayoutViewer()->GetLayout());
    EXPECT_EQ(frame->GetLayoutViewer()->GetLayout()->name, name);
    EXPECT_FALSE(frame->IsBusyCursorShown());
    EXPECT_NE(Status(), "Rendering layout...");

    Command(cmd::LayoutModeView);
    shelltest::PumpUntil([&] { return frame->GetLayoutViewer()->IsShownOnScreen(); });
    frame->OnLayoutSelected(name);
    // The busy state belongs to a viewer that is on screen, so these checks run only in that case.
    if (frame->GetLayoutViewer()->IsShownOnScreen()) {
        EXPECT_EQ(Status(), "Rendering layout...");
        EXPECT_TRUE(frame->IsBusyCursorShown());
        // Sent by hand so that the end of the busy state does not depend on how long a page takes
        // to render.
        wxCommandEvent ready(EVT_LAYOUT_RENDER_READY);
        frame->GetEventHandler()->ProcessEvent(ready);
        EXPECT_EQ(Status(), "");
        EXPECT_FALSE(frame->IsBusyCursorShown());
    }
    // Selecting the real layout again brings the busy state back, so that the unknown name after
    // it has something to clear.
    frame->OnLayoutSelected(name);
    frame->OnLayoutSelected("No such layout");
    EXPECT_EQ(Status(), "");
    EXPECT_FALSE(frame->IsBusyCursorShown());
}

// A page still rendering when the user leaves layout mode (or closes the
// page viewer) reports nothing more: its busy text and cursor go then.
TEST_F(ViewPresetWindow, LeavingLayoutModeClearsTheRenderingText) {
    const auto& all = layouts::LayoutCollection::Instance().GetLayouts();
    ASSERT_FALSE(all.empty());
    const std::string name = all.front().name;
    // The two commands leave by a menu choice, and 0 stands for closing the viewer's pane. The
    // casts give all three values one type, which the braced list needs.
    for (const int leave : {static_cast<int>(cmd::Layout3DView), static_cast<int>(cmd::Layout2DView), 0}) {
        SCOPED_TRACE(leave);
        Command(cmd::LayoutModeView);
        ASSERT_TRUE(shelltest::PumpUntil([&] { return frame->GetLayoutViewer()->IsShownOnScreen(); }));
        frame->OnLayoutSelected(name);
        // Both checks must hold before leaving. If the page had never been reported as rendering,
        // the empty status below would prove nothing.
        ASSERT_EQ(Status(), "Rendering layout...");
        ASSERT_TRUE(frame->IsBusyCursorShown());
        if (leave != 0) {
            Command(leave);
        } else {
            // The pane's close button.
            wxAuiPaneInfo& pane = frame->GetDockingManager()->GetPane("LayoutViewer");
            // Plays a click on the close button in wxAUI's own order: the close event goes out
            // while the pane is still shown, then the pane is hidden and the layout updated.
            wxAuiManagerEvent close(wxEVT_AUI_PANE_CLOSE);
            close.SetManager(frame->GetDockingManager());
            close.SetPane(&pane);
            frame->GetDockingManager()->ProcessEvent(close);
            pane.Hide();
            frame->GetDockingManager()->Update();
            shelltest::Pump(3);
        }
        EXPECT_EQ(Status(), "");
        EXPECT_FALSE(frame->IsBusyCursorShown());
        // Another text in the status bar stays.
        frame->GetStatusBar()->SetStatusText("Project loaded: show.cvlm", 0);
        // Leaving layout mode may clear only its own rendering text. In the close-button round the
        // frame leaves the mode just here, and a message from elsewhere must survive that too.
        Command(cmd::Layout3DView);
        EXPECT_EQ(Status(), "Project loaded: show.cvlm");
    }
}

}  // namespace
