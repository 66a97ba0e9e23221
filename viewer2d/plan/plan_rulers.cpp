/*
 * Turns a window size, zoom and pan into the two rulers of a plan, either as labels placed in
 * pixels or as lines and texts recorded on a canvas in metres. Both paths begin with
 * ComputeRulerLayout and stop if it is not valid, since the ranges and step are filled in only for
 * a valid layout. Each then walks the horizontal and the vertical range with ForEachRulerTick,
 * whose callback picks what to emit from the tick class. Ticks are counted from zero of the plane,
 * so panning moves them with the plan.
 */
#include "viewer2d/plan/plan_rulers.h"

#include <algorithm>
#include <cmath>

namespace {

// Holds at zoom 1. Pan offsets are divided by this and not by the zoomed scale, so the plane point
// at the window centre stays put when the zoom changes.
constexpr double kPixelsPerMetre = 25.0;
constexpr double kFoot = 0.3048;
constexpr double kTickTolerance = 0.0005;
// In metres, so the gap grows with the zoom: 0.12 * 25 = 3 pixels at zoom 1.
constexpr double kLabelGap = 0.12;
constexpr float kLabelSize = 0.12f;

bool NearWhole(double value) { return std::fabs(value - std::round(value)) <= kTickTolerance; }

CanvasColor ColorOf(const std::array<float, 3>& rgb) { return {rgb[0], rgb[1], rgb[2], 1.0f}; }

// Drops alpha; ColorOf puts 1 in its place, so a translucent ruler colour is still drawn opaque.
std::array<float, 3> Rgb(const CanvasColor& color) { return {color[0], color[1], color[2]}; }

std::string FormatWhole(double units, const char* suffix) { return std::to_string(std::lround(units)) + suffix; }

std::string TickText(double value, bool imperial);

}  // namespace

RulerAxisSelection SelectRulerAxes(const RulerParams& params) {
    RulerAxisSelection axes;
    switch (params.view) {
    case Viewer2DView::Front:
        // The braces fill the fields in declaration order: horizontal position, vertical position,
        // then the colours. A ruler's position is measured across it, so xRulerPosition is the v
        // at which the x ruler lies.
        axes = {params.xRulerPosition, params.zRulerPosition, params.xRulerColor, params.zRulerColor};
        break;
    case Viewer2DView::Side:
        axes = {params.yRulerPosition, params.zRulerPosition, params.yRulerColor, params.zRulerColor};
        break;
    default:
        axes = {params.xRulerPosition, params.yRulerPosition, params.xRulerColor, params.yRulerColor};
        break;
    }
    return axes;
}

CanvasStroke ResolveRulerStroke(bool dark, const std::array<float, 3>& rgb) {
    CanvasStroke stroke;
    stroke.width = 1.0f;
    const bool black = rgb[0] == 0.0f && rgb[1] == 0.0f && rgb[2] == 0.0f;
    const bool white = rgb[0] == 1.0f && rgb[1] == 1.0f && rgb[2] == 1.0f;
    // Exact comparison: a near-white such as 0.99 counts as an ordinary colour and is kept on
    // either background.
    if (black || white) {
        const float c = dark ? 1.0f : 0.0f;
        stroke.color = {c, c, c, 1.0f};
    } else {
        stroke.color = ColorOf(rgb);
    }
    return stroke;
}

int ClassifyRulerTick(double value, double origin, bool imperial) {
    const double d = value - origin;
    if (imperial) {
        // Whole units are tested first because they pass the half-unit test too: 2 ft is 0.6096 m,
        // which is 2 whole feet but also 4 half feet.
        if (NearWhole(d / kFoot))
            return 2;
        if (NearWhole(d / (kFoot * 0.5)))
            return 1;
        return 0;
    }
    if (NearWhole(d))
        return 2;
    if (NearWhole(2.0 * d))
        return 1;
    return 0;
}

std::string FormatRulerMetres(double value) {
    if (std::fabs(value) < 0.0001)
        return "0 m";
    // Rounds halves away from zero, so 2.5 would read "3 m"; callers here pass only class 2 ticks,
    // where rounding just removes float noise.
    return FormatWhole(value, " m");
}

std::string FormatRulerFeet(double value) {
    if (std::fabs(value) < 0.0001)
        return "0 ft";
    return FormatWhole(value / kFoot, " ft");
}

namespace {
std::string TickText(double value, bool imperial) {
    return imperial ? FormatRulerFeet(value) : FormatRulerMetres(value);
}
}  // namespace

RulerLayout ComputeRulerLayout(const RulerParams& params) {
    RulerLayout layout;
    const double scale = static_cast<double>(params.zoom) * kPixelsPerMetre;
    // Written as a negated comparison so that a NaN zoom is rejected as well; the divisions by
    // scale below rely on it.
    if (params.width < 1 || params.height < 1 || !(scale > 0.0)) {
        return layout;
    }
    layout.valid = true;
    layout.scale = static_cast<float>(scale);
    // Half the window in metres: 800 pixels at zoom 1 give 800 / 25 * 0.5 = 16. With offsetX = 50
    // the centre is -2, so the visible range is -18 to 14.
    const double hw = params.width / scale * 0.5;
    const double hh = params.height / scale * 0.5;
    const double centreH = -params.offsetX / kPixelsPerMetre;
    const double centreV = -params.offsetY / kPixelsPerMetre;
    layout.hMin = centreH - hw;
    layout.hMax = centreH + hw;
    layout.vMin = centreV - hh;
    layout.vMax = centreV + hh;
    // Keeps short ticks at least 1 cm long and long ticks no shorter than short ones, whatever
    // lengths are passed in.
    layout.smallLength = std::max(0.01, static_cast<double>(params.smallTickLength));
    layout.largeLength = std::max(layout.smallLength, static_cast<double>(params.largeTickLength));
    layout.step = params.imperial ? kFoot * 0.5 : 0.5;
    layout.axes = SelectRulerAxes(params);
    return layout;
}

void ForEachRulerTick(double from, double to, double step, bool imperial,
                      const std::function<void(double value, int tickClass)>& visit) {
    // A step of zero or NaN would break the division below, and an infinite upper end would keep
    // the loop from ending.
    if (!(step > 0.0) || !std::isfinite(from) || !std::isfinite(to))
        return;
    // Each value is k times the step: a running sum would drift past the
    // tick tolerance far from the origin and lose whole units.
    for (long long k = static_cast<long long>(std::ceil(from / step));; ++k) {
        const double u = static_cast<double>(k) * step;
        // The 0.1 mm of slack keeps a tick on the upper edge that rounding has pushed just past
        // it.
        if (u > to + 0.0001)
            break;
        // With the layout's half-unit steps, an even k gives class 2 and an odd k class 1: in
        // metres, k = 3 is 1.5, a short tick.
        visit(u, ClassifyRulerTick(u, 0.0, imperial));
    }
}

std::vector<RulerLabel> BuildRulerLabels(const RulerParams& params, bool dark) {
    std::vector<RulerLabel> labels;
    const RulerLayout layout = ComputeRulerLayout(params);
    if (!layout.valid)
        return labels;
    const double s = layout.scale;
    const double w2 = params.width / 2.0;
    const double h2 = params.height / 2.0;
    const double offH = params.offsetX / kPixelsPerMetre;
    const double offV = params.offsetY / kPixelsPerMetre;
    const double p = layout.axes.horizontalPosition;
    const double q = layout.axes.verticalPosition;
    const CanvasColor hColor = ResolveRulerStroke(dark, Rgb(layout.axes.horizontalColor)).color;
    const CanvasColor vColor = ResolveRulerStroke(dark, Rgb(layout.axes.verticalColor)).color;
    ForEachRulerTick(layout.hMin, layout.hMax, layout.step, params.imperial, [&](double u, int tickClass) {
        if (tickClass != 2)
            return;
        RulerLabel label;
        // Inverse of the layout's range: u = hMin lands on pixel 0 and u = hMax on the window
        // width.
        label.x = static_cast<float>(w2 + (offH + u) * s);
        // Subtracted because window y runs down while v runs up. At zoom 1, height 600, no pan,
        // ruler at 0 and a 0.2 m long tick, y = 300 - 0.32 * 25 = 292.
        label.y = static_cast<float>(h2 - (p + layout.largeLength + kLabelGap + offV) * s);
        label.text = TickText(u, params.imperial);
        label.centerX = true;
        label.color = hColor;
        labels.push_back(std::move(label));
    });
    ForEachRulerTick(layout.vMin, layout.vMax, layout.step, params.imperial, [&](double u, int tickClass) {
        if (tickClass != 2)
            return;
        RulerLabel label;
        // Same offset past the long tick as for the horizontal ruler, but along h, so here the
        // label is centred in y instead.
        label.x = static_cast<float>(w2 + (q + layout.largeLength + kLabelGap + offH) * s);
        label.y = static_cast<float>(h2 - (offV + u) * s);
        label.text = TickText(u, params.imperial);
        label.centerY = true;
        label.color = vColor;
        labels.push_back(std::move(label));
    });
    return labels;
}

void RecordRulers(const RulerParams& params, bool dark, ICanvas2D& canvas) {
    const RulerLayout layout = ComputeRulerLayout(params);
    if (!layout.valid)
        return;
    const float p = layout.axes.horizontalPosition;
    const float q = layout.axes.verticalPosition;
    const CanvasStroke hStroke = ResolveRulerStroke(dark, Rgb(layout.axes.horizontalColor));
    const CanvasStroke vStroke = ResolveRulerStroke(dark, Rgb(layout.axes.verticalColor));
    auto f = [](double v) { return static_cast<float>(v); };
    // The source key is canvas state that applies to the calls after it, so it has to be set
    // before the first baseline.
    canvas.SetSourceKey(kRulerSource);
    canvas.DrawLine(f(layout.hMin), p, f(layout.hMax), p, hStroke);
    canvas.DrawLine(q, f(layout.vMin), q, f(layout.vMax), vStroke);
    auto style = [](const CanvasStroke& stroke) {
        TextStyle text;
        text.fontFamily.clear();
        text.fontSize = kLabelSize;
        text.color = stroke.color;
        text.outlineColor = {0.0f, 0.0f, 0.0f, 1.0f};
        return text;
    };
    TextStyle hText = style(hStroke);
    // Centred under its tick, so that a print can thin the labels out
    // evenly on both sides of each.
    hText.hAlign = 1;
    const TextStyle vText = style(vStroke);
    ForEachRulerTick(layout.hMin, layout.hMax, layout.step, params.imperial, [&](double u, int tickClass) {
        if (tickClass == 0)
            return;
        const double length = tickClass == 2 ? layout.largeLength : layout.smallLength;
        canvas.DrawLine(f(u), p, f(u), f(p + length), hStroke);
        if (tickClass == 2) {
            canvas.SetSourceKey(kRulerHorizontalLabelSource);
            canvas.DrawText(f(u), f(p + layout.largeLength + kLabelGap), TickText(u, params.imperial), hText);
            // Switches back after the text; otherwise the next tick line would be recorded under
            // the label key.
            canvas.SetSourceKey(kRulerSource);
        }
    });
    ForEachRulerTick(layout.vMin, layout.vMax, layout.step, params.imperial, [&](double u, int tickClass) {
        if (tickClass == 0)
            return;
        const double length = tickClass == 2 ? layout.largeLength : layout.smallLength;
        // Mirrors the horizontal walk with the coordinates swapped: the tick starts on the
        // baseline at h = q and extends towards larger h.
        canvas.DrawLine(q, f(u), f(q + length), f(u), vStroke);
        if (tickClass == 2) {
            canvas.SetSourceKey(kRulerVerticalLabelSource);
            canvas.DrawText(f(q + layout.largeLength + kLabelGap), f(u), TickText(u, params.imperial), vText);
            canvas.SetSourceKey(kRulerSource);
        }
    });
}
