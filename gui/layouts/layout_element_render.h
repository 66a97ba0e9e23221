#pragma once
// The element images of a layout page drawn on the CPU: the event table
// (seven labelled rows, texts shortened with "..."), the text element, and
// the fonts, the cached text measuring and the drawing of box lists they
// share with the legend.

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/string.h>

#include "core/layouts/layout_element_boxes.h"
#include "core/layouts/layout_render_cache.h"
#include "core/layouts/layout_types.h"

// Measured width and height of texts in one font, for one rendering.
using TextExtentCache = std::unordered_map<wxString, wxSize>;

// The text's extent on the surface (its font set), measured once per cache.
wxSize MeasureTextCached(wxDC& dc, const wxString& text, TextExtentCache& cache);

// A Swiss font of the point size and weight (400 normal, 700 bold) in the
// default layout face, else the framework's default face.
wxFont MakeLayoutFont(int pointSize, int weight);

namespace gui {

// Measures with the layout fonts on a drawing surface, in its pixels: one
// font (MakeLayoutFont of the size rounded, bold 700 or normal 400) and one
// extent cache per size and weight, for one rendering. A measurement leaves
// its font set on the surface.
class LayoutFontMeasurer : public layouts::BoxTextMeasurer {
public:
    explicit LayoutFontMeasurer(wxDC& dc) : dc_(dc) {}
    layouts::BoxTextExtent Measure(const std::string& utf8, const layouts::BoxFont& font) override;
    layouts::BoxLineMetrics Metrics(const layouts::BoxFont& font) override;
    // Sets the font of the size and weight on the surface.
    void Use(const layouts::BoxFont& font);

private:
    struct Face {
        wxFont font;
        TextExtentCache extents;
    };
    Face& FaceOf(const layouts::BoxFont& font);

    wxDC& dc_;
    std::map<std::pair<long, bool>, Face> faces_;
};

// A box colour in 8 bits a channel (rounded).
wxColour BoxColourToWx(const layouts::BoxColour& colour);

// Draws the texts and rules of a box list in whole pixels of the surface,
// each text in its font and colour; symbol boxes go to `drawSymbol`.
void DrawLayoutBoxes(wxDC& dc, LayoutFontMeasurer& fonts, const layouts::LayoutBoxList& list,
                     const std::function<void(const layouts::LayoutBox&)>& drawSymbol = {});

}  // namespace gui

// Ends the drawing on a memory context and gives its bitmap as an opaque
// image.
wxImage DetachOpaqueImage(wxMemoryDC& memory, wxBitmap& bitmap);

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
