#pragma once
// "Add Fixture": how many units of a fixture type to add, under which name,
// from which fixture id and in which DMX mode. Read the values after OK.

#include <cstdint>
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxChoice;
class wxSpinCtrl;
class wxTextCtrl;

class AddFixtureDialog : public wxDialog {
public:
    // `modeNames` are UTF-8; the first mode is preselected. The "Fixture ID"
    // field starts at `suggestedId` (the add command offers the id after the
    // largest in use); 0 leaves the choice to the command.
    AddFixtureDialog(wxWindow* parent, const wxString& defaultName, const std::vector<std::string>& modeNames,
                     std::int64_t suggestedId = 0);

    // 1 to 9999.
    int GetUnitCount() const;
    // The name field, UTF-8 (wxWindow::GetName, the window's own name, keeps
    // its meaning).
    std::string GetFixtureName() const;
    // The leading decimal number of the "Fixture ID" text, 0 when it has none; 64 bits wide, so that a huge text is
    // refused by the caller instead of wrapping.
    std::int64_t GetFixtureId() const;
    // The chosen mode (UTF-8), empty when there is none.
    std::string GetMode() const;

    wxSpinCtrl* GetUnitsControl() const { return units_; }
    wxTextCtrl* GetNameControl() const { return name_; }
    wxTextCtrl* GetFixtureIdControl() const { return fixtureId_; }
    wxChoice* GetModeControl() const { return mode_; }

private:
    wxSpinCtrl* units_ = nullptr;
    wxTextCtrl* name_ = nullptr;
    wxTextCtrl* fixtureId_ = nullptr;
    wxChoice* mode_ = nullptr;
};
