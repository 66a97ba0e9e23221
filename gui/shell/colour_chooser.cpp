/*
 * Asks the installed function for a colour, or shows the modal wxWidgets dialog when the slot is
 * empty.
 */
#include "gui/shell/colour_chooser.h"

#include <wx/colordlg.h>

namespace colour_chooser {
namespace {

ColourChooser& Slot() {
    static ColourChooser slot;
    return slot;
}

}  // namespace

void SetColourChooser(ColourChooser chooser) { Slot() = std::move(chooser); }

std::optional<wxColour> ChooseColour(wxWindow* parent, const wxColour& initial) {
    if (Slot()) {
        return Slot()(parent, initial);
    }
    wxColourData data;
    data.SetChooseFull(true);
    // Makes the dialog open on the caller's colour; cancelling returns nothing, not this initial
    // value.
    data.SetColour(initial);
    wxColourDialog dialog(parent, &data);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return dialog.GetColourData().GetColour();
}

}  // namespace colour_chooser
