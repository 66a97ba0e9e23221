#pragma once
// The legend element's image: a header "Count", "Type" (and "Ch"), then one
// row per fixture type with up to three plan symbols (SVG views of the
// type's GDTF file, else the symbols the plan renderer captured), the count,
// the name on one or two lines and the channel count. Every size follows
// from the frame in page points and the scale, so the table looks the same
// at any zoom; type names are broken in points.

#include <optional>
#include <string>
#include <vector>

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/pen.h>

#include "core/layouts/layout_legend_boxes.h"
#include "core/layouts/legend_rows.h"
#include "core/symbols/svg_symbol_document.h"
#include "gui/layouts/layout_element_render.h"
#include "viewer2d/canvas/symbol_cache.h"
#include "viewer2d/legend/symbol_replay.h"

// Draws replayed plan symbols onto a drawing context, through its graphics
// context when it has one. Fills and outlines are drawn only while their
// pass is enabled; stroke widths are multiplied by strokeWidthScale.
class LegendSymbolBackend : public viewer2d::IViewer2DCommandBackend {
public:
    LegendSymbolBackend(wxDC& dc, wxGraphicsContext* graphics) : dc_(dc), graphics_(graphics) {}

    void SetPasses(bool stroke, bool fill) override {
        strokeEnabled = stroke;
        fillEnabled = fill;
    }
    void DrawLine(viewer2d::BackendPoint start, viewer2d::BackendPoint end, const CanvasColor& stroke,
                  double width) override;
    void DrawPolyline(const std::vector<viewer2d::BackendPoint>& points, const CanvasColor& stroke,
                      double width) override;
    void DrawPolygon(const std::vector<viewer2d::BackendPoint>& points, const CanvasColor& stroke,
                     const std::optional<CanvasColor>& fill, double width) override;
    void DrawCircle(viewer2d::BackendPoint centre, double radius, const CanvasColor& stroke,
                    const std::optional<CanvasColor>& fill, double width) override;

    bool strokeEnabled = true;
    bool fillEnabled = true;
    double strokeWidthScale = 1.0;

private:
    wxPen Pen(const CanvasColor& stroke, double width) const;
    wxBrush Brush(const std::optional<CanvasColor>& fill) const;

    wxDC& dc_;
    wxGraphicsContext* graphics_;
};

// The colour in 8 bits a channel (clamped, times 255, truncated).
wxColour CanvasColorToWxColour(const CanvasColor& color);
// A solid pen of the colour, max(1, rounded width) wide; the transparent pen
// for a width of 0 or less.
wxPen MakeLegendPen(const CanvasColor& stroke, double width);

// Draws the SVG symbol at `scale` (pixels per symbol unit), the top left of
// its bounds at (x, y): polygons filled in `fill` (holes left empty),
// polylines in black `lineWidth` pixels wide. Nothing without a graphics
// context or for a symbol without area.
void DrawLegendSvgSymbol(wxGraphicsContext* graphics, const SvgSymbol& symbol, const layouts::BoxColour& fill, double x,
                         double y, double scale, double lineWidth);

// The legend's image of the pixel size: the frame's size in points, the
// scale in pixels per point, the rows, the captured symbols (may be empty).
// Invalid for a side below 1 or a scale of 0 or less.
wxImage RenderLegendImage(int pixelWidth, int pixelHeight, int frameWidth, int frameHeight, double scale,
                          const std::vector<LegendRow>& rows, const SymbolSnapshot& snapshot, bool showChannelColumn,
                          layouts::LegendMeasures* measures = nullptr);

namespace gui {

// The boxes that image draws (empty for a side below 1 or a scale of 0 or
// less).
layouts::LegendBoxes LegendImageBoxes(int pixelWidth, int pixelHeight, int frameWidth, int frameHeight, double scale,
                                      const std::vector<LegendRow>& rows, const SymbolSnapshot& snapshot,
                                      bool showChannelColumn);

}  // namespace gui
