/*
 * Builds the print options form and turns its radio buttons back into an options record. The
 * constructor creates the optional boxes first and selects the starting buttons afterwards;
 * buttons of a box left out stay null. Reading the choices therefore checks the same two flags
 * that decided which boxes exist.
 */
#include "gui/dialogs/viewer2d_print_dialog.h"

#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "core/base/features.h"

namespace {

// A framed box of two radio buttons, the first starting its group.
wxStaticBoxSizer* AddChoiceBox(wxDialog* dialog, wxSizer* sizer, const wxString& label, const wxString& first,
                               const wxString& second, wxRadioButton*& firstButton, wxRadioButton*& secondButton,
                               int boxBorderFlags) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, dialog, label);
    // wxRB_GROUP starts a new group; the buttons created after it join until the next one with
    // that flag. This keeps each box's choice independent of the others.
    firstButton = new wxRadioButton(box->GetStaticBox(), wxID_ANY, first, wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    secondButton = new wxRadioButton(box->GetStaticBox(), wxID_ANY, second);
    box->Add(firstButton, 0, wxALL, 5);
    box->Add(secondButton, 0, wxALL, 5);
    sizer->Add(box, 0, wxEXPAND | boxBorderFlags, 10);
    return box;
}

}  // namespace

Viewer2DPrintDialog::Viewer2DPrintDialog(wxWindow* parent, const layouts::PrintOptions& options, bool showOrientation)
    : Viewer2DPrintDialog(parent, options, showOrientation, IsFeatureEnabled(FeatureId::PrintDetailChoice)) {}

// The parameters hide the members of the same name within the body, but both hold the same values.
// The given landscape flag is kept for the case without an orientation box.
Viewer2DPrintDialog::Viewer2DPrintDialog(wxWindow* parent, const layouts::PrintOptions& options, bool showOrientation,
                                         bool showDetail)
    : wxDialog(parent, wxID_ANY, "Print Setup", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      showOrientation(showOrientation), showDetail(showDetail), defaultLandscape(options.landscape) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* pageBox = AddChoiceBox(this, sizer, "Page size", "A3", "A4", a3_, a4_, wxALL);
    // GTK keeps one button of a group selected: a hidden third one holds the
    // selection when the code names neither size.
    noPageSize_ = new wxRadioButton(pageBox->GetStaticBox(), wxID_ANY, wxEmptyString);
    noPageSize_->Hide();
    if (showOrientation) {
        AddChoiceBox(this, sizer, "Orientation", "Portrait", "Landscape", portrait_, landscape_,
                     wxLEFT | wxRIGHT | wxBOTTOM);
    }
    if (showDetail) {
        AddChoiceBox(this, sizer, "Elements detail", "Detailed", "Schematic", detailed_, schematic_,
                     wxLEFT | wxRIGHT | wxBOTTOM);
    }
    if (options.pageSize == layouts::kPageSizeA3) {
        a3_->SetValue(true);
    } else if (options.pageSize == layouts::kPageSizeA4) {
        a4_->SetValue(true);
    } else {
        noPageSize_->SetValue(true);
    }
    if (showOrientation) {
        (options.landscape ? landscape_ : portrait_)->SetValue(true);
    }
    if (showDetail) {
        (options.detailed ? detailed_ : schematic_)->SetValue(true);
    }
    // The button sizer can be null on platforms that put no such buttons in a dialog, hence the
    // test.
    if (wxSizer* buttons = CreateSeparatedButtonSizer(wxOK | wxCANCEL)) {
        sizer->Add(buttons, 0, wxEXPAND | wxALL, 10);
    }
    SetSizerAndFit(sizer);
}

Viewer2DPrintDialog::~Viewer2DPrintDialog() = default;

layouts::PrintOptions Viewer2DPrintDialog::GetOptions() const {
    layouts::PrintOptions options;
    // Only A4 is asked for, so when the hidden button holds the selection the result is A3.
    options.pageSize = a4_->GetValue() ? layouts::kPageSizeA4 : layouts::kPageSizeA3;
    // The flags are tested before the buttons are touched, because without their box landscape_
    // and detailed_ are null.
    options.landscape = showOrientation ? landscape_->GetValue() : defaultLandscape;
    options.includeGrid = true;
    options.detailed = showDetail && detailed_->GetValue();
    return options;
}
