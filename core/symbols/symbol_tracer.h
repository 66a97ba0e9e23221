#pragma once
// Turns captured pictures of a fixture type into vector outlines: the
// silhouette as filled polygons with holes, the dark lines drawn on it as
// polylines, and the silhouette's contours once more as closed polylines.
// Pure computation over pixel grids; safe on any thread.
//
// Pixel positions (x, y) are a column and a stored row (0 = first row of the
// buffer, the bottom row of the picture). Lattice corner (i, j) is the corner
// pixel (i, j) shares with its previous row and column. Output points keep
// these axes: corner (i, j) is the point (i, j), a line pixel (x, y) the point
// (x, y + 1), so y grows toward the top of the picture.

#include <cstdint>
#include <vector>

#include "core/symbols/symbol_views.h"

// The working picture of the tracer: one byte per pixel (1 set, 0 clear) in
// the stored row order. Outside the picture every pixel is clear.
struct PixelMask {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bits;

    bool At(std::int32_t x, std::int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] != 0;
    }
};

// One view per usable picture, in input order. A picture without size or
// with fewer than width * height * 4 bytes is skipped; one without
// foreground or lines gives a view without bounds.
std::vector<TracedSymbolView> TraceCaptureToOutlines(const std::vector<SymbolCaptureImage>& images,
                                                     const SymbolTraceOptions& options);

// ---- the steps, each usable on its own ----

// Set where the alpha exceeds foregroundAlphaMin and the colour differs from
// the background by more than backgroundTolerance in some channel. The
// background is the colour most of the four corners share (the first such
// corner, in the order (0, 0), (w-1, 0), (0, h-1), (w-1, h-1)).
PixelMask BuildForegroundMask(const SymbolCaptureImage& image, const SymbolTraceOptions& options);

// Set where the alpha exceeds lineAlphaMin and the luminance
// (0.2126 R + 0.7152 G + 0.0722 B, truncated) is below lineLuminanceMax.
PixelMask BuildLineMask(const SymbolCaptureImage& image, const SymbolTraceOptions& options);

// Fills every run of at most `gap` clear pixels between two set pixels along
// the lines of direction (dx, dy); runs touching the border stay. The fills
// of one call do not affect its own scan. gap 0 or less changes nothing.
void FillMaskGaps(PixelMask& mask, std::int32_t gap, std::int32_t dx, std::int32_t dy);

// Zhang-Suen thinning to lines one pixel wide, repeated until a pass removes
// nothing. The outermost rows and columns are never removed.
void ThinMaskZhangSuen(PixelMask& mask);

// Set pixels among the eight around (x, y), and the clear-to-set changes
// around them in the order up (previous row), up right, right, ... up left.
int CountMaskNeighbours(const PixelMask& mask, std::int32_t x, std::int32_t y);
int CountMaskTransitions(const PixelMask& mask, std::int32_t x, std::int32_t y);

// The boundaries of the set pixels as polygons: rings of even nesting depth
// are outlines, rings of odd depth the holes of their nearest enclosing
// outline. Rings stay open.
std::vector<TracedPolygon> TraceMaskContours(const PixelMask& mask);

// Even-odd test; false for a ring of fewer than 3 points.
bool PointInRing(const SymbolPoint& point, const SymbolPointList& ring);

// The thinned line pixels as polylines along their 8-connected graph: first
// every branch from a free end, then what is left (branches between
// junctions, and loops as closed polylines). Polylines of fewer than
// minSkeletonPoints points are dropped.
std::vector<SymbolPointList> TraceSkeletonPaths(const PixelMask& mask, const SymbolTraceOptions& options);

// Drops every polyline of which 85 % or more of the points lie within 1.5
// pixels of a point of a contour, then appends each contour (outer rings and
// holes, in order) as a closed polyline. Without contours nothing changes.
void MergeContoursIntoPolylines(TracedSymbolView& view);

// The ring with its first point appended; nothing for fewer than 3 points.
std::optional<SymbolPointList> CloseRingCopy(const SymbolPointList& ring);
