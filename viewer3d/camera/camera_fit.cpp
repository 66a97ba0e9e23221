/*
 * Finds how far the orbit camera must stand back for a box to fit the window. FitCameraToScene
 * merges the bounds of the selected items, or of everything, into one box and passes it to
 * FitCameraToBox, which rebuilds the camera's axes from its current yaw and pitch, takes the
 * largest distance a corner asks for, and sets target and distance. Every refusal comes before the
 * first camera change.
 */
#include "viewer3d/camera/camera_fit.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "viewer3d/camera/orbit_camera.h"
#include "viewer3d/contexts/viewer3d_contexts.h"

namespace {

using Vec3 = std::array<float, 3>;

constexpr float kPi = 3.1415927f;

float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 NormalisedOr(const Vec3& v, const Vec3& fallback) {
    const float length = std::sqrt(Dot(v, v));
    if (length <= 1e-6f) {
        return fallback;
    }
    return {v[0] / length, v[1] / length, v[2] / length};
}

void Widen(BoundingBox& bounds, const BoundingBox& box) {
    bounds.minX = std::min(bounds.minX, box.minX);
    bounds.minY = std::min(bounds.minY, box.minY);
    bounds.minZ = std::min(bounds.minZ, box.minZ);
    bounds.maxX = std::max(bounds.maxX, box.maxX);
    bounds.maxY = std::max(bounds.maxY, box.maxY);
    bounds.maxZ = std::max(bounds.maxZ, box.maxZ);
}

}  // namespace

bool FitCameraToScene(const ISelectionContext& context, int width, int height, OrbitCamera& camera) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    const BoundsCache* maps[] = {&context.GetFixtureBounds(), &context.GetTrussBounds(),
                                 &context.GetSceneObjectBounds()};
    BoundingBox bounds;
    bool anySelected = false;
    for (const std::string& uuid : context.GetSelectedUuids()) {
        for (const BoundsCache* map : maps) {
            const auto it = map->find(uuid);
            if (it != map->end()) {
                Widen(bounds, it->second);
                // Set only once a box was found, so a selection without bounds still falls back to
                // framing everything.
                anySelected = true;
            }
        }
    }
    if (!anySelected) {
        for (const BoundsCache* map : maps) {
            for (const auto& [uuid, box] : *map) {
                Widen(bounds, box);
            }
        }
    }
    return FitCameraToBox({bounds.minX, bounds.minY, bounds.minZ}, {bounds.maxX, bounds.maxY, bounds.maxZ}, width,
                          height, camera);
}

bool FitCameraToBox(const std::array<float, 3>& minimum, const std::array<float, 3>& maximum, int width, int height,
                    OrbitCamera& camera) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    if (minimum[0] > maximum[0] || minimum[1] > maximum[1] || minimum[2] > maximum[2]) {
        return false;
    }
    const Vec3 centre{(minimum[0] + maximum[0]) * 0.5f, (minimum[1] + maximum[1]) * 0.5f,
                      (minimum[2] + maximum[2]) * 0.5f};

    const float psi = camera.currentYaw * kPi / 180.0f;
    const float theta = camera.currentPitch * kPi / 180.0f;
    const Vec3 fallback{0.0f, 1.0f, 0.0f};
    // Matches the direction from OrbitCamera's eye to its target: at yaw 0 and pitch 0 it is +y,
    // with right +x and up +z.
    const Vec3 forward =
        NormalisedOr({-std::sin(psi) * std::cos(theta), std::cos(psi) * std::cos(theta), -std::sin(theta)}, fallback);
    const Vec3 right = NormalisedOr(Cross(forward, {0.0f, 0.0f, 1.0f}), fallback);
    const Vec3 up = NormalisedOr(Cross(right, forward), fallback);

    const float halfTan = std::tan(22.5f * kPi / 180.0f);
    const float tv = std::max(halfTan, 0.01f);
    const float th = std::max(static_cast<float>(width) / static_cast<float>(height) * halfTan, 0.01f);
    float needed = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p{(corner & 1) ? maximum[0] : minimum[0], (corner & 2) ? maximum[1] : minimum[1],
                     (corner & 4) ? maximum[2] : minimum[2]};
        const Vec3 v{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        const float depth = Dot(v, forward);
        // A corner lies distance + depth in front of the eye, so it fits while its sideways offset
        // is at most (distance + depth) * tangent; solved for distance, that gives these terms,
        // and the last keeps the corner 0.1 in front. For a cube of side 2 at yaw 0 and pitch 0 in
        // a square window, the near corners need 1 / 0.414 + 1 = 3.41.
        needed =
            std::max({needed, std::fabs(Dot(v, right)) / th - depth, std::fabs(Dot(v, up)) / tv - depth, 0.1f - depth});
    }
    camera.SetTarget(centre[0], centre[1], centre[2]);
    // The 3 percent margin turns a needed 3.41 into 3.52; SetDistance then clamps to the camera's
    // limits.
    camera.SetDistance(std::max(0.2f, 1.03f * needed));
    return true;
}
