#pragma once
// The element images of a layout page drawn on the CPU: the event table
// (seven labelled rows, texts shortened with "..."), the text element, and
// the fonts and cached text measuring they share with the legend.

#include <string>
#include <unordered_map>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/string.h>

#include "core/layouts/layout_render_cache.h"
#include "core/layouts/layout_types.h"

// Measured width and height of texts in one font, for one rendering.
using TextExtentCache = std::unordered_map<wxString, wxSize>;

// The text's extent on the surface (its font set), measured once per cache.
wxSize MeasureTextCached(wxDC& dc, const wxString& text, TextExtentCache& cache);

// Measures through a surface and an extent cache.
class DcTextMeasurer : public layouts::TextMeasurer {
public:
    DcTextMeasurer(wxDC& dc, TextExtentCache& cache) : dc_(dc), cache_(cache) {}
    int MeasureWidth(const std::string& utf8) override;

private:
    wxDC& dc_;
    TextExtentCache& cache_;
};

// Ends the drawing on a memory context and gives its bitmap as an opaque
// image.
wxImage DetachOpaqueImage(wxMemoryDC& memory, wxBitmap& bitmap);

// A Swiss font of the point size and weight (400 normal, 700 bold) in the
// default layout face, else the framework's default face.
wxFont MakeLayoutFont(int pointSize, int weight);

// The event table as an RGB image of the pixel size; invalid for a side or
// scale of 0 or less.
wxImage RenderEventTableImage(int pixelWidth, int pixelHeight, int frameWidth, int frameHeight, double scale,
                              const layouts::LayoutEventTableDefinition& table);

// The text element's image: black text on white (solidBackground) or on a
// transparent background; "Light Plot" for an element without text; a rich
// text that cannot be read draws the plain text. Invalid for a side below 1
// or a scale of 0 or less.
wxImage RenderTextElementImage(int pixelWidth, int pixelHeight, int frameWidth, int frameHeight, double scale,
                               const layouts::LayoutTextDefinition& text);
// The lines a text element shows.
std::string LayoutTextToShow(const layouts::LayoutTextDefinition& text);
