/*
 * Paints symbols for the supports of a scene in the 2D top view, and separately draws a box as
 * twelve edges. For a symbol, the capacity picks a class, the class a figure of outline, two
 * filled quarters and two cross lines, and the support's layer or function the colour. The paint
 * helpers use the same points twice: for OpenGL, unless a symbol is being built, and for the
 * context's capture calls. Support figures are computed in scene metres, while the box is drawn in
 * its own coordinates and mapped by `placement` for the capture.
 */
#include <GL/glew.h>

#include "viewer3d/renderer/support_symbols.h"

#include <cmath>
#include <optional>

#include "core/scene/key_color.h"
#include "viewer3d/resources/scene_bounds.h"

namespace {

// Half the height of a symbol in metres: the figures reach from y - 0.25 to y + 0.25.
constexpr float kR = 0.25f;
constexpr float kPi = 3.14159265358979323846f;

// The point at height h on the line through a and b, by linear interpolation. From (0, 0.25) to
// (0.25, -0.25) at h = -0.0125, x is 0.25 * -0.2625 / -0.5 = 0.13125. A nearly level edge would
// divide by almost zero, so it yields a's x. Nothing clamps h to the edge.
Point2 EdgePointAt(const Point2& a, const Point2& b, float h) {
    if (std::fabs(b[1] - a[1]) <= 0.000001f)
        return {a[0], h};
    return {a[0] + (b[0] - a[0]) * (h - a[1]) / (b[1] - a[1]), h};
}

// The fan spreads from the first point, so the polygon must be convex or at least wholly visible
// from that point. Fewer than three points draw and record nothing.
void FillPolygon(IRenderContext& context, const std::vector<Point2>& points, float z, const std::array<float, 3>& c) {
    if (points.size() < 3)
        return;
    if (!context.IsBuildingSymbol()) {
        context.SetColor(c[0], c[1], c[2]);
        glBegin(GL_TRIANGLE_FAN);
        for (const Point2& p : points)
            glVertex3f(p[0], p[1], z);
        glEnd();
    }
    std::vector<Point3> points3;
    for (const Point2& p : points)
        points3.push_back({p[0], p[1], z});
    // The stroke has the fill's colour and width 0, so the outline is left to the separate line
    // calls.
    context.CapturePolygon(points3, CanvasStroke{{c[0], c[1], c[2], 1.0f}, 0.0f}, CanvasFill{{c[0], c[1], c[2], 1.0f}});
}

void ClosedLoop(IRenderContext& context, const std::vector<Point2>& points, float z, const std::array<float, 3>& c,
                float width) {
    if (points.size() < 2)
        return;
    if (!context.IsBuildingSymbol()) {
        glLineWidth(width);
        context.SetColor(c[0], c[1], c[2]);
        glBegin(GL_LINE_LOOP);
        for (const Point2& p : points)
            glVertex3f(p[0], p[1], z);
        glEnd();
        // Line width is global GL state; resetting it keeps later lines from inheriting this one.
        glLineWidth(1.0f);
    }
    const CanvasStroke stroke{{c[0], c[1], c[2], 1.0f}, width};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point2& a = points[i];
        // The modulo joins the last point to the first, as GL_LINE_LOOP does on screen: with four
        // points, i = 3 records the edge from 3 to 0.
        const Point2& b = points[(i + 1) % points.size()];
        context.CaptureLine({a[0], a[1], z}, {b[0], b[1], z}, stroke);
    }
}

void Line(IRenderContext& context, const std::array<Point2, 2>& line, float z, const std::array<float, 3>& c,
          float width) {
    if (!context.IsBuildingSymbol()) {
        glLineWidth(width);
        context.SetColor(c[0], c[1], c[2]);
        glBegin(GL_LINES);
        glVertex3f(line[0][0], line[0][1], z);
        glVertex3f(line[1][0], line[1][1], z);
        glEnd();
        glLineWidth(1.0f);
    }
    context.CaptureLine({line[0][0], line[0][1], z}, {line[1][0], line[1][1], z},
                        CanvasStroke{{c[0], c[1], c[2], 1.0f}, width});
}

}  // namespace

// Each limit is half the one before and belongs to the heavier class: 750 gives 1, 749 gives 2.
// The tests must stay in descending order. Zero, negative and NaN capacities fail every test and
// give 4.
int SupportCapacityClass(float capacityKg) {
    if (capacityKg >= 1500.0f)
        return 0;
    if (capacityKg >= 750.0f)
        return 1;
    if (capacityKg >= 375.0f)
        return 2;
    if (capacityKg >= 187.5f)
        return 3;
    return 4;
}

// Lays out the figure around (x, y): class 0 is a square, 1 a circle, 2 a triangle, 3 a diamond,
// and other values a pentagon. The upper right and lower left quarters are returned for colouring;
// the other two keep the colour of the outline's fill. Points are listed in order around each
// polygon, as the fan and the loop need.
SupportSymbolFigure BuildSupportSymbolFigure(int capacityClass, float x, float y) {
    SupportSymbolFigure f;
    const Point2 vTop{x, y + kR}, vBottom{x, y - kR};
    const std::array<Point2, 2> vertical{vBottom, vTop};
    const std::array<Point2, 2> horizontal{Point2{x - kR, y}, Point2{x + kR, y}};
    switch (capacityClass) {
    case 0:
        f.outline = {{x - kR, y - kR}, {x + kR, y - kR}, {x + kR, y + kR}, {x - kR, y + kR}};
        f.upperRight = {{x, y}, {x + kR, y}, {x + kR, y + kR}, {x, y + kR}};
        f.lowerLeft = {{x - kR, y - kR}, {x, y - kR}, {x, y}, {x - kR, y}};
        f.firstLine = vertical;
        f.secondLine = horizontal;
        break;
    case 1:
        // Forty points, 9 degrees apart. The point at 360 degrees is left out because the loop
        // closes itself.
        for (int i = 0; i < 40; ++i) {
            const float a = static_cast<float>(i) * 2.0f * kPi / 40.0f;
            f.outline.push_back({x + kR * std::cos(a), y + kR * std::sin(a)});
        }
        // The centre comes first so that the fan spreads from it and fills a quarter disc.
        f.upperRight.push_back({x, y});
        f.lowerLeft.push_back({x, y});
        // Twelve points, both ends included: i = 0 is at 0 degrees and i = 11 exactly a quarter
        // turn on. Adding pi gives the opposite quarter, from 180 to 270 degrees.
        for (int i = 0; i <= 11; ++i) {
            const float a = static_cast<float>(i) * (kPi / 2.0f) / 11.0f;
            f.upperRight.push_back({x + kR * std::cos(a), y + kR * std::sin(a)});
            f.lowerLeft.push_back({x + kR * std::cos(kPi + a), y + kR * std::sin(kPi + a)});
        }
        f.firstLine = horizontal;
        f.secondLine = vertical;
        break;
    case 2: {
        const Point2 apex{x, y + kR}, right{x + kR, y - kR}, left{x - kR, y - kR};
        // The cross line sits 0.0125 below the centre and has to end on the slanted sides, so its
        // ends are interpolated: x + 0.13125 and x - 0.13125.
        const float h = y - 0.0125f;
        const Point2 r = EdgePointAt(apex, right, h), l = EdgePointAt(apex, left, h);
        f.outline = {apex, right, left};
        f.upperRight = {apex, r, {x, h}};
        f.lowerLeft = {l, left, {x, y - kR}, {x, h}};
        f.firstLine = {l, r};
        f.secondLine = {apex, Point2{x, y - kR}};
        break;
    }
    case 3:
        f.outline = {{x, y + kR}, {x + kR, y}, {x, y - kR}, {x - kR, y}};
        f.upperRight = {{x, y}, {x + kR, y}, {x, y + kR}};
        f.lowerLeft = {{x, y}, {x - kR, y}, {x, y - kR}};
        f.firstLine = horizontal;
        f.secondLine = vertical;
        break;
    default: {
        const Point2 top{x, y + kR}, rs{x + 0.2125f, y + 0.0625f}, rb{x + 0.1375f, y - kR}, lb{x - 0.1375f, y - kR},
            ls{x - 0.2125f, y + 0.0625f};
        // Here the cross line is 0.0375 below the centre and meets the lower sides, which narrow
        // from 0.2125 to 0.1375, at x + 0.1885 and x - 0.1885.
        const float h = y - 0.0375f;
        const Point2 r = EdgePointAt(rs, rb, h), l = EdgePointAt(ls, lb, h);
        f.outline = {top, rs, rb, lb, ls};
        f.upperRight = {top, rs, r, {x, h}};
        f.lowerLeft = {l, lb, {x, y - kR}, {x, h}};
        f.firstLine = {l, r};
        f.secondLine = {top, Point2{x, y - kR}};
        break;
    }
    }
    return f;
}

// The layer's colour wins over the function's. A layer that is absent or whose colour does not
// parse leads on to the function.
std::array<float, 3> SupportSymbolColor(const Support& support, const MvrScene& scene) {
    const std::string layer = support.layer.empty() ? "No Layer" : support.layer;
    for (const auto& [uuid, entry] : scene.layers) {
        if (entry.name == layer) {
            if (const std::optional<core::RgbBytes> rgb = core::ParseHexColor(entry.color)) {
                return core::ToRgbColor(*rgb);
            }
            // The first layer of that name decides, even when its colour could not be read.
            break;
        }
    }
    // The hoist function takes precedence and the general one stands in when it is empty. The
    // comparisons below are exact, so they depend on the normalized spelling; any other result
    // ends in magenta.
    const std::string function =
        NormalizeHoistFunction(support.hoistFunction.empty() ? support.function : support.hoistFunction);
    if (function == "Audio")
        return {1.0f, 0.0f, 0.0f};
    if (function == "Video")
        return {0.0f, 1.0f, 0.0f};
    if (function == "Scenic")
        return {0.0f, 0.0f, 1.0f};
    if (function == "Extra")
        return {0.56f, 0.0f, 1.0f};
    if (function == "Other")
        return {0.78f, 0.64f, 0.78f};
    return {1.0f, 0.0f, 1.0f};
}

void DrawSupportSymbols(IRenderContext& context, const MvrScene& scene, const RenderFrameContext& frame) {
    if (!frame.is2DViewer || frame.view != Viewer2DView::Top)
        return;
    for (const auto& [uuid, support] : scene.supports) {
        const std::string layer = support.layer.empty() ? "No Layer" : support.layer;
        if (frame.hiddenLayers.count(layer) != 0 || !frame.DrawsItem(uuid))
            continue;
        const std::array<float, 3> color = SupportSymbolColor(support, scene);
        std::array<float, 3> outline = color;
        float width = 1.2f;
        // Hover is tested first and so wins over selection. A highlight recolours the outline and
        // cross lines and doubles their width from 1.2 to 2.4, but the quarters keep their colour.
        if (context.IsSelectionHighlightEnabled()) {
            if (context.IsHovered(support.uuid)) {
                outline = {0.0f, 1.0f, 0.0f};
                width = 2.4f;
            } else if (context.IsSelected(support.uuid)) {
                outline = {0.0f, 1.0f, 1.0f};
                width = 2.4f;
            }
        }
        // Millimetres to metres: 2500 becomes 2.5. Just the origin of the transform is used, so a
        // support's rotation does not turn its symbol.
        const float x = support.transform.o[0] * 0.001f;
        const float y = support.transform.o[1] * 0.001f;
        const float z = support.transform.o[2] * 0.001f;
        const SupportSymbolFigure f = BuildSupportSymbolFigure(SupportCapacityClass(support.capacityKg), x, y);
        // The pieces share one z, so their order matters: the white base first, the coloured
        // quarters over it, the lines last.
        FillPolygon(context, f.outline, z, {1.0f, 1.0f, 1.0f});
        FillPolygon(context, f.upperRight, z, color);
        FillPolygon(context, f.lowerLeft, z, color);
        ClosedLoop(context, f.outline, z, outline, width);
        Line(context, f.firstLine, z, outline, width);
        Line(context, f.secondLine, z, outline, width);
    }
}

// In a wireframe frame the box has plain edges with a highlight behind them, and outside the
// Wireframe mode also a white top. In other frames the state alone picks the edge colour. Nothing
// reaches OpenGL while a symbol is built, but the edges are still recorded.
void DrawWireframeBoxShape(IRenderContext& context, bool symbolCaptureProfile, float length, float height, float width,
                           float r, float g, float b, bool hovered, bool selected, bool wireframeFrame,
                           Viewer2DRenderMode mode, const std::function<Point3(const Point3&)>& placement) {
    const bool wireMode = mode == Viewer2DRenderMode::Wireframe;
    const float lineWidth = (!wireMode || symbolCaptureProfile) ? 2.0f : 1.0f;
    std::array<Point3, 8> corners{};
    // The bits of i choose the corner: bit 0 the far end in x, bit 1 the positive side in y, bit 2
    // the top. Corner 5 is (length, -width / 2, height). The box starts at x = 0, is centred on y
    // = 0 and stands on z = 0.
    for (int i = 0; i < 8; ++i) {
        corners[i] = {(i & 1) ? length : 0.0f, (i & 2) ? width * 0.5f : -width * 0.5f, (i & 4) ? height : 0.0f};
    }
    // Each pair differs in one bit of the corner number, which makes it an edge and not a
    // diagonal.
    static const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                      {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    const bool building = context.IsBuildingSymbol();
    const auto drawEdges = [&]() {
        glBegin(GL_LINES);
        for (const auto& e : kEdges) {
            glVertex3f(corners[e[0]][0], corners[e[0]][1], corners[e[0]][2]);
            glVertex3f(corners[e[1]][0], corners[e[1]][1], corners[e[1]][2]);
        }
        glEnd();
    };
    const auto record = [&](const std::array<float, 3>& c, float w) {
        if (!context.GetCaptureCanvas())
            return;
        // Works on a copy because the screen draws, some of them after recording, need the corners
        // unplaced.
        std::array<Point3, 8> mapped = corners;
        if (placement) {
            for (Point3& p : mapped)
                p = placement(p);
        }
        const CanvasStroke stroke{{c[0], c[1], c[2], 1.0f}, w};
        for (const auto& e : kEdges)
            context.CaptureLine(mapped[e[0]], mapped[e[1]], stroke);
    };
    if (wireframeFrame) {
        const std::array<float, 3> edge = wireMode ? std::array<float, 3>{r, g, b} : std::array<float, 3>{0, 0, 0};
        if (!building) {
            // The highlight goes first and 3 wider, so that the normal edges drawn over it leave a
            // coloured rim on both sides. It is not recorded.
            if (!context.ShouldSkipOutlines() && context.IsSelectionHighlightEnabled() && (hovered || selected)) {
                glLineWidth(lineWidth + 3.0f);
                hovered ? context.SetColor(0.0f, 1.0f, 0.0f) : context.SetColor(0.0f, 1.0f, 1.0f);
                drawEdges();
            }
            glLineWidth(lineWidth);
            context.SetColor(edge[0], edge[1], edge[2]);
            drawEdges();
        }
        record(edge, lineWidth);
        if (!building) {
            glLineWidth(1.0f);
            if (!wireMode) {
                // The top face lies in the plane of its four edges; the offset pushes its depth
                // back so that the fill does not fight with them. The order 4, 5, 7, 6 runs around
                // the face, where 4, 5, 6, 7 would cross itself.
                glEnable(GL_POLYGON_OFFSET_FILL);
                glPolygonOffset(1.0f, 1.0f);
                context.SetColor(1.0f, 1.0f, 1.0f);
                glBegin(GL_QUADS);
                glVertex3f(corners[4][0], corners[4][1], corners[4][2]);
                glVertex3f(corners[5][0], corners[5][1], corners[5][2]);
                glVertex3f(corners[7][0], corners[7][1], corners[7][2]);
                glVertex3f(corners[6][0], corners[6][1], corners[6][2]);
                glEnd();
                glDisable(GL_POLYGON_OFFSET_FILL);
            }
        }
    } else {
        // Hover comes before selection, and yellow is the resting colour. Unlike in the wireframe
        // branch, the highlight colour is also recorded.
        const std::array<float, 3> c = hovered    ? std::array<float, 3>{0, 1, 0}
                                       : selected ? std::array<float, 3>{0, 1, 1}
                                                  : std::array<float, 3>{1, 1, 0};
        if (!building) {
            context.SetColor(c[0], c[1], c[2]);
            drawEdges();
        }
        record(c, 1.0f);
    }
}
