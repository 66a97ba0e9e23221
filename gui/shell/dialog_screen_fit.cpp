/*
 * Sizes a dialog to its screen and then positions it, in that order because centring and clamping
 * need the final size. The work area comes from the test override if set, else from the display of
 * the parent, or of the dialog itself when it has no parent.
 */
#include "gui/shell/dialog_screen_fit.h"

#include <algorithm>
#include <cmath>

#include <wx/display.h>

namespace gui {

namespace {

std::optional<wxRect>& TestArea() {
    static std::optional<wxRect> area;
    return area;
}

}  // namespace

void SetScreenWorkAreaForTesting(std::optional<wxRect> area) { TestArea() = area; }

wxRect ScreenWorkArea(const wxWindow* window) {
    if (TestArea()) {
        return *TestArea();
    }
    const wxWindow* top = window != nullptr ? wxGetTopLevelParent(const_cast<wxWindow*>(window)) : nullptr;
    int display = top != nullptr ? wxDisplay::GetFromWindow(top) : wxNOT_FOUND;
    if (display == wxNOT_FOUND && window != nullptr) {
        display = wxDisplay::GetFromWindow(window);
    }
    if (display == wxNOT_FOUND) {
        display = 0;
    }
    return wxDisplay(static_cast<unsigned>(display)).GetClientArea();
}

wxRect KeepDialogOnScreen(wxTopLevelWindow& dialog, double share) {
    wxWindow* parent = dialog.GetParent();
    const wxRect area = ScreenWorkArea(parent != nullptr ? parent : &dialog);
    // A 1366 by 768 area with share 0.9 gives 1229 by 691; at least 1 remains per side.
    const wxSize cap(std::max(1, static_cast<int>(std::floor(area.width * share))),
                     std::max(1, static_cast<int>(std::floor(area.height * share))));
    wxSize minimum = dialog.GetMinSize();
    if (minimum.x > cap.x)
        minimum.x = cap.x;
    if (minimum.y > cap.y)
        minimum.y = cap.y;
    dialog.SetMinSize(minimum);
    // Clears any earlier maximum so it cannot limit the new size.
    dialog.SetMaxSize(wxDefaultSize);
    wxSize size = dialog.GetSize();
    size.DecTo(cap);
    // The minimum was capped above, so growing to it cannot exceed the cap; an unset minimum of -1
    // counts as 1.
    size.IncTo(wxSize(std::max(minimum.x, 1), std::max(minimum.y, 1)));
    dialog.SetSize(size);
    const wxWindow* top = parent != nullptr ? wxGetTopLevelParent(parent) : nullptr;
    const wxRect around = top != nullptr ? top->GetScreenRect() : area;
    wxPoint position(around.x + (around.width - size.x) / 2, around.y + (around.height - size.y) / 2);
    // GetRight is inclusive, hence the + 1. The inner max keeps the upper bound from falling below
    // the lower, which std::clamp requires.
    position.x = std::clamp(position.x, area.x, std::max(area.x, area.GetRight() + 1 - size.x));
    position.y = std::clamp(position.y, area.y, std::max(area.y, area.GetBottom() + 1 - size.y));
    dialog.Move(position);
    dialog.Layout();
    return wxRect(position, size);
}

}  // namespace gui
