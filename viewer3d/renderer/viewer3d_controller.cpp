#include <GL/glew.h>

#include "viewer3d/renderer/viewer3d_controller.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/base/logger.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/scene/primitive_mesh.h"
#include "viewer3d/renderer/mesh_gpu.h"
#include "viewer3d/renderer/render_pipeline.h"
#include "viewer3d/renderer/scene_geometry_renderer.h"
#include "viewer3d/renderer/support_symbols.h"
#include "viewer3d/renderer/viewer3d_controller_state.h"
#include "viewer3d/resources/model_path_resolver.h"

namespace {

// The hash of a float's bit pattern, least significant byte first.
std::uint64_t HashFloatBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const char bytes[4] = {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
                           static_cast<char>(bits >> 24)};
    return HashText(std::string(bytes, 4));
}

const BoundingBox* FindIn(const BoundsCache& cache, const std::string& uuid) {
    const auto found = cache.find(uuid);
    return found == cache.end() ? nullptr : &found->second;
}

}  // namespace

RgbColor DisplayColorForFrame(bool darkMode, Viewer2DRenderMode frameMode, float r, float g, float b) {
    if (darkMode && frameMode == Viewer2DRenderMode::Wireframe && r == 0.0f && g == 0.0f && b == 0.0f) {
        return {1.0f, 1.0f, 1.0f};
    }
    return {r, g, b};
}

std::array<float, 2> ProjectToPlan(const Point3& point, Viewer2DView view) {
    switch (view) {
        case Viewer2DView::Front:
            return {point[0], point[2]};
        case Viewer2DView::Side:
            return {-point[1], point[2]};
        default:
            return {point[0], point[1]};
    }
}

std::uint64_t ComputeSceneResourceHash(const MvrScene& scene) {
    std::vector<const TrussEntry*> trusses;
    std::vector<const SceneObjectEntry*> objects;
    std::vector<const FixtureEntry*> fixtures;
    trusses.reserve(scene.trusses.size());
    objects.reserve(scene.sceneObjects.size());
    fixtures.reserve(scene.fixtures.size());
    for (const auto& entry : scene.trusses) trusses.push_back(&entry);
    for (const auto& entry : scene.sceneObjects) objects.push_back(&entry);
    for (const auto& entry : scene.fixtures) fixtures.push_back(&entry);
    return HashResourceFields(scene.basePath, trusses, objects, fixtures, HashFloatBits);
}

bool FitViewToBounds(const ISelectionContext& context, Viewer2DView view, int width, int height, float& offsetX,
                     float& offsetY, float& zoom) {
    std::vector<const BoundingBox*> boxes;
    const auto& selected = context.GetSelectedUuids();
    const BoundsCache* caches[] = {&context.GetFixtureBounds(), &context.GetTrussBounds(),
                                   &context.GetSceneObjectBounds()};
    for (const BoundsCache* cache : caches) {
        for (const std::string& uuid : selected) {
            if (const BoundingBox* box = FindIn(*cache, uuid)) {
                boxes.push_back(box);
            }
        }
    }
    if (boxes.empty()) {
        for (const BoundsCache* cache : caches) {
            for (const auto& [uuid, box] : *cache) {
                boxes.push_back(&box);
            }
        }
    }
    return FitPlanToBoxes(boxes, view, width, height, offsetX, offsetY, zoom);
}

void MultiplyGlMatrix(const std::array<float, 16>& matrix, bool millimetres) {
    std::array<float, 16> m = matrix;
    if (millimetres) {
        m[12] *= 0.001f;
        m[13] *= 0.001f;
        m[14] *= 0.001f;
    }
    glMultMatrixf(m.data());
}

Viewer3DController::Viewer3DController() : state_(std::make_unique<Viewer3DControllerState>()) {
    geometry_ = std::make_unique<SceneGeometryRenderer>(
        *this, [this](Viewer2DRenderMode mode) { return UseSymbolCaptureProfile(mode); });
    upload_ = [this](Mesh& mesh) { UploadMesh(mesh); };
    release_ = [](Mesh& mesh) { ReleaseMeshGpuBuffers(mesh); };
}

Viewer3DController::~Viewer3DController() {
    if (release_) {
        ReleaseCachedMeshGpuObjects();
        ReleasePlaceholderMeshes();
    }
}

void Viewer3DController::ReleasePlaceholderMeshes() {
    // Only those a frame has made.
    if (!state_->fixturePlaceholder.vertices.empty()) {
        release_(state_->fixturePlaceholder);
    }
    for (auto& [name, mesh] : state_->primitiveMeshes) {
        release_(mesh);
    }
}

void Viewer3DController::UploadMesh(Mesh& mesh) {
    MeshUploadOptions options;
    options.includeCoplanarEdges =
        state_->includeCoplanarEdgesOverride
            ? *state_->includeCoplanarEdgesOverride
            : ConfigManager::Get().GetFloat("viewer3d_symbol_capture_include_coplanar_edges") >= 0.5f;
    options.info = [](const std::string& line) { Logger::Instance().Log(Logger::INFO, line); };
    UploadMeshToGpu(mesh, options);
}

void Viewer3DController::ReleaseGpuObjects() {
    ReleaseCachedMeshGpuObjects();
    if (release_) {
        ReleasePlaceholderMeshes();
    }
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

void Viewer3DController::DrawWireframeBox(float length, float height, float width, float r, float g, float b,
                                          bool hovered, bool selected, bool wireframeFrame, Viewer2DRenderMode mode,
                                          const std::function<Point3(const Point3&)>& placement) {
    DrawWireframeBoxShape(*this, UseSymbolCaptureProfile(mode), length, height, width, r, g, b, hovered, selected,
                          wireframeFrame, mode, placement);
}

void Viewer3DController::RenderScene(bool wireframe, Viewer2DRenderMode renderMode, Viewer2DView view, bool showGrid,
                                     int gridStyle, float gridR, float gridG, float gridB, bool gridOnTop,
                                     bool is2DViewer, bool layoutRender) {
    Viewer3DControllerState& s = *state_;
    const ConfigManager& config = ConfigManager::Get();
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
    frame.movingFast = s.cameraMoving && frame.fastInteraction;
    frame.skipCaptureWhileMoving = frame.movingFast && skipCapture;
    frame.skipOutlinesWhileMoving = frame.movingFast && skipOutlines;

    const bool cullingSetting = config.GetFloat("render_culling_enabled") >= 0.5f;
    const float min3d = std::max(0.0f, config.GetFloat("render_culling_min_pixels_3d"));
    const float min2d = std::max(0.0f, config.GetFloat("render_culling_min_pixels_2d"));
    frame.culling = is2DViewer ? false : cullingSetting;
    frame.minPixels = is2DViewer ? min2d : min3d;

    frame.lighting = !wireframe;
    frame.ambientOcclusion = config.GetFloat("viewer3d_ambient_occlusion") >= 0.5f;
    frame.ambientOcclusionStrength = config.GetFloat("viewer3d_ambient_occlusion_strength");
    frame.gridUnder = showGrid && !gridOnTop;
    frame.gridOver = showGrid && gridOnTop;
    frame.byDeviceType = renderMode == Viewer2DRenderMode::ByDeviceType;
    frame.byLayer = renderMode == Viewer2DRenderMode::ByLayer;
    frame.byUniverse = renderMode == Viewer2DRenderMode::ByUniverse;

    const Viewer3DRenderStyle style = is2DViewer ? Viewer3DRenderStyle::Standard : ReadRenderStyleSetting();
    frame.lightBackgroundStyle = IsLightBackgroundStyle(style);
    frame.texturedStyle = IsTexturedRenderStyle(style);
    s.flatColorStyle = frame.lightBackgroundStyle;
    s.whiteModelStyle = style == Viewer3DRenderStyle::WhiteModel;
    s.whiteStyle = style == Viewer3DRenderStyle::White;
    s.texturedStyle = style == Viewer3DRenderStyle::Textured;
    frame.hiddenLayers = config.GetHiddenLayers();

    RenderPipeline pipeline(*this);
    pipeline.Execute(frame);
}

Viewer3DVisibleSet Viewer3DController::PrepareVisibleSet(const RenderFrameContext& frame, ViewMatrices& matrices) {
    Viewer3DControllerState& s = *state_;
    s.skipOutlines = frame.skipOutlinesWhileMoving;
    ViewMatrices read;
    if (frame.culling) {
        glGetIntegerv(GL_VIEWPORT, read.viewport.data());
        glGetDoublev(GL_MODELVIEW_MATRIX, read.modelview.data());
        glGetDoublev(GL_PROJECTION_MATRIX, read.projection.data());
    }
    {
        std::lock_guard<std::mutex> lock(s.sortedListsMutex);
        const int view = static_cast<int>(frame.view);
        const bool due = s.sortedListsDirty || s.sortedFor2D != frame.is2DViewer ||
                         (frame.is2DViewer && s.sortedForView != view);
        // While moving fast the old order is kept; lists emptied by a scene
        // change have no old order and are sorted at once.
        const bool emptied = s.sortedFixtures.empty() && s.sortedTrusses.empty() && s.sortedSceneObjects.empty();
        if (due && (!frame.movingFast || emptied)) {
            const MvrScene& scene = ConfigManager::Get().GetScene();
            const auto key = [&frame](const Matrix& m) {
                if (!frame.is2DViewer) return m.o[2];
                switch (frame.view) {
                    case Viewer2DView::Front: return -m.o[1];
                    case Viewer2DView::Side: return -m.o[0];
                    case Viewer2DView::Bottom: return -m.o[2];
                    default: return m.o[2];
                }
            };
            const auto rebuild = [&key](std::vector<std::string>& list, const auto& items) {
                std::vector<std::pair<float, std::string>> keyed;
                keyed.reserve(items.size());
                for (const auto& [uuid, item] : items) keyed.emplace_back(key(item.transform), uuid);
                std::sort(keyed.begin(), keyed.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
                list.clear();
                list.reserve(keyed.size());
                for (auto& entry : keyed) list.push_back(std::move(entry.second));
            };
            rebuild(s.sortedSceneObjects, scene.sceneObjects);
            rebuild(s.sortedTrusses, scene.trusses);
            rebuild(s.sortedFixtures, scene.fixtures);
            s.sortedFor2D = frame.is2DViewer;
            s.sortedForView = view;
            s.sortedListsDirty = false;
            s.layerListsRevision = ~std::uint64_t{0};
        }
    }
    matrices = read;
    return BuildVisibleSet(matrices, frame.hiddenLayers, frame.culling, frame.minPixels);
}

void Viewer3DController::RenderOpaqueFrame(const RenderFrameContext& frame, const Viewer3DVisibleSet& visible) {
    if (frame.lighting) {
        ApplySceneLighting(frame.ambientOcclusion, frame.ambientOcclusionStrength, frame.lightBackgroundStyle);
    } else {
        glDisable(GL_LIGHTING);
    }
    if (frame.gridUnder) {
        geometry_->DrawGrid(frame.gridStyle, frame.gridColor[0], frame.gridColor[1], frame.gridColor[2], frame.view);
    }
    if (beforePasses_) {
        beforePasses_();
    }
    DrawSceneItems(frame, visible);
    DrawSupportSymbols(*this, ConfigManager::Get().GetScene(), frame);
}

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

void Viewer3DController::FinishFrame() {
    state_->skipOutlines = false;
    if (state_->captureCanvas) {
        state_->captureCanvas->SetSourceKey("unknown");
    }
}

void Viewer3DController::DrawAxes() {
    const bool smooth = glIsEnabled(GL_LINE_SMOOTH);
    const bool lighting = glIsEnabled(GL_LIGHTING);
    glDisable(GL_LIGHTING);
    glLineWidth(2.0f);
    state_->adaptiveLineProfile ? glEnable(GL_LINE_SMOOTH) : glDisable(GL_LINE_SMOOTH);
    const Point3 origin{0.0f, 0.0f, 0.0f};
    const Point3 ends[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (const Point3& end : ends) {
        SetColor(end[0], end[1], end[2]);
        glBegin(GL_LINES);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glVertex3f(end[0], end[1], end[2]);
        glEnd();
        CaptureLine(origin, end, CanvasStroke{{end[0], end[1], end[2], 1.0f}, 2.0f});
    }
    smooth ? glEnable(GL_LINE_SMOOTH) : glDisable(GL_LINE_SMOOTH);
    if (lighting) glEnable(GL_LIGHTING);
    glLineWidth(1.0f);
}

// The least form of the item passes: every visible scene object, truss and
// fixture in depth order, drawn through DrawMesh with its placement.
void Viewer3DController::DrawSceneItems(const RenderFrameContext& frame, const Viewer3DVisibleSet& visible) {
    Viewer3DControllerState& s = *state_;
    lastDrawn_.clear();
    const MvrScene& scene = ConfigManager::Get().GetScene();
    const bool plan = frame.wireframe;
    const auto prepare = [this](Mesh& mesh) {
        if (!mesh.gpuReady && upload_ && HasCurrentGlContext()) {
            const bool wasChecked = mesh.windingChecked;
            upload_(mesh);
            mesh.windingChecked = mesh.windingChecked || wasChecked;
        }
    };
    const auto colorFor = [&](const std::string& layer, const std::string& typeKey, const std::string& colorText,
                              std::array<float, 3> base) {
        if (frame.byLayer) {
            const RgbColor c = ResolveLayerColor(layer.empty() ? "No Layer" : layer);
            return std::array<float, 3>{c[0], c[1], c[2]};
        }
        if (frame.byDeviceType && !typeKey.empty()) {
            const RgbColor c = ResolveFixtureTypeColor(typeKey, colorText);
            return std::array<float, 3>{c[0], c[1], c[2]};
        }
        return base;
    };
    const auto drawPart = [&](Mesh& mesh, const Matrix& placement, const std::array<float, 3>& c,
                              const std::string& uuid) {
        if (mesh.vertices.empty() || mesh.indices.empty()) return;
        prepare(mesh);
        const std::array<float, 16> gl = MatrixToGlMatrix(placement);
        glPushMatrix();
        MultiplyGlMatrix(gl, true);
        const Matrix metres = PlacementInMetres(placement);
        const std::function<Point3(const Point3&)> transform = [metres](const Point3& p) {
            return TransformPoint(metres, p[0], p[1], p[2]);
        };
        DrawMesh(mesh, c[0], c[1], c[2], 0.001f, IsHovered(uuid), IsSelected(uuid), plan, frame.renderMode,
                 transform, false, gl.data());
        glPopMatrix();
    };
    const auto primitive = [&s](const std::string& name) -> Mesh* {
        std::string spec;
        if (!IdentifyPrimitiveSpec(name, spec)) return nullptr;
        auto found = s.primitiveMeshes.find(spec);
        if (found == s.primitiveMeshes.end()) {
            Mesh mesh;
            if (!BuildPrimitiveMesh(spec.substr(spec.find(':') + 1), mesh)) return nullptr;
            found = s.primitiveMeshes.emplace(spec, std::move(mesh)).first;
        }
        return &found->second;
    };
    const auto modelFor = [&s](const std::string& reference) -> Mesh* {
        if (reference.empty()) return nullptr;
        const std::string path = LookupResolvedPath(s.resources.modelPathCache, reference);
        const auto found = s.resources.modelCache.find(path);
        return found == s.resources.modelCache.end() ? nullptr : &found->second;
    };

    for (const std::string& uuid : visible.sceneObjects) {
        const auto item = scene.sceneObjects.find(uuid);
        if (item == scene.sceneObjects.end()) continue;
        const SceneObject& object = item->second;
        const std::array<float, 3> c = colorFor(object.layer, {}, {}, {0.72f, 0.72f, 0.72f});
        lastDrawn_.push_back(uuid);
        if (!object.geometries.empty()) {
            for (const SceneObjectGeometry& part : object.geometries) {
                Mesh* mesh = primitive(part.fileName);
                if (!mesh) mesh = modelFor(part.fileName);
                if (mesh) drawPart(*mesh, MultiplyMatrix(object.transform, part.transform), c, uuid);
            }
        } else if (Mesh* mesh = primitive(object.modelFile) ? primitive(object.modelFile) : modelFor(object.modelFile)) {
            drawPart(*mesh, object.transform, c, uuid);
        }
    }
    for (const std::string& uuid : visible.trusses) {
        const auto item = scene.trusses.find(uuid);
        if (item == scene.trusses.end()) continue;
        const Truss& truss = item->second;
        const std::array<float, 3> c = colorFor(truss.layer, {}, {}, {0.6f, 0.62f, 0.66f});
        lastDrawn_.push_back(uuid);
        if (Mesh* mesh = modelFor(truss.symbolFile)) {
            drawPart(*mesh, truss.transform, c, uuid);
            continue;
        }
        const auto [length, width, height] = TrussPlaceholderSize(truss);
        const Matrix metres = PlacementInMetres(truss.transform);
        glPushMatrix();
        MultiplyGlMatrix(MatrixToGlMatrix(truss.transform), true);
        const bool lighting = glIsEnabled(GL_LIGHTING);
        glDisable(GL_LIGHTING);
        DrawWireframeBox(length, height, width, c[0], c[1], c[2], IsHovered(uuid), IsSelected(uuid), frame.is2DViewer,
                         frame.renderMode,
                         [metres](const Point3& p) { return TransformPoint(metres, p[0], p[1], p[2]); });
        if (lighting) glEnable(GL_LIGHTING);
        glPopMatrix();
    }
    for (const std::string& uuid : visible.fixtures) {
        const auto item = scene.fixtures.find(uuid);
        if (item == scene.fixtures.end()) continue;
        const Fixture& fixture = item->second;
        const std::array<float, 3> c =
            colorFor(fixture.layer, fixture.gdtfSpec, fixture.color, {0.82f, 0.82f, 0.85f});
        lastDrawn_.push_back(uuid);
        const std::string path = LookupResolvedPath(s.resources.gdtfPathCache, fixture.gdtfSpec);
        const auto parts = s.resources.gdtfPartsCache.find(path);
        if (parts != s.resources.gdtfPartsCache.end() && !parts->second.empty()) {
            for (GdtfModelPart& part : parts->second) {
                Matrix partMm = part.worldMatrix;
                for (float& v : partMm.o) v *= 1000.0f;
                drawPart(*part.mesh, MultiplyMatrix(fixture.transform, partMm), c, uuid);
            }
        } else {
            if (s.fixturePlaceholder.vertices.empty()) s.fixturePlaceholder = BuildBoxMesh(200.0f, 200.0f, 200.0f);
            drawPart(s.fixturePlaceholder, fixture.transform, c, uuid);
        }
    }
}

void Viewer3DController::SetMeshGpuCallbacks(std::function<void(Mesh&)> upload, std::function<void(Mesh&)> release) {
    upload_ = std::move(upload);
    release_ = std::move(release);
}

void Viewer3DController::UpdateResourcesIfDirty() {
    Viewer3DControllerState& s = *state_;
    ++s.resourceUpdateCount;
    ConfigManager& config = ConfigManager::Get();
    const std::unordered_set<std::string> hidden = config.GetHiddenLayers();
    const MvrScene& scene = config.GetScene();

    const std::uint64_t sceneHash = ComputeSceneResourceHash(scene);
    const bool sceneChanged = !s.lastSceneHashValid || sceneHash != s.lastSceneHash;
    s.lastSceneHash = sceneHash;
    s.lastSceneHashValid = true;

    std::vector<const TrussEntry*> trusses;
    std::vector<const SceneObjectEntry*> objects;
    std::vector<const FixtureEntry*> fixtures;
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
        if (IsLayerVisibleInSet(hidden, entry.second.layer) && config.IsFixtureTypeVisible(entry.second.typeName)) {
            fixtures.push_back(&entry);
        }
    }

    ResourceLoadCallbacks callbacks;
    callbacks.upload = upload_;
    callbacks.release = release_;
    callbacks.message = [](const std::string& line) { console_sink::Append(line); };
    const SceneResourceLoadResult loaded = LoadSceneResources(scene, trusses, objects, fixtures, s.resources, callbacks);

    if (loaded.resourcesChanged || sceneChanged) {
        ++s.bounds.sceneRevision;
        s.bounds.sceneChangedFlag = true;
        std::lock_guard<std::mutex> lock(s.sortedListsMutex);
        s.sortedFixtures.clear();
        s.sortedTrusses.clear();
        s.sortedSceneObjects.clear();
        s.sortedListsDirty = true;
    }
    if (loaded.modelsChanged) {
        s.bounds.modelsChangedFlag = true;
        s.bounds.modelBounds.clear();
    }
    VisibilityRebuildHooks hooks;
    hooks.isFixtureTypeVisible = [&config](const std::string& type) { return config.IsFixtureTypeVisible(type); };
    hooks.markSortedListsDirty = [&s]() {
        std::lock_guard<std::mutex> lock(s.sortedListsMutex);
        s.sortedListsDirty = true;
    };
    RebuildVisibilityCache(hidden, scene.trusses, scene.sceneObjects, scene.fixtures, s.resources, s.bounds, hooks);
    s.lastUpdateHiddenLayers = hidden;
}

void Viewer3DController::CheckHiddenLayersChanged() {
    const std::unordered_set<std::string> hidden = ConfigManager::Get().GetHiddenLayers();
    if (hidden != state_->lastUpdateHiddenLayers) {
        Logger::Instance().Log(Logger::INFO, "visibility dirty reason: hidden layers changed vs last frame snapshot");
        state_->bounds.visibilityDirty = true;
    }
}

std::uint64_t Viewer3DController::GetResourceUpdateCount() const { return state_->resourceUpdateCount; }
void Viewer3DController::ResetResourceUpdateCount() { state_->resourceUpdateCount = 0; }
const SceneResourceState& Viewer3DController::GetResourceState() const { return state_->resources; }

void Viewer3DController::SetFrameRenderMode(Viewer2DRenderMode mode) { state_->frameRenderMode = mode; }
void Viewer3DController::SetDarkMode(bool dark) { state_->darkMode = dark; }
void Viewer3DController::SetSelectionHighlightEnabled(bool enabled) { state_->selectionHighlightEnabled = enabled; }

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

void Viewer3DController::SetIncludeCoplanarEdgesOverride(std::optional<bool> value) {
    if (value == state_->includeCoplanarEdgesOverride) {
        return;
    }
    state_->includeCoplanarEdgesOverride = value;
    ReleaseCachedMeshGpuObjects();
}

void Viewer3DController::ReleaseCachedMeshGpuObjects() {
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
            if (released.insert(part.mesh.get()).second) {
                release_(*part.mesh);
            }
        }
    }
}

bool Viewer3DController::UseSymbolCaptureProfile(Viewer2DRenderMode mode) const {
    if (state_->symbolCaptureProfileOverride) {
        return *state_->symbolCaptureProfileOverride;
    }
    if (mode == Viewer2DRenderMode::ByDeviceType) {
        return true;
    }
    return ConfigManager::Get().GetFloat("viewer3d_symbol_capture_render_profile") >= 0.5f;
}

void Viewer3DController::SetCaptureTarget(ICanvas2D* canvas, Viewer2DView view, bool includeGrid,
                                          bool useSymbolInstances) {
    state_->captureCanvas = canvas;
    state_->captureView = view;
    state_->includeGridInCapture = includeGrid;
    state_->useSymbolInstances = canvas != nullptr && useSymbolInstances;
}

Viewer2DView Viewer3DController::GetCaptureView() const { return state_->captureView; }
bool Viewer3DController::UseSymbolInstances() const { return state_->useSymbolInstances; }

RgbColor Viewer3DController::ResolveFixtureTypeColor(const std::string& typeKey, const std::string& colorText) {
    RgbColor color{};
    if (colorText.empty() || !ParseHexColor(colorText, color)) {
        color = ColorFromKey("type:" + typeKey);
    }
    state_->fixtureTypeColors[typeKey] = color;
    return color;
}

RgbColor Viewer3DController::ResolveLayerColor(const std::string& layerName) {
    RgbColor color{};
    const std::optional<std::string> text = ConfigManager::Get().GetLayerColor(layerName);
    if (!text || !ParseHexColor(*text, color)) {
        color = ColorFromKey("layer:" + layerName);
    }
    state_->layerColors[layerName] = color;
    return color;
}

void Viewer3DController::SetItemColorOverride(const std::string& key, const std::string& colorText) {
    RgbColor color{};
    if (ParseHexColor(colorText, color)) {
        state_->layerColors[key] = color;
    } else {
        state_->layerColors.erase(key);
    }
}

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

void Viewer3DController::EnsureLabelRenderer() {}

void Viewer3DController::DrawScreenTexts(const std::vector<ScreenText>& entries, bool, bool) {
    if (!state_->nanoVg || state_->labelFont < 0 || entries.empty()) {
        return;
    }
}

// ---- IRenderContext ----

bool Viewer3DController::IsInteracting() const { return state_->interacting; }
bool Viewer3DController::UseAdaptiveLineProfile() const { return state_->adaptiveLineProfile; }
bool Viewer3DController::ShouldSkipOutlines() const { return state_->skipOutlines; }
bool Viewer3DController::IsSelectionHighlightEnabled() const { return state_->selectionHighlightEnabled; }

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

void Viewer3DController::SetColor(float r, float g, float b) {
    const RgbColor color = DisplayColorForFrame(state_->darkMode, state_->frameRenderMode, r, g, b);
    glColor3f(color[0], color[1], color[2]);
}

void Viewer3DController::CaptureLine(const Point3& a, const Point3& b, const CanvasStroke& stroke) {
    if (!state_->captureCanvas) {
        return;
    }
    const auto p = ProjectToPlan(a, state_->captureView);
    const auto q = ProjectToPlan(b, state_->captureView);
    state_->captureCanvas->DrawLine(p[0], p[1], q[0], q[1], stroke);
}

void Viewer3DController::CapturePolygon(const std::vector<Point3>& points, const CanvasStroke& stroke,
                                        const std::optional<CanvasFill>& fill) {
    if (!state_->captureCanvas || points.size() < 3) {
        return;
    }
    std::vector<float> flat;
    flat.reserve(points.size() * 2);
    for (const Point3& point : points) {
        const auto p = ProjectToPlan(point, state_->captureView);
        flat.push_back(p[0]);
        flat.push_back(p[1]);
    }
    state_->captureCanvas->DrawPolygon(flat, stroke, fill);
}

// ---- ISelectionContext ----

void Viewer3DController::SetHoveredUuid(const std::string& uuid) { state_->hoveredUuid = uuid; }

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

Viewer3DVisibleSet Viewer3DController::BuildVisibleSet(const ViewMatrices&,
                                                       const std::unordered_set<std::string>& hiddenLayers, bool,
                                                       float) {
    Viewer3DVisibleSet set;
    const MvrScene& scene = ConfigManager::Get().GetScene();
    // In the sorted lists' depth order; uuids no longer in the scene or
    // without a box are passed over.
    const auto collect = [&](const BoundsCache& cache, const auto& items, const std::vector<std::string>& sorted,
                             std::vector<std::string>& out) {
        for (const std::string& uuid : sorted) {
            const auto item = items.find(uuid);
            if (item != items.end() && cache.count(uuid) != 0 &&
                IsLayerVisibleInSet(hiddenLayers, item->second.layer)) {
                out.push_back(uuid);
            }
        }
    };
    std::lock_guard<std::mutex> lock(state_->sortedListsMutex);
    if (state_->sortedFixtures.empty() && state_->sortedTrusses.empty() && state_->sortedSceneObjects.empty()) {
        // Emptied by a scene change and not sorted again yet (the camera is
        // moving fast, or no frame ran): box order.
        const auto keys = [](const BoundsCache& cache) {
            std::vector<std::string> out;
            for (const auto& [uuid, box] : cache) out.push_back(uuid);
            return out;
        };
        collect(state_->bounds.fixtureBounds, scene.fixtures, keys(state_->bounds.fixtureBounds), set.fixtures);
        collect(state_->bounds.trussBounds, scene.trusses, keys(state_->bounds.trussBounds), set.trusses);
        collect(state_->bounds.sceneObjectBounds, scene.sceneObjects, keys(state_->bounds.sceneObjectBounds),
                set.sceneObjects);
        return set;
    }
    collect(state_->bounds.fixtureBounds, scene.fixtures, state_->sortedFixtures, set.fixtures);
    collect(state_->bounds.trussBounds, scene.trusses, state_->sortedTrusses, set.trusses);
    collect(state_->bounds.sceneObjectBounds, scene.sceneObjects, state_->sortedSceneObjects, set.sceneObjects);
    return set;
}

const std::string& Viewer3DController::GetHoveredUuid() const { return state_->hoveredUuid; }
const std::unordered_set<std::string>& Viewer3DController::GetSelectedUuids() const { return state_->selectedUuids; }
const BoundsCache& Viewer3DController::GetFixtureBounds() const { return state_->bounds.fixtureBounds; }
const BoundsCache& Viewer3DController::GetTrussBounds() const { return state_->bounds.trussBounds; }
const BoundsCache& Viewer3DController::GetSceneObjectBounds() const { return state_->bounds.sceneObjectBounds; }
NVGcontext* Viewer3DController::GetNanoVGContext() const { return state_->nanoVg; }
int Viewer3DController::GetLabelFont() const { return state_->labelFont; }
int Viewer3DController::GetLabelBoldFont() const { return state_->labelBoldFont; }
bool Viewer3DController::IsDarkMode() const { return state_->darkMode; }

void Viewer3DController::CaptureText(float x, float y, const std::string& text, const TextStyle& style) {
    if (state_->captureCanvas) {
        state_->captureCanvas->DrawText(x, y, text, style);
    }
}

// ---- IVisibilityContext ----

ModelCache& Viewer3DController::GetModelCache() { return state_->resources.modelCache; }
ModelBoundsCache& Viewer3DController::GetModelBoundsCache() { return state_->bounds.modelBounds; }
BoundsCache& Viewer3DController::GetFixtureBoundsCache() { return state_->bounds.fixtureBounds; }
BoundsCache& Viewer3DController::GetTrussBoundsCache() { return state_->bounds.trussBounds; }
BoundsCache& Viewer3DController::GetSceneObjectBoundsCache() { return state_->bounds.sceneObjectBounds; }
std::uint64_t Viewer3DController::GetSceneRevision() const { return state_->bounds.sceneRevision; }
SortedFixtures& Viewer3DController::GetSortedFixtures() { return state_->sortedFixtures; }
SortedTrusses& Viewer3DController::GetSortedTrusses() { return state_->sortedTrusses; }
SortedSceneObjects& Viewer3DController::GetSortedSceneObjects() { return state_->sortedSceneObjects; }
std::mutex& Viewer3DController::GetSortedListsMutex() { return state_->sortedListsMutex; }
Viewer3DVisibleSet& Viewer3DController::GetCachedVisibleSet() { return state_->cachedVisibleSet; }
Viewer3DVisibleSet& Viewer3DController::GetLayerVisibleLists() { return state_->layerVisibleLists; }
std::uint64_t& Viewer3DController::GetLayerListsRevision() { return state_->layerListsRevision; }
std::unordered_set<std::string>& Viewer3DController::GetLayerListsHiddenLayers() {
    return state_->layerListsHiddenLayers;
}
std::uint64_t& Viewer3DController::GetLayerListsVersion() { return state_->layerListsVersion; }
std::uint64_t& Viewer3DController::GetVisibleSetSourceVersion() { return state_->visibleSetSourceVersion; }
bool& Viewer3DController::GetVisibleSetCulling() { return state_->visibleSetCulling; }
float& Viewer3DController::GetVisibleSetMinPixels() { return state_->visibleSetMinPixels; }
std::array<int, 4>& Viewer3DController::GetViewport() { return state_->viewport; }
std::array<double, 16>& Viewer3DController::GetModelview() { return state_->modelview; }
std::array<double, 16>& Viewer3DController::GetProjection() { return state_->projection; }
