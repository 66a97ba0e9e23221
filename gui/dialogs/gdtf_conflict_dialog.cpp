/*
 * Builds one row of two radio buttons per conflict and turns the set buttons into a file per
 * fixture type. `rows_`, `mvrChoices_` and `appChoices_` run in parallel: the same index means the
 * same conflict in all three, and GetSelection depends on that. ShowGdtfConflictDialog wraps the
 * dialog in a plain function, which InstallGdtfConflictDialog registers as the prompt.
 */
#include "gui/dialogs/gdtf_conflict_dialog.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

GdtfConflictDialog::GdtfConflictDialog(const std::vector<GdtfConflict>& rows)
    : wxDialog(nullptr, wxID_ANY, wxString::FromUTF8("GDTF conflicts"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      rows_(rows) {
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    selectAllMvr_ = new wxButton(this, wxID_ANY, wxString::FromUTF8("Select all MVR"));
    selectAllApp_ = new wxButton(this, wxID_ANY, wxString::FromUTF8("Select all App"));
    buttons->Add(selectAllMvr_, 0, wxRIGHT, 5);
    buttons->Add(selectAllApp_, 0);
    top->Add(buttons, 0, wxLEFT | wxRIGHT | wxTOP, 10);

    // Three columns, filled cell by cell: the headers take the first row, then each conflict adds
    // exactly three cells. An extra or absent cell would shift all rows after it.
    auto* grid = new wxFlexGridSizer(3, 5, 5);
    for (const char* header : {"Type", "MVR", "App"})
        grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(header)));
    for (const GdtfConflict& row : rows_) {
        grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(row.typeName)));
        // Each row is its own group: its two choices exclude each other.
        auto* mvr = new wxRadioButton(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
        // Without wxRB_GROUP this button joins the group opened by the one created just before it,
        // so the App button must be created directly after its MVR button.
        auto* app = new wxRadioButton(this, wxID_ANY, wxString());
        app->SetValue(true);
        grid->Add(mvr, 0, wxALIGN_CENTER);
        grid->Add(app, 0, wxALIGN_CENTER);
        mvrChoices_.push_back(mvr);
        appChoices_.push_back(app);
    }
    top->Add(grid, 1, wxALL, 10);

    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);

    selectAllMvr_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SelectAllMvr(); });
    selectAllApp_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SelectAllApp(); });

    SetSizerAndFit(top);
    Centre(wxBOTH);
}

void GdtfConflictDialog::SelectAllMvr() {
    // Setting one button clears its partner in the same row, so the App buttons need no call of
    // their own.
    for (wxRadioButton* choice : mvrChoices_)
        choice->SetValue(true);
}

void GdtfConflictDialog::SelectAllApp() {
    for (wxRadioButton* choice : appChoices_)
        choice->SetValue(true);
}

GdtfConflictSelection GdtfConflictDialog::GetSelection() const {
    GdtfConflictSelection selection;
    // One button per row is enough to read, as anything but a set MVR button means App. The result
    // is keyed by type name, so of two rows with the same name the later one would win.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        selection[rows_[i].typeName] = mvrChoices_[i]->GetValue() ? rows_[i].mvrFile : rows_[i].appFile;
    return selection;
}

GdtfConflictSelection ShowGdtfConflictDialog(const std::vector<GdtfConflict>& rows) {
    // Leaves before a dialog is constructed, so an import without conflicts shows nothing.
    if (rows.empty())
        return {};
    GdtfConflictDialog dialog(rows);
    if (dialog.ShowModal() != wxID_OK)
        return {};
    // The controls still exist after ShowModal returns, because the dialog lives until the end of
    // this function.
    return dialog.GetSelection();
}

void InstallGdtfConflictDialog() { SetGdtfConflictPrompt(&ShowGdtfConflictDialog); }
