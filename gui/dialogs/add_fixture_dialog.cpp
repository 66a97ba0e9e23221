/*
 * Lays out a form with four labelled fields and an OK/Cancel row, and turns the fields' contents
 * into plain values on request. The constructor creates the controls as children of the dialog and
 * fills in the defaults. The getters read the controls at the moment of the call, so nothing is
 * stored when OK is pressed and the dialog must still exist. The id is free text and goes through
 * LeadingInteger.
 */
#include "gui/dialogs/add_fixture_dialog.h"

#include <cctype>
#include <cstdint>

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Adds two cells, which make one row of the two-column grid, so the order of the calls is the
// order of the rows.
void AddRow(wxDialog* dialog, wxFlexGridSizer* grid, const char* label, wxWindow* control) {
    grid->Add(new wxStaticText(dialog, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
}

// The leading (optionally signed) decimal number of a text, 0 when there is
// none; saturated at the 64-bit range.
std::int64_t LeadingInteger(const std::string& text) {
    std::size_t i = 0;
    // The cast matters: bytes of non-ASCII UTF-8 text can be negative as char, and isspace is
    // undefined for such values.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = INT64_MAX / 10;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value > kLimit) {
            value = INT64_MAX;
            break;
        }
        value = value * 10 + (text[i] - '0');
    }
    // The sign is applied last: " -12ab" collects 12, stops at the letter and gives -12. A sign
    // without digits gives 0.
    return negative ? -value : value;
}

}  // namespace

AddFixtureDialog::AddFixtureDialog(wxWindow* parent, const wxString& defaultName,
                                   const std::vector<std::string>& modeNames, std::int64_t suggestedId)
    : wxDialog(parent, wxID_ANY, "Add Fixture") {
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    grid->AddGrowableCol(1, 1);

    units_ = new wxSpinCtrl(this, wxID_ANY, "1", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 9999, 1);
    name_ = new wxTextCtrl(this, wxID_ANY, defaultName);
    fixtureId_ = new wxTextCtrl(this, wxID_ANY, wxString::Format("%lld", static_cast<long long>(suggestedId)));
    wxArrayString modes;
    for (const std::string& mode : modeNames) {
        modes.Add(wxString::FromUTF8(mode));
    }
    mode_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, modes);
    // An empty list has no entry 0 to select; GetMode then returns an empty string.
    if (!modes.IsEmpty()) {
        mode_->SetSelection(0);
    }
    AddRow(this, grid, "Units:", units_);
    AddRow(this, grid, "Name:", name_);
    AddRow(this, grid, "Fixture ID:", fixtureId_);
    AddRow(this, grid, "Mode:", mode_);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxEXPAND | wxALL, 10);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizer(sizer);
    Fit();
    // Keeps the height that Fit found and sets the width to 450.
    SetSize(wxSize(450, GetSize().GetHeight()));
    CentreOnParent();
}

int AddFixtureDialog::GetUnitCount() const { return units_->GetValue(); }

std::string AddFixtureDialog::GetFixtureName() const { return std::string(name_->GetValue().ToUTF8()); }

std::int64_t AddFixtureDialog::GetFixtureId() const {
    return LeadingInteger(std::string(fixtureId_->GetValue().ToUTF8()));
}

std::string AddFixtureDialog::GetMode() const {
    if (mode_->GetCount() == 0 || mode_->GetSelection() == wxNOT_FOUND) {
        return {};
    }
    return std::string(mode_->GetStringSelection().ToUTF8());
}
