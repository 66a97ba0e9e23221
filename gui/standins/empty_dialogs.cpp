// The least form of the preferences dialog.
#include <wx/sizer.h>

#include "gui/standins/preferences_dialog.h"

namespace {

void AddOkCancel(wxDialog& dialog) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddStretchSpacer();
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    dialog.SetSizer(sizer);
}

}  // namespace

PreferencesDialog::PreferencesDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Preferences", wxDefaultPosition, wxSize(420, 200)) {
    AddOkCancel(*this);
}
