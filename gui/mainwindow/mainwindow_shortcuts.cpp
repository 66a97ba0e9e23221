// Single-key shortcuts: every key reaches the frame's char hook first; a key
// without Ctrl, Alt or Meta is resolved by where the focus is and runs its
// action, and anything else goes on to the focused window.
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <wx/aui/aui.h>

#include "gui/console/console_panel.h"
#include "gui/shell/focus_utils.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"

int MapShortcutKeyCode(int code) {
    switch (code) {
    // The keypad digits, and the same keys with Num Lock off.
    case WXK_NUMPAD1:
    case WXK_NUMPAD_END:
        return kShortcutKeypad1;
    case WXK_NUMPAD3:
    case WXK_NUMPAD_PAGEDOWN:
        return kShortcutKeypad3;
    case WXK_NUMPAD5:
    case WXK_NUMPAD_BEGIN:
        return kShortcutKeypad5;
    case WXK_NUMPAD7:
    case WXK_NUMPAD_HOME:
        return kShortcutKeypad7;
    default:
        return code;
    }
}

ShortcutContext MainWindow::BuildShortcutContext(wxWindow* focus) const {
    ShortcutContext context;
    context.textEntryFocused = IsTextEditingFocused(focus);
    if (consolePanel_) {
        context.consoleInputFocused = consolePanel_->IsInputWindow(focus);
        context.consolePendingInput = consolePanel_->HasPendingInput();
    }
    context.viewer2DFocused = IsWindowInside(focus, viewport2D_) || IsWindowInside(focus, viewport2DRenderPanel_);
    context.viewer3DFocused = IsWindowInside(focus, viewport3D_);
    return context;
}

namespace {

bool PointerOver(wxWindow* window, const wxPoint& pointer) {
    return window && window->IsShownOnScreen() && window->GetScreenRect().Contains(pointer);
}

}  // namespace

MainWindow::KeyView MainWindow::ViewUnderPointer() const {
    const wxPoint pointer = wxGetMousePosition();
    if (PointerOver(viewport3D_, pointer)) {
        return KeyView::View3D;
    }
    if (PointerOver(viewport2D_, pointer)) {
        return KeyView::View2D;
    }
    return KeyView::None;
}

MainWindow::KeyView MainWindow::ViewForKeys(wxWindow* focus) const {
    if (keyView_ != KeyView::None) {
        return keyView_;
    }
    if (IsWindowInside(focus, viewport2D_) || IsWindowInside(focus, viewport2DRenderPanel_)) {
        return KeyView::View2D;
    }
    if (IsWindowInside(focus, viewport3D_)) {
        return KeyView::View3D;
    }
    return KeyView::None;
}

void MainWindow::OnCharHook(wxKeyEvent& event) {
    if (!acceleratorsEnabled_) {
        event.Skip();
        return;
    }
    ShortcutContext context = BuildShortcutContext(wxWindow::FindFocus());
    context.modifierDown = event.ControlDown() || event.AltDown() || event.MetaDown() || event.RawControlDown();
    // The view keys act on the view under the pointer, as the help says,
    // whichever window has the keyboard focus (a table row just clicked);
    // away from the views, on the view that has the focus.
    const KeyView pointed = ViewUnderPointer();
    if (pointed != KeyView::None) {
        context.viewer2DFocused = pointed == KeyView::View2D;
        context.viewer3DFocused = pointed == KeyView::View3D;
    }
    const int key = MapShortcutKeyCode(event.GetKeyCode());
    const std::optional<ShortcutResolution> binding = ShortcutRegistry::Resolve(key, context);
    keyView_ = pointed;
    const bool handled = binding && DispatchShortcutAction(*binding);
    keyView_ = KeyView::None;
    if (!handled) {
        event.Skip();
    }
}

bool MainWindow::DispatchShortcutAction(const ShortcutResolution& binding) {
    // The command whose keys resolve to the action: a command with an id runs
    // as its menu item would.
    for (const gui::MainCommand& command : gui::MainCommands()) {
        if (command.action != binding.action) {
            continue;
        }
        if (command.onKey) {
            return command.onKey(*this, binding);
        }
        wxCommandEvent event(wxEVT_MENU, command.id);
        event.SetEventObject(this);
        return GetEventHandler()->ProcessEvent(event);
    }
    return false;
}

bool MainWindow::FocusConsoleWithText(const std::string& text) {
    if (consolePanel_) {
        if (auiManager_) {
            wxAuiPaneInfo& pane = auiManager_->GetPane("Console");
            if (pane.IsOk() && pane.window && !pane.IsShown()) {
                pane.Show();
                auiManager_->Update();
                SyncViewMenu();
            }
        }
        consolePanel_->FocusInputWithText(wxString::FromUTF8(text));
    }
    return true;
}

bool MainWindow::ZoomToFitFocusedViewport() {
    const KeyView view = ViewForKeys(wxWindow::FindFocus());
    if (view == KeyView::View2D && viewport2D_) {
        return viewport2D_->ZoomToFit();
    }
    if (view == KeyView::View3D && viewport3D_) {
        return viewport3D_->ZoomToFit();
    }
    return false;
}

bool MainWindow::ResetCameraAndFit() {
    if (!viewport3D_) {
        return false;
    }
    viewport3D_->ResetCamera();
    // The first angle shows the whole scene (or the selection), never a
    // view from wherever the default distance puts the camera.
    viewport3D_->ZoomToFit();
    return true;
}

void MainWindow::ApplyViewPreset(int view) {
    const bool shown2d = IsPaneVisible(auiManager_.get(), "2DViewport");
    const bool shown3d = IsPaneVisible(auiManager_.get(), "3DViewport");
    const bool focus2d = ViewForKeys(wxWindow::FindFocus()) == KeyView::View2D;
    if (viewport2D_ && shown2d && (focus2d || !shown3d)) {
        if (viewport2DRenderPanel_) {
            viewport2DRenderPanel_->SetView(view);
        } else {
            viewport2D_->SetView(view);
            viewport2D_->SyncSelectionFromScene(false);
        }
        return;
    }
    if (viewport3D_) {
        viewport3D_->SetViewPreset(view);
    }
}
