#pragma once
// The records a fixture symbol passes through on its way from the offscreen
// capture to an SVG view: the captured pictures, the tracer's options, and
// the traced views of polygons with holes and polylines.
//
// Coordinates of a traced view are in pixels of the capture, x to the right
// and y up (y = 0 is the bottom edge of the rendered picture), until the
// calibration turns them into millimetres of the model, still with y up.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/scene/symbol_view_kind.h"

// The number of a captured view. These numbers are those of the capture and
// of the exported file names; they differ from the stored SymbolViewKind
// numbers (see SymbolViewKindForSlot). Other values may occur and name no
// view.
enum class SymbolViewSlot : std::int32_t {
    Front = 0,
    Top = 1,
    Bottom = 2,
    Left = 3,
};

// The stored view kind that shows a captured view (Left is the Side kind);
// nothing for a number that names no view.
std::optional<SymbolViewKind> SymbolViewKindForSlot(SymbolViewSlot slot);

// One captured picture.
struct SymbolCaptureImage {
    SymbolViewSlot view = SymbolViewSlot::Front;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // R, G, B, A per pixel, row after row, the bottom row of the picture
    // first; width * height * 4 bytes.
    std::vector<std::uint8_t> pixels;
};

// How a picture is read. The tracer has no defaults of its own: the capture
// passes the values given here.
struct SymbolTraceOptions {
    float strokeWidth = 1.0f;               // copied into every traced view
    std::uint8_t foregroundAlphaMin = 10;   // foreground needs a greater alpha
    std::uint8_t lineAlphaMin = 1;          // a line pixel needs a greater alpha
    std::uint8_t backgroundTolerance = 18;  // largest channel difference of "the same colour"
    std::uint8_t lineLuminanceMax = 80;     // a line pixel's luminance is lower
    std::int32_t foregroundGapFill = 1;     // longest clear run filled in the foreground (0: none)
    std::int32_t lineGapFill = 1;           // the same for the line pixels
    std::int32_t minSkeletonPoints = 2;     // fewest points of a kept line
};

struct SymbolPoint {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const SymbolPoint&) const = default;
};

// A ring does not repeat its first point at the end; a closed polyline does.
using SymbolPointList = std::vector<SymbolPoint>;

struct TracedPolygon {
    SymbolPointList outer;
    std::vector<SymbolPointList> holes;
};

struct TracedSymbolView {
    SymbolViewSlot view = SymbolViewSlot::Front;
    std::vector<TracedPolygon> polygons;     // the filled silhouette
    std::vector<SymbolPointList> polylines;  // drawn lines, then the closed contours
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    bool hasBounds = false;  // false: no point at all, the four bounds mean nothing
    float strokeWidth = 1.0f;
};
