#pragma once
// The scene-object pass: every visible scene object from its geometry parts
// (model files or "primitive:" specifications, each placed by its own
// matrix), its single model file, or a 0.3 m placeholder (a cylinder for
// pipes, else a cube); objects square to a plan view are recorded once per
// model key as a cached symbol and placed by "SymbolInstance" commands.

#include <string>
#include <utility>
#include <vector>

#include "core/scene/scene_types.h"
#include "viewer3d/renderer/render_frame.h"
#include "viewer3d/resources/scene_bounds.h"

class Viewer3DController;

class OpaqueObjectPass {
public:
    static void Render(Viewer3DController& controller, const RenderFrameContext& frame,
                       const Viewer3DVisibleSet& visible);
};

// No model file, no parts, and a name beginning with "PIPE" in any case.
bool IsPipeObject(const SceneObject& object);
// The name holds "screen" or "pantalla" in any case.
bool IsScreenObject(const SceneObject& object);
// "model:" and the model file's normal form, "fallback:pipe-cylinder" or
// "fallback:cube" without parts; with parts "parts:" and their count, then
// per part "|", its key (or "<unnamed>"), "@" and its twelve matrix numbers
// (fixed, six decimals; "," within a vector, ";" between vectors).
std::string MakeSceneObjectModelKey(const SceneObject& object,
                                    const std::vector<std::pair<std::string, Matrix>>& parts);
