#pragma once
// Setting a toolkit control to the value it already shows still costs a
// redraw (a colour picker remakes its bitmap): these set a control only when
// what it shows differs. Like the plain setters they send no change event.

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>

inline void ShowValue(wxCheckBox* box, bool value) {
    if (box->GetValue() != value)
        box->SetValue(value);
}

inline void ShowValue(wxSpinCtrl* field, int value) {
    if (field->GetValue() != value)
        field->SetValue(value);
}

inline void ShowValue(wxSpinCtrlDouble* field, double value) {
    if (field->GetValue() != value)
        field->SetValue(value);
}

inline void ShowValue(wxColourPickerCtrl* picker, const wxColour& colour) {
    if (picker->GetColour() != colour)
        picker->SetColour(colour);
}

inline void ShowSelection(wxRadioBox* box, int item) {
    if (box->GetSelection() != item)
        box->SetSelection(item);
}
