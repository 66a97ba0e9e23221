// The least form of the dictionary editor.
#include <wx/sizer.h>

#include "gui/standins/dictionary_edit_dialog.h"

namespace {

void AddOkCancel(wxDialog& dialog) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The spacer takes the spare height, so the buttons stay at the bottom edge when the user
    // makes the dialog taller.
    sizer->AddStretchSpacer();
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    dialog.SetSizer(sizer);
}

}  // namespace

DictionaryEditDialog::DictionaryEditDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Dictionary editor", wxDefaultPosition, wxSize(420, 200),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    // The sizer is set on the finished wxDialog base.
    AddOkCancel(*this);
}
