#pragma once
// The truss pass: every visible truss from the mesh of its model file, or
// as a box of its length, width and height (the sizes the bounds and picks
// use); trusses square to a plan view are recorded once per model (or per
// box size) as a cached symbol and placed by "SymbolInstance" commands.

#include <string>

#include "core/scene/scene_types.h"
#include "viewer3d/renderer/render_frame.h"
#include "viewer3d/resources/scene_bounds.h"

class Viewer3DController;

class OpaqueTrussPass {
public:
    static void Render(Viewer3DController& controller, const RenderFrameContext& frame,
                       const Viewer3DVisibleSet& visible);
};

// The symbol key of a truss: its model file's normal form when the model
// loaded, else "box:" and the drawn box's length, width and height in
// millimetres (six significant digits, "3000x400x400").
std::string MakeTrussModelKey(const Truss& truss, const std::string& resolvedPath, bool hasMesh);
