#pragma once
// What the side panes share: the 16 x 16 colour swatches of their lists and
// the modal questions they ask (colour, text, Yes/No, errors), all through
// the framework's dialogs so that a modal-dialog hook can answer them. The
// views that show what a pane changed hear of it through the scene notice.

#include <optional>
#include <string>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/variant.h>

class wxDataViewColumn;
class wxDataViewListCtrl;
class wxWindow;

namespace side_panes {

// The grey of a swatch without a (readable) colour.
inline const wxColour kNoColourGrey(128, 128, 128);

// A 16 x 16 bitmap filled with the colour (grey for none) and outlined in
// black.
wxBitmap MakeColourSwatch(const std::string& colourText);
// An icon-and-text cell holding only the swatch.
wxVariant SwatchCell(const std::string& colourText);
// Puts the swatch of the colour into a cell of a list in place.
void ReplaceSwatch(wxDataViewListCtrl* list, unsigned int row, unsigned int column, const std::string& colourText);

// The colour dialog over `parent`, preset with `preset` when it is a colour;
// the chosen colour as "#RRGGBB" text, nothing on Cancel.
std::optional<std::string> AskColour(wxWindow* parent, const std::string& preset);
// A text-entry dialog (OK and Cancel); the UTF-8 text, nothing on Cancel.
std::optional<std::string> AskText(wxWindow* parent, const std::string& prompt, const std::string& caption,
                                   const std::string& initial);
// Yes and No with a warning icon; true for Yes.
bool AskYesNo(wxWindow* parent, const std::string& text, const std::string& caption);
// An error message with OK.
void ShowError(wxWindow* parent, const std::string& text, const std::string& caption);

// Sets a column's minimum and width, only where they differ (setting them
// during a size event would otherwise ask for another layout).
void FitColumn(wxDataViewColumn* column, int minWidth, int width);

}  // namespace side_panes
