/*
 * Answers where the keyboard focus lies by walking from a window up its parents, and moves the
 * focus out of a window. ReleaseFocusFrom uses the same walk as IsWindowInside to leave a focus
 * elsewhere untouched.
 */
#include "gui/shell/focus_utils.h"

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/grid.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/textentry.h>
#include <wx/utils.h>
#include <wx/window.h>

bool IsTextEditingFocused(const wxWindow* window) {
    for (const wxWindow* w = window; w; w = w->GetParent()) {
        auto* mutableWindow = const_cast<wxWindow*>(w);
        if (auto* combo = dynamic_cast<wxComboBox*>(mutableWindow)) {
            if (combo->IsEditable()) {
                return true;
            }
            // A combo box that is not editable must not reach the text entry test below; its
            // parents are still examined.
            continue;
        }
        if (auto* entry = dynamic_cast<wxTextEntry*>(mutableWindow)) {
            if (entry->IsEditable()) {
                return true;
            }
        }
        if (dynamic_cast<wxSpinCtrl*>(mutableWindow) || dynamic_cast<wxSpinCtrlDouble*>(mutableWindow)) {
            return true;
        }
        if (auto* grid = dynamic_cast<wxGrid*>(mutableWindow)) {
            if (grid->IsCellEditControlShown()) {
                return true;
            }
        }
    }
    return false;
}

bool IsWindowInside(const wxWindow* window, const wxWindow* ancestor) {
    if (!ancestor) {
        return false;
    }
    for (const wxWindow* w = window; w; w = w->GetParent()) {
        if (w == ancestor) {
            return true;
        }
    }
    return false;
}

void ReleaseFocusFrom(wxWindow* window) {
    if (!window) {
        return;
    }
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus || !IsWindowInside(focus, window)) {
        return;
    }
    // A window without a parent takes the focus itself, which still takes it away from its
    // children.
    wxWindow* target = window->GetParent() ? window->GetParent() : window;
    if (focus != target) {
        target->SetFocus();
        // Handlers of pending events, such as those for the focus change, run here before the
        // caller continues.
        wxYieldIfNeeded();
    }
}
