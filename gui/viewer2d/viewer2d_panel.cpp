#include "gui/viewer2d/viewer2d_panel.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_set>

#include <wx/dcclient.h>
#include <wx/weakref.h>

#include "core/base/logger.h"
#include "core/base/units.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/scene_selection.h"
#include "viewer2d/plan/drag_table_worker.h"
#include "viewer2d/plan/plan_capture.h"
#include "viewer2d/plan/plan_rulers.h"
#include "gui/viewer2d/plan_gl_context.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

Viewer2DPanel* gViewer = nullptr;

constexpr float kPixelsPerMetre = 25.0f;
constexpr auto kInteractionWindow = std::chrono::milliseconds(200);

bool Flag(const ConfigManager& config, const char* key) { return config.GetFloat(key) != 0.0f; }

// A value read from a hand-edited file may lie anywhere: keep it in the
// setting's registered range, one that is not a number at the default.
float ClampSetting(float value, float low, float high, float fallback) {
    return std::isnan(value) ? fallback : std::clamp(value, low, high);
}

// Each view's camera looks at the origin (h to the right, v up).
void LoadViewCamera(Viewer2DView view) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    switch (view) {
    case Viewer2DView::Top:
        gluLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
        break;
    case Viewer2DView::Front:
        gluLookAt(0, -10, 0, 0, 0, 0, 0, 0, 1);
        break;
    case Viewer2DView::Side:
        gluLookAt(-10, 0, 0, 0, 0, 0, 0, 0, 1);
        break;
    case Viewer2DView::Bottom:
        gluLookAt(0, 0, -10, 0, 0, 0, 0, 1, 0);
        break;
    default:
        break;
    }
}

// A view-plane point as a world point of the view.
void EmitRulerVertex(double h, double v, Viewer2DView view) {
    switch (view) {
    case Viewer2DView::Front:
        glVertex3d(h, 0.0, v);
        break;
    case Viewer2DView::Side:
        glVertex3d(0.0, -h, v);
        break;
    default:
        glVertex3d(h, v, 0.0);
        break;
    }
}

void EmitRulerSegment(double h0, double v0, double h1, double v1, Viewer2DView view) {
    EmitRulerVertex(h0, v0, view);
    EmitRulerVertex(h1, v1, view);
}

// The frame guide inside a window: a margin of a tenth of the shorter side,
// the aspect fitted into what is left, sides rounded.
wxSize FitLayoutFrame(int width, int height, float aspect) {
    const double margin = std::min(width, height) * 0.1;
    const double availableW = width - 2.0 * margin;
    const double availableH = height - 2.0 * margin;
    if (availableW / aspect > availableH) {
        return {static_cast<int>(std::lround(availableH * aspect)), static_cast<int>(std::lround(availableH))};
    }
    return {static_cast<int>(std::lround(availableW)), static_cast<int>(std::lround(availableW / aspect))};
}

// A 24-bit depth buffer: the fixture pass batches its draws (one depth per
// draw in painter's order) only with that many bits, and draws item by item
// (several times slower on a software rasteriser) with fewer. Not
// multisampled: the kept plan image is copied from the window's buffer.
wxGLAttributes PlanCanvasAttributes() {
    wxGLAttributes attributes;
    attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
    if (wxGLCanvas::IsDisplaySupported(attributes)) {
        return attributes;
    }
    wxGLAttributes defaults;
    defaults.Defaults().EndList();
    return defaults;
}

}  // namespace

Viewer2DPanel::Viewer2DPanel(wxWindow* parent, bool offscreen, bool persistViewState, bool interactive)
    : wxGLCanvas(parent, PlanCanvasAttributes(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE,
                 "GLCanvas"),
      offscreen_(offscreen), persistViewState_(persistViewState), interactive_(interactive),
      controller_(std::make_unique<Viewer3DController>()), clock_(MakeSteadyPlanClock()) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    interactionTimer_.SetOwner(this);
    paintRetry_.SetOwner(this);
    planBuild_.SetOwner(this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { Refresh(false); }, paintRetry_.GetId());
    idleRelease_.SetOwner(this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { ReleaseContextWhileHidden(); }, idleRelease_.GetId());
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { BuildPlanNow(); }, planBuild_.GetId());
    controller_->SetSelectionHighlightEnabled(interactive);
    // The plan's depth buffer orders its draws and holds no distances.
    controller_->SetDepthSurfacePicks(false);
    context_ = offscreen ? PlanGlContext::Offscreen() : PlanGlContext::ForCanvas(*this);
    Bind(wxEVT_PAINT, &Viewer2DPanel::OnPaint, this);
    Bind(wxEVT_SIZE, &Viewer2DPanel::OnSize, this);
    BindInputHandlers();
    if (interactive) {
        StartDragTableUpdateWorker();
    }
}

Viewer2DPanel::~Viewer2DPanel() {
    if (HasCapture()) {
        ReleaseMouse();
    }
    if (gViewer == this) {
        SetInstance(nullptr);
    }
    scene_views::Unsubscribe(this);
    hoverWatch_.Stop();
    if (scene_views::Hover().origin == this) {
        scene_views::ClearHover(this);
    }
    captureCallback_ = nullptr;
    pointer_.EndGesture();
    paintRetry_.Stop();
    idleRelease_.Stop();
    planBuild_.Stop();
    interactionTimer_.Stop();
    // The worker ends before the context and the renderer go.
    worker_.reset();
    // The renderer's buffers, textures and text state belong to this panel's
    // context: free them with it current, then the renderer, then the
    // context.
    {
        ScopedPlanGlContext current(context_.get(), false);
        if (current) {
            ReleasePlanImage();
            controller_->ReleaseGpuObjects();
        } else if (glInitialised_) {
            // No longer reachable: nothing may be freed in another viewer's
            // context (what was made here goes with the context).
            ReleaseAnyCurrentGlContext();
        }
        controller_.reset();
    }
    if (IsContextCurrent()) {
        ReleaseAnyCurrentGlContext();
    }
    context_.reset();
}

Viewer2DPanel* Viewer2DPanel::Instance() { return gViewer; }

void Viewer2DPanel::SetInstance(Viewer2DPanel* panel) { gViewer = panel; }

void Viewer2DPanel::LoadViewState() {
    const ConfigManager& config = ConfigManager::Get();
    offsetX_ = ClampSetting(config.GetFloat("view2d_offset_x"), -1000000.0f, 1000000.0f, 0.0f);
    offsetY_ = ClampSetting(config.GetFloat("view2d_offset_y"), -1000000.0f, 1000000.0f, 0.0f);
    zoom_ = ClampSetting(config.GetFloat("view2d_zoom"), 0.1f, 100.0f, 1.0f);
    renderMode_ = static_cast<Viewer2DRenderMode>(
        static_cast<int>(ClampSetting(config.GetFloat("view2d_render_mode"), 0.0f, 4.0f, 2.0f)));
    view_ = static_cast<Viewer2DView>(static_cast<int>(ClampSetting(config.GetFloat("view2d_view"), 0.0f, 2.0f, 0.0f)));
    if (persistViewState_ && interactive_) {
        fitPending_ = StoredViewIsDefault();
    }
}

bool Viewer2DPanel::StoredViewIsDefault() {
    const ConfigManager& config = ConfigManager::Get();
    return config.GetFloat("view2d_offset_x") == 0.0f && config.GetFloat("view2d_offset_y") == 0.0f &&
           config.GetFloat("view2d_zoom") == 1.0f;
}

void Viewer2DPanel::FitPendingPlan() {
    const wxSize size = GetClientSize();
    if (!fitPending_ || offscreen_ || !IsShownOnScreen() || size.GetWidth() <= 0 || size.GetHeight() <= 0) {
        return;
    }
    // One attempt: an empty plan keeps its view, as a later scene's items
    // are framed only on request.
    fitPending_ = false;
    controller_->UpdateResourcesIfDirty();
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float zoom = 1.0f;
    if (!FitAllItems(size.GetWidth(), size.GetHeight(), offsetX, offsetY, zoom)) {
        return;
    }
    offsetX_ = offsetX;
    offsetY_ = offsetY;
    zoom_ = zoom;
    ForgetPlanImage();
    SaveViewState();
}

void Viewer2DPanel::SaveViewState() {
    if (!persistViewState_) {
        return;
    }
    ConfigManager& config = ConfigManager::Get();
    // Where the plan is looked at goes with the project but is no change of
    // it: a pan or a zoom asks nobody to save.
    ConfigManager::ScopedSuppressModified quiet(config);
    config.SetFloat("view2d_offset_x", offsetX_);
    config.SetFloat("view2d_offset_y", offsetY_);
    config.SetFloat("view2d_zoom", zoom_);
    config.SetFloat("view2d_render_mode", static_cast<float>(static_cast<int>(renderMode_)));
    config.SetFloat("view2d_view", static_cast<float>(static_cast<int>(view_)));
}

Viewer2DViewState Viewer2DPanel::GetViewState() const {
    Viewer2DViewState state;
    state.offsetX = offsetX_;
    state.offsetY = offsetY_;
    state.zoom = zoom_;
    const wxSize size = fixedFrameSize_ ? *fixedFrameSize_ : GetClientSize();
    state.viewportWidth = size.GetWidth();
    state.viewportHeight = size.GetHeight();
    state.view = static_cast<int>(view_);
    return state;
}

void Viewer2DPanel::SetViewState(float offsetX, float offsetY, float zoom, Viewer2DView view, Viewer2DRenderMode mode) {
    fitPending_ = false;
    offsetX_ = offsetX;
    offsetY_ = offsetY;
    zoom_ = zoom;
    view_ = view;
    renderMode_ = mode;
}

void Viewer2DPanel::SetViewState(const Viewer2DViewState& state) {
    SetViewState(state.offsetX, state.offsetY, state.zoom, static_cast<Viewer2DView>(state.view), renderMode_);
}

void Viewer2DPanel::SetView(int view) {
    view_ = static_cast<Viewer2DView>(view);
    Repaint();
}

void Viewer2DPanel::SetRenderMode(Viewer2DRenderMode mode) {
    renderMode_ = mode;
    Repaint();
}

void Viewer2DPanel::SetRenderOverrides(const Viewer2DRenderOverrides& overrides) {
    overrides_ = overrides;
    ForgetPlanImage();
}

bool Viewer2DPanel::FitWholePlan(int width, int height, float& offsetX, float& offsetY, float& zoom) {
    {
        ScopedPlanGlContext current(context_.get(), false);
        if (current && InitialiseCurrentContext()) {
            controller_->UpdateResourcesIfDirty();
        }
    }
    return FitAllItems(width, height, offsetX, offsetY, zoom);
}

void Viewer2DPanel::SetRecordEveryLabel(bool every) { controller_->SetRecordEveryLabel(every); }

std::optional<std::array<float, 4>> Viewer2DPanel::PlanExtent() {
    {
        ScopedPlanGlContext current(context_.get(), false);
        if (current && InitialiseCurrentContext()) {
            controller_->UpdateResourcesIfDirty();
        }
    }
    return PlanExtentOfItems(*controller_, view_);
}

bool Viewer2DPanel::FitAllItems(int width, int height, float& offsetX, float& offsetY, float& zoom) {
    // The fit frames the selection when there is one: without it, the
    // whole plan.
    const std::unordered_set<std::string>& current = controller_->GetSelectedUuids();
    const std::vector<std::string> selected(current.begin(), current.end());
    controller_->SetSelectedUuids({});
    const bool fitted = FitViewToBounds(*controller_, view_, width, height, offsetX, offsetY, zoom);
    controller_->SetSelectedUuids(selected);
    zoom = std::max(zoom, 0.1f);
    return fitted;
}

bool Viewer2DPanel::ZoomToFit() {
    const wxSize size = GetClientSize();
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float zoom = 1.0f;
    // The bounds come from the resources; bring them up to date first, with
    // this panel's context current and its entry points loaded, so that new
    // meshes get their buffers in it (not a failed upload per mesh).
    {
        ScopedPlanGlContext current(context_.get(), false);
        if (current && InitialiseCurrentContext()) {
            controller_->UpdateResourcesIfDirty();
        }
    }
    if (!FitViewToBounds(*controller_, view_, size.GetWidth(), size.GetHeight(), offsetX, offsetY, zoom)) {
        return false;
    }
    fitPending_ = false;
    offsetX_ = offsetX;
    offsetY_ = offsetY;
    zoom_ = std::max(zoom, 0.1f);
    SaveViewState();
    Repaint();
    return true;
}

void Viewer2DPanel::SyncSelectionFromScene(bool sceneChanged) {
    if (sceneChanged) {
        if (interactive_ && interacting_ && Now() - lastInteraction_ < kInteractionWindow) {
            return;
        }
        interacting_ = false;
        controller_->CheckHiddenLayersChanged();
    }
    ++syncs_[sceneChanged ? 1 : 0];
    // The kept image shows no selection: a new selection alone keeps it.
    if (sceneChanged) {
        ForgetPlanImage();
    }
    if (interactive_) {
        const ConfigManager& config = ConfigManager::Get();
        std::vector<std::string> uuids;
        std::unordered_set<std::string> seen;
        for (const auto* list : {&config.GetSelectedFixtures(), &config.GetSelectedTrusses(),
                                 &config.GetSelectedSupports(), &config.GetSelectedSceneObjects()}) {
            AppendUniqueUuids(*list, uuids, seen);
        }
        controller_->SetSelectedUuids(uuids);
    }
    Repaint();
}

void Viewer2DPanel::OnSceneChanged(const scene_views::SceneNotice& notice) {
    using namespace scene_views;
    if (offscreen_) {
        // Never shown: what it heard waits for its next capture. The meshes
        // and symbols of a replaced scene are given back at once.
        pendingChanges_ |= notice.changes;
        if (notice.Has(kSceneReplaced)) {
            ReleaseSceneMemory(true);
        }
        return;
    }
    // The hover of another view is not drawn here: such a notice alone
    // changes nothing of the plan unless it takes the plan's own.
    if (notice.changes == kHoverChanged && !(hover_.shown && Hover().origin != this)) {
        return;
    }
    ++noticeRebuilds_;
    // A scene replaced by one with nothing to draw (File > New): the meshes,
    // the kept image and the context go now, shown or hidden, and the
    // driver gives back what it kept for that context.
    if (notice.Has(kSceneReplaced) && glInitialised_ && !ConfigManager::Get().GetScene().HasDrawnItems()) {
        ReleaseSceneMemory(true);
    }
    // A new scene without a stored plan view (an import, a project saved
    // without one) is shown whole; a restored view is kept.
    if (notice.Has(kSceneReplaced) && persistViewState_ && interactive_) {
        fitPending_ = StoredViewIsDefault();
    }
    if (notice.Has(kLayersChanged | kSceneReplaced)) {
        TakeLayersFromStore();
    }
    if (notice.Has(kSymbolsChanged)) {
        ClearSymbolCache();
    }
    const std::uint64_t sceneSyncs = syncs_[1];
    if (notice.Has(kItemsChanged | kSymbolsChanged | kSceneReplaced | kLayersChanged)) {
        SyncSelectionFromScene(true);
    }
    // A new selection or drawing setting is one plain resync (a scene sync
    // put off by a pan still shows the new selection).
    if (notice.Has(kSelectionChanged | kViewSettingsChanged) && syncs_[1] == sceneSyncs) {
        SyncSelectionFromScene(false);
    }
    if (notice.Has(kActivePageChanged)) {
        // Another kind is shown: the hover of the old one goes, and the next
        // frame looks again under the pointer.
        ClearHover(false);
        hover_.movedSincePaint = true;
    } else if (notice.Has(kHoverChanged) && hover_.shown && Hover().origin != this) {
        ClearHover(false);
    }
    if (!IsShownOnScreen() && hover_.shown) {
        ClearHover(false);
    }
    if (notice.Has(kViewSettingsChanged | kLayersChanged)) {
        ForgetPlanImage();
    }
    Repaint();
}

void Viewer2DPanel::TakeLayersFromStore() {
    const ConfigManager& config = ConfigManager::Get();
    for (const std::string& layer : config.GetLayerNames()) {
        controller_->SetItemColorOverride(layer, config.GetLayerColor(layer).value_or(std::string()));
    }
    ForgetPlanImage();
}

void Viewer2DPanel::TakePendingNotice() {
    using namespace scene_views;
    const SceneChanges changes = pendingChanges_;
    pendingChanges_ = 0;
    if (changes == 0) {
        return;
    }
    if ((changes & (kLayersChanged | kSceneReplaced)) != 0) {
        TakeLayersFromStore();
    }
    if ((changes & kSymbolsChanged) != 0) {
        controller_->ClearSymbolCache();
    }
    controller_->CheckHiddenLayersChanged();
    ForgetPlanImage();
}

void Viewer2DPanel::SetLayerColor(const std::string& layer, const std::string& colorText) {
    controller_->SetItemColorOverride(layer, colorText);
    ForgetPlanImage();
}

void Viewer2DPanel::ClearSymbolCache() {
    controller_->ClearSymbolCache();
    ForgetPlanImage();
}

void Viewer2DPanel::SetLayoutFrame(std::optional<float> aspectRatio, std::optional<wxSize> fixedSize) {
    frameAspect_ = aspectRatio;
    fixedFrameSize_.reset();
    if (fixedSize && fixedSize->GetWidth() > 0 && fixedSize->GetHeight() > 0) {
        fixedFrameSize_ = *fixedSize;
        computedFrameSize_ = *fixedSize;
    } else {
        computedFrameSize_.reset();
    }
    frameScale_ = 1.0f;
    Repaint();
}

void Viewer2DPanel::SetLayoutFrameScale(float scale) {
    if (!frameAspect_) {
        return;
    }
    frameScale_ = std::clamp(scale, 0.1f, 10.0f);
    Repaint();
}

void Viewer2DPanel::SetCursorPositionCallback(CursorPositionCallback callback) {
    cursorCallback_ = std::move(callback);
}

void Viewer2DPanel::SetSelectedUuids(const std::vector<std::string>& uuids) {
    if (!interactive_) {
        return;
    }
    controller_->SetSelectedUuids(uuids);
    Repaint();
}

void Viewer2DPanel::NoteInteraction() {
    interacting_ = true;
    lastInteraction_ = Now();
}

SymbolSnapshot Viewer2DPanel::GetSymbolSnapshot() const { return controller_->GetSymbolSnapshot(); }
SymbolSnapshot Viewer2DPanel::TakeSymbolSnapshot() { return controller_->TakeSymbolSnapshot(); }

SymbolSnapshot Viewer2DPanel::GetSymbolSnapshot(const std::function<bool(const SymbolDefinition&)>& keep) {
    return controller_->GetSymbolCache().Snapshot(keep);
}

SymbolSnapshot Viewer2DPanel::GetSymbolSnapshotFor(const CommandBuffer& buffer) {
    const std::vector<std::uint32_t> placed = PlacedSymbolIds(buffer);
    const std::unordered_set<std::uint32_t> ids(placed.begin(), placed.end());
    return GetSymbolSnapshot([&ids](const SymbolDefinition& definition) { return ids.count(definition.id) != 0; });
}

void Viewer2DPanel::ReleaseSceneMemory(bool dropMeshes) {
    bool released = false;
    {
        ScopedPlanGlContext current(context_.get(), false);
        if (current && glInitialised_) {
            ReleasePlanImage();
            controller_->ReleaseSceneMemory(dropMeshes);
            released = true;
        } else {
            controller_->ClearSymbolCache();
        }
    }
    // The driver keeps memory of its own for what a context drew (a software
    // rasteriser's bins, tiles and shader variants). Once every object of the
    // offscreen context is gone, a fresh context takes its place and the old
    // one goes with all of that.
    if (released && dropMeshes && offscreen_) {
        if (std::unique_ptr<PlanGlContext> fresh = PlanGlContext::Offscreen()) {
            context_ = std::move(fresh);
            glInitialised_ = false;
        }
    } else if (released && dropMeshes) {
        // The canvas makes its fresh context when it next draws.
        ReleaseAnyCurrentGlContext();
        context_ = PlanGlContext::ForCanvas(*this);
        glInitialised_ = false;
    }
    ForgetPlanImage();
}

void Viewer2DPanel::ReleaseContextWhileHidden() {
    if (!glInitialised_ || (!offscreen_ && IsShownOnScreen()) || IsBeingDeleted()) {
        return;
    }
    {
        ScopedPlanGlContext current(context_.get(), false);
        if (!current) {
            return;
        }
        ReleasePlanImage();
        controller_->ReleaseSceneMemory(false);
        controller_->ReleaseGpuObjects();
    }
    // Made again by the next frame or capture.
    context_->Drop();
    glInitialised_ = false;
    ForgetPlanImage();
}

void Viewer2DPanel::RestartIdleRelease() {
    if (offscreen_ || !IsShownOnScreen()) {
        idleRelease_.StartOnce(kIdleReleaseMs);
    }
}

PlanProjection Viewer2DPanel::LoadPlanMatrices(int width, int height) const {
    glViewport(0, 0, width, height);
    const double s = static_cast<double>(zoom_) * kPixelsPerMetre;
    const double hw = width / s * 0.5;
    const double hh = height / s * 0.5;
    const double centreH = -offsetX_ / kPixelsPerMetre;
    const double centreV = -offsetY_ / kPixelsPerMetre;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(centreH - hw, centreH + hw, centreV - hh, centreV + hh, -100.0, 100.0);
    LoadViewCamera(view_);
    PlanProjection matrices;
    glGetDoublev(GL_MODELVIEW_MATRIX, matrices.modelview.data());
    glGetDoublev(GL_PROJECTION_MATRIX, matrices.projection.data());
    glGetIntegerv(GL_VIEWPORT, matrices.viewport.data());
    return matrices;
}

bool Viewer2DPanel::IsContextCurrent() const { return context_ && context_->IsCurrent(); }

void Viewer2DPanel::Repaint() { Refresh(true); }

void Viewer2DPanel::OnSize(wxSizeEvent& event) {
    if (frameAspect_ && !fixedFrameSize_) {
        computedFrameSize_.reset();
    }
    Repaint();
    event.Skip();
}

bool Viewer2DPanel::InitialiseCurrentContext() {
    if (glInitialised_) {
        return true;
    }
    glewExperimental = GL_TRUE;
    const GLenum code = glewInit();
    // 4: no GLX display (the EGL context); every entry point is loaded.
    if (code != GLEW_OK && code != 4) {
        return false;
    }
    controller_->EnsureLabelRenderer();
    glEnable(GL_DEPTH_TEST);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glInitialised_ = true;
    return true;
}

bool Viewer2DPanel::EnsureGLInitialised() {
    if (!IsShownOnScreen() && !forceRender_ && !offscreen_) {
        return false;
    }
    return InitialiseCurrentContext();
}

void Viewer2DPanel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    ScopedPlanGlContext current(context_.get(), true);
    if (!current || !EnsureGLInitialised()) {
        if (!offscreen_ && paintRetries_ < 40 && !paintRetry_.IsRunning()) {
            ++paintRetries_;
            paintRetry_.StartOnce(50);
        }
        return;
    }
    paintRetries_ = 0;
    if (framesPainted_ == 0 && !backgroundShown_ && interactive_ && context_->HasWindow()) {
        // Until its first frame a canvas shown for the first time shows what
        // the screen held there before (another view's picture), and the
        // window shows its new arrangement only once every view in it has
        // drawn: the plan's own background goes up at once, the plan (which
        // may take a moment to build) is built after the paint, in the next
        // turn.
        backgroundShown_ = true;
        firstBuildPending_ = true;
        wxWeakRef<Viewer2DPanel> weak(this);
        CallAfter([weak] {
            if (weak) {
                weak->BuildPlanNow();
            }
        });
    }
    if (firstBuildPending_) {
        // Until that build (also for a paint that comes before it).
        const float background = DrawsDark() ? 0.0f : 1.0f;
        glClearColor(background, background, background, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        context_->SwapBuffers();
        return;
    }
    FitPendingPlan();
    const bool interactingAtStart = interacting_;
    EndInteractionOnceOver();
    inPaint_ = true;
    RenderInternal(true);
    inPaint_ = false;
    ++framesPainted_;
    if (interactive_ && IsShownOnScreen()) {
        UpdateHover(interactingAtStart);
    }
}

void Viewer2DPanel::EndInteractionOnceOver() {
    if (interacting_ && Now() - lastInteraction_ >= kInteractionWindow) {
        interacting_ = false;
        if (pointer_.mode == PlanMouseMode::None && !pointer_.bandActive) {
            controller_->CheckHiddenLayersChanged();
        }
    }
}

void Viewer2DPanel::BuildPlanNow() {
    planBuild_.Stop();
    firstBuildPending_ = false;
    if (offscreen_ || !IsShownOnScreen()) {
        // Its next paint draws it (a first one with its background first).
        backgroundShown_ = backgroundShown_ && framesPainted_ > 0;
        return;
    }
    if (interacting_ && Now() - lastInteraction_ < kInteractionWindow) {
        // A pan or drag goes on: its frames come first.
        planBuild_.StartOnce(kPlanBuildDelayMs);
        return;
    }
    ScopedPlanGlContext current(context_.get(), true);
    if (!current || !EnsureGLInitialised()) {
        Refresh(false);
        return;
    }
    FitPendingPlan();
    const bool interactingAtStart = interacting_;
    EndInteractionOnceOver();
    buildingNow_ = true;
    RenderInternal(true);
    buildingNow_ = false;
    ++framesPainted_;
    if (interactive_) {
        UpdateHover(interactingAtStart);
    }
}

void Viewer2DPanel::CaptureNextFrame(Viewer2DCaptureCallback callback, bool useSymbolInstances, bool includeGrid) {
    TakePendingNotice();
    captureCallback_ = std::move(callback);
    captureUseSymbolInstances_ = useSymbolInstances || view_ == Viewer2DView::Front || view_ == Viewer2DView::Side;
    captureIncludeGrid_ = includeGrid;
    captureArmed_ = true;
    Repaint();
    // The frame runs now: a canvas may paint after this call returns, and
    // printing needs the buffer inside it.
    const bool previous = forceRender_;
    forceRender_ = true;
    {
        ScopedPlanGlContext current(context_.get(), false);
        if (current && EnsureGLInitialised()) {
            const wxSize size = GetClientSize();
            if (context_->HasWindow() && IsShownOnScreen()) {
                RenderInternal(true);
            } else if (size.GetWidth() > 0 && size.GetHeight() > 0) {
                // No window to draw into: a framebuffer object of the size.
                PlanFramebuffer target(size.GetWidth(), size.GetHeight());
                if (target.ok()) {
                    RenderInternal(false);
                }
            }
        }
    }
    forceRender_ = previous;
    RestartIdleRelease();
}

bool Viewer2DPanel::CapturePixels(std::vector<std::uint8_t>& pixels, int& width, int& height) {
    TakePendingNotice();
    const wxSize size = GetClientSize();
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0 ||
        !EnsureCaptureBuffer(pixels, size.GetWidth(), size.GetHeight())) {
        return false;
    }
    width = size.GetWidth();
    height = size.GetHeight();
    const bool previous = forceRender_;
    forceRender_ = true;
    bool done = false;
    {
        ScopedPlanGlContext current(context_.get(), false);
        if (current && EnsureGLInitialised()) {
            // A hidden or covered window's back buffer is undefined: every
            // capture draws into a framebuffer object of its own.
            PlanFramebuffer target(width, height);
            if (target.ok()) {
                RenderInternal(false);
                target.ReadPixels(pixels.data());
                done = true;
            }
        }
    }
    forceRender_ = previous;
    RestartIdleRelease();
    return done;
}

bool Viewer2DPanel::DrawsDark() const {
    return overrides_.active && overrides_.darkMode ? *overrides_.darkMode
                                                    : Flag(ConfigManager::Get(), "view2d_dark_mode");
}

void Viewer2DPanel::RenderInternal(bool present) {
    if (!glInitialised_) {
        return;
    }
    bool interactingFrame = interactive_ && interacting_;
    if (interactingFrame && Now() - lastInteraction_ > std::chrono::nanoseconds(199999999)) {
        interacting_ = false;
        interactingFrame = false;
    }
    const wxSize size = GetClientSize();
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    if (w <= 0 || h <= 0) {
        return;
    }

    LoadPlanMatrices(w, h);

    if (!interactingFrame) {
        controller_->UpdateResourcesIfDirty();
    }
    // New resources or a new project content change what the scene shows.
    const std::uint64_t resources = controller_->GetSceneRevision();
    const std::uint64_t content = ConfigManager::Get().ContentGeneration();
    if (resources != planImageResources_ || content != planImageContent_) {
        planImageResources_ = resources;
        planImageContent_ = content;
        ForgetPlanImage();
    }

    const ConfigManager& config = ConfigManager::Get();
    const bool active = overrides_.active;
    auto overridden = [active](const std::optional<bool>& value, bool setting) {
        return active && value ? *value : setting;
    };
    const bool dark = DrawsDark();
    controller_->SetDarkMode(dark);
    const float background = dark ? 0.0f : 1.0f;
    glClearColor(background, background, background, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const bool showGrid = overridden(overrides_.showGrid, Flag(config, "grid_show"));
    const int gridStyle = static_cast<int>(config.GetFloat("grid_style"));
    const float gridR = config.GetFloat("grid_color_r");
    const float gridG = config.GetFloat("grid_color_g");
    const float gridB = config.GetFloat("grid_color_b");
    const bool gridAbove = Flag(config, "grid_draw_above");
    const bool showRuler = overridden(overrides_.showRuler, Flag(config, "ruler_show"));
    RulerParams rulers;
    rulers.width = w;
    rulers.height = h;
    rulers.zoom = zoom_;
    rulers.offsetX = offsetX_;
    rulers.offsetY = offsetY_;
    rulers.smallTickLength = config.GetFloat("ruler_tick_small_m");
    rulers.largeTickLength = config.GetFloat("ruler_tick_large_m");
    rulers.xRulerPosition = config.GetFloat("ruler_axis_x_position");
    rulers.yRulerPosition = config.GetFloat("ruler_axis_y_position");
    rulers.zRulerPosition = config.GetFloat("ruler_axis_z_position");
    auto rulerColor = [&config](const std::string& axis) {
        const std::string base = "ruler_axis_" + axis + "_color_";
        return CanvasColor{config.GetFloat(base + "r"), config.GetFloat(base + "g"), config.GetFloat(base + "b"), 1.0f};
    };
    rulers.xRulerColor = rulerColor("x");
    rulers.yRulerColor = rulerColor("y");
    rulers.zRulerColor = rulerColor("z");
    rulers.imperial = IsImperialUnits(config.GetValue("ui_distance_unit_system")) == UnitSystem::Imperial;
    rulers.view = view_;

    // Set on every frame, so that no override outlives the panel's own.
    controller_->SetTopFixturesInvertedOverride(active ? overrides_.topFixturesInverted : std::nullopt);
    controller_->SetSymbolCaptureProfileOverride(active ? overrides_.symbolCaptureProfile : std::nullopt);
    controller_->SetIncludeCoplanarEdgesOverride(active ? overrides_.includeCoplanarEdges : std::nullopt);

    const bool capturing = captureArmed_;
    if (capturing) {
        captureBuffer_.Clear();
        captureCanvas_ = CreateRecordingCanvas(captureBuffer_);
        captureCanvas_->BeginFrame();
        captureCanvas_->SetTransform(Transform2D{1.0f, 0.0f, 0.0f});
        controller_->SetCaptureTarget(captureCanvas_.get(), view_, captureIncludeGrid_, captureUseSymbolInstances_);
    } else {
        controller_->SetCaptureTarget(nullptr, view_, true, false);
    }

    // Only an interactive panel pans and drags; captures always draw the
    // scene (they record it) and keep no image. A drag's frame draws the
    // items it moves over an image of the others (at their place in the
    // order once the drag is over); with the grid above the items it draws
    // the whole scene.
    const bool keepsImage = interactive_ && !capturing && planImageEnabled_;
    const bool dragFrame = keepsImage && interactingFrame && dragGeneration_ != 0 &&
                           pointer_.mode == PlanMouseMode::ItemPressed && !(showGrid && gridAbove);
    PlanImageView imageView;
    if (keepsImage) {
        imageView.offsetX = offsetX_;
        imageView.offsetY = offsetY_;
        imageView.zoom = zoom_;
        imageView.view = static_cast<int>(view_);
        imageView.renderMode = static_cast<int>(renderMode_);
        imageView.width = w;
        imageView.height = h;
        imageView.dark = dark;
        imageView.showGrid = showGrid;
        imageView.gridStyle = gridStyle;
        imageView.gridColor = {gridR, gridG, gridB};
        imageView.gridAbove = gridAbove;
        imageView.layoutRender = layoutRender;
        imageView.hovered = controller_->GetHoveredUuid();
        imageView.stamp = planImageStamp_;
        imageView.moves = dragFrame ? 0 : planImageMoves_;
        imageView.dragGeneration = dragFrame ? dragGeneration_ : 0;
    }
    if (dragFrame && dragItemsGeneration_ != dragGeneration_) {
        dragItems_.clear();
        for (const auto* list :
             {&pointer_.move.fixtures, &pointer_.move.trusses, &pointer_.move.supports, &pointer_.move.sceneObjects}) {
            dragItems_.insert(list->begin(), list->end());
        }
        dragItemsGeneration_ = dragGeneration_;
    }
    const auto drawScene = [&](FrameItemFilter filter, const std::unordered_set<std::string>& items) {
        controller_->SetFrameItemFilter(filter,
                                        filter == FrameItemFilter::All ? std::unordered_set<std::string>{} : items);
        try {
            controller_->RenderScene(true, renderMode_, view_, showGrid, gridStyle, gridR, gridG, gridB, gridAbove,
                                     true, layoutRender);
        } catch (const std::exception& error) {
            Logger::Instance().Log(Logger::WARN, std::string("Viewer2DPanel: frame failed: ") + error.what());
        }
        if (filter != FrameItemFilter::All) {
            controller_->SetFrameItemFilter(FrameItemFilter::All);
        }
    };
    std::optional<std::array<double, 2>> imageShift;
    if (keepsImage && interactingFrame && planImageView_) {
        imageShift = PlanImageShift(*planImageView_, imageView);
    } else if (keepsImage && planImageView_) {
        // A frame of what the image shows already (a repaint for the
        // window's sake: a pane shown, a size event that kept the size)
        // shows the image; it leaves out nothing of the scene.
        imageShift = PlanImageShift(*planImageView_, imageView, 0.0);
        // A paint at a new size (a sash drag, the window resized) shows the
        // image where the view puts it, the background around it, and
        // leaves the build at the new size until the resizing pauses: the
        // whole window goes on screen only once every paint has returned.
        // Picks and drags meanwhile use the view of what is shown.
        if (!imageShift && inPaint_ && !buildingNow_ && context_->HasWindow() &&
            (planImageView_->width != w || planImageView_->height != h)) {
            imageShift = PlanImagePlacement(*planImageView_, imageView);
            if (imageShift) {
                planBuild_.StartOnce(kPlanBuildDelayMs);
            }
        }
    }
    // A kept image shows every item unselected; the selected ones are drawn
    // over it in each frame, so that a new selection is one small pass and
    // not a new image.
    const std::unordered_set<std::string> selected =
        keepsImage ? controller_->GetSelectedUuids() : std::unordered_set<std::string>{};
    if (imageShift) {
        DrawPlanImage(*imageShift, w, h);
        ++planImageFrames_;
    } else {
        ++planBuilds_;
        planBuildsInPaint_ += inPaint_ ? 1 : 0;
        if (!selected.empty()) {
            controller_->SetSelectedUuids({});
        }
        drawScene(dragFrame ? FrameItemFilter::Without : FrameItemFilter::All, dragItems_);
        if (!selected.empty()) {
            controller_->SetSelectedUuids(std::vector<std::string>(selected.begin(), selected.end()));
        }
        if (keepsImage) {
            KeepPlanImage(imageView);
        }
    }
    if (dragFrame || !selected.empty()) {
        // The moved and the selected items over everything else.
        std::unordered_set<std::string> over = selected;
        if (dragFrame) {
            over.insert(dragItems_.begin(), dragItems_.end());
        }
        glClear(GL_DEPTH_BUFFER_BIT);
        drawScene(FrameItemFilter::Only, over);
    }

    DrawLayoutFrameGuide(w, h);

    if (showRuler) {
        DrawRulers(rulers, dark);
        std::vector<ScreenText> texts;
        for (const RulerLabel& label : BuildRulerLabels(rulers, dark)) {
            ScreenText text;
            text.x = label.x;
            text.y = label.y;
            text.text = label.text;
            text.centerX = label.centerX;
            text.centerY = label.centerY;
            text.fontSize = 3.0f * zoom_;
            text.hasColor = true;
            text.r = label.color[0];
            text.g = label.color[1];
            text.b = label.color[2];
            texts.push_back(std::move(text));
        }
        controller_->DrawScreenTexts(texts, dark, true);
        if (capturing) {
            // Recorded for paper: dark on light whatever the screen's theme.
            RecordRulers(rulers, false, *captureCanvas_);
        }
    }

    const bool showLabels = !(active && overrides_.showLabels && !*overrides_.showLabels);
    if (showLabels && !interactingFrame) {
        controller_->DrawLabels2D(w, h, view_, zoom_);
    }

    if (interactive_ && pointer_.bandActive) {
        DrawRubberBand(w, h, dark);
    }

    if (capturing) {
        FinishCapture();
    }
    glFlush();
    if (present && context_->HasWindow() && IsShownOnScreen()) {
        context_->SwapBuffers();
    }
    captureCanvas_.reset();
}

void Viewer2DPanel::KeepPlanImage(const PlanImageView& view) {
    planImageView_.reset();
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    if (samples != 0) {
        return;  // a multisampled buffer cannot be copied into a texture
    }
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (planImage_ == 0) {
        glGenTextures(1, &planImage_);
    }
    glBindTexture(GL_TEXTURE_2D, planImage_);
    if (planImageWidth_ != view.width || planImageHeight_ != view.height) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, view.width, view.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        planImageWidth_ = view.width;
        planImageHeight_ = view.height;
    }
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, view.width, view.height);
    const bool copied = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    if (copied) {
        planImageView_ = view;
    }
}

void Viewer2DPanel::DrawPlanImage(const std::array<double, 2>& shift, int width, int height) {
    const double w = planImageWidth_;
    const double h = planImageHeight_;
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glUseProgram(0);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_MULTISAMPLE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit a pixel of the frame (of the image's size or another).
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, planImage_);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Texel centres land on pixel centres: a shift by whole pixels copies
    // the image exactly.
    const double x0 = shift[0];
    const double y0 = shift[1];
    glBegin(GL_QUADS);
    glTexCoord2d(0.0, 0.0);
    glVertex2d(x0, y0);
    glTexCoord2d(1.0, 0.0);
    glVertex2d(x0 + w, y0);
    glTexCoord2d(1.0, 1.0);
    glVertex2d(x0 + w, y0 + h);
    glTexCoord2d(0.0, 1.0);
    glVertex2d(x0, y0 + h);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    glUseProgram(static_cast<GLuint>(program));
}

void Viewer2DPanel::ReleasePlanImage() {
    if (planImage_ != 0) {
        glDeleteTextures(1, &planImage_);
    }
    planImage_ = 0;
    planImageWidth_ = 0;
    planImageHeight_ = 0;
    planImageView_.reset();
}

void Viewer2DPanel::FinishCapture() {
    captureCanvas_->EndFrame();
    captureArmed_ = false;
    controller_->SetCaptureTarget(nullptr, view_, true, false);
    captureDebugText_.clear();
    captureDebugText_ = LogFixtureCaptureDebugReport(captureBuffer_, ConfigManager::Get(), Logger::Instance());
    if (captureCallback_) {
        Viewer2DCaptureCallback callback = std::move(captureCallback_);
        captureCallback_ = nullptr;
        // The recording goes to the callback whole; the panel keeps none of
        // its storage (a plan can be millions of commands).
        CommandBuffer recorded = std::move(captureBuffer_);
        captureBuffer_ = CommandBuffer{};
        callback(std::move(recorded), GetViewState());
    } else {
        captureBuffer_ = CommandBuffer{};
    }
}

void Viewer2DPanel::DrawLayoutFrameGuide(int width, int height) {
    if (!frameAspect_ || !(*frameAspect_ > 0.0f)) {
        return;
    }
    if (!computedFrameSize_ || computedFrameSize_->GetWidth() < 1 || computedFrameSize_->GetHeight() < 1) {
        computedFrameSize_ = FitLayoutFrame(width, height, *frameAspect_);
    }
    if (computedFrameSize_->GetWidth() <= 0 || computedFrameSize_->GetHeight() <= 0) {
        return;
    }
    const double frameW = computedFrameSize_->GetWidth() * frameScale_;
    const double frameH = computedFrameSize_->GetHeight() * frameScale_;
    const double x0 = (width - frameW) / 2.0;
    const double y0 = (height - frameH) / 2.0;
    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor3f(1.0f, 0.0f, 0.0f);
    glLineWidth(2.0f);
    glBegin(GL_LINE_LOOP);
    glVertex2d(x0, y0);
    glVertex2d(x0 + frameW, y0);
    glVertex2d(x0 + frameW, y0 + frameH);
    glVertex2d(x0, y0 + frameH);
    glEnd();
    glLineWidth(1.0f);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (depth) {
        glEnable(GL_DEPTH_TEST);
    }
}

void Viewer2DPanel::DrawRulers(const RulerParams& params, bool dark) {
    const RulerLayout layout = ComputeRulerLayout(params);
    if (!layout.valid) {
        return;
    }
    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    glLineWidth(1.0f);
    const double p = layout.axes.horizontalPosition;
    const double q = layout.axes.verticalPosition;
    auto color = [dark](const CanvasColor& c) {
        const CanvasStroke stroke = ResolveRulerStroke(dark, {c[0], c[1], c[2]});
        glColor4f(stroke.color[0], stroke.color[1], stroke.color[2], stroke.color[3]);
    };
    color(layout.axes.horizontalColor);
    glBegin(GL_LINES);
    EmitRulerSegment(layout.hMin, p, layout.hMax, p, params.view);
    ForEachRulerTick(layout.hMin, layout.hMax, layout.step, params.imperial, [&](double u, int tickClass) {
        if (tickClass == 0)
            return;
        EmitRulerSegment(u, p, u, p + (tickClass == 2 ? layout.largeLength : layout.smallLength), params.view);
    });
    glEnd();
    color(layout.axes.verticalColor);
    glBegin(GL_LINES);
    EmitRulerSegment(q, layout.vMin, q, layout.vMax, params.view);
    ForEachRulerTick(layout.vMin, layout.vMax, layout.step, params.imperial, [&](double u, int tickClass) {
        if (tickClass == 0)
            return;
        EmitRulerSegment(q, u, q + (tickClass == 2 ? layout.largeLength : layout.smallLength), u, params.view);
    });
    glEnd();
    if (depth) {
        glEnable(GL_DEPTH_TEST);
    }
}

Viewer2DOffscreenRenderer::Viewer2DOffscreenRenderer(wxWindow* parent) {
    host_ = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(1, 1), wxTAB_TRAVERSAL | wxNO_BORDER);
    host_->Hide();
    viewer_ = new Viewer2DPanel(host_, true, false, false);
    viewer_->SetSize(1600, 900);
    viewer_->SetClientSize(1600, 900);
    viewer_->LoadViewState();
    viewer_->SyncSelectionFromScene(true);
}

Viewer2DOffscreenRenderer::~Viewer2DOffscreenRenderer() {
    if (host_) {
        host_->Destroy();
    }
    host_ = nullptr;
    viewer_ = nullptr;
}

void Viewer2DOffscreenRenderer::SyncFromConfig() {
    if (viewer_) {
        viewer_->LoadViewState();
        viewer_->SyncSelectionFromScene(true);
    }
}

void Viewer2DOffscreenRenderer::SetCaptureSize(const wxSize& size) {
    if (viewer_ && size.GetWidth() > 0 && size.GetHeight() > 0) {
        viewer_->SetSize(size);
        viewer_->SetClientSize(size);
    }
}
