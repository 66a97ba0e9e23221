#pragma once
// The shapes a plan capture records for a mesh, in plan coordinates: the
// area its triangles cover as a few polygons (instead of one polygon per
// triangle), and its outline edges with the ones that fall on one line
// merged. Both keep the picture: a polygon fills exactly the points its
// triangles fill, and merged lines stroke exactly the points the lines did.

#include <array>
#include <cstdint>
#include <vector>

// Which vertices of a mesh stand at the same place, and whether its
// triangles close a surface (every edge shared by exactly two triangles
// running it in opposite directions).
struct CaptureWeld {
    std::vector<std::uint32_t> ids;  // per vertex: the first vertex at its place
    bool closed = false;
};

CaptureWeld BuildCaptureWeld(const std::vector<float>& vertices, const std::vector<std::uint32_t>& indices);

// The polygons (x and y interleaved) that cover what the triangles cover
// once projected: `xy` holds the projected point of every vertex. Triangles
// joined by an edge form one polygon, whose holes and separate rings are
// joined to it by lines running there and back again (they add nothing
// under the even-odd or the non-zero rule). Triangles seen edge-on add
// nothing; of a closed surface only the triangles facing one way are kept
// (they cover the whole of it); points on a straight run are left out.
std::vector<std::vector<float>> CaptureFillPolygons(const CaptureWeld& weld, const std::vector<std::uint32_t>& indices,
                                                    const std::vector<float>& xy);

// Segments (x0, y0, x1, y1) with the ones of one line that overlap or touch
// merged into one, repeats dropped, and segments of no length dropped (a
// mesh edge seen end-on). Segments within 1e-5 of one line count as on it.
std::vector<std::array<float, 4>> MergeCaptureSegments(const std::vector<std::array<float, 4>>& segments);
