/*
 * Paints the text and icon cells of the tables and sets up their columns. For each cell the
 * control passes the value to SetValue, may ask GetSize for the space wanted, and then calls
 * Render, which fills the background before it draws the icon and text. Colours come from the
 * cell's attribute first and then from the highlight settings of the store, which is reached from
 * the renderer through its column and control. One renderer serves all rows of its column, so it
 * holds just the value set last.
 */
#include "gui/tables/colorful_renderers.h"

#include <algorithm>

#include <wx/control.h>
#include <wx/dc.h>
#include <wx/settings.h>

#include "gui/tables/colorful_store.h"

namespace {

// The first GetOwner gives the column and the second the control, so a renderer not yet in a
// column gives null.
wxDataViewCtrl* OwningControl(const wxDataViewCustomRenderer* renderer) {
    if (!renderer || !renderer->GetOwner()) {
        return nullptr;
    }
    return renderer->GetOwner()->GetOwner();
}

// Null for a control whose model is of another class; the painting code then goes on without
// highlight colours.
ColorfulDataViewListStore* OwningStore(const wxDataViewCustomRenderer* renderer) {
    wxDataViewCtrl* control = OwningControl(renderer);
    return control ? dynamic_cast<ColorfulDataViewListStore*>(control->GetModel()) : nullptr;
}

// The cell background: the attribute's colour, else the highlight of a
// selected cell, else what the control painted.
void PaintBackground(wxDataViewCustomRenderer* renderer, const wxRect& cell, wxDC* dc, int state) {
    if (!dc) {
        return;
    }
    wxColour fill;
    const wxDataViewItemAttr& attribute = renderer->GetAttr();
    if (attribute.HasBackgroundColour()) {
        fill = attribute.GetBackgroundColour();
    } else if (state & wxDATAVIEW_CELL_SELECTED) {
        if (ColorfulDataViewListStore* store = OwningStore(renderer); store && store->IsHighlightBackgroundOn()) {
            fill = store->GetHighlightBackground();
        }
    }
    // With neither an attribute colour nor an active highlight, fill is still an invalid colour
    // and nothing is drawn, which leaves the control's own background visible.
    if (fill.IsOk()) {
        dc->SetBrush(wxBrush(fill, wxBRUSHSTYLE_SOLID));
        // Without the transparent pen the rectangle would get an outline in whatever pen the
        // context last used.
        dc->SetPen(*wxTRANSPARENT_PEN);
        dc->DrawRectangle(cell);
    }
}

// Widths in pixels, indexed by column position; BuildFixtureTableColumns falls back to 80 past the
// end.
constexpr int kFixtureColumnWidths[] = {90, 150, 180, 100, 120, 80, 80,  120, 80,  180,
                                        80, 80,  80,  80,  80,  80, 100, 100, 120, 80};

}  // namespace

wxColour GetRendererTextColour(const wxDataViewCustomRenderer* renderer, int state,
                               const wxDataViewItemAttr& attribute) {
    wxDataViewCtrl* control = OwningControl(renderer);
    wxColour colour = control ? control->GetForegroundColour() : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    if (attribute.HasColour()) {
        colour = attribute.GetColour();
    }
    if ((state & wxDATAVIEW_CELL_SELECTED) && !attribute.HasColour()) {
        if (ColorfulDataViewListStore* store = OwningStore(renderer); store && store->IsHighlightTextOn()) {
            colour = store->GetHighlightText();
        }
    }
    // This test comes last so that a disabled control greys even cells that have their own colour
    // or a highlight.
    if (control && !control->IsEnabled()) {
        colour = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    }
    return colour;
}

void DrawRendererCellText(wxDataViewCustomRenderer* renderer, const wxString& text, const wxRect& cell, wxDC* dc,
                          int state) {
    if (!renderer || !dc) {
        return;
    }
    // Text that is not ellipsized can be wider than the cell; the clipper keeps it out of the
    // neighbouring cells.
    wxDCClipper clip(*dc, cell);
    const wxDataViewItemAttr& attribute = renderer->GetAttr();
    wxFont font = dc->GetFont();
    if (wxDataViewCtrl* control = OwningControl(renderer)) {
        font = control->GetFont();
    }
    if (attribute.GetBold() || attribute.GetItalic() || attribute.GetStrikethrough()) {
        font = attribute.GetEffectiveFont(font);
    }
    dc->SetFont(font);
    dc->SetTextForeground(GetRendererTextColour(renderer, state, attribute));

    wxString shown = text;
    const wxEllipsizeMode mode = renderer->GetEllipsizeMode();
    if (mode != wxELLIPSIZE_NONE) {
        // Two pixels stay free on each side: a cell 50 wide leaves 46 for text. Below 5 the room
        // counts as 0, so it never becomes negative.
        const int available = cell.width < 5 ? 0 : cell.width - 4;
        if (dc->GetTextExtent(shown).x > available) {
            shown = wxControl::Ellipsize(shown, *dc, mode, available);
        }
    }
    // Measured after the shortening, because right and centred alignment need the width that is
    // really drawn.
    const wxSize extent = dc->GetTextExtent(shown);
    const int align = renderer->GetEffectiveAlignment();
    int x = cell.x + 2;
    // Left and top alignment have no bit to test, so they are the defaults that the branches
    // replace.
    if (align & wxALIGN_RIGHT) {
        // GetRight is the last pixel inside the cell, hence the + 1. A cell at x 10 and 100 wide
        // has GetRight 109; text 30 wide starts at 78 and ends 2 pixels before the edge.
        x = cell.GetRight() + 1 - extent.x - 2;
    } else if (align & wxALIGN_CENTER_HORIZONTAL) {
        x = cell.x + (cell.width - extent.x) / 2;
    }
    int y = cell.y + 1;
    if (align & wxALIGN_BOTTOM) {
        y = cell.GetBottom() + 1 - extent.y - 1;
    } else if (align & wxALIGN_CENTER_VERTICAL) {
        y = cell.y + (cell.height - extent.y) / 2;
    }
    dc->DrawText(shown, x, y);
}

// The sign is written as its UTF-8 bytes, so it does not depend on the encoding of the source
// file. The reference stays valid for later calls.
const wxString& DegreeSign() {
    static const wxString sign = wxString::FromUTF8("\xC2\xB0");
    return sign;
}

ColorfulTextRenderer::ColorfulTextRenderer()
    : wxDataViewCustomRenderer("string", wxDATAVIEW_CELL_INERT, wxALIGN_LEFT | wxALIGN_TOP) {}

ColorfulTextRenderer::~ColorfulTextRenderer() = default;

// GetString also turns other variant types into text, so an integer 12 is shown as "12".
bool ColorfulTextRenderer::SetValue(const wxVariant& value) {
    text_ = value.GetString();
    return true;
}

bool ColorfulTextRenderer::GetValue(wxVariant& value) const {
    value = text_;
    return true;
}

wxString ColorfulTextRenderer::GetAccessibleDescription() const { return text_; }

// Accepting every type lets this renderer serve "long" columns too; the default check accepts just
// the "string" type named in the constructor.
bool ColorfulTextRenderer::IsCompatibleVariantType(const wxString&) const { return true; }

bool ColorfulTextRenderer::Render(wxRect cell, wxDC* dc, int state) {
    PaintBackground(this, cell, dc, state);
    DrawRendererCellText(this, text_, cell, dc, state);
    return true;
}

// The toolkit places a cell's drawing in a rectangle of the size asked for;
// asking for the column's width lets the background fill the whole cell.
static int CellWidthFor(const wxDataViewCustomRenderer* renderer, int width) {
    if (const wxDataViewColumn* column = renderer->GetOwner()) {
        // A text needing 40 pixels in a column 120 wide asks for 120; a longer text keeps its own
        // width.
        return std::max(width, column->GetWidth());
    }
    return width;
}

// The extra 4 and 2 pixels are the margins that DrawRendererCellText leaves around the text. Text
// of 30 by 14 in a column 120 wide gives 120 by 16.
wxSize ColorfulTextRenderer::GetSize() const {
    const wxSize extent = GetTextExtent(text_);
    return {CellWidthFor(this, extent.x + 4), extent.y + 2};
}

ColorfulIconTextRenderer::ColorfulIconTextRenderer()
    : wxDataViewCustomRenderer("wxDataViewIconText", wxDATAVIEW_CELL_INERT, wxALIGN_LEFT | wxALIGN_TOP) {}

ColorfulIconTextRenderer::~ColorfulIconTextRenderer() = default;

bool ColorfulIconTextRenderer::SetValue(const wxVariant& value) {
    if (value.GetType() == "wxDataViewIconText") {
        value_ << value;
    } else {
        // A value of another type becomes a text without an icon.
        value_ = wxDataViewIconText(value.GetString());
    }
    return true;
}

bool ColorfulIconTextRenderer::GetValue(wxVariant& value) const {
    value << value_;
    return true;
}

wxString ColorfulIconTextRenderer::GetAccessibleDescription() const { return value_.GetText(); }

bool ColorfulIconTextRenderer::Render(wxRect cell, wxDC* dc, int state) {
    PaintBackground(this, cell, dc, state);
    wxRect textArea = cell;
    const wxBitmap bitmap = value_.GetBitmapBundle().GetBitmap(wxDefaultSize);
    // A value without an icon gives an invalid bitmap; the text then gets the whole cell.
    if (bitmap.IsOk() && dc) {
        dc->DrawBitmap(bitmap, cell.x + 2, cell.y + (cell.height - bitmap.GetHeight()) / 2, true);
        // With a 16 pixel icon in a cell at x 0, the icon covers 2 to 17, the text area starts at
        // 22 and the text itself at 24.
        textArea.x = cell.x + bitmap.GetWidth() + 6;
        // In a column narrower than the icon the remainder would be negative, so it is held at 0.
        textArea.width = std::max(0, cell.GetRight() + 1 - textArea.x);
    }
    DrawRendererCellText(this, value_.GetText(), textArea, dc, state);
    return true;
}

wxSize ColorfulIconTextRenderer::GetSize() const {
    const wxSize extent = GetTextExtent(value_.GetText());
    const wxBitmap bitmap = value_.GetBitmapBundle().GetBitmap(wxDefaultSize);
    if (bitmap.IsOk()) {
        // The 8 pixels match Render: with a 16 pixel icon the text starts at 24, so 30 pixels of
        // text end at 54.
        return {CellWidthFor(this, extent.x + bitmap.GetWidth() + 8), std::max(extent.y + 2, bitmap.GetHeight())};
    }
    return {CellWidthFor(this, extent.x), extent.y};
}

void BuildFixtureTableColumns(wxDataViewCtrl* control, const std::vector<wxString>& titles) {
    if (!control || titles.empty()) {
        return;
    }
    const int flags = wxDATAVIEW_COL_RESIZABLE | wxDATAVIEW_COL_SORTABLE;
    constexpr size_t widthCount = sizeof(kFixtureColumnWidths) / sizeof(kFixtureColumnWidths[0]);
    for (size_t i = 0; i < titles.size(); ++i) {
        const int width = i < widthCount ? kFixtureColumnWidths[i] : 80;
        const bool last = i + 1 == titles.size();
        wxDataViewCustomRenderer* renderer = nullptr;
        if (last) {
            renderer = new ColorfulIconTextRenderer();
            // Text too long for this column is cut by the clipper rather than shortened with dots.
            renderer->DisableEllipsize();
        } else {
            renderer = new ColorfulTextRenderer();
        }
        // The column takes ownership of the renderer and the control that of the column. The
        // title's index is also the model column, so titles must follow the store's column order.
        control->AppendColumn(
            new wxDataViewColumn(titles[i], renderer, static_cast<unsigned int>(i), width, wxALIGN_LEFT, flags));
    }
    // This runs over every column of the control, including those it had before the call.
    for (unsigned int i = 0; i < control->GetColumnCount(); ++i) {
        control->GetColumn(i)->SetMinWidth(50);
    }
}

void BuildTextTableColumns(wxDataViewCtrl* control, const std::vector<wxString>& titles,
                           const std::vector<int>& widths) {
    if (!control) {
        return;
    }
    const int flags = wxDATAVIEW_COL_RESIZABLE | wxDATAVIEW_COL_SORTABLE;
    for (size_t i = 0; i < titles.size(); ++i) {
        // The width list may be shorter than the titles, or empty.
        const int width = i < widths.size() ? widths[i] : 80;
        auto* column = new wxDataViewColumn(titles[i], new ColorfulTextRenderer(), static_cast<unsigned int>(i), width,
                                            wxALIGN_LEFT, flags);
        column->SetMinWidth(50);
        control->AppendColumn(column);
    }
}
