/*
 * Builds the colour swatches, column sizing and modal questions the side panes share; no state is
 * kept between calls. A colour text becomes a bitmap in MakeColourSwatch, SwatchCell wraps that in
 * a list cell, and ReplaceSwatch puts such a cell into an existing row. The Ask functions block
 * until their dialog closes and return nothing, or false, unless the user confirmed.
 */
#include "gui/panels/pane_support.h"

#include <wx/bmpbndl.h>
#include <wx/colordlg.h>
#include <wx/dataview.h>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "gui/shell/color_text.h"
#include "gui/shell/wx_utf8.h"

namespace side_panes {

// Text that cannot be read as a colour gives the grey swatch instead of failing.
wxBitmap MakeColourSwatch(const std::string& colourText) {
    const wxColour fill = gui::ColourFromText(colourText).value_or(kNoColourGrey);
    wxBitmap bitmap(16, 16, 24);
    wxMemoryDC dc(bitmap);
    // Filled areas only: a one-pixel pen would be smoothed over two pixels.
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(fill));
    // Fills pixels 1 to 14 each way, so rows and columns 0 and 15 keep the black of the cleared
    // background as the outline.
    dc.DrawRectangle(1, 1, 14, 14);
    // The bitmap has to leave the device context before it is handed out.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// A null list or a row past the end is ignored.
void ReplaceSwatch(wxDataViewListCtrl* list, unsigned int row, unsigned int column, const std::string& colourText) {
    if (!list || row >= static_cast<unsigned int>(list->GetItemCount())) {
        return;
    }
    // The whole row is told: the toolkit repaints a changed row at once.
    list->GetStore()->SetValueByRow(SwatchCell(colourText), row, column);
    list->GetStore()->RowChanged(row);
}

wxVariant SwatchCell(const std::string& colourText) {
    wxVariant value;
    value << wxDataViewIconText(wxString(), wxBitmapBundle(MakeColourSwatch(colourText)));
    return value;
}

void FitColumn(wxDataViewColumn* column, int minWidth, int width) {
    if (!column) {
        return;
    }
    if (column->GetMinWidth() != minWidth) {
        column->SetMinWidth(minWidth);
    }
    if (column->GetWidth() != width) {
        column->SetWidth(width);
    }
}

// An unreadable preset leaves the dialog on its own default colour.
std::optional<std::string> AskColour(wxWindow* parent, const std::string& preset) {
    wxColourData data;
    if (const std::optional<wxColour> colour = gui::ColourFromText(preset)) {
        data.SetColour(*colour);
    }
    wxColourDialog dialog(parent, &data);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    const wxColour chosen = dialog.GetColourData().GetColour();
    if (!chosen.IsOk()) {
        return std::nullopt;
    }
    return gui::ColourText(chosen);
}

// OK on an empty field returns an empty string, which callers can tell from Cancel.
std::optional<std::string> AskText(wxWindow* parent, const std::string& prompt, const std::string& caption,
                                   const std::string& initial) {
    wxTextEntryDialog dialog(parent, gui::FromUtf8(prompt), gui::FromUtf8(caption), gui::FromUtf8(initial),
                             wxOK | wxCANCEL);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return WxToUtf8(dialog.GetValue());
}

// Any way of closing other than Yes counts as No.
bool AskYesNo(wxWindow* parent, const std::string& text, const std::string& caption) {
    wxMessageDialog dialog(parent, gui::FromUtf8(text), gui::FromUtf8(caption), wxYES_NO | wxICON_WARNING);
    return dialog.ShowModal() == wxID_YES;
}

void ShowError(wxWindow* parent, const std::string& text, const std::string& caption) {
    wxMessageDialog dialog(parent, gui::FromUtf8(text), gui::FromUtf8(caption), wxOK | wxICON_ERROR);
    dialog.ShowModal();
}

}  // namespace side_panes
