/*
 * Converts between window pixels and world space through a pair of OpenGL matrices and a viewport.
 * Inward, a pixel is unprojected to a ray or, with its depth value, to a surface point; outward,
 * the corners of a box are projected to a window rectangle. OpenGL counts window y from the
 * bottom, so both ways flip it with the height, and a pick has to use the same height throughout.
 * Capturing the matrices and reading the depth need the current OpenGL context; the rest is
 * arithmetic on the values passed in.
 */
#include <GL/glew.h>

#include "viewer3d/picking/pick_geometry.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

void ScreenRect::Widen(double x, double y) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
}

bool PickRay::IntersectBox(const BoundingBox& box, double& entry) const {
    // Starting at 0 rejects boxes behind the origin. Along +x from x = 0, a box from 2 to 5 gives
    // entry 2, while one from -5 to -2 leaves tFar at -2, below tNear.
    double tNear = 0.0;
    double tFar = DBL_MAX;
    const double mins[3] = {box.minX, box.minY, box.minZ};
    const double maxs[3] = {box.maxX, box.maxY, box.maxZ};
    for (int axis = 0; axis < 3; ++axis) {
        const double o = origin[static_cast<std::size_t>(axis)];
        const double d = direction[static_cast<std::size_t>(axis)];
        // Dividing by a direction this small would give infinities or NaN, so the axis is decided
        // by whether the origin lies between the two faces.
        if (std::fabs(d) <= 1e-9) {
            if (o < mins[axis] || o > maxs[axis])
                return false;
            continue;
        }
        double t1 = (mins[axis] - o) / d;
        double t2 = (maxs[axis] - o) / d;
        if (t1 > t2)
            std::swap(t1, t2);
        tNear = std::max(tNear, t1);
        tFar = std::min(tFar, t2);
        if (tNear > tFar)
            return false;
    }
    entry = tNear;
    return true;
}

GLMatrixSnapshot CaptureGLMatrices() {
    GLMatrixSnapshot snapshot;
    glGetDoublev(GL_MODELVIEW_MATRIX, snapshot.modelview.data());
    glGetDoublev(GL_PROJECTION_MATRIX, snapshot.projection.data());
    glGetIntegerv(GL_VIEWPORT, snapshot.viewport.data());
    return snapshot;
}

ViewMatrices ToViewMatrices(const GLMatrixSnapshot& snapshot) {
    ViewMatrices view;
    view.viewport = snapshot.viewport;
    view.modelview = snapshot.modelview;
    view.projection = snapshot.projection;
    return view;
}

bool BuildPickRay(int x, int y, int height, const GLMatrixSnapshot& m, PickRay& ray) {
    const double wx = x;
    const double wy = static_cast<double>(height - y);
    double n[3];
    double f[3];
    // Depth 0 is the near plane and depth 1 the far plane, so the ray starts on the near plane and
    // entry distances count from there. Unprojecting fails for matrices that cannot be inverted.
    if (gluUnProject(wx, wy, 0.0, m.modelview.data(), m.projection.data(), m.viewport.data(), &n[0], &n[1], &n[2]) !=
            GL_TRUE ||
        gluUnProject(wx, wy, 1.0, m.modelview.data(), m.projection.data(), m.viewport.data(), &f[0], &f[1], &f[2]) !=
            GL_TRUE) {
        return false;
    }
    const double d[3] = {f[0] - n[0], f[1] - n[1], f[2] - n[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written as a negation so that a NaN length is refused as well; `ray` is still unchanged
    // here.
    if (!(length > 1e-12))
        return false;
    ray.origin = {n[0], n[1], n[2]};
    ray.direction = {d[0] / length, d[1] / length, d[2] / length};
    return true;
}

bool ReadDepthWorldPoint(int x, int y, int height, const GLMatrixSnapshot& m, std::array<double, 3>& point) {
    // Preset to the background depth, so a read that delivers nothing counts as a miss.
    GLfloat depth = 1.0f;
    glReadPixels(x, height - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    if (!(depth < 1.0f))
        return false;
    double p[3];
    if (gluUnProject(static_cast<double>(x), static_cast<double>(height - y), static_cast<double>(depth),
                     m.modelview.data(), m.projection.data(), m.viewport.data(), &p[0], &p[1], &p[2]) != GL_TRUE) {
        return false;
    }
    point = {p[0], p[1], p[2]};
    return true;
}

bool ProjectBoxCorners(const float minCorner[3], const float maxCorner[3], const double* modelview,
                       const double* projection, const int* viewport, int height, ScreenRect& rect, bool& inFront,
                       double* nearestDepth) {
    rect = ScreenRect{};
    inFront = false;
    bool projected = false;
    double nearest = DBL_MAX;
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the index choose the corner: 5 is binary 101 and takes max x, min y
        // and max z.
        const double x = (corner & 1) ? maxCorner[0] : minCorner[0];
        const double y = (corner & 2) ? maxCorner[1] : minCorner[1];
        const double z = (corner & 4) ? maxCorner[2] : minCorner[2];
        double wx = 0, wy = 0, wz = 0;
        if (gluProject(x, y, z, modelview, projection, viewport, &wx, &wy, &wz) != GL_TRUE)
            continue;
        projected = true;
        // Corners outside depth 0..1 widen the rectangle too; only `inFront` and the nearest depth
        // are limited to that range.
        rect.Widen(wx, static_cast<double>(height) - wy);
        if (wz >= 0.0 && wz <= 1.0) {
            inFront = true;
            nearest = std::min(nearest, wz);
        }
    }
    if (nearestDepth && inFront)
        *nearestDepth = nearest;
    return projected;
}

bool ProjectBoxForPick(const BoundingBox& box, const GLMatrixSnapshot& m, int height, ScreenRect& rect,
                       double* nearestDepth) {
    const float lo[3] = {box.minX, box.minY, box.minZ};
    const float hi[3] = {box.maxX, box.maxY, box.maxZ};
    bool inFront = false;
    ProjectBoxCorners(lo, hi, m.modelview.data(), m.projection.data(), m.viewport.data(), height, rect, inFront,
                      nearestDepth);
    return inFront;
}

bool ProjectBoxScreenBounds(const BoundingBox& box, const ViewMatrices& view, ScreenRect& rect, bool& inFront) {
    const float lo[3] = {box.minX, box.minY, box.minZ};
    const float hi[3] = {box.maxX, box.maxY, box.maxZ};
    return ProjectBoxCorners(lo, hi, view.modelview.data(), view.projection.data(), view.viewport.data(),
                             view.viewport[3], rect, inFront, nullptr);
}

bool IsScreenRectOutside(const ScreenRect& rect, double width, double height, double minPixels) {
    if (rect.maxX < 0.0 || rect.minX > width || rect.maxY < 0.0 || rect.minY > height)
        return true;
    // Both sides have to be too small: with a threshold of 2, a bar of 200 by 1 pixels stays.
    return minPixels > rect.maxX - rect.minX && minPixels > rect.maxY - rect.minY;
}
