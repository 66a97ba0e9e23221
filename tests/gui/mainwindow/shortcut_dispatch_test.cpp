// The main window's key hook: shortcuts by focus, their actions, and keys
// that must go on to the focused control. Synthetic char-hook events drive
// the dispatch table; real key presses (through the test server) check the
// paths a user takes.
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <cmath>

#include <gtest/gtest.h>
#include <wx/aui/aui.h>
#include <wx/checkbox.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "core/config/config_manager.h"
#include "gui/console/console_panel.h"
#include "gui/shell/focus_utils.h"
#include "gui/shell/command_ids.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/mainwindow_pane_controller.h"
#include "gui/layouts/layout_panel.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/panels/layer_panel.h"
#include "gui/panels/rigging_panel.h"
#include "gui/panels/summary_panel.h"
#include "gui/tables/object_table_panel.h"
#include "gui/tables/truss_table_panel.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"
#include "tests/gui/shell/shell_test_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Real key presses go to the window that has the test server's keyboard
// focus, which every test program on that server shares: the tests that
// press keys take turns through a lock file of the display.
class KeyboardLock {
public:
    KeyboardLock() {
        const char* display = std::getenv("DISPLAY");
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvalume-keyboard-";
        for (const char* c = display ? display : ""; *c; ++c) {
            name += (*c == ':' || *c == '/') ? '_' : *c;
        }
        fd_ = ::open((name + ".lock").c_str(), O_CREAT | O_RDWR, 0600);
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_EX);
        }
    }
    ~KeyboardLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    KeyboardLock(const KeyboardLock&) = delete;
    KeyboardLock& operator=(const KeyboardLock&) = delete;

private:
    int fd_ = -1;
};

// Gives the frame's toplevel the server's keyboard focus (there is no window
// manager to do it), through the toolkit loaded in the process.
void FocusTopLevel(wxWindow* frame) {
    using GetWindowFn = void* (*)(void*);
    using FocusFn = void (*)(void*, unsigned int);
    static auto getWindow = reinterpret_cast<GetWindowFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static auto focus = reinterpret_cast<FocusFn>(dlsym(RTLD_DEFAULT, "gdk_window_focus"));
    frame->Raise();
    if (getWindow && focus) {
        if (void* window = getWindow(frame->GetHandle())) {
            focus(window, 0);
        }
    }
}

class ShortcutDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new MainWindow("Corvalume");
        frame->SetSize(1200, 800);
        frame->Show();
        frame->Raise();
        frame->SetStartupLoading(false);
        // The view keys follow the pointer: it rests on the toolbar, over
        // no view, unless a test moves it.
        frame->WarpPointer(2, 2);
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
            commands.push_back(event.GetId());
            event.Skip();
        });
        shelltest::Pump(10);
    }
    void TearDown() override {
        ConfigManager::Get().GetScene().fixtures.clear();
        frame->Destroy();
        shelltest::Pump(3);
    }

    // Gives the window the focus and waits until it has it.
    bool FocusOn(wxWindow* window) {
        FocusTopLevel(frame);
        shelltest::Pump(3);
        window->SetFocus();
        return shelltest::PumpUntil([window] { return wxWindow::FindFocus() == window; }, 100);
    }

    // A char-hook event for the key as the frame sees it; true when it was
    // consumed.
    bool Hook(int key, int modifiers = wxMOD_NONE) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
        event.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
        event.SetAltDown((modifiers & wxMOD_ALT) != 0);
        event.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
        event.SetEventObject(frame);
        frame->OnCharHook(event);
        return !event.GetSkipped();
    }

    void Press(int key, int modifiers = wxMOD_NONE) {
        wxUIActionSimulator sim;
        sim.Char(key, modifiers);
        shelltest::Pump(10);
    }

    void AddFixtureToScene() { ConfigManager::Get().GetScene().fixtures["f1"] = Fixture{}; }

    KeyboardLock keyboard;  // the focus tests take turns on the server
    shelltest::ScopedHome home;
    shelltest::CapturedShellLog log;
    shelltest::CapturedWxLog wxlog;
    MainWindow* frame = nullptr;
    std::vector<int> commands;
};

}  // namespace

TEST(ShortcutKeys, KeypadKeysMapToTheRegistryCodes) {
    EXPECT_EQ(MapShortcutKeyCode(WXK_NUMPAD1), kShortcutKeypad1);
    EXPECT_EQ(MapShortcutKeyCode(WXK_NUMPAD_END), kShortcutKeypad1);
    EXPECT_EQ(MapShortcutKeyCode(WXK_NUMPAD3), kShortcutKeypad3);
    EXPECT_EQ(MapShortcutKeyCode(WXK_NUMPAD_PAGEDOWN), kShortcutKeypad3);
    EXPECT_EQ(MapShortcutKeyCode(WXK_NUMPAD5), kShortcutKeypad5);
    EXPECT_EQ(MapShortcutKeyCode(WXK_NUMPAD_BEGIN), kShortcutKeypad5);
    EXPECT_EQ(MapShortcutKeyCode(WXK_NUMPAD7), kShortcutKeypad7);
    EXPECT_EQ(MapShortcutKeyCode(WXK_NUMPAD_HOME), kShortcutKeypad7);
    EXPECT_EQ(MapShortcutKeyCode(WXK_NUMPAD2), WXK_NUMPAD2);
    EXPECT_EQ(MapShortcutKeyCode(WXK_HOME), WXK_HOME);
    EXPECT_EQ(MapShortcutKeyCode('z'), 'z');
}

TEST_F(ShortcutDispatchTest, FocusContext) {
    frame->Ensure2DViewport();
    auto* entry = new wxTextCtrl(frame->GetFixturePanel(), wxID_ANY, "x");
    auto* readOnly =
        new wxTextCtrl(frame->GetFixturePanel(), wxID_ANY, "x", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    ShortcutContext c = frame->BuildShortcutContext(frame->GetViewport3D());
    EXPECT_TRUE(c.viewer3DFocused);
    EXPECT_FALSE(c.viewer2DFocused);
    c = frame->BuildShortcutContext(frame->GetViewport2DRenderPanel());
    EXPECT_TRUE(c.viewer2DFocused);
    c = frame->BuildShortcutContext(entry);
    EXPECT_TRUE(c.textEntryFocused);
    EXPECT_FALSE(frame->BuildShortcutContext(readOnly).textEntryFocused);
    c = frame->BuildShortcutContext(frame->GetConsolePanel()->GetInputControl());
    EXPECT_TRUE(c.consoleInputFocused);
    EXPECT_TRUE(c.textEntryFocused);
    EXPECT_FALSE(c.consolePendingInput);
    frame->GetConsolePanel()->GetInputControl()->ChangeValue(">>> sel 1");
    EXPECT_TRUE(frame->BuildShortcutContext(nullptr).consolePendingInput);
    EXPECT_FALSE(IsTextEditingFocused(nullptr));
}

TEST_F(ShortcutDispatchTest, ActionsByFocus) {
    Viewer3DPanel* viewer3d = frame->GetViewport3D();
    ASSERT_TRUE(FocusOn(viewer3d));

    // Z frames only what there is to frame.
    EXPECT_FALSE(Hook('Z'));
    AddFixtureToScene();
    viewer3d->UpdateScene();
    viewer3d->GetCamera().SetTarget(5.0f, 5.0f, 5.0f);
    EXPECT_TRUE(Hook('z'));
    // The fit moved the look-at point onto the fixture's box.
    EXPECT_LT(std::abs(viewer3d->GetCamera().targetX), 1.0f);
    EXPECT_TRUE(Hook('Z', wxMOD_SHIFT));
    EXPECT_FALSE(Hook('Z', wxMOD_CONTROL));
    EXPECT_EQ(viewer3d->GetCounters().zoomToFit, 3u);

    // Keypad keys: views and the camera reset, in 3D; the reset frames the
    // scene from its first angle as Z does.
    viewer3d->GetCamera().yaw = 12.0f;
    viewer3d->GetCamera().SetTarget(5.0f, 5.0f, 5.0f);
    EXPECT_TRUE(Hook(WXK_NUMPAD5));
    EXPECT_EQ(viewer3d->GetCamera().yaw, 45.0f);
    EXPECT_LT(std::abs(viewer3d->GetCamera().targetX), 1.0f);
    EXPECT_EQ(viewer3d->GetCounters().zoomToFit, 4u);
    EXPECT_TRUE(Hook(WXK_NUMPAD7));
    EXPECT_EQ(viewer3d->GetCamera().pitch, 89.0f);
    EXPECT_TRUE(Hook(WXK_NUMPAD3));
    EXPECT_EQ(viewer3d->GetCamera().yaw, -90.0f);

    // Digits select the data pages from anywhere but a text field.
    EXPECT_TRUE(Hook('3'));
    EXPECT_EQ(frame->GetDataNotebook()->GetSelection(), 2);
    EXPECT_EQ(commands.back(), cmd::ShowHoistsPage);
    EXPECT_TRUE(Hook('1'));
    EXPECT_EQ(frame->GetDataNotebook()->GetSelection(), 0);
    EXPECT_FALSE(Hook('9'));

    // Keypad 5 needs the 3D viewport's focus.
    frame->Ensure2DViewport();
    frame->GetPaneController()->Toggle2DViewport();
    ASSERT_TRUE(FocusOn(frame->GetViewport2D()));
    EXPECT_FALSE(Hook(WXK_NUMPAD5));
    // The plan frames what fits its window; the test's layout may leave the
    // pane without a size.
    if (frame->GetViewport2D()->GetClientSize().GetWidth() <= 0 ||
        frame->GetViewport2D()->GetClientSize().GetHeight() <= 0) {
        frame->GetViewport2D()->SetClientSize(400, 300);
    }
    // Shown for the first time without a stored view, the plan framed the
    // box already: it is moved away to see Z frame it.
    frame->GetViewport2D()->SetViewState(0.0f, 0.0f, 1.0f, Viewer2DView::Top, frame->GetViewport2D()->GetRenderMode());
    EXPECT_EQ(frame->GetViewport2D()->GetViewState().zoom, 1.0f);
    EXPECT_TRUE(Hook('Z'));
    // Framed: the small box fills the plan, far above zoom 1.
    EXPECT_GT(frame->GetViewport2D()->GetViewState().zoom, 1.0f);
    // Keypad 1 with the 2D viewport focused goes through its render options.
    EXPECT_TRUE(Hook(WXK_NUMPAD1));
    EXPECT_EQ(frame->GetViewport2DRenderPanel()->GetViewBox()->GetSelection(), 1);
    EXPECT_EQ(ConfigManager::Get().GetValue("view2d_view"), "1.000000");
    EXPECT_EQ(frame->GetViewport2D()->GetViewState().view, 1);
}

TEST_F(ShortcutDispatchTest, ZInTheRenderOptionsFramesThe2DViewport) {
    AddFixtureToScene();
    frame->GetPaneController()->Toggle2DRenderOptions();
    // The panel hands its focus to its controls.
    ASSERT_TRUE(FocusOn(frame->GetViewport2DRenderPanel()->GetShowGridCheck()));
    EXPECT_TRUE(Hook('Z'));
    EXPECT_GT(frame->GetViewport2D()->GetViewState().zoom, 1.0f);
    EXPECT_EQ(frame->GetViewport3D()->GetCounters().zoomToFit, 0u);
}

TEST_F(ShortcutDispatchTest, TablesAndDisabledAcceleratorsLetKeysThrough) {
    AddFixtureToScene();
    ASSERT_TRUE(FocusOn(frame->GetFixturePanel()));
    EXPECT_FALSE(Hook('Z'));          // frames only the focused viewer
    EXPECT_FALSE(Hook(WXK_NUMPAD7));  // the keypad binds in the viewers only
    // The Top View tool with the focus in a table sets the 3D view.
    wxCommandEvent top(wxEVT_MENU, cmd::ViewTop);
    frame->GetEventHandler()->ProcessEvent(top);
    EXPECT_EQ(frame->GetViewport3D()->GetCamera().pitch, 89.0f);
    frame->SetAcceleratorsEnabled(false);
    for (int key : {int('Z'), int('P'), int('1'), int(WXK_NUMPAD5)}) {
        EXPECT_FALSE(Hook(key)) << key;
    }
    frame->SetAcceleratorsEnabled(true);
    EXPECT_TRUE(Hook('2'));
}

TEST_F(ShortcutDispatchTest, ConsoleKeysWithoutAConsoleWindowStillConsumed) {
    ConsolePanel* console = frame->GetConsolePanel();
    ASSERT_TRUE(FocusOn(frame->GetViewport3D()));
    frame->GetConsolePanel()->GetInputControl()->ChangeValue(">>> sel 3");
    EXPECT_TRUE(Hook('R'));
    EXPECT_EQ(console->GetInputControl()->GetValue(), ">>> sel 3");  // a typed command stays
    console->GetInputControl()->ChangeValue(">>> ");
    ASSERT_TRUE(FocusOn(frame->GetViewport3D()));
    EXPECT_TRUE(Hook('F'));
    EXPECT_EQ(console->GetInputControl()->GetValue(), ">>> fixture ");
}

TEST_F(ShortcutDispatchTest, RealKeysPInThe3DViewportOpensTheConsolePrompt) {
    frame->GetPaneController()->ToggleConsole();
    ASSERT_FALSE(IsPaneVisible(frame->GetDockingManager(), "Console"));
    ASSERT_TRUE(FocusOn(frame->GetViewport3D()));
    Press('p');
    EXPECT_TRUE(IsPaneVisible(frame->GetDockingManager(), "Console"));
    EXPECT_TRUE(frame->GetMenuBar()->FindItem(cmd::ToggleConsole)->IsChecked());
    wxTextCtrl* input = frame->GetConsolePanel()->GetInputControl();
    EXPECT_EQ(input->GetValue(), ">>> pos ");
    EXPECT_EQ(input->GetInsertionPoint(), input->GetLastPosition());
    EXPECT_TRUE(shelltest::PumpUntil([&] { return wxWindow::FindFocus() == input; }));

    // Typed into the prompt now, P is a letter.
    Press('p');
    EXPECT_EQ(input->GetValue(), ">>> pos p");
}

TEST_F(ShortcutDispatchTest, RealKeysCtrlZReachesUndo) {
    ASSERT_TRUE(FocusOn(frame->GetViewport3D()));
    Press('z', wxMOD_CONTROL);
    EXPECT_NE(std::find(commands.begin(), commands.end(), cmd::Undo), commands.end());
    EXPECT_EQ(frame->GetViewport3D()->GetCounters().zoomToFit, 0u);
}

TEST_F(ShortcutDispatchTest, RealKeysDeleteInTheConsoleEditsText) {
    wxTextCtrl* input = frame->GetConsolePanel()->GetInputControl();
    input->ChangeValue(">>> abc");
    ASSERT_TRUE(FocusOn(input));
    input->SetInsertionPoint(5);
    Press(WXK_DELETE);
    EXPECT_EQ(input->GetValue(), ">>> ac");
    EXPECT_EQ(std::find(commands.begin(), commands.end(), cmd::Delete), commands.end());
    // Typing into the prompt switched the accelerators off meanwhile.
    EXPECT_FALSE(frame->AreAcceleratorsEnabled());
    Press('1');
    EXPECT_EQ(frame->GetDataNotebook()->GetSelection(), 0);
    EXPECT_EQ(input->GetValue(), ">>> a1c");
}

TEST_F(ShortcutDispatchTest, RealKeysDeleteInATableCellEditorEditsText) {
    auto* grid = new wxGrid(frame->GetFixturePanel(), wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
    grid->CreateGrid(2, 2);
    grid->SetCellValue(0, 0, "abc");
    shelltest::Pump(5);
    grid->SetGridCursor(0, 0);
    grid->EnableCellEditControl();
    shelltest::Pump(5);
    ASSERT_TRUE(grid->IsCellEditControlShown());
    wxWindow* editor = grid->GetCellEditor(0, 0)->GetWindow();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(FocusOn(editor));
    EXPECT_TRUE(IsTextEditingFocused(editor));
    auto* text = dynamic_cast<wxTextCtrl*>(editor);
    ASSERT_TRUE(text);
    text->SetInsertionPoint(0);
    Press(WXK_DELETE);
    EXPECT_EQ(text->GetValue(), "bc");
    Press('z');
    EXPECT_EQ(text->GetValue(), "zbc");
    EXPECT_EQ(std::find(commands.begin(), commands.end(), cmd::Delete), commands.end());
    grid->DisableCellEditControl();
}

TEST_F(ShortcutDispatchTest, RealKeysF1OpensTheHelpAndNotTheLibraryFolder) {
    shelltest::ModalRecorder modal;
    ASSERT_TRUE(FocusOn(frame->GetViewport3D()));
    Press(WXK_F1);
    ASSERT_EQ(modal.shown.size(), 1u);
    EXPECT_EQ(modal.shown[0].title, "Corvalume Help");
    EXPECT_NE(std::find(commands.begin(), commands.end(), cmd::ShowHelp), commands.end());
    EXPECT_EQ(std::find(commands.begin(), commands.end(), cmd::OpenUserLibraryFolder), commands.end());
}

TEST_F(ShortcutDispatchTest, DeleteInThe3DViewportPostsTheDeleteCommand) {
    Viewer3DPanel* viewer3d = frame->GetViewport3D();
    ASSERT_TRUE(FocusOn(viewer3d));
    for (int key : {int(WXK_DELETE), int(WXK_NUMPAD_DELETE)}) {
        commands.clear();
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        viewer3d->OnKeyDown(event);
        EXPECT_FALSE(event.GetSkipped()) << key;
        EXPECT_EQ(commands, std::vector<int>{cmd::Delete}) << key;
    }
    // Other keys go on to the others.
    wxKeyEvent other(wxEVT_KEY_DOWN);
    other.m_keyCode = 'Q';
    viewer3d->OnKeyDown(other);
    EXPECT_TRUE(other.GetSkipped());
}

TEST_F(ShortcutDispatchTest, RealKeysInARenderOptionsFieldAreTextAndReturnCommitsThem) {
    frame->GetPaneController()->Toggle2DRenderOptions();
    Viewer2DRenderPanel* options = frame->GetViewport2DRenderPanel();
    ASSERT_NE(options, nullptr);
    wxSpinCtrlDouble* field = options->GetRulerPositionField(0);
    ConfigManager::Get().SetFloat("ruler_axis_x_position", 0.0f);
    options->LoadFromConfig();
    ASSERT_TRUE(frame->AreAcceleratorsEnabled());

    ASSERT_TRUE(FocusOn(field));
    EXPECT_FALSE(frame->AreAcceleratorsEnabled()) << "focus in a numeric field";
    EXPECT_FALSE(Hook('2')) << "a digit fires no shortcut there";
    field->SetValue(wxString());
    Press('2');
    Press('.');
    Press('5');
    EXPECT_EQ(field->GetTextValue().ToUTF8(), std::string("2.5"));
    EXPECT_EQ(ConfigManager::Get().GetValue("ruler_axis_x_position"), "0.000000") << "not committed yet";
    const std::uint64_t syncs = frame->GetViewport2D()->GetSyncCount(false);
    Press(WXK_RETURN);
    EXPECT_EQ(ConfigManager::Get().GetValue("ruler_axis_x_position"), "2.500000");
    EXPECT_EQ(frame->GetViewport2D()->GetSyncCount(false) - syncs, 1u) << "written once";
    EXPECT_TRUE(frame->AreAcceleratorsEnabled()) << "after Return";

    // Typing switches them off again; text that is no number commits the
    // value the field had.
    Press('7');
    EXPECT_FALSE(frame->AreAcceleratorsEnabled()) << "typing switches them off again";
    field->SetValue(wxString("abc"));
    Press(WXK_RETURN);
    EXPECT_EQ(ConfigManager::Get().GetValue("ruler_axis_x_position"), "2.500000");

    // Return on a check box is not the panel's; leaving the field turns the
    // shortcuts back on.
    Press('1');
    EXPECT_FALSE(frame->AreAcceleratorsEnabled());
    ASSERT_TRUE(FocusOn(options->GetShowRulerCheck()));
    EXPECT_TRUE(frame->AreAcceleratorsEnabled()) << "after the field lost the focus";
    const auto position = ConfigManager::Get().GetValue("ruler_axis_x_position");
    wxKeyEvent enter(wxEVT_CHAR_HOOK);
    enter.m_keyCode = WXK_RETURN;
    enter.SetEventObject(options->GetShowRulerCheck());
    options->GetEventHandler()->ProcessEvent(enter);
    EXPECT_TRUE(enter.GetSkipped());
    EXPECT_EQ(ConfigManager::Get().GetValue("ruler_axis_x_position"), position);
    ConfigManager::Get().SetFloat("ruler_axis_x_position", 0.0f);
}
