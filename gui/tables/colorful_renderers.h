#pragma once
// Cell renderers of the tables: text and icon-and-text cells painted with
// the colours of a ColorfulDataViewListStore, and the column set-up of the
// fixtures table.

#include <string>
#include <vector>

#include <wx/dataview.h>

// The text colour of a custom cell: the control's foreground (the system
// window text without a control), the attribute's colour when it has one,
// the store's highlight text for a selected cell without its own colour,
// and the system grey text when the control is disabled.
wxColour GetRendererTextColour(const wxDataViewCustomRenderer* renderer, int state,
                               const wxDataViewItemAttr& attribute);

// The common text painting of both renderers, clipped to the cell.
void DrawRendererCellText(wxDataViewCustomRenderer* renderer, const wxString& text, const wxRect& cell, wxDC* dc,
                          int state);

// "°", built once.
const wxString& DegreeSign();

class ColorfulTextRenderer : public wxDataViewCustomRenderer {
public:
    ColorfulTextRenderer();
    ~ColorfulTextRenderer() override;
    bool SetValue(const wxVariant& value) override;
    bool GetValue(wxVariant& value) const override;
    // The text (an accessibility description where the framework has them).
    wxString GetAccessibleDescription() const;
    bool IsCompatibleVariantType(const wxString& variantType) const override;
    bool Render(wxRect cell, wxDC* dc, int state) override;
    wxSize GetSize() const override;

private:
    wxString text_;
};

class ColorfulIconTextRenderer : public wxDataViewCustomRenderer {
public:
    ColorfulIconTextRenderer();
    ~ColorfulIconTextRenderer() override;
    bool SetValue(const wxVariant& value) override;
    bool GetValue(wxVariant& value) const override;
    // The text (an accessibility description where the framework has them).
    wxString GetAccessibleDescription() const;
    bool Render(wxRect cell, wxDC* dc, int state) override;
    wxSize GetSize() const override;

private:
    wxDataViewIconText value_;
};

// Appends one sortable, resizable column per title (the last one an
// icon-and-text column that never ellipsizes) with the fixtures table's
// widths, each at least 50 pixels wide.
void BuildFixtureTableColumns(wxDataViewCtrl* control, const std::vector<wxString>& titles);

// Appends one sortable, resizable text column per title, with the given
// widths (80 where none is given), each at least 50 pixels wide.
void BuildTextTableColumns(wxDataViewCtrl* control, const std::vector<wxString>& titles,
                           const std::vector<int>& widths);
