/*
 * Decides whether an already drawn plan image can be reused and by how many pixels it has to move.
 * PlanImageShift demands equal views apart from the offsets; PlanImagePlacement builds on it by
 * first giving the old view the new size.
 */
#include "viewer2d/plan/plan_image.h"

#include <cmath>
#include <tuple>

namespace {

// Any field added to PlanImageView that changes the picture must be listed here, or an outdated
// image would be reused.
auto Unmoved(const PlanImageView& v) {
    return std::tie(v.zoom, v.view, v.renderMode, v.width, v.height, v.dark, v.showGrid, v.gridStyle, v.gridColor,
                    v.gridAbove, v.layoutRender, v.hovered, v.stamp, v.moves, v.dragGeneration);
}

}  // namespace

std::optional<std::array<double, 2>> PlanImageShift(const PlanImageView& drawn, const PlanImageView& now,
                                                    double maxUncovered) {
    if (Unmoved(drawn) != Unmoved(now) || now.width <= 0 || now.height <= 0) {
        return std::nullopt;
    }
    // A point at offset o lies at (o + h/25 + half width in metres) x 25 x
    // zoom pixels: a change of the offset by 1 moves it by the zoom.
    const double dx = (static_cast<double>(now.offsetX) - drawn.offsetX) * now.zoom;
    const double dy = (static_cast<double>(now.offsetY) - drawn.offsetY) * now.zoom;
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::abs(dx) > maxUncovered * now.width ||
        std::abs(dy) > maxUncovered * now.height) {
        return std::nullopt;
    }
    return std::array<double, 2>{dx, dy};
}

std::optional<std::array<double, 2>> PlanImagePlacement(const PlanImageView& drawn, const PlanImageView& now) {
    if (drawn.width <= 0 || drawn.height <= 0) {
        return std::nullopt;
    }
    PlanImageView resized = drawn;
    resized.width = now.width;
    resized.height = now.height;
    const auto pan = PlanImageShift(resized, now, 1.0);
    if (!pan) {
        return std::nullopt;
    }
    // Growing from 800 to 1000 pixels wide adds 100. Rounding waits until both parts are summed.
    const double dx = (*pan)[0] + 0.5 * (now.width - drawn.width);
    const double dy = (*pan)[1] + 0.5 * (now.height - drawn.height);
    return std::array<double, 2>{std::round(dx), std::round(dy)};
}
