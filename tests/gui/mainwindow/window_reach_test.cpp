// The main window at the sizes users have: it cannot be made smaller than
// its panes need, the console keeps lines to read, the view keys act on the
// view under the pointer, and a project's selection comes back with it.
#include "main_window_fixture.h"

#include <cmath>

#include <wx/aui/aui.h>
#include <wx/button.h>
#include <wx/listbox.h>

#include "gui/mainwindow/mainwindow_pane_controller.h"
#include "gui/panels/layer_panel.h"
#include "gui/tables/fixture_table_panel.h"

namespace {

using mwtest::MainWindowFixture;

class WindowReach : public MainWindowFixture {
protected:
    void Resize(const wxSize& size) {
        frame->SetSize(size);
        frame->SendSizeEvent();
        shelltest::Pump(10);
    }
    // A key as the frame's key hook sees it; true when it was consumed.
    bool Hook(int key) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
        event.SetEventObject(frame);
        frame->OnCharHook(event);
        return !event.GetSkipped();
    }
    void PointAt(wxWindow* window) {
        const wxSize size = window->GetClientSize();
        window->WarpPointer(size.GetWidth() / 2, size.GetHeight() / 2);
        shelltest::Pump(3);
    }
    void AddFixtureAt(const std::string& uuid, float xMillimetres) {
        Fixture fixture;
        fixture.uuid = uuid;
        fixture.name = uuid;
        fixture.transform.o = {xMillimetres, 0.0f, 0.0f};
        config.GetScene().fixtures[uuid] = fixture;
    }
};

TEST_F(WindowReach, TheFrameKeepsTheLeastSizeAtWhichEveryPaneIsUsable) {
    const wxSize least = MainWindow::MinimumFrameSize();
    EXPECT_GE(least.GetWidth(), 800);
    EXPECT_GE(least.GetHeight(), 560);
    EXPECT_EQ(frame->GetMinSize(), least);
    // The menu bar alone, as a window manager once restored a maximised
    // first start: the frame keeps its least size.
    Resize(wxSize(223, 25));
    EXPECT_GE(frame->GetSize().GetWidth(), least.GetWidth());
    EXPECT_GE(frame->GetSize().GetHeight(), least.GetHeight());
    frame->Maximize();
    shelltest::Pump(10);
    frame->Maximize(false);
    shelltest::Pump(10);
    EXPECT_GE(frame->GetSize().GetWidth(), least.GetWidth());
    EXPECT_GE(frame->GetSize().GetHeight(), least.GetHeight());

    // At the least size every shown pane lies in the frame with room.
    Resize(least);
    const wxRect client(frame->GetClientSize());
    wxAuiPaneInfoArray& panes = frame->GetDockingManager()->GetAllPanes();
    for (std::size_t i = 0; i < panes.GetCount(); ++i) {
        const wxAuiPaneInfo& pane = panes.Item(i);
        if (!pane.IsShown() || pane.IsToolbar() || !pane.window) {
            continue;
        }
        const wxRect rect = pane.window->GetRect();
        const std::string name(pane.name.utf8_str());
        EXPECT_TRUE(client.Contains(rect)) << name;
        EXPECT_GE(rect.width, 120) << name;
        EXPECT_GE(rect.height, 60) << name;
    }
}

// A pane that squeezed the side panes gives their width back when it is
// closed with its close button.
TEST_F(WindowReach, ClosingAPaneGivesTheSidePanesTheirWidthBack) {
    Resize(wxSize(1366, 768));
    Command(cmd::Layout2DView);
    Turn();
    shelltest::Pump(5);
    wxWindow* layers = frame->GetLayerPanel();
    wxAuiManager* manager = frame->GetDockingManager();
    if (manager->GetPane("2DRenderOptions").IsShown()) {
        frame->GetPaneController()->Toggle2DRenderOptions();
        shelltest::Pump(5);
    }
    const int before = layers->GetSize().GetWidth();
    frame->GetPaneController()->Toggle2DRenderOptions();
    shelltest::Pump(5);
    ASSERT_TRUE(manager->GetPane("2DRenderOptions").IsShown());
    // The close button: the manager's close event, then the pane hides.
    wxAuiPaneInfo& options = manager->GetPane("2DRenderOptions");
    wxAuiManagerEvent close(wxEVT_AUI_PANE_CLOSE);
    close.SetManager(manager);
    close.SetPane(&options);
    manager->ProcessEvent(close);
    manager->ClosePane(options);
    shelltest::Pump(10);
    EXPECT_FALSE(manager->GetPane("2DRenderOptions").IsShown());
    EXPECT_LE(std::abs(layers->GetSize().GetWidth() - before), 4)
        << before << " before, " << layers->GetSize().GetWidth() << " after";
}

// The table choices of Export CSV and Print Table list every table: below
// the last entry the list still has room (no entry hides under a scroll
// bar).
TEST_F(WindowReach, TheTableChoiceShowsEveryTable) {
    Resize(wxSize(1366, 768));
    for (const int command : {int(cmd::ExportCsv), int(cmd::PrintTable)}) {
        int count = 0;
        int below = 0;
        bool inspected = false;
        dialogs.AnswerWith([&](wxDialog* dialog) {
            dialog->CallAfter([&, dialog] {
                shelltest::Pump(3);
                for (wxWindow* child : dialog->GetChildren()) {
                    if (auto* list = dynamic_cast<wxListBox*>(child)) {
                        count = static_cast<int>(list->GetCount());
                        below = list->HitTest(wxPoint(8, list->GetClientSize().GetHeight() - 3));
                        inspected = true;
                    }
                }
                dialog->EndModal(wxID_CANCEL);
            });
            return wxID_NONE;
        });
        Command(command);
        ASSERT_TRUE(inspected) << command;
        EXPECT_EQ(count, 4) << command;
        EXPECT_EQ(below, wxNOT_FOUND) << command << ": the row at the list's bottom is " << below;
    }
}

// The Layers buttons read whole at the small sizes: each label's extent
// fits its button, and each button lies inside the pane.
TEST_F(WindowReach, TheLayersButtonsShowTheirLabelsWhole) {
    for (const wxSize size : {wxSize(800, 600), MainWindow::MinimumFrameSize(), wxSize(1366, 768)}) {
        Resize(size);
        wxWindow* layers = frame->GetLayerPanel();
        ASSERT_TRUE(layers->IsShownOnScreen());
        const wxRect pane(layers->GetClientSize());
        int buttons = 0;
        for (wxWindow* child : layers->GetChildren()) {
            auto* button = dynamic_cast<wxButton*>(child);
            if (!button) {
                continue;
            }
            ++buttons;
            const std::string where = std::to_string(size.GetWidth()) + " x " + std::to_string(size.GetHeight()) +
                                      ": " + std::string(button->GetLabel().utf8_str());
            EXPECT_LE(button->GetTextExtent(button->GetLabel()).GetWidth(), button->GetClientSize().GetWidth())
                << where;
            EXPECT_TRUE(pane.Contains(button->GetRect())) << where;
        }
        EXPECT_EQ(buttons, 2);
    }
}

TEST_F(WindowReach, TheConsoleShowsAtLeastSixLinesAtEachSize) {
    for (const wxSize size : {wxSize(1366, 768), MainWindow::MinimumFrameSize(), wxSize(1600, 1000)}) {
        Resize(size);
        wxTextCtrl* log = frame->GetConsolePanel()->GetOutputControl();
        ASSERT_TRUE(log->IsShownOnScreen());
        const int lines = log->GetClientSize().GetHeight() / log->GetCharHeight();
        EXPECT_GE(lines, 6) << size.GetWidth() << " x " << size.GetHeight() << ": " << lines << " lines";
    }
}

TEST_F(WindowReach, ViewKeysActOnTheViewUnderThePointerWhereverTheFocusIs) {
    Resize(wxSize(1366, 768));
    AddFixtureAt("F1", 0.0f);
    AddFixtureAt("F2", 4000.0f);
    Turn();
    Viewer3DPanel* view = frame->GetViewport3D();
    ASSERT_TRUE(view && view->IsShownOnScreen());
    view->UpdateScene();
    // A table row was clicked last: the table has the focus.
    frame->GetFixturePanel()->SetFocus();
    shelltest::Pump(3);

    // Away from the views, Z goes on to the focused table.
    frame->WarpPointer(2, 2);
    shelltest::Pump(3);
    EXPECT_FALSE(Hook('Z'));
    EXPECT_EQ(view->GetCounters().zoomToFit, 0u);

    // Over the 3D view it frames the scene.
    PointAt(view);
    view->GetCamera().SetTarget(30.0f, 30.0f, 30.0f);
    EXPECT_TRUE(Hook('Z'));
    EXPECT_EQ(view->GetCounters().zoomToFit, 1u);
    const OrbitCamera framed = view->GetCamera();
    EXPECT_LT(framed.targetX, 10.0f);
    EXPECT_GT(framed.distance, 2.0f);  // the 4 m rig seen whole

    // Keypad 5 is the first angle framed as Z frames it; keypad 1 the
    // front, framed too: never a close-up from inside the rig.
    view->GetCamera().SetTarget(30.0f, 30.0f, 30.0f);
    view->GetCamera().SetDistance(1.0f);
    EXPECT_TRUE(Hook(WXK_NUMPAD5));
    EXPECT_NEAR(view->GetCamera().targetX, framed.targetX, 0.01f);
    EXPECT_NEAR(view->GetCamera().distance, framed.distance, 0.5f);
    view->GetCamera().SetTarget(30.0f, 30.0f, 30.0f);
    view->GetCamera().SetDistance(1.0f);
    EXPECT_TRUE(Hook(WXK_NUMPAD1));
    EXPECT_EQ(view->GetCamera().pitch, 0.0f);
    EXPECT_NEAR(view->GetCamera().targetX, framed.targetX, 0.01f);
    EXPECT_GT(view->GetCamera().distance, 0.5f * framed.distance);
}

using SelectionRestart = mwtest::RealProjectIoFixture;

TEST_F(SelectionRestart, TheSelectionComesBackWithTheProject) {
    for (const char* uuid : {"6f1c1a1e-0000-4000-8000-000000000001", "6f1c1a1e-0000-4000-8000-000000000002"}) {
        Fixture fixture;
        fixture.uuid = uuid;
        fixture.name = uuid;
        config.GetScene().fixtures[uuid] = fixture;
    }
    const std::vector<std::string> selected = {"6f1c1a1e-0000-4000-8000-000000000002"};
    config.SetSelectedFixtures(selected);
    files.Answer((home.path() / "show").string());
    Command(cmd::SaveProjectAs);
    const std::filesystem::path written = home.path() / "show.cvlm";
    ASSERT_TRUE(std::filesystem::is_regular_file(written));
    EXPECT_FALSE(config.IsDirty());

    // The next start: a new window loads the last project.
    dialogs.Answer(wxID_NO);
    Command(cmd::NewProject);
    ASSERT_TRUE(config.GetSelectedFixtures().empty());
    frame->SetStartupLoading(true);
    frame->LoadStartupProjectFromPath(written.string());
    Turn();
    EXPECT_EQ(config.GetSelectedFixtures(), selected);
    // Coming back is no change and no undo step.
    EXPECT_FALSE(config.IsDirty());
    EXPECT_FALSE(config.CanUndo());
}

}  // namespace
