/*
 * Edits the seven texts of an event table without touching the table itself. The constructor
 * copies them into `original_` and shows them in text fields; GetValues returns the result in the
 * same order. That order links `original_`, the labels, the fields and the returned array, so a
 * change to one must be made in all.
 */
#include "gui/layouts/dialogs/layout_event_table_dialog.h"
#include "gui/shell/dialog_screen_fit.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/shell/wx_utf8.h"

LayoutEventTableDialog::LayoutEventTableDialog(wxWindow* parent, const layouts::LayoutEventTableDefinition& table)
    : wxDialog(parent, wxID_ANY, "Edit Event Table", wxDefaultPosition, wxSize(680, 360),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      original_{table.venue, table.location, table.date, table.stage, table.version, table.design, table.mail} {
    SetMinSize(wxSize(680, 360));
    const char* const labels[kFieldCount] = {"Venue:", "Location:", "Date:", "Stage:", "Version:", "Design:", "Mail:"};
    auto* grid = new wxFlexGridSizer(2, 8, 10);
    grid->AddGrowableCol(1, 1);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        grid->Add(new wxStaticText(this, wxID_ANY, labels[i]), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
        fields_[i] = new wxTextCtrl(this, wxID_ANY, WxFromUtf8Lossy(original_[i]));
        fields_[i]->SetMinSize(wxSize(420, -1));
        grid->Add(fields_[i], 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 12);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(top);
    Fit();
    // Comes after Fit, which sets the dialog's size anew.
    gui::KeepDialogOnScreen(*this);
}

std::array<std::string, LayoutEventTableDialog::kFieldCount> LayoutEventTableDialog::GetValues() const {
    std::array<std::string, kFieldCount> values;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        // A field that was not created leaves its value an empty string.
        if (!fields_[i]) {
            continue;
        }
        const wxString shown = fields_[i]->GetValue();
        // Bytes that are not valid UTF-8 can't survive the conversion to wxString and back. A text
        // still equal to what was first shown therefore returns its original bytes, and only an
        // edited one is converted.
        values[i] = shown == WxFromUtf8Lossy(original_[i]) ? original_[i] : WxToUtf8(shown);
    }
    return values;
}
