#pragma once
// The two rulers of a 2D plan: which view-plane lines they sit on and in
// which colours, their ticks (every half metre or half foot, long ones on
// whole units), the label texts of the long ticks, the labels placed in
// window pixels and the rulers recorded into a 2D canvas. View-plane
// coordinates are metres, h to the right and v up.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "viewer2d/canvas/canvas2d.h"
#include "viewer2d/viewer2d_types.h"

// What a frame hands to the ruler functions.
struct RulerParams {
    int width = 0;   // client pixels
    int height = 0;  // client pixels
    float zoom = 1.0f;
    float offsetX = 0.0f;  // pixels at zoom 1
    float offsetY = 0.0f;
    float smallTickLength = 0.1f;  // metres
    float largeTickLength = 0.2f;  // metres
    float xRulerPosition = 0.0f;   // metres
    float yRulerPosition = 0.0f;
    float zRulerPosition = 0.0f;
    CanvasColor xRulerColor{0.0f, 0.0f, 0.0f, 1.0f};
    CanvasColor yRulerColor{0.0f, 0.0f, 0.0f, 1.0f};
    CanvasColor zRulerColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool imperial = false;
    Viewer2DView view = Viewer2DView::Top;
};

// The horizontal ruler runs along h at v = horizontalPosition; the vertical
// one along v at h = verticalPosition.
struct RulerAxisSelection {
    float horizontalPosition = 0.0f;
    float verticalPosition = 0.0f;
    CanvasColor horizontalColor{0.0f, 0.0f, 0.0f, 1.0f};
    CanvasColor verticalColor{0.0f, 0.0f, 0.0f, 1.0f};
};

// A label in window pixels (origin top-left, y down).
struct RulerLabel {
    float x = 0.0f;
    float y = 0.0f;
    std::string text;
    bool centerX = false;
    bool centerY = false;
    CanvasColor color{0.0f, 0.0f, 0.0f, 1.0f};
};

// Front: x ruler horizontal, z ruler vertical; Side: y and z; Top and every
// other view: x and y.
RulerAxisSelection SelectRulerAxes(const RulerParams& params);

// Exact black or exact white follows the background (white on dark, black
// on light); any other colour stays, opaque. Width 1.
CanvasStroke ResolveRulerStroke(bool dark, const std::array<float, 3>& rgb);

// 2 for a long tick (a whole metre, or a whole foot in imperial units), 1
// for a short one (a half unit), 0 for none; within 0.0005 of the unit.
int ClassifyRulerTick(double value, double origin, bool imperial);

// "0 m" near 0, else the nearest whole metre ("3 m", "-2 m").
std::string FormatRulerMetres(double value);
// "0 ft" near 0, else the nearest whole foot ("1 ft", "-2 ft").
std::string FormatRulerFeet(double value);

// The visible part of the view plane and the two rulers' geometry, shared by
// the drawing on screen, the labels and the recording.
struct RulerLayout {
    bool valid = false;
    float scale = 0.0f;  // pixels per metre
    double hMin = 0.0, hMax = 0.0, vMin = 0.0, vMax = 0.0;
    double smallLength = 0.01;
    double largeLength = 0.01;
    double step = 0.5;
    RulerAxisSelection axes;
};
// Not valid for an empty window or a scale that is not positive.
RulerLayout ComputeRulerLayout(const RulerParams& params);

// Calls `visit` with each tick value of [from, to] (as whole multiples of
// the step, so that no sum drifts) and its class, in increasing order.
void ForEachRulerTick(double from, double to, double step, bool imperial,
                      const std::function<void(double value, int tickClass)>& visit);

// The labels of the long ticks: the horizontal ruler's first, then the
// vertical one's, each in increasing order. Empty for an empty window.
std::vector<RulerLabel> BuildRulerLabels(const RulerParams& params, bool dark);

// Records both rulers in view-plane metres: the two baselines, then each
// tick of the horizontal ruler with the text of a long one, then those of
// the vertical ruler. Texts are 0.12 m high, the horizontal ruler's centred
// under their ticks; all under the ruler source keys of viewer2d_types.
void RecordRulers(const RulerParams& params, bool dark, ICanvas2D& canvas);
