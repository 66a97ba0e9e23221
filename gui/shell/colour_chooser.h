#pragma once
// The colour dialog of the table editors, behind one replaceable function
// (as file_chooser does for the file dialogs): by default the platform's
// full chooser.

#include <functional>
#include <optional>

#include <wx/colour.h>

class wxWindow;

namespace colour_chooser {

using ColourChooser = std::function<std::optional<wxColour>(wxWindow* parent, const wxColour& initial)>;

// An empty function brings the platform's dialog back.
void SetColourChooser(ColourChooser chooser);
// A colour from the full chooser, or nothing when cancelled.
std::optional<wxColour> ChooseColour(wxWindow* parent, const wxColour& initial);

}  // namespace colour_chooser
