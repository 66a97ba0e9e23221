/*
 * Edits a universe and a channel as two free text fields. The constructor fills them with the
 * numbers it is given, and the getters parse the current text through ReadLeadingInteger on each
 * call, without a check against a DMX range.
 */
#include "gui/dialogs/address_dialog.h"

#include <climits>

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

int ReadLeadingInteger(const wxString& text) {
    // wxString::ToLong gives up on a trailing rest without keeping the
    // number; read the leading integer the way strtol does.
    const std::string narrow(text.ToUTF8());
    const char* begin = narrow.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
    // turn a good number into 0.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // Text without leading digits, or a value outside int, gives 0: "99999999999" fails the
    // INT_MAX test where long has 64 bits and sets ERANGE where it has 32.
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return 0;
    }
    return static_cast<int>(value);
}

AddressDialog::AddressDialog(wxWindow* parent, int universe, int channel) : wxDialog(parent, wxID_ANY, "Edit Address") {
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    grid->AddGrowableCol(1);
    universe_ = new wxTextCtrl(this, wxID_ANY, wxString::Format("%d", universe));
    channel_ = new wxTextCtrl(this, wxID_ANY, wxString::Format("%d", channel));
    grid->Add(new wxStaticText(this, wxID_ANY, "Universe:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(universe_, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Channel:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(channel_, 1, wxEXPAND);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 0, wxEXPAND | wxALL, 10);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(sizer);
}

int AddressDialog::GetUniverse() const { return ReadLeadingInteger(universe_->GetValue()); }
int AddressDialog::GetChannel() const { return ReadLeadingInteger(channel_->GetValue()); }
