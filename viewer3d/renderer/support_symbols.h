#pragma once
// Plan symbols of the supports (hoists) in the top view of a 2D plan, whose
// shape tells the capacity class and whose colours the layer or function,
// and the wireframe box drawn for a truss without a usable model. Both draw
// with immediate-mode OpenGL (skipped while a symbol is being built) and
// record what they draw into the capture canvas.

#include <array>
#include <functional>
#include <vector>

#include "core/scene/scene_types.h"
#include "viewer2d/viewer2d_types.h"
#include "viewer3d/renderer/render_frame.h"
#include "viewer3d/contexts/viewer3d_contexts.h"

using Point2 = std::array<float, 2>;

// 0: 1500 kg or more, 1: 750, 2: 375, 3: 187.5, 4: below (and not a number).
int SupportCapacityClass(float capacityKg);

// The figure of a class around (x, y): its outline, the two filled quarters
// and the two dividing lines in drawing order.
struct SupportSymbolFigure {
    std::vector<Point2> outline;
    std::vector<Point2> upperRight;
    std::vector<Point2> lowerLeft;
    std::array<Point2, 2> firstLine{};
    std::array<Point2, 2> secondLine{};
};
SupportSymbolFigure BuildSupportSymbolFigure(int capacityClass, float x, float y);

// The layer's colour when its text is exactly "#RRGGBB", else the colour of
// the normalised hoist function (or function field).
std::array<float, 3> SupportSymbolColor(const Support& support, const MvrScene& scene);

// Draws every support not on a hidden layer, only in the top view of a 2D
// plan frame.
void DrawSupportSymbols(IRenderContext& context, const MvrScene& scene, const RenderFrameContext& frame);

// The box x 0..length, y -width/2..width/2, z 0..height: twelve edges (x,
// then y, then z edges), highlight and, in filled plan modes, a white top.
// `placement` maps the local corners for recording.
void DrawWireframeBoxShape(IRenderContext& context, bool symbolCaptureProfile, float length, float height, float width,
                           float r, float g, float b, bool hovered, bool selected, bool wireframeFrame,
                           Viewer2DRenderMode mode, const std::function<Point3(const Point3&)>& placement);
