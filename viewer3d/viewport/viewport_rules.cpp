/*
 * Turns plain numbers into viewport decisions: a setting into a sample level, a window size into
 * an export angle, camera matrices into a horizon height, list lengths into menu ids. The free
 * functions keep no state. ViewportMenuIds fixes its id ranges on construction, and Decode reads
 * an id back against them, so an id must be decoded with the same counts it was made with.
 */
#include "viewer3d/viewport/viewport_rules.h"

#include <algorithm>
#include <cmath>

#include <GL/glu.h>

int AntialiasLevelFromSetting(float value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // Clamping before rounding keeps a huge setting within what lround can return.
    const long rounded = std::lround(std::clamp(value, -10.0f, 10.0f));
    return static_cast<int>(std::clamp(rounded, 0L, 2L));
}

double ExportFieldOfViewDegrees(int windowWidth, int windowHeight) {
    const double pi = std::acos(-1.0);
    if (windowWidth < 1 || windowHeight < 1) {
        return 45.0;
    }
    const double aspect = static_cast<double>(windowWidth) / windowHeight;
    const double exportAspect = static_cast<double>(kExportImageWidth) / kExportImageHeight;
    if (aspect <= exportAspect) {
        return 45.0;
    }
    // Scales the tangent, not the angle: a 2560 x 1080 window is 4/3 as wide as 16:9, so 0.414
    // becomes 0.552 and the angle about 57.8 degrees.
    const double angle = 2.0 * std::atan(std::tan(22.5 * pi / 180.0) * aspect / exportAspect) * 180.0 / pi;
    return std::clamp(angle, 45.0, 170.0);
}

float HorizonNdc(const ViewMatrices& matrices) {
    const int viewportHeight = matrices.viewport[3];
    if (viewportHeight <= 0) {
        return -0.05f;
    }
    const double pi = std::acos(-1.0);
    bool found = false;
    double highest = 0.0;
    for (int i = 0; i < 48; ++i) {
        const double angle = 2.0 * pi * i / 48.0;
        double wx = 0.0;
        double wy = 0.0;
        double wz = 0.0;
        if (gluProject(2000.0 * std::cos(angle), 2000.0 * std::sin(angle), 0.0, matrices.modelview.data(),
                       matrices.projection.data(), matrices.viewport.data(), &wx, &wy, &wz) != GL_TRUE) {
            continue;
        }
        // Only a point on screen shows the horizon: looking down, the ring
        // points in front of the eye lie far outside the window.
        if (wz < 0.0 || wz > 1.0 || wx < matrices.viewport[0] || wx > matrices.viewport[0] + matrices.viewport[2] ||
            wy < matrices.viewport[1] || wy > matrices.viewport[1] + viewportHeight) {
            // Under a perspective projection, points behind the eye still project, but with a
            // depth above 1, which drops them here.
            continue;
        }
        if (!found || wy > highest) {
            highest = wy - matrices.viewport[1];
            found = true;
        }
    }
    if (!found) {
        return -0.05f;
    }
    return std::clamp(static_cast<float>(highest / viewportHeight * 2.0 - 1.0), -0.85f, 0.85f);
}

ViewportMenuIds::ViewportMenuIds(std::size_t typeCount, std::size_t positionCount)
    : typeCount_(typeCount), positionCount_(positionCount) {
    // Must be set before styleBase_, since Position() reads it. With 250 types the last type id is
    // 7150 and this becomes 7151.
    noPosition_ = std::max(7100, FixtureType(typeCount));
    styleBase_ = std::max(7200, Position(positionCount));
}

ViewportMenuChoice ViewportMenuIds::Decode(int id) const {
    if (id >= styleBase_ && id < styleBase_ + 8) {
        return {ViewportMenuAction::RenderStyle, static_cast<std::size_t>(id - styleBase_)};
    }
    if (id == ExportImage()) {
        return {ViewportMenuAction::ExportImage, 0};
    }
    if (id == kAllFixtures) {
        return {ViewportMenuAction::AllFixtures, 0};
    }
    // Testing the id first keeps the subtraction from going negative and wrapping to a huge index.
    if (id > kAllFixtures && static_cast<std::size_t>(id - kAllFixtures - 1) < typeCount_) {
        return {ViewportMenuAction::FixtureType, static_cast<std::size_t>(id - kAllFixtures - 1)};
    }
    if (id == noPosition_) {
        return {ViewportMenuAction::NoPosition, 0};
    }
    if (id > noPosition_ && static_cast<std::size_t>(id - noPosition_ - 1) < positionCount_) {
        return {ViewportMenuAction::Position, static_cast<std::size_t>(id - noPosition_ - 1)};
    }
    return {};
}
