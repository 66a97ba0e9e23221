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
#include "viewer2d/legend/legend_items.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/shell/color_text.h"
#include "viewer2d/legend/legend_lookup.h"
#include "viewer2d/legend/legend_pictures.h"
#include "gui/viewer2d/viewer2d_panel.h"

using viewer2d::BackendPoint;

// --- The backend of the symbol replay -------------------------------------------

wxColour CanvasColorToWxColour(const CanvasColor& color) {
    const std::array<std::uint8_t, 4> rgba = CanvasColorToRgba8(color);
    return wxColour(rgba[0], rgba[1], rgba[2], rgba[3]);
}

wxPen MakeLegendPen(const CanvasColor& stroke, double width) {
    // Written as a negation so that a NaN width also ends here and never reaches the rounding.
    if (!(width > 0.0)) {
        return *wxTRANSPARENT_PEN;
    }
    // The cap keeps the rounded value within the range of an int. A width of 0.3 rounds to 0 and
    // is raised to 1 below; 2.6 becomes 3.
    const long rounded = std::lround(std::min(width, 1.0e6));
    return wxPen(CanvasColorToWxColour(stroke), static_cast<int>(std::max(1L, rounded)), wxPENSTYLE_SOLID);
}

namespace {

// A pen or brush that is not valid counts as transparent, so the draw methods skip it and don't
// set it on a context.
bool IsTransparent(const wxPen& pen) { return !pen.IsOk() || pen.GetStyle() == wxPENSTYLE_TRANSPARENT; }
bool IsTransparent(const wxBrush& brush) { return !brush.IsOk() || brush.GetStyle() == wxBRUSHSTYLE_TRANSPARENT; }

wxPoint Rounded(const BackendPoint& point) {
    return wxPoint(static_cast<int>(std::lround(point.x)), static_cast<int>(std::lround(point.y)));
}

std::vector<wxPoint> RoundedPoints(const std::vector<BackendPoint>& points) {
    std::vector<wxPoint> rounded;
    rounded.reserve(points.size());
    for (const BackendPoint& point : points)
        rounded.push_back(Rounded(point));
    return rounded;
}

}  // namespace

wxPen LegendSymbolBackend::Pen(const CanvasColor& stroke, double width) const {
    if (!strokeEnabled) {
        return *wxTRANSPARENT_PEN;
    }
    // The scale is applied before MakeLegendPen rounds: a width of 4 at a strokeWidthScale of 0.5
    // asks for a pen of 2, and a product of 0 gives the transparent pen.
    return MakeLegendPen(stroke, width * strokeWidthScale);
}

wxBrush LegendSymbolBackend::Brush(const std::optional<CanvasColor>& fill) const {
    // Both the pass and a given colour are needed. The transparent brush in the other cases lets
    // callers set the result without a test of their own.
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
    // The graphics context takes the fractional coordinates as they are; the plain wxDC path below
    // has to round each point to whole pixels.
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
    // The test for no points must come before the path is built, as points.front() needs at least
    // one.
    if (points.empty() || !strokeEnabled || IsTransparent(pen)) {
        return;
    }
    if (graphics_ != nullptr) {
        wxGraphicsPath path = graphics_->CreatePath();
        path.MoveToPoint(points.front().x, points.front().y);
        for (std::size_t i = 1; i < points.size(); ++i)
            path.AddLineToPoint(points[i].x, points[i].y);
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
        for (std::size_t i = 1; i < points.size(); ++i)
            path.AddLineToPoint(points[i].x, points[i].y);
        path.CloseSubpath();
        // The fill goes first so that the outline lies on top of it and keeps its full width.
        // Under the odd-even rule, areas the polygon covers twice stay empty.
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
    // wxDC fills and outlines in one call, so a pass that is off is expressed by a transparent pen
    // or brush. Only when both are off is the call left out.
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
        // DrawEllipse takes the top left corner and the size, not the centre: a centre at 10 with
        // radius 3 starts at 7 and is 6 wide.
        graphics_->DrawEllipse(centre.x - radius, centre.y - radius, 2.0 * radius, 2.0 * radius);
        return;
    }
    dc_.SetPen(pen);
    dc_.SetBrush(brush);
    dc_.DrawCircle(Rounded(centre), static_cast<int>(std::lround(radius)));
}

// --- SVG symbols ------------------------------------------------------------------

namespace {

// The ring must not be empty, since its first point is read without a test; DrawLegendSvgSymbol
// checks this before each call. Several rings may be added to one path, each closed on its own.
void AddRing(wxGraphicsPath& path, const SvgPointList& ring) {
    path.MoveToPoint(ring.front().x, ring.front().y);
    for (std::size_t i = 1; i < ring.size(); ++i)
        path.AddLineToPoint(ring[i].x, ring[i].y);
    path.CloseSubpath();
}

}  // namespace

void DrawLegendSvgSymbol(wxGraphicsContext* graphics, const SvgSymbol& symbol, const layouts::BoxColour& fill, double x,
                         double y, double scale, double lineWidth) {
    const viewer2d::SvgSymbolBounds bounds = viewer2d::ComputeSvgSymbolBounds(symbol);
    if (graphics == nullptr || !bounds.valid || !(scale > 0.0)) {
        return;
    }
    // The state is saved so that the moves and the scale below end with this symbol; without the
    // PopState at the end they would shift whatever is drawn next.
    graphics->PushState();
    // The transforms reach a point in reverse order: first the shift by the bounds and the offset,
    // then the scale, then the move to (x, y). With minX 5, no offset, scale 2 and x 100, a point
    // at 8 goes to 3, then 6, then 106.
    graphics->Translate(x, y);
    graphics->Scale(scale, scale);
    graphics->Translate(symbol.offsetX, symbol.offsetY);
    graphics->Translate(-bounds.minX, -bounds.minY);
    graphics->SetBrush(wxBrush(gui::BoxColourToWx(fill), wxBRUSHSTYLE_SOLID));
    graphics->SetPen(*wxTRANSPARENT_PEN);
    for (const SvgSymbolPolygon& polygon : symbol.polygons) {
        if (polygon.outer.empty())
            continue;
        wxGraphicsPath path = graphics->CreatePath();
        AddRing(path, polygon.outer);
        for (const SvgPointList& hole : polygon.holes) {
            // A hole of fewer than three points encloses no area.
            if (hole.size() >= 3)
                AddRing(path, hole);
        }
        // The outer ring and its holes are in one path, and the odd-even rule is what leaves the
        // holes empty; filled one by one they would be painted over.
        graphics->FillPath(path, wxODDEVEN_RULE);
    }
    // The polylines come after the polygons and so lie on top. Their pen is divided by the scale
    // the context multiplies back in: a lineWidth of 1.5 at scale 0.5 gives a pen of 3 units,
    // which is drawn 1.5 pixels wide.
    graphics->SetBrush(*wxTRANSPARENT_BRUSH);
    // The lines keep their width in pixels whatever the symbol's scale (a
    // pen of one symbol unit would shrink to nothing with it).
    graphics->SetPen(graphics->CreatePen(wxGraphicsPenInfo(*wxBLACK).Width(std::max(lineWidth, 0.1) / scale)));
    for (const SvgPointList& line : symbol.polylines) {
        if (line.size() < 2)
            continue;
        wxGraphicsPath path = graphics->CreatePath();
        path.MoveToPoint(line.front().x, line.front().y);
        for (std::size_t i = 1; i < line.size(); ++i)
            path.AddLineToPoint(line[i].x, line[i].y);
        graphics->StrokePath(path);
    }
    graphics->PopState();
}

// --- The image ----------------------------------------------------------------------

namespace {

// LegendImageBoxes and RenderLegendImage both get their boxes here, so a change to the input
// reaches the reported boxes and the drawn ones alike. The captured or outlined symbols themselves
// are not part of the input; the caller keeps them for drawing.
layouts::LegendBoxes LayoutLegendImage(gui::LayoutFontMeasurer& measurer, const viewer2d::LegendPictures& pictures,
                                       int pixelWidth, int pixelHeight, int frameWidth, int frameHeight, double scale,
                                       const std::vector<LegendRow>& rows, bool showChannelColumn) {
    layouts::LegendBoxInput input;
    input.frameWidth = frameWidth;
    input.frameHeight = frameHeight;
    input.width = pixelWidth;
    input.height = pixelHeight;
    input.showChannelColumn = showChannelColumn;
    input.rows = rows;
    input.pictures = pictures.pictures;
    return layouts::LayoutLegendBoxes(input, layouts::LayoutBoxTarget::Screen(scale), measurer);
}

}  // namespace

layouts::LegendBoxes gui::LegendImageBoxes(int pixelWidth, int pixelHeight, int frameWidth, int frameHeight,
                                           double scale, const std::vector<LegendRow>& rows,
                                           const SymbolSnapshot& snapshot, bool showChannelColumn) {
    if (pixelWidth < 1 || pixelHeight < 1 || !(scale > 0.0)) {
        return {};
    }
    // The bitmap only gives the measurer a surface with fonts to measure on; nothing is painted on
    // it. It is made like the one RenderLegendImage draws on, so texts are measured under the same
    // conditions.
    wxBitmap bitmap(pixelWidth, pixelHeight, 32);
    wxMemoryDC memory(bitmap);
    wxGCDC dc(memory);
    gui::LayoutFontMeasurer measurer(dc);
    LegendSvgSymbolCache outlines;
    const viewer2d::LegendPictures pictures = viewer2d::FindLegendPictures(rows, outlines, snapshot);
    return LayoutLegendImage(measurer, pictures, pixelWidth, pixelHeight, frameWidth, frameHeight, scale, rows,
                             showChannelColumn);
}

wxImage RenderLegendImage(int pixelWidth, int pixelHeight, int frameWidth, int frameHeight, double scale,
                          const std::vector<LegendRow>& rows, const SymbolSnapshot& snapshot, bool showChannelColumn,
                          layouts::LegendMeasures* measures) {
    if (pixelWidth < 1 || pixelHeight < 1 || !(scale > 0.0)) {
        return {};
    }
    // Declared outside the block below because the boxes it is copied from end with that block.
    layouts::LegendMeasures measured;
    wxBitmap bitmap(pixelWidth, pixelHeight, 32);
    wxMemoryDC memory(bitmap);
    memory.SetBackground(*wxWHITE_BRUSH);
    memory.Clear();
    {
        // The wxGCDC lives in its own block so that it is destroyed, and its drawing finished,
        // before the bitmap is taken from the memory context.
        wxGCDC dc(memory);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(*wxTRANSPARENT_PEN);
        // This may be null. LegendSymbolBackend then draws through the wxDC, while
        // DrawLegendSvgSymbol draws nothing.
        wxGraphicsContext* graphics = dc.GetGraphicsContext();

        gui::LayoutFontMeasurer measurer(dc);
        LegendSvgSymbolCache outlines;
        const viewer2d::LegendPictures pictures = viewer2d::FindLegendPictures(rows, outlines, snapshot);
        const layouts::LegendBoxes boxes = LayoutLegendImage(measurer, pictures, pixelWidth, pixelHeight, frameWidth,
                                                             frameHeight, scale, rows, showChannelColumn);
        measured = boxes.measures;

        LegendSymbolBackend backend(dc, graphics);
        // A symbol box carries its row and column as indexes into pictures.symbols, so the boxes
        // and the pictures must come from the same rows.
        gui::DrawLayoutBoxes(dc, measurer, boxes.list, [&](const layouts::LayoutBox& box) {
            const viewer2d::LegendCellSymbols& cell =
                pictures.symbols[static_cast<std::size_t>(box.row)][static_cast<std::size_t>(box.column)];
            // The box tells which kind of symbol its cell holds, an SVG outline or a captured plan
            // symbol, and only that one is read. The outline's lines are 1.5 pixels wide at scale
            // 2; at scale 1 the 0.75 is raised to 1.
            if (box.outline) {
                // 0.75 of a point, as the print draws them.
                DrawLegendSvgSymbol(graphics, *cell.outline, box.colour, box.x, box.y, box.scale,
                                    std::max(1.0, 0.75 * scale));
                return;
            }
            const auto& b = cell.captured->bounds;
            // Set anew for each box, as the scale can differ between symbols: a box scale of 0.25
            // gives 4. The fallback of 1 avoids a division by zero.
            backend.strokeWidthScale = box.scale > 0.0 ? 1.0 / box.scale : 1.0;
            LegendReplayPlacement placement;
            // The first two bounds are the symbol's lower x and y, which the placement pairs with
            // the left and top of the box.
            placement.minX = b[0];
            placement.minY = b[1];
            placement.scale = box.scale;
            placement.left = box.x;
            placement.top = box.y;
            placement.height = box.height;
            ReplayCommandBuffer(cell.captured->buffer, Affine2D{}, snapshot, backend, placement);
            // The backend may have left its own pen on this dc, so the transparent pen set before
            // the boxes is put back for those that follow.
            dc.SetPen(*wxTRANSPARENT_PEN);
        });
    }
    if (measures != nullptr)
        *measures = measured;
    return DetachOpaqueImage(memory, bitmap);
}

// --- The element on the page canvas ---------------------------------------------------

const layouts::LayoutLegendDefinition* LayoutViewerPanel::FindLegendElement() const {
    return layouts::FindSelectedOrFirst(layout_.legendViews, selection_, layouts::kLayoutElementLegend);
}

const layouts::LayoutLegendDefinition* LayoutViewerPanel::SelectLegendElement() {
    const auto* legend = FindLegendElement();
    // Without any legend the selection is left as it was.
    if (legend != nullptr) {
        selection_ = {layouts::kLayoutElementLegend, legend->id};
    }
    return legend;
}

void LayoutViewerPanel::DrawLegendElement(const layouts::LayoutLegendDefinition& legend, int selectedId) {
    const LayoutElementCacheEntry& cache = GetLegendCacheEntry(legend.id);
    DrawElement(legend.frame, cache.texture, cache.textureWidth, cache.textureHeight, cache.renderedZoom,
                selectedId == legend.id, true, 245);
}

wxImage LayoutViewerPanel::RenderLegendImage(const layouts::LayoutLegendDefinition& legend,
                                             const layouts::RenderPixelSize& size) {
    // Counted before the branch, so a render by renderers_.legend is included.
    ++counters_.legendsRendered;
    // A renderer set from outside takes precedence, and then neither the rows nor the captured
    // symbols are looked up here.
    if (renderers_.legend)
        return renderers_.legend(legend, size, zoom_);
    const LegendRowsEntry& rows = LegendRowsOf(legend);
    // The leading :: is needed: inside the class the plain name finds this method, not the free
    // function. zoom_ serves as the scale in pixels per point.
    return ::RenderLegendImage(size.width, size.height, legend.frame.width, legend.frame.height, zoom_, rows.rows,
                               legendSymbols_, legend.showChannelColumn);
}

std::vector<LegendRow> LayoutViewerPanel::BuildLegendRows() const {
    // The items are built afresh on each call and the cached legendItems_ are not touched, which
    // is what lets this method be const. Without a legend the rows are ordered with no settings.
    const layouts::LayoutLegendDefinition* legend = FindLegendElement();
    return viewer2d::OrderLegendRows(viewer2d::BuildSharedLayoutLegendItems(),
                                     legend != nullptr ? &legend->itemSettings : nullptr);
}

std::vector<LegendRow> LayoutViewerPanel::BuildLegendRows(const layouts::LayoutLegendDefinition& legend) const {
    return viewer2d::OrderLegendRows(viewer2d::BuildSharedLayoutLegendItems(), &legend.itemSettings);
}

void LayoutViewerPanel::RefreshLegendData() {
    calls.Record("RefreshLegendData");
    // While the panel is hidden the dirty flag stays set, so the first call after it is shown
    // again does the work.
    if (!legendDataDirty_ || !IsShownOnScreen()) {
        return;
    }
    if (UpdateLegendRows()) {
        RequestRenderRebuild();
    }
}

namespace {

// Gives null both for no id and for an id the layout does not have; the callers then fall back to
// FindLegendElement.
const layouts::LayoutLegendDefinition* LegendById(const layouts::LayoutDefinition& layout, std::optional<int> id) {
    if (!id)
        return nullptr;
    for (const auto& legend : layout.legendViews)
        if (legend.id == *id)
            return &legend;
    return nullptr;
}

}  // namespace

const std::vector<LegendRow>& LayoutViewerPanel::GetLegendRows(std::optional<int> legendId) {
    // Static, so the reference returned when there is no legend stays valid.
    static const std::vector<LegendRow> kNone;
    // Brings the rows up to date before they are handed out. The returned reference leads into
    // legendRowsById_, which a later update empties, so a caller must not keep it across changes
    // of the legend data.
    UpdateLegendRows();
    const layouts::LayoutLegendDefinition* legend = LegendById(layout_, legendId);
    if (legend == nullptr)
        legend = FindLegendElement();
    return legend != nullptr ? LegendRowsOf(*legend).rows : kNone;
}

std::uint64_t LayoutViewerPanel::GetLegendRowsHash(std::optional<int> legendId) {
    UpdateLegendRows();
    const layouts::LayoutLegendDefinition* legend = LegendById(layout_, legendId);
    if (legend == nullptr)
        legend = FindLegendElement();
    // 0 stands for no legend at all.
    return legend != nullptr ? LegendRowsOf(*legend).hash : 0;
}

const LayoutViewerPanel::LegendRowsEntry&
LayoutViewerPanel::LegendRowsOf(const layouts::LayoutLegendDefinition& legend) {
    // The items are shared by all legends and built once; what differs between legends is the
    // order and settings applied to them below.
    if (!legendItemsBuilt_) {
        ++counters_.legendRowBuilds;
        legendItems_ = viewer2d::BuildSharedLayoutLegendItems();
        legendItemsBuilt_ = true;
    }
    auto [it, added] = legendRowsById_.try_emplace(legend.id);
    LegendRowsEntry& entry = it->second;
    // An entry is reused as long as the legend's own settings are unchanged. Changed items are not
    // noticed here, which is why UpdateLegendRows empties the map first. The channel column does
    // not alter the rows, but it does go into the hash.
    if (added || entry.settings != legend.itemSettings || entry.showChannelColumn != legend.showChannelColumn) {
        entry.settings = legend.itemSettings;
        entry.showChannelColumn = legend.showChannelColumn;
        entry.rows = viewer2d::OrderLegendRows(legendItems_, &legend.itemSettings);
        entry.hash = ComputeLegendRowsHash(entry.rows, legend.showChannelColumn);
    }
    return entry;
}

bool LayoutViewerPanel::UpdateLegendRows() {
    if (!legendDataDirty_) {
        return false;
    }
    // Cleared before the work, so further calls return false until something sets the flag again.
    legendDataDirty_ = false;
    // With no legend left the items are dropped too, and resetting legendItemsBuilt_ makes
    // LegendRowsOf build them again for a legend added later.
    if (layout_.legendViews.empty()) {
        legendItems_.clear();
        legendItemsBuilt_ = false;
        legendRowsById_.clear();
        return false;
    }
    ++counters_.legendRowBuilds;
    std::vector<viewer2d::SharedLayoutLegendItem> items = viewer2d::BuildSharedLayoutLegendItems();
    // The old entries are kept aside for their hashes. The emptied map makes LegendRowsOf treat
    // each legend as new and order its rows from the new items.
    std::unordered_map<int, LegendRowsEntry> previous = std::move(legendRowsById_);
    legendRowsById_.clear();
    legendItems_ = std::move(items);
    // Set before the loop, or LegendRowsOf would build the items a second time and replace the
    // ones just stored.
    legendItemsBuilt_ = true;
    bool changed = false;
    for (const auto& legend : layout_.legendViews) {
        const LegendRowsEntry& entry = LegendRowsOf(legend);
        auto old = previous.find(legend.id);
        // Same hash, same rows: the cached image is still right and is kept. A legend without an
        // old entry counts as changed.
        if (old != previous.end() && old->second.hash == entry.hash) {
            continue;
        }
        // A scene without fixtures (as while one is being opened) draws
        // no legend anew on its own.
        if (entry.rows.size() == 1 && entry.rows.front().typeName == "No fixtures") {
            // The new hash is stored all the same, so when fixtures appear the hash differs from
            // it and the legend is marked stale then.
            continue;
        }
        // The cache entry is only marked, not erased. A legend that has no image yet has nothing
        // to mark, but still counts as a change.
        if (auto cache = legendCache_.find(legend.id); cache != legendCache_.end()) {
            cache->second.stale = true;
        }
        changed = true;
    }
    if (changed) {
        cacheSyncNeeded_ = true;
    }
    return changed;
}

void LayoutViewerPanel::TakeLegendSymbols() {
    Viewer2DOffscreenRenderer* renderer = CurrentOffscreenRenderer();
    // The legends draw the scene's fixture types only: their symbols are
    // kept, not those of every truss and object of the plan.
    for (const auto& legend : layout_.legendViews) {
        // Called for its effect, not its result: it makes sure legendItems_ is built before the
        // keys are read from it.
        LegendRowsOf(legend);
    }
    const std::vector<std::string> keys = LegendModelKeys(legendItems_);
    // Without an offscreen renderer a null viewer is passed on. The keys limit the capture to the
    // models in legendItems_.
    legendSymbols_ = CaptureLegendSymbolSnapshotWithAllLayers(renderer != nullptr ? renderer->GetViewer() : nullptr,
                                                              ConfigManager::Get(), true, &keys);
}

void LayoutViewerPanel::OnDeleteLegend() {
    if (selection_.kind != layouts::kLayoutElementLegend || layout_.legendViews.empty()) {
        return;
    }
    // Copied out, as the erase in the second callback would leave a pointer to the legend
    // dangling.
    const int id = SelectLegendElement()->id;
    DeleteElementOfKind(
        layouts::kLayoutElementLegend, id, "delete layout legend",
        [id](const std::string& name) { return layouts::LayoutCollection::Instance().RemoveLegend(name, id); },
        [this, id] { std::erase_if(layout_.legendViews, [id](const auto& e) { return e.id == id; }); });
}

void LayoutViewerPanel::OnEditLegend() {
    if (selection_.kind != layouts::kLayoutElementLegend || layout_.legendViews.empty()) {
        return;
    }
    auto* legend = const_cast<layouts::LayoutLegendDefinition*>(SelectLegendElement());
    const auto& ask = LayoutElementPromptsForPanel().editLegend;
    // Without a prompt set there is no way to ask, so the command ends before anything is changed.
    if (!ask) {
        return;
    }
    const std::optional<LayoutLegendEdit> edit = ask(this, *legend, viewer2d::BuildSharedLayoutLegendItems());
    if (!edit) {
        return;
    }
    // Pushed only once the edit is confirmed, and before the fields change, so that the state
    // saved is the one before the edit.
    layouts::ProcessSettingsStore().PushUndoState("edit layout legend");
    legend->showChannelColumn = edit->showChannelColumn;
    legend->itemSettings = edit->itemSettings;
    if (!layout_.name.empty()) {
        layouts::LayoutCollection::Instance().UpdateLegend(layout_.name, *legend);
    }
    // RefreshLegendData returns at once unless this flag is set.
    legendDataDirty_ = true;
    RefreshLegendData();
    // Asked for here as well, because RefreshLegendData makes no request when the panel is hidden
    // or the rows' hash comes out the same.
    RequestRenderRebuild();
    Refresh(false);
}

void LayoutViewerPanel::SetSelectedLegendFrame(const layouts::LayoutFrame& frame, bool move) {
    // Unlike the delete and edit commands, this needs only an existing legend, not a selected one;
    // SelectLegendElement then moves the selection to the legend it takes.
    if (layout_.legendViews.empty()) {
        return;
    }
    auto* legend = const_cast<layouts::LayoutLegendDefinition*>(SelectLegendElement());
    // The pointer is captured so that the callback passes on the legend with whatever frame it has
    // when the callback runs.
    ApplyElementFrame(legend->frame, frame, move, [legend](const std::string& name) {
        layouts::LayoutCollection::Instance().UpdateLegend(name, *legend);
    });
}
