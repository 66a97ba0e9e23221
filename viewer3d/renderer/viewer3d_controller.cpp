#include <GL/glew.h>

#include "viewer3d/renderer/viewer3d_controller.h"

#include <cstring>
#include <set>

#include "core/base/logger.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "viewer3d/renderer/viewer3d_controller_state.h"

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

Viewer3DController::Viewer3DController() : state_(std::make_unique<Viewer3DControllerState>()) {}

Viewer3DController::~Viewer3DController() {
    if (release_) {
        for (auto& [path, mesh] : state_->resources.modelCache) {
            release_(mesh);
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
    const auto collect = [&](const BoundsCache& cache, const auto& items, std::vector<std::string>& out) {
        for (const auto& [uuid, box] : cache) {
            const auto item = items.find(uuid);
            if (item != items.end() && IsLayerVisibleInSet(hiddenLayers, item->second.layer)) {
                out.push_back(uuid);
            }
        }
    };
    collect(state_->bounds.fixtureBounds, scene.fixtures, set.fixtures);
    collect(state_->bounds.trussBounds, scene.trusses, set.trusses);
    collect(state_->bounds.sceneObjectBounds, scene.sceneObjects, set.sceneObjects);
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
