/*
 * Holds the helpers that item passes use around their drawing: choosing how a recorded symbol is
 * placed in a plan view, switching the controller's capture target, and picking colours and
 * shading for the frame. An item square to the view takes its placement from
 * SymbolPlacementForView; another is split by PoseForView into a turn and a residual that can be
 * recorded. Recording and uncaptured drawing both change the capture target through a scoped
 * guard, so the controller gets its former state back on every way out.
 */
#include <GL/glew.h>

#include "viewer3d/renderer/pass_support.h"

#include <algorithm>
#include <cmath>

#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/resources/scene_bounds.h"

namespace {

// For axes of unit length this allows a tilt of about 0.006 degrees.
constexpr float kSquareTolerance = 1e-4f;

// Puts the capture target back when it goes out of scope.
class CaptureTargetRestore {
public:
    explicit CaptureTargetRestore(Viewer3DController& controller)
        : controller_(controller), saved_(controller.GetCaptureTargetState()) {}
    ~CaptureTargetRestore() { controller_.SetCaptureTargetState(saved_); }
    // A copy would write the saved state back a second time, possibly over a newer one.
    CaptureTargetRestore(const CaptureTargetRestore&) = delete;
    CaptureTargetRestore& operator=(const CaptureTargetRestore&) = delete;
    const CaptureTargetState& Saved() const { return saved_; }

private:
    // Held by reference, so the controller must outlive the guard.
    Viewer3DController& controller_;
    CaptureTargetState saved_;
};

}  // namespace

// Turns about the view's own axis pass: in the top view a 30 degree turn about z leaves w at (0,
// 0, 1). A 1 degree tilt about x makes w.y about -0.017 and fails.
bool IsSquareToView(const Matrix& m, Viewer2DView view) {
    const auto small = [](float a, float b) {
        return std::fabs(a) <= kSquareTolerance && std::fabs(b) <= kSquareTolerance;
    };
    switch (view) {
    case Viewer2DView::Top:
    case Viewer2DView::Bottom:
        return small(m.w[0], m.w[1]);
    case Viewer2DView::Front:
        return small(m.v[0], m.v[2]);
    case Viewer2DView::Side:
        return small(m.u[1], m.u[2]);
    }
    return false;
}

// The first two numbers are where a unit step in s goes, the next two a unit step in t, the last
// two the offset. For an unturned item at (1, 2, 3) seen from the side, the symbol point (1, 0) is
// the placed point (1, 1, 3) and lands at (-1, 3).
Affine2D SymbolPlacementForView(const Matrix& m, Viewer2DView view) {
    if (view == Viewer2DView::Side) {
        // A symbol point (s, t) is the item's own point (0, -s, t); its plan
        // point is (-y, z) of the placed point.
        return {m.v[1], -m.v[2], -m.w[1], m.w[2], -m.o[1], m.o[2]};
    }
    return PlacementForView(m, view);
}

// Finds the turn angle in the plan, turns the three axes back by it, and keeps the turn with the
// projected offset as the placement. An item turned 45 degrees about z in the top view has its u
// axis at 45 degrees, so the residual becomes the identity and the turn goes into the placement.
ViewPose PoseForView(const Matrix& m, Viewer2DView view) {
    // The plan's two axes as directions of the scene (ProjectToPlan).
    using V = std::array<double, 3>;
    V d1{1, 0, 0}, d2{0, 1, 0};
    if (view == Viewer2DView::Front) {
        d2 = {0, 0, 1};
    } else if (view == Viewer2DView::Side) {
        d1 = {0, -1, 0};
        d2 = {0, 0, 1};
    }
    const auto dot = [](const V& a, const std::array<float, 3>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const std::array<float, 3>* axes[3] = {&m.u, &m.v, &m.w};
    // The turn is read from the axis that shows longest in the plan (the
    // first of nearly equal ones), which a turn about the view's axis keeps.
    std::size_t longest = 0;
    double lengths[3];
    for (std::size_t k = 0; k < 3; ++k) {
        lengths[k] = std::hypot(dot(d1, *axes[k]), dot(d2, *axes[k]));
    }
    for (std::size_t k = 1; k < 3; ++k) {
        // A later axis must be longer by more than 0.1 percent. Otherwise rounding could choose a
        // different axis for two items that differ only in their turn, giving them different
        // residuals and keys.
        if (lengths[k] > lengths[longest] * (1.0 + 1e-3)) {
            longest = k;
        }
    }
    const double angle = std::atan2(dot(d2, *axes[longest]), dot(d1, *axes[longest]));
    const double c = std::cos(angle), s = std::sin(angle);
    // Turned back by the angle about the view's axis.
    const auto unturn = [&](const std::array<float, 3>& a) {
        const double p = dot(d1, a), q = dot(d2, a);
        const double p2 = c * p + s * q, q2 = -s * p + c * q;
        std::array<float, 3> out{};
        for (int i = 0; i < 3; ++i) {
            // Replaces just the part of the axis lying in the plan; its depth component stays,
            // since the turn is about the viewing direction.
            out[i] = static_cast<float>(a[i] + (p2 - p) * d1[i] + (q2 - q) * d2[i]);
        }
        return out;
    };
    ViewPose pose;
    pose.residual.u = unturn(m.u);
    pose.residual.v = unturn(m.v);
    pose.residual.w = unturn(m.w);
    pose.residual.o = {0.0f, 0.0f, 0.0f};
    pose.placement = {static_cast<float>(c),
                      static_cast<float>(s),
                      static_cast<float>(-s),
                      static_cast<float>(c),
                      static_cast<float>(dot(d1, m.o)),
                      static_cast<float>(dot(d2, m.o))};
    // The nine axis components follow as whole steps of 1e-4, so an identity residual reads 10000
    // 0 0 0 10000 0 0 0 10000 after the prefix. The offset is left out, so it does not keep items
    // from sharing.
    pose.key = "@pose";
    for (const std::array<float, 3>* axis : {&pose.residual.u, &pose.residual.v, &pose.residual.w}) {
        for (const float value : *axis) {
            pose.key += ' ';
            pose.key += std::to_string(std::lround(static_cast<double>(value) * 1e4) + 0);
        }
    }
    return pose;
}

SymbolDefinition RecordSymbolDefinition(Viewer3DController& controller, std::uint32_t id, Viewer2DView view,
                                        const std::string& sourceKey, const std::string& fallbackKey,
                                        const std::function<void()>& draw) {
    SymbolDefinition definition;
    definition.id = id;
    {
        std::unique_ptr<ICanvas2D> canvas = CreateRecordingCanvas(definition.buffer);
        canvas->BeginFrame();
        canvas->SetTransform(Transform2D{1.0f, 0.0f, 0.0f});
        // Declared after the canvas and therefore destroyed before it, so the controller has its
        // old target back by the time the canvas it was pointing at goes away.
        CaptureTargetRestore restore(controller);
        // Starts from a copy of the saved state, so settings not changed here carry over into the
        // recording.
        CaptureTargetState recording = restore.Saved();
        recording.canvas = canvas.get();
        recording.view = view;
        recording.buildingSymbol = true;
        recording.includeGrid = false;
        controller.SetCaptureTargetState(recording);
        canvas->SetSourceKey(sourceKey.empty() ? fallbackKey : sourceKey);
        draw();
        canvas->EndFrame();
    }
    // Measured after the frame has ended and the canvas is gone, when the buffer holds everything
    // drawn.
    definition.bounds = CommandBufferBounds(definition.buffer);
    return definition;
}

void DrawWithoutCapture(Viewer3DController& controller, const std::function<void()>& draw) {
    CaptureTargetRestore restore(controller);
    CaptureTargetState screen = restore.Saved();
    screen.canvas = nullptr;
    // Cleared along with the canvas, so the drawing is not treated as part of a symbol even when
    // called while one is being built.
    screen.buildingSymbol = false;
    controller.SetCaptureTargetState(screen);
    draw();
}

// The light background style is tested first and wins over the textured one. A wireframe frame
// fails both tests and gets white.
std::array<float, 3> PassBaseColor(const RenderFrameContext& frame, bool texturedGrey) {
    if (frame.lightBackgroundStyle && !frame.wireframe) {
        return {0.95f, 0.95f, 0.95f};
    }
    if (texturedGrey && frame.texturedStyle && !frame.wireframe) {
        return {0.2f, 0.2f, 0.2f};
    }
    return {1.0f, 1.0f, 1.0f};
}

std::vector<std::string> ItemsWithHovered(const std::vector<std::string>& visible, const std::string& hovered,
                                          bool hoveredExists) {
    std::vector<std::string> items = visible;
    // An item already visible is not added twice, and an appended one comes last in the list.
    if (!hovered.empty() && hoveredExists && std::find(items.begin(), items.end(), hovered) == items.end()) {
        items.push_back(hovered);
    }
    return items;
}

std::function<std::array<float, 3>(const std::array<float, 3>&)> PlacementTransform(const Matrix& metres) {
    // The matrix is captured by value, so the function may outlive the argument it was made from.
    return [metres](const std::array<float, 3>& p) { return TransformPoint(metres, p[0], p[1], p[2]); };
}

// Each call leaves one matrix pushed, so the caller must pop once per item or the placement
// carries over to the next.
PassItemStart BeginPassItem(Viewer3DController& controller, const RenderFrameContext& frame, const std::string& uuid,
                            const std::string& sourceKey, const Matrix& transform) {
    controller.NoteDrawnItem(uuid);
    glPushMatrix();
    PassItemStart start;
    start.canvas = controller.GetCaptureCanvas();
    // The canvas may be set while this is false, so callers should go by the flag rather than the
    // pointer when deciding whether to record.
    start.capturing = start.canvas != nullptr && !frame.skipCaptureWhileMoving;
    if (start.capturing)
        start.canvas->SetSourceKey(sourceKey);
    start.hovered = controller.IsHovered(uuid);
    start.selected = controller.IsSelected(uuid);
    MultiplyGlMatrix(MatrixToGlMatrix(transform), true);
    return start;
}

std::array<float, 3> LayerModeColor(Viewer3DController& controller, const RenderFrameContext& frame,
                                    const std::string& layer, const std::array<float, 3>& base) {
    // The layer is looked up for these two modes only; in others its name has no effect.
    if (frame.renderMode == Viewer2DRenderMode::Wireframe || frame.renderMode == Viewer2DRenderMode::ByLayer) {
        const RgbColor c = controller.ResolveLayerColor(layer);
        return {c[0], c[1], c[2]};
    }
    return base;
}

unsigned PassShadeModel(const RenderFrameContext& frame) {
    // The conditional applies to the whole expression before it: smooth for a textured frame that
    // is not wireframe or for one without lighting. A lit wireframe frame therefore shades flat,
    // even in the textured style.
    return (frame.texturedStyle && !frame.wireframe) || !frame.lighting ? GL_SMOOTH : GL_FLAT;
}
