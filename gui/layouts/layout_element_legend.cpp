// The legend element of the layout page canvas: its image (rows, symbols,
// texts), the replay of captured plan symbols onto it, its draw, its rows
// and their refresh, and its commands (delete, edit, frames).
#include "gui/layouts/layout_element_legend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include <wx/bitmap.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>

#include "core/config/config_manager.h"
#include "core/layouts/layout_collection.h"
#include "gui/layouts/layout_legend_capture.h"
#include "gui/layouts/layout_legend_items.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/shell/color_text.h"
#include "viewer2d/legend/legend_lookup.h"
#include "gui/viewer2d/viewer2d_panel.h"

using viewer2d::BackendPoint;

// --- The backend of the symbol replay -------------------------------------------

wxColour CanvasColorToWxColour(const CanvasColor& color) {
    const std::array<std::uint8_t, 4> rgba = CanvasColorToRgba8(color);
    return wxColour(rgba[0], rgba[1], rgba[2], rgba[3]);
}

wxPen MakeLegendPen(const CanvasColor& stroke, double width) {
    if (!(width > 0.0)) {
        return *wxTRANSPARENT_PEN;
    }
    const long rounded = std::lround(std::min(width, 1.0e6));
    return wxPen(CanvasColorToWxColour(stroke), static_cast<int>(std::max(1L, rounded)), wxPENSTYLE_SOLID);
}

namespace {

bool IsTransparent(const wxPen& pen) { return !pen.IsOk() || pen.GetStyle() == wxPENSTYLE_TRANSPARENT; }
bool IsTransparent(const wxBrush& brush) { return !brush.IsOk() || brush.GetStyle() == wxBRUSHSTYLE_TRANSPARENT; }

wxPoint Rounded(const BackendPoint& point) {
    return wxPoint(static_cast<int>(std::lround(point.x)), static_cast<int>(std::lround(point.y)));
}

std::vector<wxPoint> RoundedPoints(const std::vector<BackendPoint>& points) {
    std::vector<wxPoint> rounded;
    rounded.reserve(points.size());
    for (const BackendPoint& point : points) rounded.push_back(Rounded(point));
    return rounded;
}

}  // namespace

wxPen LegendSymbolBackend::Pen(const CanvasColor& stroke, double width) const {
    if (!strokeEnabled) {
        return *wxTRANSPARENT_PEN;
    }
    return MakeLegendPen(stroke, width * strokeWidthScale);
}

wxBrush LegendSymbolBackend::Brush(const std::optional<CanvasColor>& fill) const {
    if (fillEnabled && fill) {
        return wxBrush(CanvasColorToWxColour(*fill), wxBRUSHSTYLE_SOLID);
    }
    return *wxTRANSPARENT_BRUSH;
}

void LegendSymbolBackend::DrawLine(BackendPoint start, BackendPoint end, const CanvasColor& stroke, double width) {
    const wxPen pen = Pen(stroke, width);
    if (!strokeEnabled || IsTransparent(pen)) {
        return;
    }
    if (graphics_ != nullptr) {
        graphics_->SetPen(pen);
        graphics_->StrokeLine(start.x, start.y, end.x, end.y);
        return;
    }
    dc_.SetPen(pen);
    dc_.SetBrush(*wxTRANSPARENT_BRUSH);
    dc_.DrawLine(Rounded(start), Rounded(end));
}

void LegendSymbolBackend::DrawPolyline(const std::vector<BackendPoint>& points, const CanvasColor& stroke,
                                       double width) {
    const wxPen pen = Pen(stroke, width);
    if (points.empty() || !strokeEnabled || IsTransparent(pen)) {
        return;
    }
    if (graphics_ != nullptr) {
        wxGraphicsPath path = graphics_->CreatePath();
        path.MoveToPoint(points.front().x, points.front().y);
        for (std::size_t i = 1; i < points.size(); ++i) path.AddLineToPoint(points[i].x, points[i].y);
        graphics_->SetPen(pen);
        graphics_->StrokePath(path);
        return;
    }
    const std::vector<wxPoint> rounded = RoundedPoints(points);
    dc_.SetPen(pen);
    dc_.SetBrush(*wxTRANSPARENT_BRUSH);
    dc_.DrawLines(static_cast<int>(rounded.size()), rounded.data());
}

void LegendSymbolBackend::DrawPolygon(const std::vector<BackendPoint>& points, const CanvasColor& stroke,
                                      const std::optional<CanvasColor>& fill, double width) {
    if (points.empty()) {
        return;
    }
    const wxPen pen = Pen(stroke, width);
    const wxBrush brush = Brush(fill);
    if (graphics_ != nullptr) {
        wxGraphicsPath path = graphics_->CreatePath();
        path.MoveToPoint(points.front().x, points.front().y);
        for (std::size_t i = 1; i < points.size(); ++i) path.AddLineToPoint(points[i].x, points[i].y);
        path.CloseSubpath();
        if (fillEnabled && !IsTransparent(brush)) {
            graphics_->SetBrush(brush);
            graphics_->FillPath(path, wxODDEVEN_RULE);
        }
        if (strokeEnabled && !IsTransparent(pen)) {
            graphics_->SetPen(pen);
            graphics_->StrokePath(path);
        }
        return;
    }
    if (!fillEnabled && !strokeEnabled) {
        return;
    }
    const std::vector<wxPoint> rounded = RoundedPoints(points);
    dc_.SetPen(pen);
    dc_.SetBrush(brush);
    dc_.DrawPolygon(static_cast<int>(rounded.size()), rounded.data(), 0, 0, wxODDEVEN_RULE);
}

void LegendSymbolBackend::DrawCircle(BackendPoint centre, double radius, const CanvasColor& stroke,
                                     const std::optional<CanvasColor>& fill, double width) {
    const bool fillOn = fillEnabled && fill.has_value();
    if (!fillOn && !strokeEnabled) {
        return;
    }
    const wxPen pen = Pen(stroke, width);
    const wxBrush brush = Brush(fill);
    if (graphics_ != nullptr) {
        graphics_->SetBrush(brush);
        graphics_->SetPen(pen);
        graphics_->DrawEllipse(centre.x - radius, centre.y - radius, 2.0 * radius, 2.0 * radius);
        return;
    }
    dc_.SetPen(pen);
    dc_.SetBrush(brush);
    dc_.DrawCircle(Rounded(centre), static_cast<int>(std::lround(radius)));
}

// --- SVG symbols ------------------------------------------------------------------

SvgSymbolBounds ComputeSvgSymbolBounds(const SvgSymbol& symbol) {
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    bool any = false;
    auto take = [&](const SvgPointList& points) {
        for (const SvgPoint& point : points) {
            const double x = point.x + symbol.offsetX;
            const double y = point.y + symbol.offsetY;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
            any = true;
        }
    };
    for (const SvgSymbolPolygon& polygon : symbol.polygons) {
        take(polygon.outer);
        for (const SvgPointList& hole : polygon.holes) take(hole);
    }
    for (const SvgPointList& line : symbol.polylines) take(line);
    SvgSymbolBounds bounds;
    if (!any) {
        return bounds;
    }
    bounds.minX = minX;
    bounds.minY = minY;
    bounds.width = std::max(0.0, maxX - minX);
    bounds.height = std::max(0.0, maxY - minY);
    bounds.valid = bounds.width > 0.0 && bounds.height > 0.0;
    return bounds;
}

namespace {

// The scale that fits a width x height box into `box` x `box`; 0 for none.
double FitScale(double box, double width, double height) {
    if (!(width > 0.0) || !(height > 0.0)) {
        return 0.0;
    }
    return std::min(box / height, box / width);
}

void AddRing(wxGraphicsPath& path, const SvgPointList& ring) {
    path.MoveToPoint(ring.front().x, ring.front().y);
    for (std::size_t i = 1; i < ring.size(); ++i) path.AddLineToPoint(ring[i].x, ring[i].y);
    path.CloseSubpath();
}

}  // namespace

void DrawLegendSvgSymbol(wxGraphicsContext* graphics, const SvgSymbol& symbol,
                         const std::optional<std::string>& colorHex, double x, double y, double box) {
    const SvgSymbolBounds bounds = ComputeSvgSymbolBounds(symbol);
    const double k = bounds.valid ? FitScale(box, bounds.width, bounds.height) : 0.0;
    if (graphics == nullptr || !bounds.valid || !(k > 0.0)) {
        return;
    }
    graphics->PushState();
    graphics->Translate(x, y);
    graphics->Scale(k, k);
    graphics->Translate(symbol.offsetX, symbol.offsetY);
    graphics->Translate(-bounds.minX, -bounds.minY);
    const std::optional<core::RgbBytes> rgb = colorHex ? core::ParseHexColor(*colorHex) : std::nullopt;
    const wxColour fill = rgb ? gui::ToWxColour(*rgb) : wxColour(224, 224, 224, 255);
    graphics->SetBrush(wxBrush(fill, wxBRUSHSTYLE_SOLID));
    graphics->SetPen(*wxTRANSPARENT_PEN);
    for (const SvgSymbolPolygon& polygon : symbol.polygons) {
        if (polygon.outer.empty()) continue;
        wxGraphicsPath path = graphics->CreatePath();
        AddRing(path, polygon.outer);
        for (const SvgPointList& hole : polygon.holes) {
            if (hole.size() >= 3) AddRing(path, hole);
        }
        graphics->FillPath(path, wxODDEVEN_RULE);
    }
    graphics->SetBrush(*wxTRANSPARENT_BRUSH);
    graphics->SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    for (const SvgPointList& line : symbol.polylines) {
        if (line.size() < 2) continue;
        wxGraphicsPath path = graphics->CreatePath();
        path.MoveToPoint(line.front().x, line.front().y);
        for (std::size_t i = 1; i < line.size(); ++i) path.AddLineToPoint(line[i].x, line[i].y);
        graphics->StrokePath(path);
    }
    graphics->PopState();
}

// --- Texts --------------------------------------------------------------------------

double MeasureWithLegendPageFont(wxDC& dc, const wxFont& pageFont, TextExtentCache& cache, const std::string& text) {
    const wxFont previous = dc.GetFont();
    dc.SetFont(pageFont);
    const wxSize extent = MeasureTextCached(dc, wxString::FromUTF8(text), cache);
    dc.SetFont(previous);
    return extent.GetWidth();
}

namespace {

std::string Decimal(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

// The symbols of one row and column: the SVG view of the type's GDTF file,
// else the captured plan symbol, and the size they are drawn at.
struct CellSymbol {
    const SvgSymbol* svg = nullptr;
    const SymbolDefinition* captured = nullptr;
    double width = 0.0;
    double height = 0.0;
};

constexpr std::array<SymbolViewKind, 3> kColumnViews = {SymbolViewKind::Bottom, SymbolViewKind::Front,
                                                        SymbolViewKind::SideSecond};

CellSymbol FindCellSymbol(LegendSvgSymbolCache& svgCache, const SymbolSnapshot& snapshot, const std::string& key,
                          int column, double svgBox, double capturedBox) {
    CellSymbol cell;
    const SymbolViewKind view = kColumnViews[static_cast<std::size_t>(column)];
    cell.svg = LookupLegendSvgSymbol(svgCache, key, view);
    cell.captured = column == 0 ? FindLegendSymbol(snapshot, key, view) : FindExactLegendSymbol(snapshot, key, view);
    if (cell.svg != nullptr) {
        const SvgSymbolBounds bounds = ComputeSvgSymbolBounds(*cell.svg);
        const double k = bounds.valid ? FitScale(svgBox, bounds.width, bounds.height) : 0.0;
        if (k > 0.0) {
            cell.width = k * bounds.width;
            cell.height = k * bounds.height;
        }
        return cell;
    }
    if (cell.captured != nullptr) {
        const double w = static_cast<double>(cell.captured->bounds[2]) - cell.captured->bounds[0];
        const double h = static_cast<double>(cell.captured->bounds[3]) - cell.captured->bounds[1];
        const double k = FitScale(capturedBox, w, h);
        if (k > 0.0) {
            cell.width = k * w;
            cell.height = k * h;
        }
    }
    return cell;
}

bool ShowsColumn(const LegendRow& row, int column) {
    return column == 0 ? row.showBottomSymbol : column == 1 ? row.showFrontSymbol : row.showSideSymbol;
}

int RoundToInt(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

wxImage RenderLegendImage(int pixelWidth, int pixelHeight, int frameWidth, int frameHeight, double scale,
                          const std::vector<LegendRow>& rows, const SymbolSnapshot& snapshot,
                          bool showChannelColumn, LegendImageGeometry* geometry) {
    if (pixelWidth < 1 || pixelHeight < 1 || !(scale > 0.0)) {
        return {};
    }
    LegendImageGeometry g;
    wxBitmap bitmap(pixelWidth, pixelHeight, 32);
    wxMemoryDC memory(bitmap);
    memory.SetBackground(*wxWHITE_BRUSH);
    memory.Clear();
    {
        wxGCDC dc(memory);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetTextForeground(wxColour(20, 20, 20));
        dc.SetPen(*wxTRANSPARENT_PEN);
        wxGraphicsContext* graphics = dc.GetGraphicsContext();

        const int lines = static_cast<int>(rows.size()) + 1;
        const double available = (frameHeight > 0 ? frameHeight : pixelHeight) - 2.0;
        const double natural = available / lines - 2.0;
        const double fontPoints = std::clamp(natural, 6.0, 14.0) * 0.4666666666666666;
        int n = std::max(1, RoundToInt(fontPoints * scale));
        wxFont normal = MakeLayoutFont(n, 400);
        wxFont bold = MakeLayoutFont(n, 700);
        TextExtentCache normalCache;

        struct RowTexts {
            std::string count;
            std::string channels;
        };
        std::vector<RowTexts> texts;
        texts.reserve(rows.size());
        for (const LegendRow& row : rows) {
            texts.push_back({Decimal(row.count), row.channelCount ? Decimal(*row.channelCount) : std::string("-")});
        }

        const int sep = std::max(1, RoundToInt(2.0 * scale));
        const int rowPixels = std::max(1, std::max(1, pixelHeight - sep) / lines);
        dc.SetFont(normal);
        int th = MeasureTextCached(dc, "Hg", normalCache).GetHeight();
        while (th > rowPixels && n > 1) {
            --n;
            normal = MakeLayoutFont(n, 400);
            bold = MakeLayoutFont(n, 700);
            normalCache.clear();
            dc.SetFont(normal);
            th = MeasureTextCached(dc, "Hg", normalCache).GetHeight();
        }
        const int pitch = std::max(1, std::min(rowPixels, std::max(2 * th + sep, RoundToInt(available / lines * scale))));

        const double ratio = std::clamp(n / (scale * 6.533333333333332), 0.0, 1.0);
        int m = std::max(1, RoundToInt(fontPoints));
        wxFont page = MakeLayoutFont(m, 400);
        TextExtentCache pageCache;
        const int pageRow = std::max(1, static_cast<int>(std::floor(available / lines)));
        auto pageHeight = [&] {
            dc.SetFont(page);
            const int height = MeasureTextCached(dc, "Hg", pageCache).GetHeight();
            dc.SetFont(normal);
            return height;
        };
        while (pageHeight() > pageRow && m > 1) {
            --m;
            page = MakeLayoutFont(m, 400);
            pageCache.clear();
        }

        auto widest = [&](const char* header, bool counts, auto measure) {
            double width = measure(header);
            for (const RowTexts& t : texts) width = std::max(width, measure(counts ? t.count : t.channels));
            return width;
        };
        auto pixelWidthOf = [&](const std::string& text) {
            return static_cast<double>(MeasureTextCached(dc, wxString::FromUTF8(text), normalCache).GetWidth());
        };
        auto pageWidthOf = [&](const std::string& text) { return MeasureWithLegendPageFont(dc, page, pageCache, text); };
        dc.SetFont(normal);
        const int countWidth = static_cast<int>(widest("Count", true, pixelWidthOf));
        const int channelWidth =
            showChannelColumn ? static_cast<int>(widest("Ch", false, pixelWidthOf) + pixelWidthOf("0")) : 0;

        const int symbolSize = std::max(4, RoundToInt(scale * 44.0 * ratio));
        const double capturedBox = std::max(2.0 * symbolSize, 4.0);
        const double svgBox = std::max(0.4 * symbolSize, 4.0);
        const int cap = std::max(4, (2 * std::max(4, RoundToInt(1.45 * symbolSize))) / 5);

        LegendSvgSymbolCache svgCache;
        std::array<double, 3> largest{0.0, 0.0, 0.0};
        std::array<bool, 3> columnHasSvg{false, false, false};
        bool anySvg = false;
        bool capturedOnly = false;
        for (const LegendRow& row : rows) {
            if (row.modelKey.empty()) continue;
            for (int column = 0; column < 3; ++column) {
                if (!ShowsColumn(row, column)) continue;
                const CellSymbol cell = FindCellSymbol(svgCache, snapshot, row.modelKey, column, svgBox, capturedBox);
                const auto c = static_cast<std::size_t>(column);
                largest[c] = std::max(largest[c], cell.width);
                if (cell.svg != nullptr) {
                    columnHasSvg[c] = true;
                    anySvg = true;
                } else if (cell.captured != nullptr) {
                    capturedOnly = true;
                }
            }
        }
        std::array<int, 3> columnWidth{};
        for (std::size_t c = 0; c < 3; ++c) {
            columnWidth[c] = std::max(0, static_cast<int>(std::ceil(std::min<double>(cap, largest[c]))));
        }

        const int gap = std::max(0, RoundToInt(6.0 * scale));
        int symbolGap = 0;
        int leftPad = 0;
        if (anySvg && !capturedOnly) {
            const int least = std::max(4, RoundToInt(0.55 * symbolSize));
            for (std::size_t c = 0; c < 3; ++c) {
                if (columnHasSvg[c]) columnWidth[c] = std::max(columnWidth[c], least);
            }
            symbolGap = std::max(1, RoundToInt(2.5 * scale));
            leftPad = std::max(1, RoundToInt(2.0 * scale));
        }

        const int bottomX = leftPad;
        const int frontX = bottomX + columnWidth[0] + symbolGap;
        const int sideX = frontX + columnWidth[1] + symbolGap;
        const std::array<int, 3> columnX{bottomX, frontX, sideX};
        const int countX = sideX + columnWidth[2] + gap;
        const int typeX = countX + countWidth + gap;
        int channelX = 0;
        int typeWidth = 0;
        if (showChannelColumn) {
            channelX = std::max(typeX + gap, pixelWidth - channelWidth);
            typeWidth = std::max(0, channelX - typeX - gap);
        } else {
            typeWidth = std::max(0, pixelWidth - typeX);
        }

        auto points = [&](double pixels) { return std::max(0.0, static_cast<double>(RoundToInt(pixels / scale))); };
        const double countWidthPage = widest("Count", true, pageWidthOf);
        const double channelWidthPage = showChannelColumn ? widest("Ch", false, pageWidthOf) + pageWidthOf("0") : 0.0;
        const double fixed = points(leftPad) + points(columnWidth[0]) + points(symbolGap) + points(columnWidth[1]) +
                             points(symbolGap) + points(columnWidth[2]) + 6.0 + countWidthPage + 6.0;
        const double frameW = frameWidth > 0 ? frameWidth : pixelWidth;
        const double typeWidthPoints = showChannelColumn
                                           ? std::max(0.0, std::max(fixed + 6.0, frameW - channelWidthPage) - fixed - 6.0)
                                           : std::max(0.0, frameW - fixed);

        const int t1 = std::max(0, (pitch - th) / 2);
        const int t2 = std::max(0, (pitch - 2 * th - sep) / 2);

        dc.SetFont(bold);
        dc.DrawText("Count", countX, t1);
        dc.DrawText("Type", typeX, t1);
        if (showChannelColumn) dc.DrawText("Ch", channelX, t1);
        dc.SetPen(wxPen(wxColour(200, 200, 200, 255), 1, wxPENSTYLE_SOLID));
        dc.DrawLine(bottomX, pitch, pixelWidth, pitch);
        dc.SetPen(*wxTRANSPARENT_PEN);

        dc.SetFont(normal);
        LegendSymbolBackend backend(dc, graphics);
        LegendPageFontMeasurer measurer(dc, page, pageCache);
        int top = pitch + sep;
        int drawn = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (top + pitch > pixelHeight) break;
            const LegendRow& row = rows[r];
            const auto [first, second] = FitLegendTypeText(measurer, row.displayName, typeWidthPoints, typeWidth, scale);
            if (!row.modelKey.empty()) {
                for (int column = 0; column < 3; ++column) {
                    const CellSymbol cell =
                        FindCellSymbol(svgCache, snapshot, row.modelKey, column, svgBox, capturedBox);
                    if (!ShowsColumn(row, column) || !(cell.width > 0.0)) continue;
                    const auto c = static_cast<std::size_t>(column);
                    const double y = top + (pitch - cell.height) * 0.5;
                    if (cell.svg != nullptr) {
                        const double x = columnX[c] + std::max(0.0, (columnWidth[c] - cell.width) * 0.5);
                        DrawLegendSvgSymbol(graphics, *cell.svg, row.colorHex, x, y, svgBox);
                        continue;
                    }
                    const auto& b = cell.captured->bounds;
                    const double k = FitScale(capturedBox, static_cast<double>(b[2]) - b[0],
                                              static_cast<double>(b[3]) - b[1]);
                    backend.strokeWidthScale = k > 0.0 ? 1.0 / k : 1.0;
                    LegendReplayPlacement placement;
                    placement.minX = b[0];
                    placement.minY = b[1];
                    placement.scale = k;
                    placement.left = columnX[c] + columnWidth[c] * 0.5 + b[0] * k;
                    placement.top = y;
                    placement.height = cell.height;
                    ReplayCommandBuffer(cell.captured->buffer, Affine2D{}, snapshot, backend, placement);
                    dc.SetPen(*wxTRANSPARENT_PEN);
                }
            }
            dc.DrawText(wxString::FromUTF8(texts[r].count), countX, top + t1);
            if (second.empty()) {
                dc.DrawText(wxString::FromUTF8(first), typeX, top + t1);
            } else {
                dc.DrawText(wxString::FromUTF8(first), typeX, top + t2);
                dc.DrawText(wxString::FromUTF8(second), typeX, top + t2 + th + sep);
            }
            if (showChannelColumn) dc.DrawText(wxString::FromUTF8(texts[r].channels), channelX, top + t1);
            top += pitch;
            ++drawn;
        }

        g.pixelFont = n;
        g.pageFont = m;
        g.separator = sep;
        g.rowPitch = pitch;
        g.textHeight = th;
        g.bottomX = bottomX;
        g.frontX = frontX;
        g.sideX = sideX;
        g.bottomWidth = columnWidth[0];
        g.frontWidth = columnWidth[1];
        g.sideWidth = columnWidth[2];
        g.countX = countX;
        g.typeX = typeX;
        g.typeWidth = typeWidth;
        g.channelX = channelX;
        g.channelWidth = channelWidth;
        g.gap = gap;
        g.typeWidthPoints = typeWidthPoints;
        g.rowsDrawn = drawn;
    }
    if (geometry != nullptr) *geometry = g;
    return DetachOpaqueImage(memory, bitmap);
}

// --- The element on the page canvas ---------------------------------------------------

const layouts::LayoutLegendDefinition* LayoutViewerPanel::FindLegendElement() const {
    return layouts::FindSelectedOrFirst(layout_.legendViews, selection_, layouts::kLayoutElementLegend);
}

const layouts::LayoutLegendDefinition* LayoutViewerPanel::SelectLegendElement() {
    const auto* legend = FindLegendElement();
    if (legend != nullptr) {
        selection_ = {layouts::kLayoutElementLegend, legend->id};
    }
    return legend;
}

void LayoutViewerPanel::DrawLegendElement(const layouts::LayoutLegendDefinition& legend, int selectedId) {
    const LayoutElementCacheEntry& cache = GetElementCacheEntry(layouts::kLayoutElementLegend, legend.id);
    DrawElement(legend.frame, cache.texture, cache.textureWidth, cache.textureHeight, cache.renderedZoom,
                selectedId == legend.id, true, 245);
}

wxImage LayoutViewerPanel::RenderLegendImage(const layouts::LayoutLegendDefinition& legend,
                                             const layouts::RenderPixelSize& size) {
    ++counters_.legendsRendered;
    if (renderers_.legend) return renderers_.legend(legend, size, zoom_);
    const layouts::LayoutLegendDefinition* shown = FindLegendElement();
    return ::RenderLegendImage(size.width, size.height, legend.frame.width, legend.frame.height, zoom_, legendRows_,
                               legendSymbols_, shown == nullptr || shown->showChannelColumn);
}

std::vector<LegendRow> LayoutViewerPanel::BuildLegendRows() const {
    const layouts::LayoutLegendDefinition* legend = FindLegendElement();
    return OrderLegendRows(BuildSharedLayoutLegendItems(), legend != nullptr ? &legend->itemSettings : nullptr);
}

void LayoutViewerPanel::RefreshLegendData() {
    calls.Record("RefreshLegendData");
    if (!legendDataDirty_ || !IsShownOnScreen()) {
        return;
    }
    if (UpdateLegendRows()) {
        RequestRenderRebuild();
    }
}

const std::vector<LegendRow>& LayoutViewerPanel::GetLegendRows() {
    UpdateLegendRows();
    return legendRows_;
}

std::uint64_t LayoutViewerPanel::GetLegendRowsHash() {
    UpdateLegendRows();
    return legendRowsHash_;
}

bool LayoutViewerPanel::UpdateLegendRows() {
    if (!legendDataDirty_) {
        return false;
    }
    const layouts::LayoutLegendDefinition* legend = FindLegendElement();
    if (legend == nullptr) {
        legendRows_.clear();
        legendRowsHash_ = 0;
        legendDataDirty_ = false;
        return false;
    }
    ++counters_.legendRowBuilds;
    std::vector<LegendRow> rows = BuildLegendRows();
    const std::uint64_t hash = ComputeLegendRowsHash(rows, legend->showChannelColumn);
    legendDataDirty_ = false;
    if (hash == legendRowsHash_) {
        return false;
    }
    legendRows_ = std::move(rows);
    legendRowsHash_ = hash;
    if (legendRows_.size() == 1 && legendRows_.front().typeName == "No fixtures") {
        return false;
    }
    for (auto& [id, entry] : legendCache_) entry.stale = true;
    cacheSyncNeeded_ = true;
    return true;
}

void LayoutViewerPanel::TakeLegendSymbols() {
    Viewer2DOffscreenRenderer* renderer = CurrentOffscreenRenderer();
    legendSymbols_ = CaptureLegendSymbolSnapshotWithAllLayers(renderer != nullptr ? renderer->GetViewer() : nullptr,
                                                              ConfigManager::Get(), true);
}

void LayoutViewerPanel::DeleteSelectedLegend() {
    if (selection_.kind != layouts::kLayoutElementLegend || layout_.legendViews.empty()) {
        return;
    }
    const int id = SelectLegendElement()->id;
    DeleteElementOfKind(
        layouts::kLayoutElementLegend, id, "delete layout legend",
        [id](const std::string& name) { return layouts::LayoutCollection::Instance().RemoveLegend(name, id); },
        [this, id] { std::erase_if(layout_.legendViews, [id](const auto& e) { return e.id == id; }); });
}

void LayoutViewerPanel::EditSelectedLegend() {
    if (selection_.kind != layouts::kLayoutElementLegend || layout_.legendViews.empty()) {
        return;
    }
    auto* legend = const_cast<layouts::LayoutLegendDefinition*>(SelectLegendElement());
    const auto& ask = LayoutElementPromptsForPanel().editLegend;
    if (!ask) {
        return;
    }
    const std::optional<LayoutLegendEdit> edit = ask(this, *legend, BuildSharedLayoutLegendItems());
    if (!edit) {
        return;
    }
    layouts::ProcessSettingsStore().PushUndoState("edit layout legend");
    legend->showChannelColumn = edit->showChannelColumn;
    legend->itemSettings = edit->itemSettings;
    if (!layout_.name.empty()) {
        layouts::LayoutCollection::Instance().UpdateLegend(layout_.name, *legend);
    }
    legendDataDirty_ = true;
    RefreshLegendData();
    RequestRenderRebuild();
    Refresh(false);
}

void LayoutViewerPanel::SetLegendFrame(const layouts::LayoutFrame& frame, bool move) {
    if (layout_.legendViews.empty()) {
        return;
    }
    auto* legend = const_cast<layouts::LayoutLegendDefinition*>(SelectLegendElement());
    ApplyElementFrame(legend->frame, frame, move, [legend](const std::string& name) {
        layouts::LayoutCollection::Instance().UpdateLegend(name, *legend);
    });
}
