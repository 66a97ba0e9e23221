#pragma once
// Keeps a dialog within the screen it opens on: never larger than a share of
// that screen's work area (the part panels and docks leave free), its
// minimum size lowered to match, placed over its parent and inside the
// area, so that its buttons can always be reached.

#include <optional>

#include <wx/gdicmn.h>
#include <wx/toplevel.h>

namespace gui {

// The share of the work area a dialog may take.
inline constexpr double kDialogScreenShare = 0.9;

// The work area of the screen that shows the window (its top-level parent
// first), else of the first screen; the test area when one is set.
wxRect ScreenWorkArea(const wxWindow* window);

// Sets the size and minimum size of `dialog` to at most `share` of the work
// area of the screen of its parent (each side on its own) and places it
// centred on the parent, inside the area. Returns the rectangle given.
wxRect KeepDialogOnScreen(wxTopLevelWindow& dialog, double share = kDialogScreenShare);

// Tests give a work area of their own (none: the screen's).
void SetScreenWorkAreaForTesting(std::optional<wxRect> area);

}  // namespace gui
