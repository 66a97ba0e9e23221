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

void MainWindow::OnCharHook(wxKeyEvent& event) {
    if (!acceleratorsEnabled_) {
        event.Skip();
        return;
    }
    ShortcutContext context = BuildShortcutContext(wxWindow::FindFocus());
    context.modifierDown = event.ControlDown() || event.AltDown() || event.MetaDown() || event.RawControlDown();
    const int key = MapShortcutKeyCode(event.GetKeyCode());
    const std::optional<ShortcutResolution> binding = ShortcutRegistry::Resolve(key, context);
    if (!binding || !DispatchShortcutAction(*binding)) {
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
    wxWindow* focus = wxWindow::FindFocus();
    if (viewport2D_ && IsWindowInside(focus, viewport2D_)) {
        return viewport2D_->ZoomToFit();
    }
    if (viewport2DRenderPanel_ && IsWindowInside(focus, viewport2DRenderPanel_) && viewport2D_) {
        return viewport2D_->ZoomToFit();
    }
    if (viewport3D_ && IsWindowInside(focus, viewport3D_)) {
        return viewport3D_->ZoomToFit();
    }
    return false;
}

void MainWindow::ApplyViewPreset(int view) {
    const bool shown2d = IsPaneVisible(auiManager_.get(), "2DViewport");
    const bool shown3d = IsPaneVisible(auiManager_.get(), "3DViewport");
    wxWindow* focus = wxWindow::FindFocus();
    const bool focus2d = IsWindowInside(focus, viewport2D_) || IsWindowInside(focus, viewport2DRenderPanel_);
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
