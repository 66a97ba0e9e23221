/*
 * Runs the 3D viewer and the 2D plan from one shared state object. A frame goes from RenderScene,
 * which turns arguments and settings into a RenderFrameContext, through a RenderPipeline to the
 * stages here: visible set, opaque passes, overlays and a closing reset. UpdateResources fills the
 * model, bounds and visibility caches those stages read, and it must run again after they are
 * dropped. Picking, labels, culling and mesh drawing live in helpers that read this state through
 * the controller's interfaces. While a capture canvas is set, lines, polygons and texts are also
 * recorded on it in plan coordinates.
 */
#include <GL/glew.h>

#include "viewer3d/renderer/viewer3d_controller.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/base/logger.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/scene/primitive_mesh.h"
#include "core/symbols/corvalume_svg_symbol.h"
#include "viewer3d/renderer/fixture_pass.h"
#include "core/config/project_utils.h"
#include "viewer3d/labels/label_renderer.h"
#include "viewer3d/labels/label_text_layer.h"
#include "viewer3d/picking/selection_picker.h"
#include "viewer3d/picking/visible_set_builder.h"
#include "viewer3d/renderer/merged_fills.h"
#include "viewer3d/renderer/mesh_gpu.h"
#include "viewer3d/renderer/scene_object_pass.h"
#include "viewer3d/renderer/truss_pass.h"
#include "viewer3d/renderer/render_pipeline.h"
#include "viewer3d/renderer/scene_geometry_renderer.h"
#include "viewer3d/renderer/support_symbols.h"
#include "viewer3d/renderer/viewer3d_controller_state.h"
#include "viewer3d/resources/model_path_resolver.h"
#include "viewer3d/resources/scene_resources.h"
#include "core/config/fixture_visibility.h"

namespace {

// The hash of a float's bit pattern, least significant byte first.
std::uint64_t HashFloatBits(float value) {
    // The bits are copied with memcpy because reading a float through an integer pointer is
    // undefined. 1.0f is 0x3F800000, so the hashed bytes are 00 00 80 3F. Equality is by bits:
    // 0.0f and -0.0f hash differently although they compare equal.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const char bytes[4] = {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
                           static_cast<char>(bits >> 24)};
    // The length is given because the bytes often hold zeros; a plain C string would end at the
    // first one.
    return HashText(std::string(bytes, 4));
}

// The pointer leads into the cache itself, so it holds until that entry is erased or the cache is
// cleared. Null means the item has no box.
const BoundingBox* FindIn(const BoundsCache& cache, const std::string& uuid) {
    const auto found = cache.find(uuid);
    return found == cache.end() ? nullptr : &found->second;
}

}  // namespace

// Exact black is the one colour changed, and just for a dark wireframe frame, where black lines
// would vanish into the background. A near black such as 0.01 in one channel passes through as it
// is.
RgbColor DisplayColorForFrame(bool darkMode, Viewer2DRenderMode frameMode, float r, float g, float b) {
    if (darkMode && frameMode == Viewer2DRenderMode::Wireframe && r == 0.0f && g == 0.0f && b == 0.0f) {
        return {1.0f, 1.0f, 1.0f};
    }
    return {r, g, b};
}

// Hashes the fields resources depend on, over every item whether its layer is hidden or not.
// UpdateResources compares the result with the last one to tell whether the scene changed. The
// lists hold pointers to the map entries, so no item is copied.
std::uint64_t ComputeSceneResourceHash(const MvrScene& scene) {
    std::vector<const TrussEntry*> trusses;
    std::vector<const SceneObjectEntry*> objects;
    std::vector<const FixtureEntry*> fixtures;
    trusses.reserve(scene.trusses.size());
    objects.reserve(scene.sceneObjects.size());
    fixtures.reserve(scene.fixtures.size());
    for (const auto& entry : scene.trusses)
        trusses.push_back(&entry);
    for (const auto& entry : scene.sceneObjects)
        objects.push_back(&entry);
    for (const auto& entry : scene.fixtures)
        fixtures.push_back(&entry);
    return HashResourceFields(scene.basePath, trusses, objects, fixtures, HashFloatBits);
}

namespace {
// Gathers pointers into the three bounds caches: fixtures, then trusses, then scene objects. They
// must be used before the next resource update, which can rebuild those caches.
std::vector<const BoundingBox*> AllItemBoxes(const ISelectionContext& context) {
    std::vector<const BoundingBox*> boxes;
    for (const BoundsCache* cache :
         {&context.GetFixtureBounds(), &context.GetTrussBounds(), &context.GetSceneObjectBounds()}) {
        for (const auto& [uuid, box] : *cache) {
            boxes.push_back(&box);
        }
    }
    return boxes;
}
}  // namespace

// Fits the plan to the selected items that have a box, or to all items when none has. A selection
// whose items are all without bounds therefore acts like no selection.
bool FitViewToBounds(const ISelectionContext& context, Viewer2DView view, int width, int height, float& offsetX,
                     float& offsetY, float& zoom) {
    std::vector<const BoundingBox*> boxes;
    const auto& selected = context.GetSelectedUuids();
    const BoundsCache* caches[] = {&context.GetFixtureBounds(), &context.GetTrussBounds(),
                                   &context.GetSceneObjectBounds()};
    // A uuid does not tell the item's kind, so each selected one is looked up in all three caches.
    for (const BoundsCache* cache : caches) {
        for (const std::string& uuid : selected) {
            if (const BoundingBox* box = FindIn(*cache, uuid)) {
                boxes.push_back(box);
            }
        }
    }
    if (boxes.empty()) {
        boxes = AllItemBoxes(context);
    }
    return FitPlanToBoxes(boxes, view, width, height, offsetX, offsetY, zoom);
}

std::optional<std::array<float, 4>> PlanExtentOfItems(const ISelectionContext& context, Viewer2DView view) {
    return PlanExtentOfBoxes(AllItemBoxes(context), view);
}

// Multiplies the current GL matrix by a column-major one. Elements 12 to 14 are the translation,
// so a move of 2500 mm becomes 2.5 m, while the rotation and scale elements have no unit and stay.
void MultiplyGlMatrix(const std::array<float, 16>& matrix, bool millimetres) {
    std::array<float, 16> m = matrix;
    if (millimetres) {
        m[12] *= 0.001f;
        m[13] *= 0.001f;
        m[14] *= 0.001f;
    }
    glMultMatrixf(m.data());
}

// state_ comes first because the helpers receive this object and reach the state through it. The
// two callbacks are the built-in GPU upload and release; SetMeshGpuCallbacks can replace them.
Viewer3DController::Viewer3DController() : state_(std::make_unique<Viewer3DControllerState>()) {
    visibleSets_ = std::make_unique<VisibleSetBuilder>(static_cast<IVisibilityContext&>(*this));
    picker_ = std::make_unique<SelectionPicker>(static_cast<ISelectionContext&>(*this));
    labels_ = std::make_unique<LabelRenderer>(static_cast<ISelectionContext&>(*this));
    geometry_ = std::make_unique<SceneGeometryRenderer>(
        *this, [this](Viewer2DRenderMode mode) { return UseSymbolCaptureProfile(mode); },
        [this]() { return IncludeCoplanarEdges(); });
    // The built-in upload passes no prepared edges, so they are worked out during the upload
    // itself.
    upload_ = [this](Mesh& mesh) { UploadMesh(mesh); };
    release_ = [](Mesh& mesh) { ReleaseMeshGpuBuffers(mesh); };
}

// GPU objects go first, while the meshes and geometry_ still exist. With an empty release callback
// no mesh or geometry object is given back. The label renderer and the picker refer to this object
// and are destroyed before the label layer.
Viewer3DController::~Viewer3DController() {
    if (release_) {
        ReleaseCachedMeshGpuObjects();
        ReleasePlaceholderMeshes();
        geometry_->ReleaseGlObjects();
    }
    labels_.reset();
    picker_.reset();
    // The layer frees its texture when a context is current.
    state_->labelLayer.reset();
}

// Callers check release_ first, since calling an empty std::function throws.
// ReleaseCachedMeshGpuObjects makes that check itself.
void Viewer3DController::ReleasePlaceholderMeshes() {
    // Only those a frame has made.
    if (!state_->fixturePlaceholder.vertices.empty()) {
        release_(state_->fixturePlaceholder);
    }
    // The vertices tell whether GetUnitCylinderMesh has filled the mesh; it starts out empty.
    if (!state_->unitCylinder.vertices.empty()) {
        release_(state_->unitCylinder);
    }
    for (auto& [name, mesh] : state_->primitiveMeshes) {
        release_(mesh);
    }
}

// A set override wins over the setting, even when it holds false. Settings are floats, so 0.5 and
// above counts as on.
bool Viewer3DController::IncludeCoplanarEdges() const {
    return state_->includeCoplanarEdgesOverride
               ? *state_->includeCoplanarEdgesOverride
               : ConfigManager::Get().GetFloat("viewer3d_symbol_capture_include_coplanar_edges") >= 0.5f;
}

// Uploads one mesh with the current edge choice. preparedEdges may be null; when given, it is
// borrowed for this call, so the caller's list has to outlive it.
void Viewer3DController::UploadMesh(Mesh& mesh, const std::vector<std::uint32_t>* preparedEdges) {
    MeshUploadOptions options;
    options.includeCoplanarEdges = IncludeCoplanarEdges();
    options.outlineEdges = preparedEdges;
    options.info = [](const std::string& line) { Logger::Instance().Log(Logger::INFO, line); };
    UploadMeshToGpu(mesh, options);
    // Merged fills made before this upload may rest on the mesh's former buffers, so they are
    // dropped after every upload.
    geometry_->InvalidateMergedFills();
}

// Frees the GPU side and leaves the loaded models, paths and bounds in memory. The GL context that
// owns the objects must be current.
void Viewer3DController::ReleaseGpuObjects() {
    ReleaseCachedMeshGpuObjects();
    geometry_->ReleaseGlObjects();
    if (state_->labelLayer) {
        state_->labelLayer->ReleaseGlObjects();
    }
    if (release_) {
        ReleasePlaceholderMeshes();
    }
}

// Gives memory back in two steps. Without dropMeshes the symbols, the capture cache and the mesh
// buffers go, but the loaded models stay and need no reading from file. With it the loaded
// resources go as well, and RenderScene loads them again before it draws.
void Viewer3DController::ReleaseSceneMemory(bool dropMeshes) {
    Viewer3DControllerState& s = *state_;
    s.symbolCache.Clear();
    geometry_->ReleaseCaptureCache();
    if (!dropMeshes) {
        ReleaseCachedMeshGpuObjects();
        return;
    }
    // Every object of this context goes (the frame batch's, the label
    // texture, the placeholders'); each is made again when next needed.
    ReleaseGpuObjects();
    // Dropping reads and uploads nothing, so the release callback is the one needed.
    ResourceLoadCallbacks callbacks;
    callbacks.release = release_;
    DropSceneResources(s.resources, callbacks);
    s.svgSymbols.clear();
    s.fixtureGdtfPaths.clear();
    // These resets belong together: the pass caches count as stale, model boxes are measured anew,
    // the next update sees a changed scene whatever its hash, and resourcesDropped makes
    // RenderScene run that update first.
    s.passCacheValid = false;
    s.bounds.modelBounds.clear();
    s.bounds.modelsChangedFlag = true;
    s.lastSceneHashValid = false;
    s.resourcesDropped = true;
}

SceneGeometryRenderer& Viewer3DController::GetGeometryRenderer() { return *geometry_; }
bool Viewer3DController::IsAdaptiveLineProfileFlag() const { return state_->adaptiveLineProfile; }
void Viewer3DController::SetBeforePassesHook(std::function<void()> hook) { beforePasses_ = std::move(hook); }
const std::vector<std::string>& Viewer3DController::GetLastFrameDrawnItems() const { return lastDrawn_; }

void Viewer3DController::DrawMesh(Mesh& mesh, float r, float g, float b, float scale, bool hovered, bool selected,
                                  bool wireframe, Viewer2DRenderMode renderMode,
                                  const std::function<Point3(const Point3&)>& transform, bool unlit,
                                  const float* placement, bool noPolygonOffset) {
    geometry_->DrawMesh(mesh, r, g, b, scale, hovered, selected, wireframe, renderMode, transform, unlit, placement,
                        noPolygonOffset);
}

// The sizes come as length, height, width here, not in the length, width, height order of the
// truss symbol keys. Swapping the last two gives a box of wrong proportions without any error.
void Viewer3DController::DrawWireframeBox(float length, float height, float width, float r, float g, float b,
                                          bool hovered, bool selected, bool wireframeFrame, Viewer2DRenderMode mode,
                                          const std::function<Point3(const Point3&)>& placement) {
    DrawWireframeBoxShape(*this, UseSymbolCaptureProfile(mode), length, height, width, r, g, b, hovered, selected,
                          wireframeFrame, mode, placement);
}

// Collects everything the frame depends on in one context before any drawing, so the passes work
// from the same values throughout. Some of it is also copied to the state, where the getters of
// the render interface read it.
void Viewer3DController::RenderScene(bool wireframe, Viewer2DRenderMode renderMode, Viewer2DView view, bool showGrid,
                                     int gridStyle, float gridR, float gridG, float gridB, bool gridOnTop,
                                     bool is2DViewer, bool layoutRender) {
    Viewer3DControllerState& s = *state_;
    if (s.resourcesDropped) {
        // No frame draws from caches that were given back.
        UpdateResourcesIfDirty();
    }
    const ConfigManager& config = ConfigManager::Get();
    // SetColor has no frame at hand and reads the mode from the state, so it is stored before
    // anything is drawn.
    s.frameRenderMode = renderMode;
    RenderFrameContext frame;
    frame.renderMode = renderMode;
    frame.view = view;
    frame.wireframe = wireframe;
    frame.showGrid = showGrid;
    frame.gridStyle = gridStyle;
    frame.gridColor = {gridR, gridG, gridB};
    frame.gridOnTop = gridOnTop;
    frame.is2DViewer = is2DViewer;
    frame.layoutRender = layoutRender;
    frame.drawAxes = !is2DViewer;

    s.adaptiveLineProfile = config.GetFloat("viewer3d_adaptive_line_profile") >= 0.5f;
    const bool skipOutlines = config.GetFloat("viewer3d_skip_outlines_when_moving") >= 0.5f;
    const bool skipCapture = config.GetFloat("viewer3d_skip_capture_when_moving") >= 0.5f;
    frame.fastInteraction = config.GetFloat("viewer3d_fast_interaction_mode") >= 0.5f;
    // A moving camera alone changes nothing; the fast interaction setting must be on too. Captures
    // and outlines are then each skipped just when their own setting asks for it as well.
    frame.movingFast = s.cameraMoving && frame.fastInteraction;
    frame.skipCaptureWhileMoving = frame.movingFast && skipCapture;
    frame.skipOutlinesWhileMoving = frame.movingFast && skipOutlines;

    const bool cullingSetting = config.GetFloat("render_culling_enabled") >= 0.5f;
    // A negative pixel limit in the settings counts as zero.
    const float min3d = std::max(0.0f, config.GetFloat("render_culling_min_pixels_3d"));
    const float min2d = std::max(0.0f, config.GetFloat("render_culling_min_pixels_2d"));
    // A plan is not culled whatever the setting says, though it still carries its own pixel limit.
    frame.culling = is2DViewer ? false : cullingSetting;
    frame.minPixels = is2DViewer ? min2d : min3d;

    frame.lighting = !wireframe;
    frame.ambientOcclusion = config.GetFloat("viewer3d_ambient_occlusion") >= 0.5f;
    frame.ambientOcclusionStrength = config.GetFloat("viewer3d_ambient_occlusion_strength");
    // At most one of the two is true, so the grid is drawn once: before the items or over them.
    frame.gridUnder = showGrid && !gridOnTop;
    frame.gridOver = showGrid && gridOnTop;
    frame.byDeviceType = renderMode == Viewer2DRenderMode::ByDeviceType;
    frame.byLayer = renderMode == Viewer2DRenderMode::ByLayer;
    frame.byUniverse = renderMode == Viewer2DRenderMode::ByUniverse;

    // A plan takes the Standard style, so a style chosen for the 3D view does not reach it.
    const Viewer3DRenderStyle style = is2DViewer ? Viewer3DRenderStyle::Standard : ReadRenderStyleSetting();
    frame.lightBackgroundStyle = IsLightBackgroundStyle(style);
    frame.texturedStyle = IsTexturedRenderStyle(style);
    // Rewritten for every frame, so a plan drawn after a 3D frame does not keep that frame's
    // style.
    s.flatColorStyle = frame.lightBackgroundStyle;
    s.whiteModelStyle = style == Viewer3DRenderStyle::WhiteModel;
    s.whiteStyle = style == Viewer3DRenderStyle::White;
    s.texturedStyle = style == Viewer3DRenderStyle::Textured;
    frame.hiddenLayers = config.GetHiddenLayers();
    frame.itemFilter = s.itemFilter;
    // The context points at the state's own set and does not copy it. SetFrameItemFilter must not
    // be called while the pipeline runs, or the frame would be filtered by two different sets.
    frame.filterItems = &s.filterItems;
    // A frame limited to the listed items gets no grid, even when showGrid is set. The axes still
    // follow drawAxes.
    if (frame.itemFilter == FrameItemFilter::Only) {
        frame.gridUnder = frame.gridOver = false;
    }

    RenderPipeline pipeline(*this);
    pipeline.Execute(frame);
}

// The filter stays for all later frames until it is set again; RenderScene does not reset it.
void Viewer3DController::SetFrameItemFilter(FrameItemFilter filter, std::unordered_set<std::string> items) {
    state_->itemFilter = filter;
    state_->filterItems = std::move(items);
}

// Brings the draw order up to date, then builds the frame's visible set and applies the item
// filter. It also sets skipOutlines in the state, which FinishFrame clears again.
Viewer3DVisibleSet Viewer3DController::PrepareVisibleSet(const RenderFrameContext& frame, ViewMatrices& matrices) {
    Viewer3DControllerState& s = *state_;
    s.skipOutlines = frame.skipOutlinesWhileMoving;
    ViewMatrices read;
    // The view is read from GL when culling needs it; otherwise the matrices keep their initial
    // values. The camera must therefore be set up before this call.
    if (frame.culling) {
        glGetIntegerv(GL_VIEWPORT, read.viewport.data());
        glGetDoublev(GL_MODELVIEW_MATRIX, read.modelview.data());
        glGetDoublev(GL_PROJECTION_MATRIX, read.projection.data());
    }
    {
        // This block ends the lock before BuildVisibleSet is called. The builder can reach the
        // same mutex through GetSortedListsMutex, and a std::mutex locked twice by one thread is
        // undefined behaviour.
        std::lock_guard<std::mutex> lock(s.sortedListsMutex);
        const int view = static_cast<int>(frame.view);
        // The view counts in a plan alone: in 3D the sort key is the same for each view, so a new
        // view value needs no sorting.
        const bool due =
            s.sortedListsDirty || s.sortedFor2D != frame.is2DViewer || (frame.is2DViewer && s.sortedForView != view);
        // While moving fast the old order is kept; lists emptied by a scene
        // change have no old order and are sorted at once.
        const bool emptied = s.sortedFixtures.empty() && s.sortedTrusses.empty() && s.sortedSceneObjects.empty();
        // When a sort is put off, sortedListsDirty and the stored view stay as they are, so the
        // first frame that is not moving fast still finds it due.
        if (due && (!frame.movingFast || emptied)) {
            const MvrScene& scene = ConfigManager::Get().GetScene();
            // The sort is ascending, and what comes later in a plan is drawn over what came
            // before. Negating turns the order round: in the Front view, o[1] values of 4 and 1
            // give keys -4 and -1, so the item with 4 is drawn first and the one with 1 lies on
            // top.
            const auto key = [&frame](const Matrix& m) {
                if (!frame.is2DViewer)
                    return m.o[2];
                switch (frame.view) {
                case Viewer2DView::Front:
                    return -m.o[1];
                case Viewer2DView::Side:
                    return -m.o[0];
                case Viewer2DView::Bottom:
                    return -m.o[2];
                default:
                    return m.o[2];
                }
            };
            // Each key is worked out once and sorted beside its uuid, which avoids scene lookups
            // inside the comparison. std::sort is not stable, so items with equal keys have no
            // promised order between them.
            const auto rebuild = [&key](std::vector<std::string>& list, const auto& items) {
                std::vector<std::pair<float, std::string>> keyed;
                keyed.reserve(items.size());
                for (const auto& [uuid, item] : items)
                    keyed.emplace_back(key(item.transform), uuid);
                std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
                list.clear();
                list.reserve(keyed.size());
                for (auto& entry : keyed)
                    list.push_back(std::move(entry.second));
            };
            rebuild(s.sortedSceneObjects, scene.sceneObjects);
            rebuild(s.sortedTrusses, scene.trusses);
            rebuild(s.sortedFixtures, scene.fixtures);
            // What the lists were sorted for is stored together with them; the due test of the
            // next frame compares against these values.
            s.sortedFor2D = frame.is2DViewer;
            s.sortedForView = view;
            s.sortedListsDirty = false;
            // All ones is a value the scene revision does not reach by counting up from a small
            // number. The lists per layer, made from the old order, thus no longer match and are
            // made again.
            s.layerListsRevision = ~std::uint64_t{0};
        }
    }
    matrices = read;
    // BuildVisibleSet returns a reference, and returning it by value copies it. The frame then
    // keeps its own set even if another one is built before it ends.
    if (frame.itemFilter == FrameItemFilter::All) {
        return BuildVisibleSet(matrices, frame.hiddenLayers, frame.culling, frame.minPixels);
    }
    // The filter works on a copy, so the builder's set stays whole for frames without a filter.
    Viewer3DVisibleSet filtered = BuildVisibleSet(matrices, frame.hiddenLayers, frame.culling, frame.minPixels);
    for (std::vector<std::string>* list : {&filtered.fixtures, &filtered.trusses, &filtered.sceneObjects}) {
        // remove_if keeps the order of what remains, so the sorted draw order survives the filter.
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [&frame](const std::string& uuid) { return !frame.DrawsItem(uuid); }),
                    list->end());
    }
    return filtered;
}

// Draws in a fixed order: lighting, the grid below, the hook, scene objects, trusses, fixtures and
// the support symbols. In a plan this order decides which item covers another.
void Viewer3DController::RenderOpaqueFrame(const RenderFrameContext& frame, const Viewer3DVisibleSet& visible) {
    if (frame.lighting) {
        ApplySceneLighting(frame.ambientOcclusion, frame.ambientOcclusionStrength, frame.lightBackgroundStyle);
    } else {
        glDisable(GL_LIGHTING);
    }
    if (frame.gridUnder) {
        geometry_->DrawGrid(frame.gridStyle, frame.gridColor[0], frame.gridColor[1], frame.gridColor[2], frame.view);
    }
    // The hook runs with the frame's lighting set and the lower grid drawn. It comes before the
    // list of drawn items is emptied, so an item noted by the hook is not in that list afterwards.
    if (beforePasses_) {
        beforePasses_();
    }
    lastDrawn_.clear();
    // The plain fills of a 3D frame's passes are drawn together at the end
    // of the passes (depth-tested, so their order does not show). A plan
    // draws its items in their order: where two lie in one plane, the later
    // one's outline shows over the earlier one's fill.
    struct MergedFillsScope {
        // Ends the merging when a pass throws, so the renderer is not left collecting fills for a
        // later frame.
        SceneGeometryRenderer& geometry;
        bool active;
        ~MergedFillsScope() {
            if (active)
                geometry.EndMergedFills();
        }
    } merged{*geometry_, !frame.is2DViewer && geometry_->BeginMergedFills()};
    OpaqueObjectPass::Render(*this, frame, visible);
    OpaqueTrussPass::Render(*this, frame, visible);
    OpaqueFixturePass::Render(*this, frame, visible);
    // On the normal path the fills are drawn here, ahead of the support symbols. Clearing the flag
    // first keeps the destructor from ending the merging a second time.
    if (merged.active) {
        merged.active = false;
        geometry_->EndMergedFills();
    }
    DrawSupportSymbols(*this, ConfigManager::Get().GetScene(), frame);
}

// Draws what lies over the items. The upper grid goes without depth test, since scene surfaces in
// front would hide it otherwise, and the test is switched on again for the axes.
void Viewer3DController::RenderOverlays(const RenderFrameContext& frame, const Viewer3DVisibleSet&) {
    if (frame.gridOver) {
        glDisable(GL_DEPTH_TEST);
        geometry_->DrawGrid(frame.gridStyle, frame.gridColor[0], frame.gridColor[1], frame.gridColor[2], frame.view);
        glEnable(GL_DEPTH_TEST);
    }
    if (frame.drawAxes) {
        DrawAxes();
    }
}

// Closes what the frame opened: outlines are allowed again for drawing outside a frame, and canvas
// commands recorded from here on are not put down to the last item drawn.
void Viewer3DController::FinishFrame() {
    state_->skipOutlines = false;
    if (state_->captureCanvas) {
        state_->captureCanvas->SetSourceKey("unknown");
    }
}

// Draws three lines of length 1 from the origin. Lighting is off because lit lines would take
// their shade from normals they do not have. Smoothing and lighting are put back as found, while
// the line width is set to 1 whatever it was before.
void Viewer3DController::DrawAxes() {
    const bool smooth = glIsEnabled(GL_LINE_SMOOTH);
    const bool lighting = glIsEnabled(GL_LIGHTING);
    glDisable(GL_LIGHTING);
    glLineWidth(2.0f);
    state_->adaptiveLineProfile ? glEnable(GL_LINE_SMOOTH) : glDisable(GL_LINE_SMOOTH);
    const Point3 origin{0.0f, 0.0f, 0.0f};
    const Point3 ends[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (const Point3& end : ends) {
        // The end point doubles as the colour: (1, 0, 0) is both the tip of the X axis and red, so
        // Y is green and Z is blue.
        SetColor(end[0], end[1], end[2]);
        glBegin(GL_LINES);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glVertex3f(end[0], end[1], end[2]);
        glEnd();
        // Without a capture canvas this does nothing, so the call needs no test here.
        CaptureLine(origin, end, CanvasStroke{{end[0], end[1], end[2], 1.0f}, 2.0f});
    }
    smooth ? glEnable(GL_LINE_SMOOTH) : glDisable(GL_LINE_SMOOTH);
    if (lighting)
        glEnable(GL_LIGHTING);
    glLineWidth(1.0f);
}

// Eight shared corners of a cube of side 1 around the origin, made on first use and kept in the
// state. Corners 0 to 3 lie at z = -0.5 and 4 to 7 at z = 0.5; the 36 indices make two triangles
// for each of six faces. Callers share the one mesh, so it is not to be changed for a single item.
Mesh& Viewer3DController::GetUnitCubeMesh() {
    Mesh& mesh = state_->fixturePlaceholder;
    if (mesh.vertices.empty()) {
        mesh.vertices = {-0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
                         -0.5f, -0.5f, 0.5f,  0.5f, -0.5f, 0.5f,  0.5f, 0.5f, 0.5f,  -0.5f, 0.5f, 0.5f};
        mesh.indices = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                        3, 2, 6, 3, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2};
        ComputeNormals(mesh);
    }
    return mesh;
}

// Made on first use and kept, like the unit cube, so its GPU buffers can serve many items.
Mesh& Viewer3DController::GetUnitCylinderMesh() {
    Mesh& mesh = state_->unitCylinder;
    if (mesh.vertices.empty()) {
        mesh = BuildCylinderMesh(0.5f, 1.0f, 24);
    }
    return mesh;
}

// Answers texts that name a built-in shape and returns null for all others, so a caller can go on
// to treat them as files. The bare prefix without a shape is refused too: "primitive:" has ten
// characters, and a text must be longer than that.
Mesh* Viewer3DController::GetPrimitiveGeometryMesh(const std::string& fileText) {
    static const std::string prefix = "primitive:";
    if (fileText.size() <= prefix.size() || fileText.compare(0, prefix.size(), prefix) != 0) {
        return nullptr;
    }
    const std::string spec = fileText.substr(prefix.size());
    // The cache key is the part after the prefix, so "primitive:abc" is stored as "abc".
    auto found = state_->primitiveMeshes.find(spec);
    if (found == state_->primitiveMeshes.end()) {
        Mesh mesh;
        if (!BuildPrimitiveMesh(spec, mesh)) {
            return nullptr;  // tried again next time
        }
        found = state_->primitiveMeshes.emplace(spec, std::move(mesh)).first;
    }
    return &found->second;
}

// Each cached file lookup begins here. The caches hold for one resource hash and one base path; if
// either differs, both are emptied. References and pointers handed out earlier end with that, so
// callers should not keep them across frames.
void Viewer3DController::ForgetPassFileCachesIfStale() {
    Viewer3DControllerState& s = *state_;
    const SceneResourceState& r = s.resources;
    if (s.passCacheValid && s.passCacheHash == r.resourceHash && s.passCacheBasePath == r.resourceBasePath) {
        return;
    }
    s.svgSymbols.clear();
    s.fixtureGdtfPaths.clear();
    s.passCacheHash = r.resourceHash;
    s.passCacheBasePath = r.resourceBasePath;
    s.passCacheValid = true;
}

const SvgSymbol* Viewer3DController::FindSvgSymbol(const std::string& gdtfPath, SymbolViewKind kind) {
    ForgetPassFileCachesIfStale();
    Viewer3DControllerState& s = *state_;
    // The newline parts the path from the number of the view kind, as in "a.gdtf", newline, "2".
    // One file thus has an entry for each kind asked for.
    const std::string key = gdtfPath + "\n" + std::to_string(static_cast<int>(kind));
    auto found = s.svgSymbols.find(key);
    if (found == s.svgSymbols.end()) {
        // Counts cache misses, not calls: a rising count over unchanged frames means files are
        // being read while drawing.
        ++s.passFileLookups;
        SvgSymbol symbol;
        bool loaded = false;
        // A loader that throws is treated like one that finds nothing, so a damaged file costs its
        // symbol and not the whole frame.
        try {
            loaded = s.svgLoader ? s.svgLoader(gdtfPath, kind, symbol)
                                 : LoadCorvalumeSvgSymbolFromGdtf(gdtfPath, kind, symbol, nullptr);
        } catch (...) {
            loaded = false;
        }
        // A failed load is stored as an empty entry. Without it, the file would be opened again
        // for every frame that asks for its symbol.
        found = s.svgSymbols.emplace(key, loaded ? std::optional<SvgSymbol>(std::move(symbol)) : std::nullopt).first;
    }
    return found->second ? &*found->second : nullptr;
}

// The key is the spec alone, without the base path; a new base path in the loaded resources
// empties the cache instead. A failed search is kept as an empty path and not repeated until then.
const std::string& Viewer3DController::ResolveFixtureGdtfPathCached(const std::string& gdtfSpec,
                                                                    const std::string& basePath) {
    ForgetPassFileCachesIfStale();
    Viewer3DControllerState& s = *state_;
    auto found = s.fixtureGdtfPaths.find(gdtfSpec);
    if (found == s.fixtureGdtfPaths.end()) {
        ++s.passFileLookups;
        std::string path;
        try {
            path = ResolveFixtureGdtfPath(gdtfSpec, basePath);
        } catch (...) {
            path.clear();
        }
        found = s.fixtureGdtfPaths.emplace(gdtfSpec, std::move(path)).first;
    }
    return found->second;
}

// Symbols from the former loader are dropped, including its stored failures, so the new one is
// asked for each of them.
void Viewer3DController::SetSvgSymbolLoader(SvgSymbolLoader loader) {
    state_->svgLoader = std::move(loader);
    state_->svgSymbols.clear();
}

std::uint64_t Viewer3DController::GetPassFileLookupCount() const { return state_->passFileLookups; }
// Adds to the list of the current frame without looking for duplicates: an item noted twice
// appears twice. The geometry renderer is told as well, so what it draws next can be tied to this
// item.
void Viewer3DController::NoteDrawnItem(const std::string& uuid) {
    lastDrawn_.push_back(uuid);
    geometry_->NoteItem(uuid);
}

// Reads the whole capture setup at once, so a nested recording can keep it and hand it back to
// SetCaptureTargetState. The values are listed without names, so their order must match the fields
// of CaptureTargetState.
CaptureTargetState Viewer3DController::GetCaptureTargetState() const {
    const Viewer3DControllerState& s = *state_;
    return {s.captureCanvas, s.captureView, s.includeGridInCapture, s.buildingSymbol, s.useSymbolInstances};
}

// Puts the fields in place as given. Unlike SetCaptureTarget it keeps the capture cache when the
// canvas is null, and it does not tie the use of symbol instances to a canvas.
void Viewer3DController::SetCaptureTargetState(const CaptureTargetState& target) {
    Viewer3DControllerState& s = *state_;
    s.captureCanvas = target.canvas;
    s.captureView = target.view;
    s.includeGridInCapture = target.includeGrid;
    s.buildingSymbol = target.buildingSymbol;
    s.useSymbolInstances = target.useSymbolInstances;
}

SceneResourceState& Viewer3DController::GetResources() { return state_->resources; }
SymbolCache& Viewer3DController::GetSymbolCache() { return state_->symbolCache; }

// Uploads a mesh on first drawing if its buffers are not ready. While a symbol is recorded, or
// with no GL context current, it leaves the mesh alone, so a later draw tries again.
void Viewer3DController::PrepareMeshForDrawing(Mesh& mesh) {
    if (!mesh.gpuReady && upload_ && !state_->buildingSymbol && HasCurrentGlContext()) {
        // An upload may clear the mark of a finished winding check; the earlier result is kept so
        // the check is not repeated.
        const bool wasChecked = mesh.windingChecked;
        upload_(mesh);
        mesh.windingChecked = mesh.windingChecked || wasChecked;
    }
}

// The two callbacks apply to every later upload and release. An empty upload stops uploading in
// PrepareMeshForDrawing, and an empty release makes the release methods skip the meshes.
void Viewer3DController::SetMeshGpuCallbacks(std::function<void(Mesh&)> upload, std::function<void(Mesh&)> release) {
    upload_ = std::move(upload);
    // Another upload (a test's, a capture's) takes every mesh whole.
    uploadReplaced_ = true;
    release_ = std::move(release);
}

// Three ways into UpdateResources: this one loads without a time limit, the next stops once its
// budget is spent and may leave work pending, and the third only reads ahead and leaves the
// update's records alone.
void Viewer3DController::UpdateResourcesIfDirty() { UpdateResources(std::nullopt); }

void Viewer3DController::UpdateResourcesWithin(std::chrono::milliseconds budget) { UpdateResources(budget); }

void Viewer3DController::ReadResourcesAhead() { UpdateResources(std::nullopt, true); }

bool Viewer3DController::HasPendingResources() const { return state_->resourcesPending; }

bool Viewer3DController::IsReadingAhead() const { return IsReadingGdtfAhead(state_->resources); }

// Picks the visible items, loads what they need, then marks lists and bounds stale where something
// changed and rebuilds the visibility cache. The order matters, because the rebuild works from the
// resources and flags set just before it.
void Viewer3DController::UpdateResources(std::optional<std::chrono::milliseconds> budget, bool aheadOnly) {
    Viewer3DControllerState& s = *state_;
    ConfigManager& config = ConfigManager::Get();
    const std::unordered_set<std::string> hidden = config.GetHiddenLayers();
    const MvrScene& scene = config.GetScene();

    // Reading ahead changes nothing the next update compares with.
    const std::uint64_t sceneHash = aheadOnly ? 0 : ComputeSceneResourceHash(scene);
    // The first update after a start or a drop has no valid hash and always counts as a change,
    // even if the hashes happen to agree.
    const bool sceneChanged = !s.lastSceneHashValid || sceneHash != s.lastSceneHash;
    if (!aheadOnly) {
        ++s.resourceUpdateCount;
        s.resourcesDropped = false;
        s.lastSceneHash = sceneHash;
        s.lastSceneHashValid = true;
    }

    std::vector<const TrussEntry*> trusses;
    std::vector<const SceneObjectEntry*> objects;
    std::vector<const FixtureEntry*> fixtures;
    // Resources are loaded for visible layers only, so showing a layer later needs another update.
    // Fixtures must also pass the filter by type.
    for (const auto& entry : scene.trusses) {
        if (IsLayerVisibleInSet(hidden, entry.second.layer)) {
            trusses.push_back(&entry);
        }
    }
    for (const auto& entry : scene.sceneObjects) {
        if (IsLayerVisibleInSet(hidden, entry.second.layer)) {
            objects.push_back(&entry);
        }
    }
    for (const auto& entry : scene.fixtures) {
        if (IsLayerVisibleInSet(hidden, entry.second.layer) && IsFixtureVisibleByType(config, entry.second)) {
            fixtures.push_back(&entry);
        }
    }

    ResourceLoadCallbacks callbacks;
    callbacks.upload = upload_;
    callbacks.release = release_;
    // Edges prepared ahead suit the built-in upload alone. A replaced upload takes just the mesh
    // and would have no use for them.
    if (upload_ && !uploadReplaced_) {
        // The edges of models read side by side, and whether each closes an
        // outward surface, are worked out on the reading threads; the
        // buffers here, with the context current.
        const bool coplanar = IncludeCoplanarEdges();
        // The edge choice is read once on this thread and copied into the callback, so the reading
        // threads do not touch the settings or the override.
        callbacks.prepare = [coplanar](Mesh& mesh) {
            std::vector<std::uint32_t> edges = PrepareMeshForUpload(mesh, coplanar);
            // The surface test is skipped for a mesh already known to be closed.
            if (!mesh.closedOutward) {
                mesh.closedOutward = IsClosedOutwardMesh(mesh);
            }
            return edges;
        };
        callbacks.uploadPrepared = [this](Mesh& mesh, const std::vector<std::uint32_t>& edges) {
            UploadMesh(mesh, &edges);
        };
    }
    // Every line it reports is a load failure; the warnings are the scene's
    // own (the drawn-part cap).
    callbacks.message = [](const std::string& line) { console_sink::Append(Logger::ERROR, line); };
    callbacks.warning = [](const std::string& line) { console_sink::Append(Logger::WARN, line); };
    // Every viewer updates its own caches; a failure is reported once per load.
    const std::string load = scene.basePath + '\n' + std::to_string(config.ContentGeneration());
    callbacks.claimReport = [&load](const std::string& key, const std::string& line) {
        return SharedResourceReports::Instance().Claim(load, key, line);
    };
    callbacks.readModel = readModel_;
    callbacks.readGdtf = readGdtf_;
    if (budget) {
        callbacks.readGdtfAhead = true;
        // The limit is copied into the callback. Time is up as soon as the spent time equals the
        // limit: with 8 ms, a reading of exactly 8 ms stops, and a budget of zero is spent at the
        // first test.
        callbacks.timeUp = [limit = *budget](std::chrono::steady_clock::duration spent) { return spent >= limit; };
    }
    // Returns before any revision, flag or list is touched, so the next real update still sees the
    // scene as changed if it is.
    if (aheadOnly) {
        ReadSceneResourcesAhead(scene, trusses, objects, fixtures, s.resources, callbacks);
        return;
    }
    const SceneResourceLoadResult loaded =
        LoadSceneResources(scene, trusses, objects, fixtures, s.resources, callbacks);
    // A load cut short by its budget leaves this true, and HasPendingResources tells the caller to
    // come back for the rest.
    s.resourcesPending = loaded.pending;

    // A loaded resource can change an item's size without any change to the scene, so either one
    // raises the revision. The lists are emptied as well as marked, which makes PrepareVisibleSet
    // sort them at once even while the camera moves fast.
    if (loaded.resourcesChanged || sceneChanged) {
        ++s.bounds.sceneRevision;
        s.bounds.sceneChangedFlag = true;
        std::lock_guard<std::mutex> lock(s.sortedListsMutex);
        s.sortedFixtures.clear();
        s.sortedTrusses.clear();
        s.sortedSceneObjects.clear();
        s.sortedListsDirty = true;
    }
    // Model boxes are measured from the meshes, so the old ones no longer hold once a model has
    // changed.
    if (loaded.modelsChanged) {
        s.bounds.modelsChangedFlag = true;
        s.bounds.modelBounds.clear();
    }
    VisibilityRebuildHooks hooks;
    hooks.isFixtureTypeVisible = [&config](const std::string& type) { return config.IsFixtureTypeVisible(type); };
    // This hook takes the list mutex itself. The lock above ends with its block for that reason; a
    // lock held across the rebuild would block this thread on itself.
    hooks.markSortedListsDirty = [&s]() {
        std::lock_guard<std::mutex> lock(s.sortedListsMutex);
        s.sortedListsDirty = true;
    };
    RebuildVisibilityCache(hidden, scene.trusses, scene.sceneObjects, scene.fixtures, s.resources, s.bounds, hooks);
    // The snapshot CheckHiddenLayersChanged compares with. It is taken after the rebuild, so it
    // names the layers the cache was built for.
    s.lastUpdateHiddenLayers = hidden;
}

// Marks the visibility as stale but leaves the snapshot alone. Until the next update, every call
// finds the same difference, marks it again and writes the log line again.
void Viewer3DController::CheckHiddenLayersChanged() {
    const std::unordered_set<std::string> hidden = ConfigManager::Get().GetHiddenLayers();
    if (hidden != state_->lastUpdateHiddenLayers) {
        Logger::Instance().Log(Logger::INFO, "visibility dirty reason: hidden layers changed vs last frame snapshot");
        state_->bounds.visibilityDirty = true;
    }
}

void Viewer3DController::SetResourceReaders(decltype(ResourceLoadCallbacks::readModel) readModel,
                                            decltype(ResourceLoadCallbacks::readGdtf) readGdtf) {
    readModel_ = std::move(readModel);
    readGdtf_ = std::move(readGdtf);
}

std::uint64_t Viewer3DController::GetResourceUpdateCount() const { return state_->resourceUpdateCount; }
void Viewer3DController::ResetResourceUpdateCount() { state_->resourceUpdateCount = 0; }
const SceneResourceState& Viewer3DController::GetResourceState() const { return state_->resources; }

void Viewer3DController::SetFrameRenderMode(Viewer2DRenderMode mode) { state_->frameRenderMode = mode; }
void Viewer3DController::SetDarkMode(bool dark) { state_->darkMode = dark; }
void Viewer3DController::SetSelectionHighlightEnabled(bool enabled) { state_->selectionHighlightEnabled = enabled; }
void Viewer3DController::SetDepthSurfacePicks(bool enabled) { picker_->SetDepthSurfacePicks(enabled); }

// Loads resources at the moment an interaction ends, going from true to false. Repeated calls with
// false do nothing more, so a caller may report the state as often as it likes.
void Viewer3DController::SetInteracting(bool interacting) {
    const bool ended = state_->interacting && !interacting;
    state_->interacting = interacting;
    if (ended) {
        UpdateResourcesIfDirty();
    }
}

void Viewer3DController::SetCameraMoving(bool moving) { state_->cameraMoving = moving; }

void Viewer3DController::SetTopFixturesInvertedOverride(std::optional<bool> value) {
    state_->topFixturesInvertedOverride = value;
}
std::optional<bool> Viewer3DController::GetTopFixturesInvertedOverride() const {
    return state_->topFixturesInvertedOverride;
}
void Viewer3DController::SetSymbolCaptureProfileOverride(std::optional<bool> value) {
    state_->symbolCaptureProfileOverride = value;
}

// The edges are part of a mesh's buffers, so a new choice has to release them all. Setting the
// same value again returns early and spares a full upload of every model.
void Viewer3DController::SetIncludeCoplanarEdgesOverride(std::optional<bool> value) {
    if (value == state_->includeCoplanarEdgesOverride) {
        return;
    }
    state_->includeCoplanarEdgesOverride = value;
    ReleaseCachedMeshGpuObjects();
}

// Merged fills are dropped even without a release callback, since their meshes may be about to
// change. The buffers of models and fixture parts are released, and the entries themselves stay in
// the caches.
void Viewer3DController::ReleaseCachedMeshGpuObjects() {
    geometry_->InvalidateMergedFills();
    if (!release_) {
        return;
    }
    for (auto& [path, mesh] : state_->resources.modelCache) {
        release_(mesh);
    }
    for (auto& [path, parts] : state_->resources.gdtfPartsCache) {
        // Parts of one type may share a mesh: each is released once.
        std::set<const Mesh*> released;
        for (GdtfModelPart& part : parts) {
            // insert reports whether the pointer is new. For two parts sharing one mesh the second
            // insert says false, and the mesh is not released again.
            if (released.insert(part.mesh.get()).second) {
                release_(*part.mesh);
            }
        }
    }
}

// Decided in order: the override if set, then always yes for frames coloured by device type, then
// the setting. An override of false therefore also holds for device type frames.
bool Viewer3DController::UseSymbolCaptureProfile(Viewer2DRenderMode mode) const {
    if (state_->symbolCaptureProfileOverride) {
        return *state_->symbolCaptureProfileOverride;
    }
    if (mode == Viewer2DRenderMode::ByDeviceType) {
        return true;
    }
    return ConfigManager::Get().GetFloat("viewer3d_symbol_capture_render_profile") >= 0.5f;
}

// Sets where drawing is recorded; a null canvas ends the recording and frees the capture cache.
// The canvas is kept as a plain pointer, so it must live until another target is set.
void Viewer3DController::SetCaptureTarget(ICanvas2D* canvas, Viewer2DView view, bool includeGrid,
                                          bool useSymbolInstances) {
    state_->captureCanvas = canvas;
    if (canvas == nullptr) {
        geometry_->ReleaseCaptureCache();
    }
    state_->captureView = view;
    state_->includeGridInCapture = includeGrid;
    // Symbol instances need a canvas to be placed on, so the request is ignored without one.
    state_->useSymbolInstances = canvas != nullptr && useSymbolInstances;
}

Viewer2DView Viewer3DController::GetCaptureView() const { return state_->captureView; }
bool Viewer3DController::UseSymbolInstances() const { return state_->useSymbolInstances; }

// Uses the given colour if the text is a valid hex colour, else one derived from the type. The
// prefix keeps a type and a layer of the same name apart: "type:A" and "layer:A" are different
// keys. The result is recorded for GetRecordedFixtureTypeColor.
RgbColor Viewer3DController::ResolveFixtureTypeColor(const std::string& typeKey, const std::string& colorText) {
    const std::optional<core::RgbBytes> rgb = core::ParseHexColor(colorText, core::kStreamHexColor);
    const RgbColor color = rgb ? core::ToRgbColor(*rgb) : ColorFromKey("type:" + typeKey);
    state_->fixtureTypeColors[typeKey] = color;
    return color;
}

// Works like the type colour, with the text taken from the settings. A layer without a colour and
// one with an unreadable text both get the derived colour.
RgbColor Viewer3DController::ResolveLayerColor(const std::string& layerName) {
    const std::optional<std::string> text = ConfigManager::Get().GetLayerColor(layerName);
    const std::optional<core::RgbBytes> rgb = text ? core::ParseHexColor(*text, core::kStreamHexColor) : std::nullopt;
    const RgbColor color = rgb ? core::ToRgbColor(*rgb) : ColorFromKey("layer:" + layerName);
    state_->layerColors[layerName] = color;
    return color;
}

// Shares its map with the layer colours, so resolving a layer whose name equals this key replaces
// the override. A text that is no colour removes the entry, which is how an override is taken
// back.
void Viewer3DController::SetItemColorOverride(const std::string& key, const std::string& colorText) {
    if (const std::optional<core::RgbBytes> rgb = core::ParseHexColor(colorText, core::kStreamHexColor)) {
        state_->layerColors[key] = core::ToRgbColor(*rgb);
    } else {
        state_->layerColors.erase(key);
    }
}

// Gives back what was last resolved and works nothing out. Empty means the type's colour has not
// been asked for yet.
std::optional<RgbColor> Viewer3DController::GetRecordedFixtureTypeColor(const std::string& typeKey) const {
    const auto found = state_->fixtureTypeColors.find(typeKey);
    return found == state_->fixtureTypeColors.end() ? std::nullopt : std::optional<RgbColor>(found->second);
}

std::optional<RgbColor> Viewer3DController::GetRecordedLayerColor(const std::string& key) const {
    const auto found = state_->layerColors.find(key);
    return found == state_->layerColors.end() ? std::nullopt : std::optional<RgbColor>(found->second);
}

void Viewer3DController::ClearSymbolCache() { state_->symbolCache.Clear(); }
SymbolSnapshot Viewer3DController::GetSymbolSnapshot() const { return state_->symbolCache.Snapshot(); }
SymbolSnapshot Viewer3DController::TakeSymbolSnapshot() { return state_->symbolCache.TakeSnapshot(); }

// Takes the first candidate that both exists and loads; a broken font file does not end the
// search. If none does, fontId keeps the last failed result, or its old value if no file was
// found, so callers set it to -1 beforehand.
bool TryLoadFontFromCandidates(LabelTextLayer& layer, const std::vector<std::string>& candidates,
                               const std::string& name, int& fontId) {
    for (const std::string& path : candidates) {
        // With an error code, exists returns false where it would otherwise throw, so a folder
        // without access counts as a missing font.
        std::error_code error;
        if (path.empty() || !std::filesystem::exists(path, error))
            continue;
        fontId = layer.CreateFont(name, path);
        if (fontId >= 0)
            return true;
    }
    return false;
}

// Makes the text layer and loads its fonts once. If the layer cannot be made, the next call tries
// again; if just the fonts fail, the layer stays and they are not tried again while it exists.
void Viewer3DController::EnsureLabelRenderer() {
    Viewer3DControllerState& s = *state_;
    if (s.labelLayer) {
        return;
    }
    s.labelLayer = LabelTextLayer::Create();
    if (!s.labelLayer) {
        return;
    }
    const LabelFontCandidates candidates = DefaultLabelFontCandidates();
    LoadLabelFonts(*s.labelLayer, candidates, s.labelFont, s.labelBoldFont,
                   [](const std::string& line) { Logger::Instance().Log(Logger::INFO, line); });
}

LabelFontCandidates DefaultLabelFontCandidates() {
    LabelFontCandidates candidates;
    // Paths for Windows and Linux share one list, since a path missing on this system is simply
    // passed over.
    candidates.systemRegular = {"C:/Windows/Fonts/arial.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    candidates.systemBold = {"C:/Windows/Fonts/arialbd.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
    const std::filesystem::path resources = ProjectUtils::GetResourcesPath();
    // Without a resources folder both own fonts stay empty, and an empty path is skipped when
    // loading.
    if (!resources.empty()) {
        candidates.ownRegular = (resources / "fonts" / "CorvalumeSans.ttf").string();
        candidates.ownBold = (resources / "fonts" / "CorvalumeSans-Bold.ttf").string();
    }
    return candidates;
}

// Tries the system fonts, then the program's own, then the regular font in place of bold. Ids
// below zero mean no font. With regular 2 and bold -1, bold becomes 2 and nothing is reported;
// both messages appear together, when no font at all has loaded.
void LoadLabelFonts(LabelTextLayer& layer, const LabelFontCandidates& candidates, int& regular, int& bold,
                    const std::function<void(const std::string&)>& info) {
    regular = -1;
    bold = -1;
    TryLoadFontFromCandidates(layer, candidates.systemRegular, "sans", regular);
    TryLoadFontFromCandidates(layer, candidates.systemBold, "sans-bold", bold);
    if (regular < 0)
        TryLoadFontFromCandidates(layer, {candidates.ownRegular}, "sans", regular);
    if (bold < 0)
        TryLoadFontFromCandidates(layer, {candidates.ownBold}, "sans-bold", bold);
    if (bold < 0)
        bold = regular;
    if (regular < 0 && info)
        info("Failed to load font for labels");
    if (bold < 0 && info)
        info("Failed to load bold font for labels");
}

// Draws texts at pixel positions of the current viewport. Without a layer, a regular font or
// entries it draws nothing, so EnsureLabelRenderer has to come first.
void Viewer3DController::DrawScreenTexts(const std::vector<ScreenText>& entries, bool darkBackground, bool outline) {
    LabelTextLayer* layer = state_->labelLayer.get();
    if (!layer || state_->labelFont < 0 || entries.empty()) {
        return;
    }
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The pixel ratio is 1, so positions and font sizes count in viewport pixels.
    layer->BeginFrame(viewport[2], viewport[3], 1.0f);
    layer->Save();
    layer->FontFaceId(state_->labelFont);
    const LabelColor light{1.0f, 1.0f, 1.0f, 1.0f};
    const LabelColor dark{0.0f, 0.0f, 0.0f, 1.0f};
    const LabelColor standard = darkBackground ? light : dark;
    const LabelColor contrast = darkBackground ? dark : light;
    // The outline is the same text drawn four times in the contrast colour, 0.8 pixels to each
    // side. The real text must come last to cover the middle: at x = 100 the copies lie at 99.2
    // and 100.8.
    static const float kOffsets[4][2] = {{-0.8f, 0.0f}, {0.8f, 0.0f}, {0.0f, -0.8f}, {0.0f, 0.8f}};
    for (const ScreenText& entry : entries) {
        if (entry.text.empty())
            continue;
        // A size of zero or less is raised to one pixel.
        layer->FontSize(std::max(entry.fontSize, 1.0f));
        layer->TextAlign(entry.centerX ? LabelHAlign::Center : LabelHAlign::Left,
                         entry.centerY ? LabelVAlign::Middle : LabelVAlign::Top);
        if (outline) {
            layer->FillColor(contrast);
            for (const auto& offset : kOffsets)
                layer->Text(entry.x + offset[0], entry.y + offset[1], entry.text);
        }
        // A colour of the entry's own is limited to 0 to 1 and drawn opaque; it does not change
        // the contrast colour of the outline.
        layer->FillColor(entry.hasColor ? LabelColor{std::clamp(entry.r, 0.0f, 1.0f), std::clamp(entry.g, 0.0f, 1.0f),
                                                     std::clamp(entry.b, 0.0f, 1.0f), 1.0f}
                                        : standard);
        layer->Text(entry.x, entry.y, entry.text);
    }
    layer->Restore();
    layer->EndFrame();
}

void Viewer3DController::SetRecordEveryLabel(bool every) { labels_->SetRecordEveryLabel(every); }
void Viewer3DController::DrawLabels2D(int width, int height, Viewer2DView view, float zoom) {
    labels_->DrawLabels2D(width, height, view, zoom);
}
void Viewer3DController::DrawFixtureLabels(int width, int height) { labels_->DrawFixtureLabels3D(width, height); }
void Viewer3DController::DrawTrussLabels(int width, int height) { labels_->DrawTrussLabels3D(width, height); }
void Viewer3DController::DrawSceneObjectLabels(int width, int height) {
    labels_->DrawSceneObjectLabels3D(width, height);
}
void Viewer3DController::SetLabelTraceSink(std::function<void(const std::string&)> sink) {
    labels_->SetTraceSink(std::move(sink));
}

bool Viewer3DController::PickHoveredFixture(int x, int y, int width, int height, std::string& label,
                                            std::array<int, 2>& labelPos, std::string& uuid) {
    return picker_->PickHoveredFixture(x, y, width, height, label, labelPos, uuid);
}
bool Viewer3DController::PickHoveredTruss(int x, int y, int width, int height, std::string& label,
                                          std::array<int, 2>& labelPos, std::string& uuid) {
    return picker_->PickHoveredTruss(x, y, width, height, label, labelPos, uuid);
}
bool Viewer3DController::PickHoveredSceneObject(int x, int y, int width, int height, std::string& label,
                                                std::array<int, 2>& labelPos, std::string& uuid) {
    return picker_->PickHoveredSceneObject(x, y, width, height, label, labelPos, uuid);
}
std::vector<std::string> Viewer3DController::PickFixturesInRect(int x0, int y0, int x1, int y1, int width, int height) {
    return picker_->PickFixturesInRect(x0, y0, x1, y1, width, height);
}
std::vector<std::string> Viewer3DController::PickTrussesInRect(int x0, int y0, int x1, int y1, int width, int height) {
    return picker_->PickTrussesInRect(x0, y0, x1, y1, width, height);
}
std::vector<std::string> Viewer3DController::PickSceneObjectsInRect(int x0, int y0, int x1, int y1, int width,
                                                                    int height) {
    return picker_->PickSceneObjectsInRect(x0, y0, x1, y1, width, height);
}
std::uint64_t Viewer3DController::GetVisibleSetCullCount() const { return visibleSets_->CullCount(); }

// ---- IRenderContext ----

bool Viewer3DController::IsInteracting() const { return state_->interacting; }
bool Viewer3DController::UseAdaptiveLineProfile() const { return state_->adaptiveLineProfile; }
bool Viewer3DController::ShouldSkipOutlines() const { return state_->skipOutlines; }
bool Viewer3DController::IsSelectionHighlightEnabled() const { return state_->selectionHighlightEnabled; }

// An item without a uuid is not hovered. Without this test it would match whenever the stored uuid
// is empty because nothing is hovered.
bool Viewer3DController::IsHovered(const std::string& uuid) const {
    return !uuid.empty() && uuid == state_->hoveredUuid;
}

bool Viewer3DController::IsSelected(const std::string& uuid) const {
    return !uuid.empty() && state_->selectedUuids.count(uuid) != 0;
}

bool Viewer3DController::IsBuildingSymbol() const { return state_->buildingSymbol; }
ICanvas2D* Viewer3DController::GetCaptureCanvas() const { return state_->captureCanvas; }
bool Viewer3DController::IncludeGridInCapture() const { return state_->includeGridInCapture; }
bool Viewer3DController::IsFlatColorStyle() const { return state_->flatColorStyle; }
bool Viewer3DController::IsWhiteModelStyle() const { return state_->whiteModelStyle; }
bool Viewer3DController::IsWhiteStyle() const { return state_->whiteStyle; }
bool Viewer3DController::IsTexturedStyle() const { return state_->texturedStyle; }
std::optional<bool> Viewer3DController::GetSymbolCaptureProfileOverride() const {
    return state_->symbolCaptureProfileOverride;
}

// Sets the GL colour after the dark mode swap. Captured strokes carry their own colour and do not
// pass through here, so black lines stay black on a canvas while the screen shows them white.
void Viewer3DController::SetColor(float r, float g, float b) {
    const RgbColor color = DisplayColorForFrame(state_->darkMode, state_->frameRenderMode, r, g, b);
    glColor3f(color[0], color[1], color[2]);
}

// Records a world line as a plan line by dropping the axis the capture view looks along. A line
// along that axis becomes a single point and is still recorded.
void Viewer3DController::CaptureLine(const Point3& a, const Point3& b, const CanvasStroke& stroke) {
    if (!state_->captureCanvas) {
        return;
    }
    const auto p = ProjectToPlan(a, state_->captureView);
    const auto q = ProjectToPlan(b, state_->captureView);
    state_->captureCanvas->DrawLine(p[0], p[1], q[0], q[1], stroke);
}

// Fewer than three points enclose no area and are not recorded. The points are flattened to x, y
// pairs, so a triangle gives six numbers.
void Viewer3DController::CapturePolygon(const std::vector<Point3>& points, const CanvasStroke& stroke,
                                        const std::optional<CanvasFill>& fill) {
    if (!state_->captureCanvas || points.size() < 3) {
        return;
    }
    // The next polygon overwrites this list, so a canvas that needs the points later has to copy
    // them.
    std::vector<float>& flat = state_->capturePoints;  // reused: one list per recorded polygon
    flat.clear();
    for (const Point3& point : points) {
        const auto p = ProjectToPlan(point, state_->captureView);
        flat.push_back(p[0]);
        flat.push_back(p[1]);
    }
    state_->captureCanvas->DrawPolygon(flat, stroke, fill);
}

// ---- ISelectionContext ----

void Viewer3DController::SetHoveredUuid(const std::string& uuid) { state_->hoveredUuid = uuid; }

// Replaces the whole selection and does not add to it; uuids given twice are kept once.
void Viewer3DController::SetSelectedUuids(const std::vector<std::string>& uuids) {
    state_->selectedUuids.clear();
    state_->selectedUuids.insert(uuids.begin(), uuids.end());
}

bool Viewer3DController::IsCameraMoving() const { return state_->cameraMoving; }

const BoundingBox* Viewer3DController::FindFixtureBounds(const std::string& uuid) const {
    return FindIn(state_->bounds.fixtureBounds, uuid);
}
const BoundingBox* Viewer3DController::FindTrussBounds(const std::string& uuid) const {
    return FindIn(state_->bounds.trussBounds, uuid);
}
const BoundingBox* Viewer3DController::FindSceneObjectBounds(const std::string& uuid) const {
    return FindIn(state_->bounds.sceneObjectBounds, uuid);
}

// The result is a reference that a later build may change. A caller that needs it longer takes a
// copy, as PrepareVisibleSet does.
const Viewer3DVisibleSet& Viewer3DController::BuildVisibleSet(const ViewMatrices& matrices,
                                                              const std::unordered_set<std::string>& hiddenLayers,
                                                              bool culling, float minPixels) {
    return visibleSets_->BuildVisibleSet(matrices, hiddenLayers, culling, minPixels);
}

const std::string& Viewer3DController::GetHoveredUuid() const { return state_->hoveredUuid; }
const std::unordered_set<std::string>& Viewer3DController::GetSelectedUuids() const { return state_->selectedUuids; }
const BoundsCache& Viewer3DController::GetFixtureBounds() const { return state_->bounds.fixtureBounds; }
const BoundsCache& Viewer3DController::GetTrussBounds() const { return state_->bounds.trussBounds; }
const BoundsCache& Viewer3DController::GetSceneObjectBounds() const { return state_->bounds.sceneObjectBounds; }
// Null until EnsureLabelRenderer has made the layer, and again null if that failed. The controller
// keeps ownership.
LabelTextLayer* Viewer3DController::GetLabelTextLayer() const { return state_->labelLayer.get(); }
int Viewer3DController::GetLabelFont() const { return state_->labelFont; }
int Viewer3DController::GetLabelBoldFont() const { return state_->labelBoldFont; }
bool Viewer3DController::IsDarkMode() const { return state_->darkMode; }

// The position is already in plan coordinates and is passed on without the projection that lines
// and polygons get.
void Viewer3DController::CaptureText(float x, float y, const std::string& text, const TextStyle& style) {
    if (state_->captureCanvas) {
        state_->captureCanvas->DrawText(x, y, text, style);
    }
}

// ---- IVisibilityContext ----

ModelCache& Viewer3DController::GetModelCache() { return state_->resources.modelCache; }
ModelBoundsCache& Viewer3DController::GetModelBoundsCache() { return state_->bounds.modelBounds; }
FixtureBoundsCache& Viewer3DController::GetFixtureBoundsCache() { return state_->bounds.fixtureBounds; }
TrussBoundsCache& Viewer3DController::GetTrussBoundsCache() { return state_->bounds.trussBounds; }
SceneObjectBoundsCache& Viewer3DController::GetSceneObjectBoundsCache() { return state_->bounds.sceneObjectBounds; }
std::uint64_t Viewer3DController::GetSceneRevision() const { return state_->bounds.sceneRevision; }
// The three sorted lists are written here under the mutex that GetSortedListsMutex returns.
// Whoever reads them through these references should hold it too, since an update may empty them.
SortedFixtures& Viewer3DController::GetSortedFixtures() { return state_->sortedFixtures; }
SortedTrusses& Viewer3DController::GetSortedTrusses() { return state_->sortedTrusses; }
SortedSceneObjects& Viewer3DController::GetSortedSceneObjects() { return state_->sortedSceneObjects; }
std::mutex& Viewer3DController::GetSortedListsMutex() { return state_->sortedListsMutex; }
Viewer3DVisibleSet& Viewer3DController::GetCachedVisibleSet() { return state_->cachedVisibleSet; }
Viewer3DVisibleSet& Viewer3DController::GetLayerVisibleLists() { return state_->layerVisibleLists; }
// Returned by reference so the builder can store the revision its layer lists were made for.
// PrepareVisibleSet overwrites it to make those lists stale after a sort.
std::uint64_t& Viewer3DController::GetLayerListsRevision() { return state_->layerListsRevision; }
std::unordered_set<std::string>& Viewer3DController::GetLayerListsHiddenLayers() {
    return state_->layerListsHiddenLayers;
}
std::uint64_t& Viewer3DController::GetLayerListsVersion() { return state_->layerListsVersion; }
// These references let the visible set builder keep the inputs of its last result in the
// controller's state.
std::uint64_t& Viewer3DController::GetVisibleSetSourceVersion() { return state_->visibleSetSourceVersion; }
bool& Viewer3DController::GetVisibleSetCulling() { return state_->visibleSetCulling; }
float& Viewer3DController::GetVisibleSetMinPixels() { return state_->visibleSetMinPixels; }
std::array<int, 4>& Viewer3DController::GetViewport() { return state_->viewport; }
std::array<double, 16>& Viewer3DController::GetModelview() { return state_->modelview; }
std::array<double, 16>& Viewer3DController::GetProjection() { return state_->projection; }
