#pragma once
// The geometry of hit tests: the matrices of the drawn frame, a ray through
// a window pixel, the world point under a pixel from the depth buffer, the
// slab test of a ray against a box, and boxes projected to window
// rectangles (y downward).

#include <array>
#include <cfloat>

#include "viewer3d/contexts/viewer3d_contexts.h"

struct GLMatrixSnapshot {
    std::array<double, 16> modelview{};
    std::array<double, 16> projection{};
    std::array<int, 4> viewport{0, 0, 0, 0};
};

// Window pixels, y downward; empty until widened.
struct ScreenRect {
    double minX = DBL_MAX;
    double minY = DBL_MAX;
    double maxX = -DBL_MAX;
    double maxY = -DBL_MAX;

    void Widen(double x, double y);
};

struct PickRay {
    std::array<double, 3> origin{0.0, 0.0, 0.0};
    std::array<double, 3> direction{0.0, 0.0, 1.0};

    // Slab test; the entry distance is 0 when the origin is inside the box,
    // and a ray parallel to an axis on a face counts as inside on that axis.
    bool IntersectBox(const BoundingBox& box, double& entry) const;
};

// The current OpenGL matrices and viewport.
GLMatrixSnapshot CaptureGLMatrices();
ViewMatrices ToViewMatrices(const GLMatrixSnapshot& snapshot);

bool BuildPickRay(int x, int y, int height, const GLMatrixSnapshot& matrices, PickRay& ray);
// The world point drawn at the pixel; false over the background (depth 1).
bool ReadDepthWorldPoint(int x, int y, int height, const GLMatrixSnapshot& matrices, std::array<double, 3>& point);

// Projects the eight corners; true when one lies in depth 0..1 (the nearest
// such depth optionally returned).
bool ProjectBoxForPick(const BoundingBox& box, const GLMatrixSnapshot& matrices, int height, ScreenRect& rect,
                       double* nearestDepth = nullptr);
// True when a corner projected at all; `inFront` when one lies in depth 0..1.
bool ProjectBoxScreenBounds(const BoundingBox& box, const ViewMatrices& view, ScreenRect& rect, bool& inFront);
// The same with the height given (window y = height - projected y).
bool ProjectBoxCorners(const float minCorner[3], const float maxCorner[3], const double* modelview,
                       const double* projection, const int* viewport, int height, ScreenRect& rect, bool& inFront,
                       double* nearestDepth);
// Off the window (0..width, 0..height), or below `minPixels` in both width
// and height.
bool IsScreenRectOutside(const ScreenRect& rect, double width, double height, double minPixels);
