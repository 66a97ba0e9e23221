#pragma once
// Recorded 2D drawings: a CommandBuffer keeps every call made on a recording
// canvas as one command, with the source key and the (stroke, fill) flags of
// each, as a plain value that outlives the frame. Plan captures, cached
// symbols, the layout editor and the PDF writer share this format.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "viewer2d/canvas/canvas2d.h"

struct LineCommand {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    CanvasStroke stroke;
};

struct PolylineCommand {
    std::vector<float> points;  // x and y interleaved
    CanvasStroke stroke;
};

// The fill colour is (0, 0, 0, 1) when no fill was given.
struct PolygonCommand {
    std::vector<float> points;
    CanvasStroke stroke;
    CanvasColor fill{0.0f, 0.0f, 0.0f, 1.0f};
    bool hasFill = false;
};

struct RectangleCommand {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    CanvasStroke stroke;
    CanvasColor fill{0.0f, 0.0f, 0.0f, 1.0f};
    bool hasFill = false;
};

struct CircleCommand {
    float cx = 0.0f, cy = 0.0f, radius = 0.0f;
    CanvasStroke stroke;
    CanvasColor fill{0.0f, 0.0f, 0.0f, 1.0f};
    bool hasFill = false;
};

struct TextCommand {
    float x = 0.0f, y = 0.0f;
    std::string text;
    TextStyle style;
};

struct SaveCommand {};
struct RestoreCommand {};

// Replaces the current transform of a replay (it does not compose).
struct TransformCommand {
    Transform2D transform;
};

struct SymbolInstanceCommand {
    std::uint32_t symbolId = 0;
    Affine2D placement;
};

// The kind of a command is its index here; the order is part of the format.
using CanvasCommand = std::variant<LineCommand, PolylineCommand, PolygonCommand, RectangleCommand, CircleCommand,
                                   TextCommand, SaveCommand, RestoreCommand, TransformCommand, SymbolInstanceCommand>;

// "Line", "Polyline", "Polygon", "Rectangle", "Circle", "Text", "Save",
// "Restore", "Transform", "SymbolInstance".
std::string_view CommandKindName(const CanvasCommand& command);

struct CommandBuffer {
    std::vector<CanvasCommand> commands;
    // Source key and (stroke, fill) flags of each command, parallel to
    // `commands`.
    std::vector<std::string> sources;
    std::vector<std::pair<bool, bool>> flags;
    std::string currentSource = "unknown";

    // Empties the three lists; the source becomes "unknown".
    void Clear();
};

// Appends every call to a buffer it borrows (the buffer must outlive it).
// Arguments are recorded unchanged: no transform is applied and nothing is
// dropped, not even figures the replayers cannot draw.
class RecordingCanvas final : public ICanvas2D {
public:
    explicit RecordingCanvas(CommandBuffer& buffer) : buffer_(buffer) {}

    // Clears the buffer (keeping the storage of its keys and points for the
    // commands to come).
    void BeginFrame() override;
    void EndFrame() override {}
    void Save() override;
    void Restore() override;
    void SetTransform(const Transform2D& transform) override;
    void SetSourceKey(const std::string& key) override;
    // Sets the source like SetSourceKey; records nothing.
    void BeginObject(const std::string& key) override;
    // Records nothing; the source stays the object's key.
    void EndObject(const std::string& key) override;
    void SymbolInstance(std::uint32_t id, const Affine2D& placement) override;
    void DrawLine(float x0, float y0, float x1, float y1, const CanvasStroke& stroke) override;
    void DrawPolyline(const std::vector<float>& points, const CanvasStroke& stroke) override;
    void DrawPolygon(const std::vector<float>& points, const CanvasStroke& stroke,
                     const std::optional<CanvasFill>& fill) override;
    void DrawRectangle(float x, float y, float width, float height, const CanvasStroke& stroke,
                       const std::optional<CanvasFill>& fill) override;
    void DrawCircle(float cx, float cy, float radius, const CanvasStroke& stroke,
                    const std::optional<CanvasFill>& fill) override;
    void DrawText(float x, float y, const std::string& text, const TextStyle& style) override;

private:
    template <class Command>
    void Append(Command&& command, bool stroke, bool fill);

    CommandBuffer& buffer_;
    // Source keys and polygon point lists of the previous frame, whose
    // storage the next commands take over.
    std::vector<std::string> spareSources_;
    std::size_t nextSpareSource_ = 0;
    std::vector<std::vector<float>> sparePoints_;
};

// A new recording canvas appending to `buffer` (which it does not clear).
std::unique_ptr<ICanvas2D> CreateRecordingCanvas(CommandBuffer& buffer);

// Extent of the recorded figures: minX, minY, maxX, maxY. Points of lines,
// polylines and polygons are padded by half the stroke width when that is
// above 0, rectangles and circles always by it; texts, saves, restores,
// transforms and symbol instances add nothing and transforms are not
// applied. The stroke width is in pixels while the points are in drawing
// units, so a wide outline widens the extent by its pixel count in units.
// Four zeros when nothing contributed.
std::array<float, 4> CommandBufferBounds(const CommandBuffer& buffer);
