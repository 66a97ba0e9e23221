/*
 * Records drawing calls as commands in a borrowed CommandBuffer and measures the extent of what
 * was recorded. Each recording call builds a command and hands it to Append, which grows the
 * command, source and flag lists by one entry together, so one index reads all three. BeginFrame
 * starts a new recording and turns the previous frame's strings and polygon point lists into
 * spares, which Append and DrawPolygon then use up. CommandBufferBounds works on a finished buffer
 * and needs no canvas.
 */
#include "viewer2d/canvas/command_buffer.h"

#include <algorithm>
#include <limits>

namespace {

// Starts inverted, with the minimum at the largest float and the maximum at the lowest, so the
// first point added sets all four sides: after Add(2, 3) both corners are (2, 3). Until `any` is
// true the sides are not a usable extent.
struct Extent {
    float minX = std::numeric_limits<float>::max();
    float minY = std::numeric_limits<float>::max();
    float maxX = -std::numeric_limits<float>::max();
    float maxY = -std::numeric_limits<float>::max();
    bool any = false;

    void Add(float x, float y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
        any = true;
    }
    // The point itself, or the square of half-size `half` around it.
    void AddPadded(float x, float y, float half) {
        // A half of 0 or less adds the bare point, so a negative stroke width cannot move the
        // corners.
        if (half > 0.0f) {
            Add(x - half, y - half);
            Add(x + half, y + half);
        } else {
            Add(x, y);
        }
    }
};

// Every point of a point list (x and y alternating, an odd last value
// ignored), each padded by `half` as AddPadded does.
void ExtendBoundsByPoints(Extent& bounds, const std::vector<float>& points, float half) {
    // Testing i + 1 rather than size() - 1 keeps an empty list from wrapping around the unsigned
    // size. Five values give two points.
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        bounds.AddPadded(points[i], points[i + 1], half);
    }
}

CanvasColor FillColor(const std::optional<CanvasFill>& fill) {
    return fill ? fill->color : CanvasColor{0.0f, 0.0f, 0.0f, 1.0f};
}

}  // namespace

// The variant index picks the name, so the table must follow the order of the alternatives in
// CanvasCommand. The assertion below catches a differing count, not a swapped order.
std::string_view CommandKindName(const CanvasCommand& command) {
    static constexpr std::string_view kNames[] = {"Line", "Polyline", "Polygon", "Rectangle", "Circle",
                                                  "Text", "Save",     "Restore", "Transform", "SymbolInstance"};
    static_assert(std::size(kNames) == std::variant_size_v<CanvasCommand>);
    return kNames[command.index()];
}

void CommandBuffer::Clear() {
    commands.clear();
    sources.clear();
    flags.clear();
    currentSource = "unknown";
}

// The current source is copied at this moment, so a later SetSourceKey leaves recorded commands as
// they are. With five spare strings and seven commands, the first five write into old storage and
// the last two make new strings.
template <class Command>
void RecordingCanvas::Append(Command&& command, bool stroke, bool fill) {
    buffer_.commands.emplace_back(std::in_place_type<std::decay_t<Command>>, std::forward<Command>(command));
    if (nextSpareSource_ < spareSources_.size()) {
        std::string& spare = spareSources_[nextSpareSource_++];
        spare.assign(buffer_.currentSource);
        buffer_.sources.push_back(std::move(spare));
    } else {
        buffer_.sources.push_back(buffer_.currentSource);
    }
    buffer_.flags.emplace_back(stroke, fill);
}

// The storage must be collected before Clear, which would destroy the strings and point lists
// along with their commands.
void RecordingCanvas::BeginFrame() {
    // The keys and polygon points of the frame before keep their storage
    // for this one, so a plan recorded again allocates nothing for them.
    spareSources_.swap(buffer_.sources);
    nextSpareSource_ = 0;
    sparePoints_.clear();
    for (CanvasCommand& command : buffer_.commands) {
        // A list without capacity has no storage to hand on and is left out.
        if (auto* polygon = std::get_if<PolygonCommand>(&command); polygon && polygon->points.capacity() != 0) {
            sparePoints_.push_back(std::move(polygon->points));
        }
    }
    buffer_.Clear();
}

void RecordingCanvas::Save() { Append(SaveCommand{}, false, false); }

void RecordingCanvas::Restore() { Append(RestoreCommand{}, false, false); }

void RecordingCanvas::SetTransform(const Transform2D& transform) { Append(TransformCommand{transform}, false, false); }

void RecordingCanvas::SetSourceKey(const std::string& key) { buffer_.currentSource = key.empty() ? "unknown" : key; }

void RecordingCanvas::BeginObject(const std::string& key) { SetSourceKey(key); }

void RecordingCanvas::EndObject(const std::string&) {}

void RecordingCanvas::SymbolInstance(std::uint32_t id, const Affine2D& placement) {
    Append(SymbolInstanceCommand{id, placement}, false, false);
}

void RecordingCanvas::DrawLine(float x0, float y0, float x1, float y1, const CanvasStroke& stroke) {
    // A line of width 0 is still recorded; just its stroke flag is false.
    Append(LineCommand{x0, y0, x1, y1, stroke}, stroke.width > 0.0f, false);
}

void RecordingCanvas::DrawPolyline(const std::vector<float>& points, const CanvasStroke& stroke) {
    Append(PolylineCommand{points, stroke}, stroke.width > 0.0f, false);
}

void RecordingCanvas::DrawPolygon(const std::vector<float>& points, const CanvasStroke& stroke,
                                  const std::optional<CanvasFill>& fill) {
    std::vector<float> stored;
    // Spares are taken from the back, so the last polygon of the old frame serves the first of the
    // new one. The assign below replaces the old contents and allocates only if the capacity is
    // too small.
    if (!sparePoints_.empty()) {
        stored = std::move(sparePoints_.back());
        sparePoints_.pop_back();
    }
    stored.assign(points.begin(), points.end());
    Append(PolygonCommand{std::move(stored), stroke, FillColor(fill), fill.has_value()}, stroke.width > 0.0f,
           fill.has_value());
}

void RecordingCanvas::DrawRectangle(float x, float y, float width, float height, const CanvasStroke& stroke,
                                    const std::optional<CanvasFill>& fill) {
    Append(RectangleCommand{x, y, width, height, stroke, FillColor(fill), fill.has_value()}, stroke.width > 0.0f,
           fill.has_value());
}

void RecordingCanvas::DrawCircle(float cx, float cy, float radius, const CanvasStroke& stroke,
                                 const std::optional<CanvasFill>& fill) {
    Append(CircleCommand{cx, cy, radius, stroke, FillColor(fill), fill.has_value()}, stroke.width > 0.0f,
           fill.has_value());
}

void RecordingCanvas::DrawText(float x, float y, const std::string& text, const TextStyle& style) {
    // Both flags stay false for a text, even when its style has an outline width.
    Append(TextCommand{x, y, text, style}, false, false);
}

std::unique_ptr<ICanvas2D> CreateRecordingCanvas(CommandBuffer& buffer) {
    return std::make_unique<RecordingCanvas>(buffer);
}

// A line from (0, 0) to (10, 0) of width 2 has a half width of 1 and gives -1, -1, 11, 1.
std::array<float, 4> CommandBufferBounds(const CommandBuffer& buffer) {
    Extent extent;
    for (const CanvasCommand& command : buffer.commands) {
        if (const auto* line = std::get_if<LineCommand>(&command)) {
            const float half = line->stroke.width * 0.5f;
            extent.AddPadded(line->x0, line->y0, half);
            extent.AddPadded(line->x1, line->y1, half);
        } else if (const auto* polyline = std::get_if<PolylineCommand>(&command)) {
            ExtendBoundsByPoints(extent, polyline->points, polyline->stroke.width * 0.5f);
        } else if (const auto* polygon = std::get_if<PolygonCommand>(&command)) {
            ExtendBoundsByPoints(extent, polygon->points, polygon->stroke.width * 0.5f);
        } else if (const auto* rect = std::get_if<RectangleCommand>(&command)) {
            const float half = rect->stroke.width * 0.5f;
            // Two opposite corners are enough: a 4 by 2 rectangle at (1, 1) with stroke width 2
            // spans (0, 0) to (6, 4).
            extent.Add(rect->x - half, rect->y - half);
            extent.Add(rect->x + rect->width + half, rect->y + rect->height + half);
        } else if (const auto* circle = std::get_if<CircleCommand>(&command)) {
            const float r = circle->radius + circle->stroke.width * 0.5f;
            extent.Add(circle->cx - r, circle->cy - r);
            extent.Add(circle->cx + r, circle->cy + r);
        }
    }
    // Without this the inverted start values would be returned as an extent.
    if (!extent.any) {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
    return {extent.minX, extent.minY, extent.maxX, extent.maxY};
}
