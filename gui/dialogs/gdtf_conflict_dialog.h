#pragma once
// The "GDTF conflicts" dialog of an interactive MVR import: one row per
// fixture type that both the MVR file and the fixtures dictionary name a GDTF
// file for, with a choice between the MVR's file and the application's
// (preselected).

#include <vector>

#include <wx/dialog.h>

#include "mvr/import/mvr_gdtf_conflicts.h"

class wxButton;
class wxRadioButton;

class GdtfConflictDialog : public wxDialog {
public:
    explicit GdtfConflictDialog(const std::vector<GdtfConflict>& rows);

    // Every row's MVR choice, or every row's App choice.
    void SelectAllMvr();
    void SelectAllApp();

    // Per row, the file of the choice that is set.
    GdtfConflictSelection GetSelection() const;

    wxButton* GetSelectAllMvrButton() const { return selectAllMvr_; }
    wxButton* GetSelectAllAppButton() const { return selectAllApp_; }
    wxRadioButton* GetMvrChoice(std::size_t row) const { return mvrChoices_.at(row); }
    wxRadioButton* GetAppChoice(std::size_t row) const { return appChoices_.at(row); }

private:
    std::vector<GdtfConflict> rows_;
    wxButton* selectAllMvr_ = nullptr;
    wxButton* selectAllApp_ = nullptr;
    std::vector<wxRadioButton*> mvrChoices_;
    std::vector<wxRadioButton*> appChoices_;
};

// Shows the dialog modally for the rows; the selection on OK, an empty one
// when it is closed otherwise (Cancel, close box, Escape) or there are no
// rows. GUI thread.
GdtfConflictSelection ShowGdtfConflictDialog(const std::vector<GdtfConflict>& rows);

// Makes the dialog the prompt of interactive MVR imports. Called once at
// start-up, before the first import.
void InstallGdtfConflictDialog();
