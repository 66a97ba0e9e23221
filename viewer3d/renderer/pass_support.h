#pragma once
// What the three item passes share: the test that an item is square to a
// plan view (only then may a symbol recorded in its own axes stand for it),
// the placement of such a symbol in the plan, the scoped changes of the
// capture target while a symbol is recorded or an instanced item is drawn on
// screen, and the frame's base colour of an item.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/scene/scene_types.h"
#include "viewer2d/canvas/symbol_cache.h"
#include "viewer3d/renderer/render_frame.h"

class Viewer3DController;

// The components that would bring the item's third axis into the view are at
// most 1e-4: top and bottom |w.x|, |w.y|; front |v.x|, |v.z|; side |u.y|,
// |u.z|. Other views are never square.
bool IsSquareToView(const Matrix& placement, Viewer2DView view);

// How a symbol recorded in the item's own axes (projected like every capture:
// top (x, y), front (x, z), side (-y, z)) is placed in the plan for an item
// square to the view, offsets as stored.
Affine2D SymbolPlacementForView(const Matrix& placement, Viewer2DView view);

// An item that is not square to the view, split into a turn about the view's
// axis and what is left of its placement (`residual`: no offset): a symbol
// recorded with the residual and placed with `placement` (the turn and the
// projected offset) lands where the item's own points project. Items of one
// model that differ only in that turn and their offset share the symbol;
// `key` names the residual to 1e-4.
struct ViewPose {
    Matrix residual;
    Affine2D placement;
    std::string key;
};
ViewPose PoseForView(const Matrix& placement, Viewer2DView view);

// Records `draw` as a symbol in the view: a fresh buffer with the identity
// transform, the controller capturing into it while building a symbol
// (nothing drawn with OpenGL, grid left out), the source key (or `fallbackKey`
// when empty) set first. The capture target is put back also when `draw`
// throws.
SymbolDefinition RecordSymbolDefinition(Viewer3DController& controller, std::uint32_t id, Viewer2DView view,
                                        const std::string& sourceKey, const std::string& fallbackKey,
                                        const std::function<void()>& draw);

// Runs `draw` with the capture canvas taken away (an instanced item is shown
// on screen but not recorded again), then puts it back.
void DrawWithoutCapture(Viewer3DController& controller, const std::function<void()>& draw);

// White, grey 0.95 in a flat-colour style (not wireframe), grey 0.2 in the
// textured style (fixtures only; `texturedGrey`).
std::array<float, 3> PassBaseColor(const RenderFrameContext& frame, bool texturedGrey);

// Flat shading gives lit frames their faceted look; textured frames and
// frames without lighting (wireframe, every plan) shade smooth, which draws
// the same there and lets meshes fill from their GPU buffers.
unsigned PassShadeModel(const RenderFrameContext& frame);

// Plain item lists with the hovered item appended when culling left it out.
std::vector<std::string> ItemsWithHovered(const std::vector<std::string>& visible, const std::string& hovered,
                                          bool hoveredExists);

// The start of one item's drawing: noted as drawn, the matrix pushed (the
// pass pops it), the source key given to the capture canvas while capturing
// (a capture canvas set and capture not skipped while moving), hover and
// selection read, and the item's placement multiplied on (millimetres).
struct PassItemStart {
    ICanvas2D* canvas = nullptr;
    bool capturing = false;
    bool hovered = false;
    bool selected = false;
};
PassItemStart BeginPassItem(Viewer3DController& controller, const RenderFrameContext& frame, const std::string& uuid,
                            const std::string& sourceKey, const Matrix& transform);

// The layer's colour in the wireframe and by-layer modes, else `base`.
std::array<float, 3> LayerModeColor(Viewer3DController& controller, const RenderFrameContext& frame,
                                    const std::string& layer, const std::array<float, 3>& base);

// A point transform through a placement whose offsets are metres.
std::function<std::array<float, 3>(const std::array<float, 3>&)> PlacementTransform(const Matrix& metres);
