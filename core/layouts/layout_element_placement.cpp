/*
 * Turns a page size into the starting frame of a new element, by arithmetic with no shared state.
 * Sides are worked out first, because a centred or far-edge position depends on the rounded side.
 * Images stay in floating point until the end, so each scaling step keeps their proportions.
 */
#include "core/layouts/layout_element_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace layouts {
namespace {

// The whole number nearest to v, halves away from zero.
std::int32_t Nearest(double v) { return static_cast<std::int32_t>(std::round(v)); }

// A side of share `factor` of the page side, at least `minimum`, at most the page.
std::int32_t Side(double page, double factor, std::int32_t minimum) {
    // The page limit is applied last and beats the minimum: with factor 0.6 and minimum 120, a
    // page side of 595 gives 357, one of 150 gives 120 and one of 100 gives 100.
    return std::min(Nearest(page), std::max(Nearest(factor * page), minimum));
}

std::int32_t Centred(double page, std::int32_t size) { return std::max(0, Nearest((page - size) * 0.5)); }

}  // namespace

LayoutFrame PlaceNew2DViewFrame(double w, double h) {
    LayoutFrame frame;
    frame.width = Side(w, 0.6, 120);
    frame.height = Side(h, 0.6, 120);
    frame.x = Centred(w, frame.width);
    frame.y = Centred(h, frame.height);
    return frame;
}

LayoutFrame PlaceNewLegendFrame(double w, double h) {
    LayoutFrame frame;
    frame.width = Side(w, 0.35, 120);
    frame.height = Side(h, 0.4, 120);
    frame.x = std::max(0, Nearest(w - frame.width - 20));
    frame.y = 20;
    return frame;
}

LayoutFrame PlaceNewEventTableFrame(double w, double h) {
    LayoutFrame frame;
    frame.width = Side(w, 0.45, 140);
    frame.height = Side(h, 0.3, 140);
    frame.x = 20;
    frame.y = std::max(0, Nearest(h - frame.height - 20));
    return frame;
}

LayoutFrame PlaceNewTextFrame(double w, double h) {
    LayoutFrame frame;
    frame.width = Side(w, 0.35, 80);
    frame.height = Side(h, 0.14, 80);
    frame.x = Centred(w, frame.width);
    frame.y = 20;
    return frame;
}

LayoutFrame PlaceNewImageFrame(double w, double h, double aspectRatio) {
    const double a = aspectRatio > 0.0 ? aspectRatio : 1.0;
    double width = 0.4 * w;
    double height = width / a;
    if (height > 0.4 * h) {
        height = 0.4 * h;
        width = a * height;
    }
    if (width < 120.0 || height < 120.0) {
        const double s = std::max(120.0 / height, 120.0 / width);
        width *= s;
        height *= s;
    }
    // Runs after the growth, so the page wins over the 120 minimum: aspect 4 on a 400 x 400 page
    // goes from 160 x 40 to 480 x 120, then to 400 x 100.
    const double f = std::min(h / height, w / width);
    if (f < 1.0) {
        width *= f;
        height *= f;
    }
    LayoutFrame frame;
    frame.width = Nearest(width);
    frame.height = Nearest(height);
    frame.x = Centred(w, frame.width);
    frame.y = Centred(h, frame.height);
    return frame;
}

}  // namespace layouts
