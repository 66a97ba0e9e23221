/*
 * Draws the visible trusses, each with its cached mesh or, when none is found, as a placeholder
 * box. Render gathers what one truss needs in a TrussWork, and DrawTrussModel draws from it,
 * either at the truss's place or in its own axes. While a 2D plan is captured, a truss without
 * highlight can be recorded as an instance of a shared symbol, which BuildTrussSymbolDefinition
 * makes on a cache miss; the truss itself is then drawn with capture off.
 */
#include <GL/glew.h>

#include "viewer3d/renderer/truss_pass.h"

#include <locale>
#include <sstream>

#include "core/config/scene_data_provider.h"
#include "viewer3d/renderer/fixture_pass.h"
#include "viewer3d/renderer/pass_support.h"
#include "viewer3d/renderer/scene_geometry_renderer.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/resources/model_path_resolver.h"

namespace {

SymbolViewKind KindForView(Viewer2DView view) { return static_cast<SymbolViewKind>(SymbolViewKindForView(view)); }

// Borrows its pointers from the scene's truss map and the model cache, and is filled anew for each
// truss in Render. A null mesh means that the box is drawn.
struct TrussWork {
    const Truss* truss = nullptr;
    std::array<float, 3> color{1.0f, 1.0f, 1.0f};
    std::string sourceKey;
    Mesh* mesh = nullptr;
    std::array<float, 3> box{};  // length, width, height in metres
    Matrix placement;            // metres
};

// Placed: recorded where the truss stands; else in its own axes, turned by
// `residual` when given (a symbol of a pose).
void DrawTrussModel(Viewer3DController& c, const RenderFrameContext& frame, const TrussWork& w, bool placed,
                    bool hovered, bool selected, const Matrix* residual = nullptr) {
    // `placed` wins over `residual`; with neither, a default transform leaves the recording in the
    // truss's own axes.
    const PointTransform transform = placed     ? PlacementTransform(w.placement)
                                     : residual ? PlacementTransform(*residual)
                                                : PointTransform{};
    if (w.mesh) {
        c.PrepareMeshForDrawing(*w.mesh);
        const std::array<float, 16> placementGl = MatrixToGlMatrix(w.truss->transform);
        c.DrawMesh(*w.mesh, w.color[0], w.color[1], w.color[2], 0.001f, hovered, selected, frame.wireframe,
                   frame.renderMode, transform, false, placementGl.data(), false);
        return;
    }
    // Lighting would shade the edges, so it goes off and comes back if it was on. While a symbol
    // is being built the test stops early and this GL state is left alone.
    const bool lighting = !c.IsBuildingSymbol() && glIsEnabled(GL_LIGHTING);
    if (lighting)
        glDisable(GL_LIGHTING);
    // The box holds length, width, height but is passed on as length, height, width.
    c.DrawWireframeBox(w.box[0], w.box[2], w.box[1], w.color[0], w.color[1], w.color[2], hovered, selected,
                       frame.wireframe, frame.renderMode, transform);
    if (lighting)
        glEnable(GL_LIGHTING);
}

// The symbol of the truss that missed the cache: its model or box recorded in
// its own axes, turned by `residual` when given (a symbol of a pose).
SymbolDefinition BuildTrussSymbolDefinition(Viewer3DController& c, const RenderFrameContext& frame, const TrussWork& w,
                                            std::uint32_t id, const Matrix* residual = nullptr) {
    // Recorded without hover or selection, as one symbol can serve many trusses.
    return RecordSymbolDefinition(c, id, frame.view, w.sourceKey, "truss",
                                  [&]() { DrawTrussModel(c, frame, w, false, false, false, residual); });
}

}  // namespace

std::string MakeTrussModelKey(const Truss& truss, const std::string& resolvedPath, bool hasMesh) {
    if (hasMesh && !resolvedPath.empty())
        return NormalizeModelPath(resolvedPath);
    // Without a mesh the box stands for the truss, whatever file it names:
    // trusses of one missing file but different lengths differ.
    const std::array<float, 3> size = TrussPlaceholderSize(truss);
    std::ostringstream out;
    // Keeps the key independent of the global locale, which might group digits or use a decimal
    // comma. A box of 2 by 0.5 by 0.5 metres gives "box:2000x500x500".
    out.imbue(std::locale::classic());
    out << "box:" << size[0] * 1000.0f << "x" << size[1] * 1000.0f << "x" << size[2] * 1000.0f;
    return out.str();
}

void OpaqueTrussPass::Render(Viewer3DController& controller, const RenderFrameContext& frame,
                             const Viewer3DVisibleSet& visible) {
    const std::unordered_map<std::string, Truss>& trusses = SceneDataProvider::Instance().GetTrusses();
    glShadeModel(GL_SMOOTH);
    const std::string& hovered = controller.GetHoveredUuid();
    const std::vector<std::string> items =
        ItemsWithHovered(visible.trusses, hovered, trusses.count(hovered) != 0 && frame.DrawsItem(hovered));
    SceneResourceState& resources = controller.GetResources();
    const std::array<float, 3> base = PassBaseColor(frame, false);

    for (const std::string& uuid : items) {
        // An id without a truss is passed over before BeginPassItem, so that the glPopMatrix at
        // the end of the loop stays paired.
        const auto found = trusses.find(uuid);
        if (found == trusses.end())
            continue;
        const Truss& truss = found->second;
        TrussWork w;
        w.truss = &truss;
        w.sourceKey = !truss.model.empty() ? truss.model : !truss.name.empty() ? truss.name : "truss";
        const PassItemStart item = BeginPassItem(controller, frame, uuid, w.sourceKey, truss.transform);
        ICanvas2D* canvas = item.canvas;
        const bool capturing = item.capturing;
        const bool isHovered = item.hovered;
        const bool isSelected = item.selected;
        w.color = LayerModeColor(controller, frame, truss.layer, base);
        const std::string resolved =
            truss.symbolFile.empty() ? std::string() : LookupResolvedPath(resources.modelPathCache, truss.symbolFile);
        if (!resolved.empty()) {
            const auto mesh = resources.modelCache.find(resolved);
            if (mesh != resources.modelCache.end())
                w.mesh = &mesh->second;
        }
        w.box = TrussPlaceholderSize(truss);
        w.placement = PlacementInMetres(truss.transform);

        const CaptureTargetState target = controller.GetCaptureTargetState();
        // Highlighted trusses are kept out because the symbol key holds no hover or selection
        // state; they take the last branch instead.
        const bool plain = target.useSymbolInstances && static_cast<int>(frame.view) <= 3 &&
                           frame.renderMode != Viewer2DRenderMode::Wireframe && !isHovered && !isSelected && capturing;
        const bool instance = plain && IsSquareToView(truss.transform, frame.view);
        // The symbol records the truss's colour (its layer's in the layer
        // mode): one symbol per colour.
        const std::uint32_t colour = PackSymbolColor(w.color[0], w.color[1], w.color[2]);
        if (plain && !instance) {
            // Not square to the view: an instance of the symbol recorded in
            // its pose, shared by the trusses of the model in that pose.
            const ViewPose pose = PoseForView(w.placement, frame.view);
            // The residual is recorded into the symbol and pose.key tells such symbols apart,
            // while pose.placement goes to the instance. A later truss with the same key gets the
            // first one's drawing, so whatever changes the drawing has to be part of the key.
            const SymbolKey key{MakeTrussModelKey(truss, resolved, w.mesh != nullptr) + pose.key,
                                KindForView(frame.view), colour};
            const SymbolDefinition& definition =
                controller.GetSymbolCache().GetOrCreate(key, [&](const SymbolKey&, std::uint32_t id) {
                    return BuildTrussSymbolDefinition(controller, frame, w, id, &pose.residual);
                });
            canvas->SymbolInstance(definition.id, pose.placement);
            // The canvas already has the instance; capturing this draw as well would record the
            // truss twice.
            DrawWithoutCapture(controller, [&]() { DrawTrussModel(controller, frame, w, true, false, false); });
        } else if (instance) {
            // No pose is needed in the key here: the symbol is recorded unturned and the instance
            // carries the placement.
            const SymbolKey key{MakeTrussModelKey(truss, resolved, w.mesh != nullptr), KindForView(frame.view), colour};
            const SymbolDefinition& definition =
                controller.GetSymbolCache().GetOrCreate(key, [&](const SymbolKey&, std::uint32_t id) {
                    return BuildTrussSymbolDefinition(controller, frame, w, id);
                });
            canvas->SymbolInstance(definition.id, SymbolPlacementForView(w.placement, frame.view));
            DrawWithoutCapture(controller, [&]() { DrawTrussModel(controller, frame, w, true, false, false); });
        } else {
            // Draws in place with any highlight; this also serves wireframe mode and frames that
            // are not capturing.
            DrawTrussModel(controller, frame, w, true, isHovered, isSelected);
        }
        glPopMatrix();
    }
}
