#pragma once
// The choosers of the add commands: a list of the types the scene already
// holds, with OK (wxID_OK, the list's selection), Cancel (wxID_CANCEL, also
// the close box) and "Add from file..." (wxID_OPEN), so that the caller opens
// its file dialog instead. Names are UTF-8 and shown as given; the first is
// preselected. The dialogs are 400 pixels wide.

#include <string>
#include <vector>

#include <wx/dialog.h>

class wxListBox;

// "Select Fixture Type" / "Choose a fixture type:".
class SelectFixtureTypeDialog : public wxDialog {
public:
    SelectFixtureTypeDialog(wxWindow* parent, const std::vector<std::string>& typeNames);
    ~SelectFixtureTypeDialog() override;

    // The 0-based index of the selected entry, -1 when none is selected.
    int GetSelectedIndex() const;

private:
    wxListBox* list_ = nullptr;
};

// The same chooser with the caller's title and prompt.
class SelectNameDialog : public wxDialog {
public:
    SelectNameDialog(wxWindow* parent, const std::vector<std::string>& names, const wxString& title,
                     const wxString& prompt);
    ~SelectNameDialog() override;

    int GetSelectedIndex() const;

private:
    wxListBox* list_ = nullptr;
};
