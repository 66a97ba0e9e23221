#include "gui/dialogs/type_choosers.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

constexpr int kChooserWidth = 400;
// The list shows this many rows before it scrolls, so that a scene's types
// can be looked over at once.
constexpr int kVisibleRows = 14;

// The height of a list box that shows `rows` rows: a row of the native list
// is a line of text with a few pixels of padding above and below, and the
// frame adds a few pixels more.
int ListHeightForRows(const wxListBox* list, int rows) { return rows * (list->GetCharHeight() + 8) + 8; }

// Fills the dialog: the prompt, the list and the button row; returns the list.
wxListBox* BuildChooser(wxDialog* dialog, const std::vector<std::string>& names, const wxString& prompt) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(dialog, wxID_ANY, prompt), 0, wxALL, 5);

    wxArrayString items;
    for (const std::string& name : names) {
        items.Add(wxString::FromUTF8(name));
    }
    auto* list = new wxListBox(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, items, wxLB_SINGLE);
    if (!items.IsEmpty()) {
        list->SetSelection(0);
    }
    list->SetMinSize(wxSize(-1, ListHeightForRows(list, kVisibleRows)));
    sizer->Add(list, 1, wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* fromFile = new wxButton(dialog, wxID_OPEN, "Add from file...");
    buttons->Add(fromFile, 0, wxRIGHT, 5);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(dialog, wxID_OK), 0, wxRIGHT, 5);
    buttons->Add(new wxButton(dialog, wxID_CANCEL), 0);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 5);

    fromFile->Bind(wxEVT_BUTTON, [dialog](wxCommandEvent&) { dialog->EndModal(wxID_OPEN); });

    // Fitted without a minimum size, so that long names cannot widen it.
    dialog->SetSizer(sizer);
    dialog->Fit();
    dialog->SetSize(wxSize(kChooserWidth, dialog->GetSize().GetHeight()));
    dialog->CentreOnParent();
    return list;
}

int SelectedIndex(const wxListBox* list) {
    const int selection = list ? list->GetSelection() : wxNOT_FOUND;
    return selection == wxNOT_FOUND ? -1 : selection;
}

}  // namespace

SelectFixtureTypeDialog::SelectFixtureTypeDialog(wxWindow* parent, const std::vector<std::string>& typeNames)
    : wxDialog(parent, wxID_ANY, "Select Fixture Type") {
    list_ = BuildChooser(this, typeNames, "Choose a fixture type:");
}

SelectFixtureTypeDialog::~SelectFixtureTypeDialog() = default;

int SelectFixtureTypeDialog::GetSelectedIndex() const { return SelectedIndex(list_); }

SelectNameDialog::SelectNameDialog(wxWindow* parent, const std::vector<std::string>& names, const wxString& title,
                                   const wxString& prompt)
    : wxDialog(parent, wxID_ANY, title) {
    list_ = BuildChooser(this, names, prompt);
}

SelectNameDialog::~SelectNameDialog() = default;

int SelectNameDialog::GetSelectedIndex() const { return SelectedIndex(list_); }
