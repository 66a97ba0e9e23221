#pragma once
// The renderer core. Every viewer panel owns one: the 3D viewport and each
// 2D plan panel. It holds the viewer's resource caches (models and GDTF
// geometry of the scene, found through the model path search), the bounds of
// every visible item, hover and selection, the capture target that mirrors a
// plan frame onto a 2D canvas, colour records and the symbol cache. It needs
// no OpenGL context except where it draws (SetColor, DrawScreenTexts) and
// reads the scene, the hidden layers and the layer colours from the
// configuration.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/scene/key_color.h"
#include "viewer2d/canvas/symbol_cache.h"
#include "viewer2d/viewer2d_types.h"
#include "viewer3d/renderer/render_frame.h"
#include "viewer3d/contexts/viewer3d_contexts.h"

struct Viewer3DControllerState;
class SceneGeometryRenderer;
struct SvgSymbol;

// What the capture target holds; the passes change it only for a while
// (recording a symbol, drawing an instanced item on screen) and put it back.
struct CaptureTargetState {
    ICanvas2D* canvas = nullptr;
    Viewer2DView view = Viewer2DView::Top;
    bool includeGrid = true;
    bool buildingSymbol = false;
    bool useSymbolInstances = false;
};

// Reads one SVG view of a GDTF file (the real reader by default).
using SvgSymbolLoader = std::function<bool(const std::string& gdtfPath, SymbolViewKind kind, SvgSymbol& symbol)>;
class VisibleSetBuilder;
class SelectionPicker;
class LabelRenderer;

// One entry of DrawScreenTexts: a text at window pixels.
struct ScreenText {
    float x = 0.0f;
    float y = 0.0f;
    std::string text;  // UTF-8
    bool centerX = false;
    bool centerY = false;
    float fontSize = 12.0f;
    bool hasColor = false;
    float r = 1.0f, g = 1.0f, b = 1.0f;
};

class Viewer3DController : public IRenderContext, public ISelectionContext, public IVisibilityContext {
public:
    Viewer3DController();
    ~Viewer3DController() override;
    Viewer3DController(const Viewer3DController&) = delete;
    Viewer3DController& operator=(const Viewer3DController&) = delete;

    // ---- resources ----

    // Brings the caches up to date with the configuration's scene: resolves
    // and reads the visible items' models and GDTF files (each once per scene
    // folder), reports failures on the console once, and rebuilds the bounds
    // when the resources, the scene or the hidden layers changed.
    void UpdateResourcesIfDirty();
    // The same, with the GDTF files read on a worker thread: while they are
    // read (IsReadingAhead) the fixtures wait for a later call, which stores
    // them for at most about `budget`; the rest waits for the next call
    // (HasPendingResources), so that a frame shows what is read while the
    // rest loads.
    void UpdateResourcesWithin(std::chrono::milliseconds budget);
    // For a renderer that holds no resources yet (one about to draw its
    // first frame): starts reading the visible items' model and GDTF files
    // on worker threads for the next update, which then only stores and
    // uploads them. Needs no current context; nothing otherwise.
    void ReadResourcesAhead();
    // Whether the last update left GDTF files for the next one.
    bool HasPendingResources() const;
    // Whether GDTF files are being read on a worker thread for the next update.
    bool IsReadingAhead() const;
    // Marks the visibility dirty when the configuration's hidden layers differ
    // from those of the last resource update.
    void CheckHiddenLayersChanged();
    // The GPU side of the meshes: called for every mesh added to the caches
    // and for every mesh they drop. Empty until the viewer draws meshes.
    void SetMeshGpuCallbacks(std::function<void(Mesh&)> upload, std::function<void(Mesh&)> release);
    // Readers used instead of the real model and GDTF readers (tests);
    // empty ones restore the real readers.
    void SetResourceReaders(decltype(ResourceLoadCallbacks::readModel) readModel,
                            decltype(ResourceLoadCallbacks::readGdtf) readGdtf);
    std::uint64_t GetResourceUpdateCount() const;
    void ResetResourceUpdateCount();
    const SceneResourceState& GetResourceState() const;

    // ---- frames ----

    // Draws one frame into the current context (buffers cleared, projection
    // and camera set by the caller): lighting, grid, the scene's items,
    // supports, grid on top and axes; records onto the capture canvas when
    // one is set. Exceptions of the drawing reach the caller after the frame
    // was finished.
    void RenderScene(bool wireframe, Viewer2DRenderMode renderMode, Viewer2DView view, bool showGrid, int gridStyle,
                     float gridR, float gridG, float gridB, bool gridOnTop, bool is2DViewer, bool layoutRender);
    // The items RenderScene draws from now on: all (the default), all but
    // `items`, or only `items` and no grid (a plan drag draws the items it
    // moves over an image of the others).
    void SetFrameItemFilter(FrameItemFilter filter, std::unordered_set<std::string> items = {});
    // Re-sorts the item lists when due (not while moving fast) and returns
    // the frame's visible set; the matrices are read only with culling.
    Viewer3DVisibleSet PrepareVisibleSet(const RenderFrameContext& frame, ViewMatrices& matrices);
    void RenderOpaqueFrame(const RenderFrameContext& frame, const Viewer3DVisibleSet& visible);
    void RenderOverlays(const RenderFrameContext& frame, const Viewer3DVisibleSet& visible);
    void FinishFrame();
    void DrawAxes();
    // The frame's style flags as RenderScene last set them.
    bool IsAdaptiveLineProfileFlag() const;
    // Runs before every pass; a test hook that may throw.
    void SetBeforePassesHook(std::function<void()> hook);
    // Number of item meshes drawn by the last frame, and their uuids in order.
    const std::vector<std::string>& GetLastFrameDrawnItems() const;

    // Draws one mesh of an item (placement already on the model-view).
    void DrawMesh(Mesh& mesh, float r, float g, float b, float scale, bool hovered, bool selected, bool wireframe,
                  Viewer2DRenderMode renderMode, const std::function<Point3(const Point3&)>& transform = {},
                  bool unlit = false, const float* placement = nullptr, bool noPolygonOffset = false);
    void DrawWireframeBox(float length, float height, float width, float r, float g, float b, bool hovered,
                          bool selected, bool wireframeFrame, Viewer2DRenderMode mode,
                          const std::function<Point3(const Point3&)>& placement);
    SceneGeometryRenderer& GetGeometryRenderer();
    // Uploads (and releases) meshes with the current context; the default
    // GPU callbacks.
    // `preparedEdges`: the outline edges PrepareMeshForUpload made for it.
    void UploadMesh(Mesh& mesh, const std::vector<std::uint32_t>* preparedEdges = nullptr);
    // Outlines keep the edges between faces of one plane (override, else
    // the setting).
    bool IncludeCoplanarEdges() const;
    // Releases the GPU objects of every mesh the controller holds (call with
    // its context current).
    void ReleaseGpuObjects();
    // Gives back what the next frame can make again, with the context
    // current: the recorded symbols and the GPU objects of the cached meshes
    // (uploaded again when they are next drawn); with `dropMeshes` the cached
    // meshes and their bounds as well, read again by the resource update that
    // the next frame then runs first.
    void ReleaseSceneMemory(bool dropMeshes);

    // ---- frame state ----

    // The render mode of the frame being drawn (frame rendering sets it at
    // the start of every frame).
    void SetFrameRenderMode(Viewer2DRenderMode mode);
    void SetDarkMode(bool dark);
    void SetSelectionHighlightEnabled(bool enabled);
    // See SelectionPicker::SetDepthSurfacePicks.
    void SetDepthSurfacePicks(bool enabled);
    // Leaving the interaction runs the resource update.
    void SetInteracting(bool interacting);
    void SetCameraMoving(bool moving);
    void SetTopFixturesInvertedOverride(std::optional<bool> value);
    std::optional<bool> GetTopFixturesInvertedOverride() const;
    void SetSymbolCaptureProfileOverride(std::optional<bool> value);
    // A changed value releases the GPU objects of every cached mesh so that
    // their outlines are rebuilt.
    void SetIncludeCoplanarEdgesOverride(std::optional<bool> value);
    // The override when set; else true for "by device type"; else the setting
    // "viewer3d_symbol_capture_render_profile" at least 0.5.
    bool UseSymbolCaptureProfile(Viewer2DRenderMode mode) const;

    // A null canvas ends capturing (and symbol instances with it).
    void SetCaptureTarget(ICanvas2D* canvas, Viewer2DView view, bool includeGrid, bool useSymbolInstances);
    Viewer2DView GetCaptureView() const override;
    bool UseSymbolInstances() const;

    // ---- colours ----

    // The fixture's colour text when it parses, else the key colour of
    // "type:" + key; recorded under the key.
    RgbColor ResolveFixtureTypeColor(const std::string& typeKey, const std::string& colorText);
    // The configuration's layer colour when it parses, else the key colour
    // of "layer:" + name; recorded under the name.
    RgbColor ResolveLayerColor(const std::string& layerName);
    // A parsable colour is recorded under the key; anything else removes it.
    void SetItemColorOverride(const std::string& key, const std::string& colorText);
    std::optional<RgbColor> GetRecordedFixtureTypeColor(const std::string& typeKey) const;
    std::optional<RgbColor> GetRecordedLayerColor(const std::string& key) const;

    // ---- symbols and labels ----

    void ClearSymbolCache();
    SymbolSnapshot GetSymbolSnapshot() const;
    // The recorded symbols handed over whole; the cache starts empty.
    SymbolSnapshot TakeSymbolSnapshot();
    SymbolCache& GetSymbolCache();

    // ---- what the item passes use ----

    CaptureTargetState GetCaptureTargetState() const;
    void SetCaptureTargetState(const CaptureTargetState& state);
    SceneResourceState& GetResources();
    // Uploads the mesh when it has no GPU objects yet and a context is current.
    void PrepareMeshForDrawing(Mesh& mesh);
    // The unit cube (fixtures without geometry, objects) and the unit
    // cylinder (pipes), made on first use; owned here so that their GPU
    // objects belong to this viewer's context.
    Mesh& GetUnitCubeMesh();
    Mesh& GetUnitCylinderMesh();
    // A "primitive:<specification>" text's mesh, built once per
    // specification; null for other texts and rejected specifications.
    Mesh* GetPrimitiveGeometryMesh(const std::string& fileText);
    // The SVG view of a GDTF file, read once (a failure too) until the
    // resources or the scene folder change; null when it did not load.
    const SvgSymbol* FindSvgSymbol(const std::string& gdtfPath, SymbolViewKind kind);
    // The fixture's GDTF file as the model key names it when the resource
    // update did not find it; looked up on disk once per GDTF reference until
    // the resources or the scene folder change.
    const std::string& ResolveFixtureGdtfPathCached(const std::string& gdtfSpec, const std::string& basePath);
    void SetSvgSymbolLoader(SvgSymbolLoader loader);
    // SVG reads and GDTF path look-ups on disk made by the passes (a test
    // and benchmark hook).
    std::uint64_t GetPassFileLookupCount() const;
    void NoteDrawnItem(const std::string& uuid);
    // Creates the label text layer and loads the label fonts ("sans" and
    // "sans-bold") once; bold falls back to the regular font.
    void EnsureLabelRenderer();
    // Texts at window pixels; draws nothing without the layer or its font.
    void DrawScreenTexts(const std::vector<ScreenText>& entries, bool darkBackground, bool outline);
    // Fixture and support labels of the 2D frame just drawn (its matrices
    // still set); recorded too when a capture canvas is set.
    void DrawLabels2D(int width, int height, Viewer2DView view, float zoom);
    // Whether a capture records every label block, also those the screen
    // leaves out for want of room.
    void SetRecordEveryLabel(bool every);
    // The boxed label of the hovered item of one kind, over the 3D frame.
    void DrawFixtureLabels(int width, int height);
    void DrawTrussLabels(int width, int height);
    void DrawSceneObjectLabels(int width, int height);
    // The label renderer (what the last 2D labels placed), none before
    // EnsureLabelRenderer.
    const LabelRenderer* GetLabelRenderer() const { return labels_.get(); }
    // Where the "[label-capture]" trace lines go (the log by default).
    void SetLabelTraceSink(std::function<void(const std::string&)> sink);

    // ---- picking (on the frame last drawn into the current context) ----

    bool PickHoveredFixture(int x, int y, int width, int height, std::string& label, std::array<int, 2>& labelPos,
                            std::string& uuid);
    bool PickHoveredTruss(int x, int y, int width, int height, std::string& label, std::array<int, 2>& labelPos,
                          std::string& uuid);
    bool PickHoveredSceneObject(int x, int y, int width, int height, std::string& label, std::array<int, 2>& labelPos,
                                std::string& uuid);
    std::vector<std::string> PickFixturesInRect(int x0, int y0, int x1, int y1, int width, int height);
    std::vector<std::string> PickTrussesInRect(int x0, int y0, int x1, int y1, int width, int height);
    std::vector<std::string> PickSceneObjectsInRect(int x0, int y0, int x1, int y1, int width, int height);
    // Visible sets culled (not served from the cache) so far.
    std::uint64_t GetVisibleSetCullCount() const;

    // ---- IRenderContext ----
    bool IsInteracting() const override;
    bool UseAdaptiveLineProfile() const override;
    bool ShouldSkipOutlines() const override;
    bool IsSelectionHighlightEnabled() const override;
    bool IsHovered(const std::string& uuid) const override;
    bool IsSelected(const std::string& uuid) const override;
    bool IsBuildingSymbol() const override;
    ICanvas2D* GetCaptureCanvas() const override;
    bool IncludeGridInCapture() const override;
    bool IsFlatColorStyle() const override;
    bool IsWhiteModelStyle() const override;
    bool IsWhiteStyle() const override;
    bool IsTexturedStyle() const override;
    std::optional<bool> GetSymbolCaptureProfileOverride() const override;
    void SetColor(float r, float g, float b) override;
    void CaptureLine(const Point3& a, const Point3& b, const CanvasStroke& stroke) override;
    void CapturePolygon(const std::vector<Point3>& points, const CanvasStroke& stroke,
                        const std::optional<CanvasFill>& fill) override;

    // ---- ISelectionContext ----
    void SetHoveredUuid(const std::string& uuid) override;
    void SetSelectedUuids(const std::vector<std::string>& uuids) override;
    bool IsCameraMoving() const override;
    const BoundingBox* FindFixtureBounds(const std::string& uuid) const override;
    const BoundingBox* FindTrussBounds(const std::string& uuid) const override;
    const BoundingBox* FindSceneObjectBounds(const std::string& uuid) const override;
    const Viewer3DVisibleSet& BuildVisibleSet(const ViewMatrices& matrices,
                                              const std::unordered_set<std::string>& hiddenLayers, bool culling,
                                              float minPixels) override;
    const std::string& GetHoveredUuid() const override;
    const std::unordered_set<std::string>& GetSelectedUuids() const override;
    const BoundsCache& GetFixtureBounds() const override;
    const BoundsCache& GetTrussBounds() const override;
    const BoundsCache& GetSceneObjectBounds() const override;
    LabelTextLayer* GetLabelTextLayer() const override;
    int GetLabelFont() const override;
    int GetLabelBoldFont() const override;
    bool IsDarkMode() const override;
    void CaptureText(float x, float y, const std::string& text, const TextStyle& style) override;

    // ---- IVisibilityContext ----
    ModelCache& GetModelCache() override;
    ModelBoundsCache& GetModelBoundsCache() override;
    FixtureBoundsCache& GetFixtureBoundsCache() override;
    TrussBoundsCache& GetTrussBoundsCache() override;
    SceneObjectBoundsCache& GetSceneObjectBoundsCache() override;
    std::uint64_t GetSceneRevision() const override;
    SortedFixtures& GetSortedFixtures() override;
    SortedTrusses& GetSortedTrusses() override;
    SortedSceneObjects& GetSortedSceneObjects() override;
    std::mutex& GetSortedListsMutex() override;
    Viewer3DVisibleSet& GetCachedVisibleSet() override;
    Viewer3DVisibleSet& GetLayerVisibleLists() override;
    std::uint64_t& GetLayerListsRevision() override;
    std::unordered_set<std::string>& GetLayerListsHiddenLayers() override;
    std::uint64_t& GetLayerListsVersion() override;
    std::uint64_t& GetVisibleSetSourceVersion() override;
    bool& GetVisibleSetCulling() override;
    float& GetVisibleSetMinPixels() override;
    std::array<int, 4>& GetViewport() override;
    std::array<double, 16>& GetModelview() override;
    std::array<double, 16>& GetProjection() override;

private:
    void UpdateResources(std::optional<std::chrono::milliseconds> budget, bool aheadOnly = false);
    void ReleaseCachedMeshGpuObjects();
    void ReleasePlaceholderMeshes();
    void ForgetPassFileCachesIfStale();

    std::unique_ptr<SceneGeometryRenderer> geometry_;
    std::function<void()> beforePasses_;
    std::vector<std::string> lastDrawn_;

    std::unique_ptr<Viewer3DControllerState> state_;
    std::unique_ptr<VisibleSetBuilder> visibleSets_;
    std::unique_ptr<SelectionPicker> picker_;
    std::unique_ptr<LabelRenderer> labels_;
    std::function<void(Mesh&)> upload_;
    std::function<void(Mesh&)> release_;
    // SetMeshGpuCallbacks replaced the controller's own upload.
    bool uploadReplaced_ = false;
    decltype(ResourceLoadCallbacks::readModel) readModel_;
    decltype(ResourceLoadCallbacks::readGdtf) readGdtf_;
};

// The colour SetColor gives OpenGL: white for exact black (either sign of
// zero) in dark mode after a wireframe frame, else the colour as given.
RgbColor DisplayColorForFrame(bool darkMode, Viewer2DRenderMode frameMode, float r, float g, float b);

// The hash of what decides the resources over every item of the scene
// (float bit patterns, no rounding): base path, trusses, scene objects,
// fixtures.
std::uint64_t ComputeSceneResourceHash(const MvrScene& scene);

// Fits a plan to the selected items' boxes, or to every box when no selected
// item has one.
bool FitViewToBounds(const ISelectionContext& context, Viewer2DView view, int width, int height, float& offsetX,
                     float& offsetY, float& zoom);
// The plan extent of every item's box in the view (minimum h, minimum v,
// maximum h, maximum v), the selection aside; nothing for an empty plan.
std::optional<std::array<float, 4>> PlanExtentOfItems(const ISelectionContext& context, Viewer2DView view);

// The label font files: the system's first, the application's own only
// when no system font loads.
struct LabelFontCandidates {
    std::vector<std::string> systemRegular;
    std::vector<std::string> systemBold;
    std::string ownRegular;
    std::string ownBold;
};
class LabelTextLayer;
LabelFontCandidates DefaultLabelFontCandidates();
// The first candidate that exists and loads as a font of that name; false
// when none does (the id then holds the last failure, or stays).
bool TryLoadFontFromCandidates(LabelTextLayer& layer, const std::vector<std::string>& candidates,
                               const std::string& name, int& fontId);
// Regular as "sans", bold as "sans-bold" (the regular one when no bold
// loads); a font that stays missing is reported through `info`.
void LoadLabelFonts(LabelTextLayer& layer, const LabelFontCandidates& candidates, int& regular, int& bold,
                    const std::function<void(const std::string&)>& info);

// Multiplies the current OpenGL matrix by a column-major placement; with
// `millimetres` its offset is taken as millimetres and turned into metres.
void MultiplyGlMatrix(const std::array<float, 16>& matrix, bool millimetres);
