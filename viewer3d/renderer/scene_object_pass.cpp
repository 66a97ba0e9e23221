/*
 * Draws the frame's scene objects one after another and, when a plan is being captured, records
 * them. Render looks up each uuid, gathers colour, placement and the meshes it could find into an
 * ObjectWork, and hands that to one ObjectDrawer. An unhighlighted object captured with symbol
 * instances goes through the symbol cache: a miss records its geometry in its own axes, then the
 * canvas gets an instance and the screen a normal draw without capture. Other objects are drawn
 * directly where they stand. The GL matrix stack is shared state, so whatever is pushed for an
 * item has to be popped before the next.
 */
#include <GL/glew.h>

#include "viewer3d/renderer/scene_object_pass.h"

#include <cctype>
#include <iomanip>
#include <locale>
#include <sstream>

#include "core/config/scene_data_provider.h"
#include "core/scene/primitive_mesh.h"
#include "viewer3d/renderer/fixture_pass.h"
#include "viewer3d/renderer/pass_support.h"
#include "viewer3d/renderer/scene_geometry_renderer.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/resources/model_path_resolver.h"

namespace {

SymbolViewKind KindForView(Viewer2DView view) { return static_cast<SymbolViewKind>(SymbolViewKindForView(view)); }

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string Lowered(const std::string& text) {
    std::string out = text;
    for (char& ch : out)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// The mesh is borrowed from the model cache or the controller: it must not be freed here and has
// to stay loaded while the part is in use. The key names the mesh within the symbol key.
struct ObjectPart {
    Mesh* mesh = nullptr;
    Matrix matrix;  // millimetres
    std::string key;
};

// What the drawer needs for one object, built anew per item. Empty parts mean that no mesh was
// found, and the drawer then uses the placeholder.
struct ObjectWork {
    const SceneObject* object = nullptr;
    std::array<float, 3> color{1.0f, 1.0f, 1.0f};
    std::string sourceKey;
    Matrix placement;  // metres
    std::vector<ObjectPart> parts;
    bool noPolygonOffset = false;
};

// Hands out a pointer into the cache, not a copy. Null has two causes: the path has no resolution,
// which leaves `resolved` empty, or the resolved model is not in the cache, which leaves
// `resolved` filled. Callers must test the pointer, not the string.
Mesh* ResolvedModel(SceneResourceState& resources, const std::string& file, std::string& resolved) {
    resolved = LookupResolvedPath(resources.modelPathCache, file);
    if (resolved.empty())
        return nullptr;
    const auto found = resources.modelCache.find(resolved);
    return found == resources.modelCache.end() ? nullptr : &found->second;
}

// A primitive named by a generated file (the landed form of primitives that
// the path search never finds on disk).
Mesh* NamedPrimitive(Viewer3DController& controller, const std::string& file) {
    std::string spec;
    if (!IdentifyPrimitiveSpec(file, spec))
        return nullptr;
    return controller.GetPrimitiveGeometryMesh(spec);
}

class ObjectDrawer {
public:
    // The frame is kept by reference and must outlive the drawer.
    ObjectDrawer(Viewer3DController& controller, const RenderFrameContext& frame)
        : c_(controller), frame_(frame), reverse_(frame.is2DViewer && frame.view == Viewer2DView::Top) {}

    // `placed` false while a symbol is built: the parts in the object's own
    // coordinates.
    // Placed: recorded where the object stands; else in its own axes,
    // turned by `residual` when given (a symbol of a pose).
    void DrawSceneObjectModel(const ObjectWork& w, bool placed, bool hovered, bool selected,
                              const Matrix* residual = nullptr) const {
        const Viewer2DRenderMode mode = frame_.renderMode;
        const SceneObject& object = *w.object;
        if (!w.parts.empty()) {
            const std::size_t n = w.parts.size();
            for (std::size_t k = 0; k < n; ++k) {
                // With three parts the 2D top view visits indices 2, 1, 0; otherwise the order is
                // 0, 1, 2.
                const ObjectPart& part = w.parts[reverse_ ? n - 1 - k : k];
                const Matrix world = MultiplyMatrix(object.transform, part.matrix);
                glPushMatrix();
                // BeginPassItem was given the object's transform, so the part adds just its own
                // matrix here. Using `world` would apply the object's transform twice.
                if (placed)
                    MultiplyGlMatrix(MatrixToGlMatrix(part.matrix), true);
                // The recorded points get their own transform: object and part when placed, the
                // part alone for a symbol. The residual multiplies from the left so that it turns
                // the part after the part has been set within the object.
                Matrix recorded = PlacementInMetres(placed ? world : part.matrix);
                if (!placed && residual)
                    recorded = MultiplyMatrix(*residual, recorded);
                const std::array<float, 16> placementGl = MatrixToGlMatrix(world);
                c_.PrepareMeshForDrawing(*part.mesh);
                // The factor 0.001 turns millimetres into metres, so a vertex at 2000 lands at 2
                // m. The GL placement is the world matrix even while a symbol is built.
                c_.DrawMesh(*part.mesh, w.color[0], w.color[1], w.color[2], 0.001f, hovered, selected, frame_.wireframe,
                            mode, PlacementTransform(recorded), false, placementGl.data(), w.noPolygonOffset);
                glPopMatrix();
            }
            return;
        }
        Mesh& mesh = IsPipeObject(object) ? c_.GetUnitCylinderMesh() : c_.GetUnitCubeMesh();
        c_.PrepareMeshForDrawing(mesh);
        // Highlighted placeholders stay lit, as do those outside the light background style or in
        // the white model style.
        const bool unlit = !hovered && !selected && frame_.lightBackgroundStyle && !c_.IsWhiteModelStyle();
        const std::array<float, 16> placementGl = MatrixToGlMatrix(object.transform);
        c_.DrawMesh(mesh, w.color[0], w.color[1], w.color[2], 0.3f, hovered, selected, frame_.wireframe, mode,
                    placed     ? PlacementTransform(w.placement)
                    : residual ? PlacementTransform(*residual)
                               : PointTransform{},
                    unlit, placementGl.data(), w.noPolygonOffset);
    }

private:
    Viewer3DController& c_;
    const RenderFrameContext& frame_;
    bool reverse_;
};

// The symbol of the object that missed the cache: its parts or placeholder
// recorded in its own axes, turned by `residual` when given (a symbol of a
// pose).
SymbolDefinition BuildSceneObjectSymbolDefinition(Viewer3DController& controller, const RenderFrameContext& frame,
                                                  const ObjectDrawer& drawer, const ObjectWork& w, std::uint32_t id,
                                                  const Matrix* residual) {
    // Hover and selection are false because the definition is shared by the instances with the
    // same key: a highlight recorded here would show on the others.
    return RecordSymbolDefinition(controller, id, frame.view, w.sourceKey, "scene_object",
                                  [&]() { drawer.DrawSceneObjectModel(w, false, false, false, residual); });
}

}  // namespace

bool IsPipeObject(const SceneObject& object) {
    if (!object.modelFile.empty() || !object.geometries.empty())
        return false;
    // Guards the indexing below: "Pip" is rejected here, while "pipe 3m" goes on and matches.
    if (object.name.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (std::toupper(static_cast<unsigned char>(object.name[i])) != "PIPE"[i])
            return false;
    }
    return true;
}

bool IsScreenObject(const SceneObject& object) {
    const std::string name = Lowered(object.name);
    return name.find("screen") != std::string::npos || name.find("pantalla") != std::string::npos;
}

std::string MakeSceneObjectModelKey(const SceneObject& object,
                                    const std::vector<std::pair<std::string, Matrix>>& parts) {
    std::ostringstream out;
    // The classic locale fixes the decimal point and leaves out digit grouping, so equal matrices
    // give the same key whatever the global locale is. Matrices that differ too little to show in
    // six decimals share a key.
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(6);
    // An object whose model file gave no mesh gets here too and is drawn as a cube. Its key starts
    // with "model:"; once the file loads, the object has parts and a "parts:" key, so the cube's
    // symbol is not reused for it.
    if (parts.empty()) {
        if (!object.modelFile.empty()) {
            out << "model:" << NormalizeModelPath(object.modelFile);
        } else {
            out << "fallback:" << (IsPipeObject(object) ? "pipe-cylinder" : "cube");
        }
        return out.str();
    }
    out << "parts:" << parts.size();
    for (const auto& [key, m] : parts) {
        out << "|" << (key.empty() ? "<unnamed>" : key) << "@";
        const std::array<float, 3>* vectors[] = {&m.u, &m.v, &m.w, &m.o};
        for (int v = 0; v < 4; ++v) {
            if (v)
                out << ";";
            out << (*vectors[v])[0] << "," << (*vectors[v])[1] << "," << (*vectors[v])[2];
        }
    }
    return out.str();
}

void OpaqueObjectPass::Render(Viewer3DController& controller, const RenderFrameContext& frame,
                              const Viewer3DVisibleSet& visible) {
    const std::unordered_map<std::string, SceneObject>& sceneObjects = SceneDataProvider::Instance().GetSceneObjects();
    glShadeModel(PassShadeModel(frame));
    const std::string& hovered = controller.GetHoveredUuid();
    // The hovered uuid may belong to another kind of item, so it counts here just when it is a
    // scene object that this frame draws.
    const std::vector<std::string> items =
        ItemsWithHovered(visible.sceneObjects, hovered, sceneObjects.count(hovered) != 0 && frame.DrawsItem(hovered));
    SceneResourceState& resources = controller.GetResources();
    const ObjectDrawer drawer(controller, frame);
    const std::array<float, 3> base = PassBaseColor(frame, false);

    for (const std::string& uuid : items) {
        const auto found = sceneObjects.find(uuid);
        // This skip has to come before BeginPassItem, since it bypasses the matrix pop at the end
        // of the loop.
        if (found == sceneObjects.end())
            continue;
        const SceneObject& object = found->second;
        ObjectWork w;
        w.object = &object;
        w.sourceKey = !object.modelFile.empty() ? object.modelFile
                      : !object.name.empty()    ? object.name
                                                : "scene_object";
        const PassItemStart item = BeginPassItem(controller, frame, uuid, w.sourceKey, object.transform);
        ICanvas2D* canvas = item.canvas;
        const bool capturing = item.capturing;
        const bool isHovered = item.hovered;
        const bool isSelected = item.selected;
        w.color = LayerModeColor(controller, frame, object.layer, base);
        w.placement = PlacementInMetres(object.transform);
        // In a 3D frame a screen object goes without polygon offset while it is neither hovered
        // nor selected; in the 2D viewer every object does.
        w.noPolygonOffset = frame.is2DViewer || (IsScreenObject(object) && !isHovered && !isSelected);

        std::string resolved;
        // Three sources are tried per geometry: a primitive, a loaded model, then a primitive
        // named by a file. A geometry that matches none is left out and the rest still draw.
        // Loaded models are keyed by resolved path, so spellings that resolve to one file can
        // share a symbol.
        for (const SceneObjectGeometry& geometry : object.geometries) {
            if (Mesh* mesh = controller.GetPrimitiveGeometryMesh(geometry.fileName)) {
                w.parts.push_back({mesh, geometry.transform, NormalizeModelPath(geometry.fileName)});
            } else if (Mesh* model = ResolvedModel(resources, geometry.fileName, resolved)) {
                w.parts.push_back({model, geometry.transform, NormalizeModelPath(resolved)});
            } else if (Mesh* named = NamedPrimitive(controller, geometry.fileName)) {
                w.parts.push_back({named, geometry.transform, NormalizeModelPath(geometry.fileName)});
            }
        }
        // The single model file counts just when there are no geometries. An object whose
        // geometries all failed does not fall back to it but gets the placeholder.
        if (object.geometries.empty() && !object.modelFile.empty()) {
            if (Mesh* mesh = controller.GetPrimitiveGeometryMesh(object.modelFile)) {
                w.parts.push_back({mesh, Matrix{}, NormalizeModelPath(object.modelFile)});
            } else if (Mesh* model = ResolvedModel(resources, object.modelFile, resolved)) {
                w.parts.push_back({model, Matrix{}, NormalizeModelPath(resolved)});
            } else if (Mesh* named = NamedPrimitive(controller, object.modelFile)) {
                w.parts.push_back({named, Matrix{}, NormalizeModelPath(object.modelFile)});
            }
        }

        const CaptureTargetState target = controller.GetCaptureTargetState();
        // Symbols are recorded without highlight, so a hovered or selected object must take the
        // direct path below, as do wireframe frames and views beyond 3.
        const bool plain = target.useSymbolInstances && static_cast<int>(frame.view) <= 3 &&
                           frame.renderMode != Viewer2DRenderMode::Wireframe && !isHovered && !isSelected && capturing;
        if (plain) {
            // Square to the view: the symbol in the object's own axes; else
            // the symbol of its pose, shared by the objects of the model in
            // that pose.
            const bool square = IsSquareToView(object.transform, frame.view);
            const ViewPose pose = square ? ViewPose{} : PoseForView(w.placement, frame.view);
            std::vector<std::pair<std::string, Matrix>> keyParts;
            keyParts.reserve(w.parts.size());
            for (const ObjectPart& part : w.parts)
                keyParts.emplace_back(part.key, part.matrix);
            // The symbol records the object's fill colour (its layer's in
            // the layer mode): one symbol per colour, so that a plan drawn in
            // another mode never reuses the fills of this one.
            const SymbolKey key{"object:" + MakeSceneObjectModelKey(object, keyParts) + pose.key,
                                KindForView(frame.view), PackSymbolColor(w.color[0], w.color[1], w.color[2])};
            // The builder captures locals of this iteration by reference, so it must run within
            // this call and not be kept.
            const SymbolDefinition& definition =
                controller.GetSymbolCache().GetOrCreate(key, [&](const SymbolKey&, std::uint32_t id) {
                    return BuildSceneObjectSymbolDefinition(controller, frame, drawer, w, id,
                                                            square ? nullptr : &pose.residual);
                });
            canvas->SymbolInstance(definition.id,
                                   square ? SymbolPlacementForView(w.placement, frame.view) : pose.placement);
            // The instance above already stands for the object on the canvas; drawing with capture
            // on would record its geometry a second time.
            DrawWithoutCapture(controller, [&]() { drawer.DrawSceneObjectModel(w, true, false, false); });
        } else {
            drawer.DrawSceneObjectModel(w, true, isHovered, isSelected);
        }
        // Takes off the matrix that BeginPassItem leaves pushed for this item, so both branches
        // above must reach it.
        glPopMatrix();
    }
}
