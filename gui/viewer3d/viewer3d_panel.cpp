#include "gui/viewer3d/viewer3d_panel.h"
#include "gui/viewer_input/viewer_input_shared.h"

#include <GL/glu.h>
#include <GL/glx.h>

#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/log.h>
#include <wx/weakref.h>

#include "core/base/open_trace.h"
#include "core/config/config_manager.h"
#include "gui/shell/modal_pause.h"
#include "core/config/gui_config_services.h"
#include "core/config/scene_selection.h"
#include "core/console/console_sink.h"
#include "viewer3d/camera/camera_fit.h"
#include "viewer3d/picking/selection_picker.h"
#include "viewer3d/renderer/mesh_gpu.h"
#include "viewer3d/renderer/merged_fills.h"
#include "viewer3d/renderer/rasterizer_memory.h"
#include "viewer3d/renderer/scene_geometry_renderer.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/viewport/viewport_rules.h"

wxDEFINE_EVENT(EVT_VIEWER3D_REFRESH, wxThreadEvent);

namespace {

Viewer3DPanel* gInstance = nullptr;

wxGLAttributes CanvasAttributes(int samples) {
    wxGLAttributes attributes;
    attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(24);
    if (samples > 0) {
        attributes.SampleBuffers(1).Samplers(samples);
    }
    attributes.EndList();
    return attributes;
}

// Plain, two or four samples by the antialiasing setting, falling back to
// what the display supports.
wxGLAttributes ChooseCanvasAttributes() {
    const int level = AntialiasLevelFromSetting(ConfigManager::Get().GetFloat("viewer3d_aa_quality"));
    if (level >= 2) {
        wxGLAttributes four = CanvasAttributes(4);
        if (wxGLCanvas::IsDisplaySupported(four)) {
            return four;
        }
    }
    if (level >= 1) {
        wxGLAttributes two = CanvasAttributes(2);
        if (wxGLCanvas::IsDisplaySupported(two)) {
            return two;
        }
    }
    return CanvasAttributes(0);
}

bool SettingOn(const char* key) { return ConfigManager::Get().GetFloat(key) >= 0.5f; }

std::chrono::steady_clock::time_point& PreviousFrameTime() {
    static std::chrono::steady_clock::time_point previous = std::chrono::steady_clock::now();
    return previous;
}

// Saves and clears the four states the sky and the ground switch off, and
// puts back those that were on; the colours blend smoothly through the
// fixed pipeline whatever program and shading the last frame left.
class FlatDrawingState {
public:
    FlatDrawingState() {
        for (std::size_t i = 0; i < kCaps.size(); ++i) {
            was_[i] = glIsEnabled(kCaps[i]) == GL_TRUE;
            glDisable(kCaps[i]);
        }
        colorMaterial_ = glIsEnabled(GL_COLOR_MATERIAL) == GL_TRUE;
        glDisable(GL_COLOR_MATERIAL);
        glGetIntegerv(GL_SHADE_MODEL, &shadeModel_);
        glShadeModel(GL_SMOOTH);
        if (glUseProgram != nullptr) {
            glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
            glUseProgram(0);
        }
    }
    ~FlatDrawingState() {
        if (glUseProgram != nullptr) {
            glUseProgram(static_cast<GLuint>(program_));
        }
        glShadeModel(static_cast<GLenum>(shadeModel_));
        if (colorMaterial_) {
            glEnable(GL_COLOR_MATERIAL);
        }
        for (std::size_t i = 0; i < kCaps.size(); ++i) {
            if (was_[i]) {
                glEnable(kCaps[i]);
            }
        }
    }
    FlatDrawingState(const FlatDrawingState&) = delete;
    FlatDrawingState& operator=(const FlatDrawingState&) = delete;

private:
    static constexpr std::array<GLenum, 4> kCaps{GL_DEPTH_TEST, GL_LIGHTING, GL_CULL_FACE, GL_TEXTURE_2D};
    std::array<bool, 4> was_{};
    GLint shadeModel_ = GL_SMOOTH;
    GLint program_ = 0;
    bool colorMaterial_ = false;
};

}  // namespace

Viewer3DPanel::Viewer3DPanel(wxWindow* parent)
    : wxGLCanvas(parent, ChooseCanvasAttributes(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS, "GLCanvas"),
      controller_(std::make_unique<Viewer3DController>()) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &Viewer3DPanel::OnPaint, this);
    Bind(wxEVT_SIZE, &Viewer3DPanel::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &Viewer3DPanel::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &Viewer3DPanel::OnLeftUp, this);
    Bind(wxEVT_MOTION, &Viewer3DPanel::OnMotion, this);
    Bind(wxEVT_LEFT_DCLICK, &Viewer3DPanel::OnLeftDClick, this);
    Bind(wxEVT_MOUSEWHEEL, &Viewer3DPanel::OnMouseWheel, this);
    Bind(wxEVT_RIGHT_DOWN, &Viewer3DPanel::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &Viewer3DPanel::OnRightUp, this);
    Bind(wxEVT_KEY_DOWN, &Viewer3DPanel::OnKeyDown, this);
    Bind(wxEVT_ENTER_WINDOW, &Viewer3DPanel::OnEnterWindow, this);
    Bind(wxEVT_LEAVE_WINDOW, &Viewer3DPanel::OnLeaveWindow, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &Viewer3DPanel::OnMouseCaptureLost, this);
    Bind(wxEVT_SHOW, &Viewer3DPanel::OnShow, this);
    Bind(EVT_VIEWER3D_REFRESH, &Viewer3DPanel::OnRefreshThreadEvent, this);
    // Modal dialogs that pause the continuous views (the fixture edit
    // dialog) pause this one.
    modal_pause::Install(this, [this](bool paused) {
        modalPaused_ = paused;
        ApplyPause();
    });
    running_.exchange(true);
    refreshThread_ = std::thread([this] { RefreshThreadMain(); });
}

Viewer3DPanel::~Viewer3DPanel() {
    stopping_.exchange(true);
    modal_pause::Uninstall(this);
    Unbind(EVT_VIEWER3D_REFRESH, &Viewer3DPanel::OnRefreshThreadEvent, this);
    running_.exchange(false);
    if (refreshThread_.joinable()) {
        refreshThread_.join();
    }
    DeletePendingEvents();
    if (HasCapture()) {
        ReleaseMouse();
    }
    if (gInstance == this) {
        SetInstance(nullptr);
    }
    scene_views::Unsubscribe(this);
    // Quietly: no view hears of a hover of a panel that is going.
    if (scene_views::Hover().origin == this) {
        scene_views::ClearHover(this);
    }
    // The controller's GL objects belong to this context: release them with
    // it current, then delete the context. When it cannot be made current,
    // no context at all is current while the controller goes, so that it
    // forgets its object names instead of deleting another viewer's.
    if (glContext_ && MakeContextCurrent()) {
        controller_->ReleaseGpuObjects();
        controller_.reset();
    } else {
        Display* display = glXGetCurrentDisplay();
        const GLXContext previous = glXGetCurrentContext();
        const GLXDrawable drawable = glXGetCurrentDrawable();
        if (display && previous) {
            glXMakeCurrent(display, 0, nullptr);
        }
        controller_.reset();
        if (display && previous) {
            glXMakeCurrent(display, drawable, previous);
        }
    }
    delete glContext_;
    glContext_ = nullptr;
}

Viewer3DPanel* Viewer3DPanel::Instance() { return gInstance; }

void Viewer3DPanel::SetInstance(Viewer3DPanel* panel) { gInstance = panel; }

bool Viewer3DPanel::MakeContextCurrent() {
    if (!IsShownOnScreen()) {
        return false;
    }
    if (!glContext_) {
        glContext_ = new wxGLContext(this);
    }
    if (!glContext_->IsOK() || !SetCurrent(*glContext_)) {
        return false;
    }
    // GLEW once a context is current: the resource update may upload
    // buffers before the first paint.
    if (!glewTried_) {
        glewTried_ = true;
        glewExperimental = GL_TRUE;
        const GLenum code = glewInit();
        // 4: no GLX display (an EGL context), every entry point is loaded.
        glewOk_ = code == GLEW_OK || code == 4;
        if (!glewOk_) {
            wxLogError("GLEW initialization failed: %s", reinterpret_cast<const char*>(glewGetErrorString(code)));
        }
    }
    return true;
}

void Viewer3DPanel::InitGL() {
    if (!MakeContextCurrent()) {
        return;
    }
    if (!glInitialized_) {
        GLint sampleBuffers = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
        multisampleAvailable_ = sampleBuffers > 0;
        controller_->EnsureLabelRenderer();
        glInitialized_ = true;
    }
    if (controllerInteractionEndPending_) {
        controllerInteractionEndPending_ = false;
        controller_->SetInteracting(false);
    }
    glEnable(GL_DEPTH_TEST);
    if (multisampleAvailable_) {
        glEnable(GL_MULTISAMPLE);
    } else {
        glDisable(GL_MULTISAMPLE);
    }
    ApplyBackgroundColor(ReadRenderStyleSetting());
}

void Viewer3DPanel::ReleaseContextOfEmptyScene() {
    if (!glContext_ || ConfigManager::Get().GetScene().HasDrawnItems()) {
        return;
    }
    // Its objects are deleted with it current; a context that cannot be
    // made current (a hidden viewport) stays, objects and all.
    if (!MakeContextCurrent()) {
        return;
    }
    controller_->ReleaseSceneMemory(true);
    DeleteCurrentContext();
}

void Viewer3DPanel::ReleaseContextWhileHidden() {
    if (!glContext_ || IsShownOnScreen() || IsBeingDeleted() || GetXWindow() == 0 || !glContext_->IsOK() ||
        !SetCurrent(*glContext_)) {
        return;
    }
    controller_->ReleaseSceneMemory(false);
    controller_->ReleaseGpuObjects();
    DeleteCurrentContext();
}

// The context, current and emptied by the caller, goes; the next frame makes
// a fresh one and draws the whole scene again (no kept picture).
void Viewer3DPanel::DeleteCurrentContext() {
    glXMakeCurrent(glXGetCurrentDisplay(), 0, nullptr);
    delete glContext_;
    glContext_ = nullptr;
    glInitialized_ = false;
    presentedValid_ = false;
    DropKeptImage();
}

void Viewer3DPanel::ApplyBackgroundColor(Viewer3DRenderStyle style) {
    if (IsLightBackgroundStyle(style)) {
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        return;
    }
    switch (style) {
    case Viewer3DRenderStyle::Wireframe:
        if (SettingOn("view2d_dark_mode")) {
            glClearColor(0.08f, 0.08f, 0.08f, 1.0f);
        } else {
            glClearColor(0.95f, 0.95f, 0.95f, 1.0f);
        }
        break;
    case Viewer3DRenderStyle::Textured:
        glClearColor(0.05f, 0.04f, 0.08f, 1.0f);
        break;
    default:
        glClearColor(0.08f, 0.08f, 0.08f, 1.0f);
        break;
    }
}

void Viewer3DPanel::SetupProjection(int width, int height, double fovy) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fovy, static_cast<double>(width) / std::max(1, height), 0.05, 2000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    camera_.Apply();
}

float Viewer3DPanel::ComputeHorizonNdc() const {
    ViewMatrices matrices;
    glGetDoublev(GL_MODELVIEW_MATRIX, matrices.modelview.data());
    glGetDoublev(GL_PROJECTION_MATRIX, matrices.projection.data());
    glGetIntegerv(GL_VIEWPORT, matrices.viewport.data());
    return HorizonNdc(matrices);
}

void Viewer3DPanel::DrawSkyGradient(float horizon) {
    FlatDrawingState flat;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    struct Stop {
        float y;
        float r, g, b;
    };
    const Stop stops[] = {
        {1.0f, 0.02f, 0.05f, 0.18f},    {0.55f, 0.10f, 0.20f, 0.40f},           {horizon + 0.16f, 0.42f, 0.28f, 0.48f},
        {horizon, 0.96f, 0.56f, 0.26f}, {horizon - 0.28f, 0.62f, 0.28f, 0.19f}, {-1.0f, 0.18f, 0.09f, 0.11f}};
    // Each band between two stops is blended in thin strips of their own
    // colour, so that the gradient does not depend on the shading state the
    // frame before left behind.
    constexpr int kStrips = 48;
    glBegin(GL_QUADS);
    for (std::size_t i = 0; i + 1 < std::size(stops); ++i) {
        const Stop& upper = stops[i];
        const Stop& lower = stops[i + 1];
        for (int k = 0; k < kStrips; ++k) {
            const float t0 = static_cast<float>(k) / kStrips;
            const float t1 = static_cast<float>(k + 1) / kStrips;
            const float t = t0;  // the strip takes the colour of its upper edge
            glColor3f(upper.r + (lower.r - upper.r) * t, upper.g + (lower.g - upper.g) * t,
                      upper.b + (lower.b - upper.b) * t);
            const float y0 = upper.y + (lower.y - upper.y) * t0;
            const float y1 = upper.y + (lower.y - upper.y) * t1;
            glVertex2f(-1.0f, y0);
            glVertex2f(1.0f, y0);
            glVertex2f(1.0f, y1);
            glVertex2f(-1.0f, y1);
        }
    }
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void Viewer3DPanel::DrawGroundDisc() {
    FlatDrawingState flat;
    const double pi = std::acos(-1.0);
    glBegin(GL_TRIANGLE_FAN);
    glColor3f(0.22f, 0.16f, 0.14f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glColor3f(0.54f, 0.33f, 0.24f);
    for (int i = 0; i <= 64; ++i) {
        const double angle = 2.0 * pi * i / 64.0;
        glVertex3f(static_cast<float>(2500.0 * std::cos(angle)), static_cast<float>(2500.0 * std::sin(angle)), 0.0f);
    }
    glEnd();
}

void Viewer3DPanel::DrawSceneFrame(int width, int height, double fovy, Viewer3DRenderStyle style) {
    ApplyBackgroundColor(style);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetupProjection(width, height, fovy);
    if (style == Viewer3DRenderStyle::Textured) {
        DrawSkyGradient(ComputeHorizonNdc());
        DrawGroundDisc();
    }
    controller_->RenderScene(style == Viewer3DRenderStyle::Wireframe, RenderModeForStyle(style), Viewer2DView::Top,
                             true, 0, 0.35f, 0.35f, 0.35f, false, false, false);
    glFlush();
}

void Viewer3DPanel::DrawFrameOrSelectionOverKeptImage(int width, int height, bool active) {
    const Viewer3DRenderStyle style = ReadRenderStyleSetting();
    // An image is kept of a still frame that shows the whole scene.
    const bool keeps =
        keptImageEnabled_ && !active && !cameraMoving_ && !resourcesDirty_ && !fitPending_ && width > 0 && height > 0;
    FrameKey key = CurrentFrameKey();
    key.generation = imageGeneration_;
    key.interactionOpen = false;
    if (keeps && keptValid_ && keptKey_ == key) {
        RestoreKeptImage();
        DrawSelectionOverImage(width, height);
        ++counters_.keptImageFrames;
        return;
    }
    keptValid_ = false;
    if (!keeps) {
        DrawSceneFrame(width, height, 45.0, style);
        return;
    }
    // The scene with nothing selected, kept, then the selection over it: a
    // frame for a new selection alone draws the same from the image.
    const std::unordered_set<std::string>& selected = controller_->GetSelectedUuids();
    const std::vector<std::string> selection(selected.begin(), selected.end());
    controller_->SetSelectedUuids({});
    DrawSceneFrame(width, height, 45.0, style);
    controller_->SetSelectedUuids(selection);
    KeepImage(width, height);
    keptKey_ = key;
    keptValid_ = true;
    // Drawn back as the frames from the image draw it: a multisampled
    // buffer read back is resolved, and its edges show as resolved then.
    RestoreKeptImage();
    DrawSelectionOverImage(width, height);
}

void Viewer3DPanel::KeepImage(int width, int height) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    keptColor_.resize(pixels);
    keptDepth_.resize(pixels);
    keptWidth_ = width;
    keptHeight_ = height;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, keptColor_.data());
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, keptDepth_.data());
}

void Viewer3DPanel::RestoreKeptImage() {
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT);
    GLint program = 0;
    if (glUseProgram != nullptr) {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glUseProgram(0);
    }
    for (const GLenum cap : {GL_LIGHTING, GL_TEXTURE_2D, GL_BLEND, GL_ALPHA_TEST, GL_FOG, GL_STENCIL_TEST,
                             GL_SCISSOR_TEST, GL_CULL_FACE}) {
        glDisable(cap);
    }
    glPixelZoom(1.0f, 1.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glWindowPos2i(0, 0);
    // Depth is written only with the depth test on.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDrawPixels(keptWidth_, keptHeight_, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, keptDepth_.data());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDrawPixels(keptWidth_, keptHeight_, GL_RGBA, GL_UNSIGNED_BYTE, keptColor_.data());
    if (glUseProgram != nullptr) {
        glUseProgram(static_cast<GLuint>(program));
    }
    glPopAttrib();
}

void Viewer3DPanel::DrawSelectionOverImage(int width, int height) {
    const std::unordered_set<std::string>& selected = controller_->GetSelectedUuids();
    if (selected.empty()) {
        return;
    }
    const Viewer3DRenderStyle style = ReadRenderStyleSetting();
    SetupProjection(width, height, 45.0);
    GLint depthFunc = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    // Each selected item is drawn over its unselected self in the image: a
    // hair nearer, so that it wins where the two meet. The depths stay those
    // of the image (the surfaces a pick reads back); they hold the selected
    // items too, which hide each other as drawn.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glDepthRange(0.0, 1.0 - kSelectionDepthShift);
    // Only the selected items: the merged fills of the scene stay as built.
    SceneGeometryRenderer& geometry = controller_->GetGeometryRenderer();
    const bool merging = geometry.GetMergedFills().Enabled();
    geometry.SetMergedFillsEnabled(false);
    controller_->SetFrameItemFilter(FrameItemFilter::Only, selected);
    controller_->RenderScene(style == Viewer3DRenderStyle::Wireframe, RenderModeForStyle(style), Viewer2DView::Top,
                             true, 0, 0.35f, 0.35f, 0.35f, false, false, false);
    controller_->SetFrameItemFilter(FrameItemFilter::All, {});
    geometry.SetMergedFillsEnabled(merging);
    glDepthRange(0.0, 1.0);
    glDepthFunc(static_cast<GLenum>(depthFunc));
    glDepthMask(GL_TRUE);
    glFlush();
}

void Viewer3DPanel::DropKeptImage() {
    keptValid_ = false;
    keptColor_ = {};
    keptDepth_ = {};
    keptWidth_ = 0;
    keptHeight_ = 0;
}

void Viewer3DPanel::SetKeptImageEnabled(bool enabled) {
    keptImageEnabled_ = enabled;
    if (!enabled) {
        DropKeptImage();
    }
    WantFrame();
}

wxSize Viewer3DPanel::ClientPixels() const { return GetClientSize() * GetContentScaleFactor(); }

void Viewer3DPanel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (!IsShownOnScreen()) {
        ClearHoverEverywhere();
        return;
    }
    if (paused_.load()) {
        return;
    }
    InitGL();
    if (!MakeContextCurrent()) {
        return;
    }
    open_trace::Mark("3D view paints");
    // What this frame is drawn from: a change made while it is drawn (a new
    // hover, shown in the next frame) asks for another one.
    const std::uint64_t generation = generation_;
    const auto frameStart = std::chrono::steady_clock::now();
    const bool active = UpdateInteractionState();
    controller_->ResetResourceUpdateCount();
    controller_->CheckHiddenLayersChanged();
    if (resourcesDirty_ || (!active && !cameraMoving_)) {
        UpdateResourcesForFrame();
    }
    if (HoldsFrameForReadAhead(false)) {
        // Nothing of the new scene drawn yet and its files are being read:
        // the frame waits for them a little instead of showing boxes.
        resourceMs_ = 0.0;
        WantFrame();
        return;
    }
    FitPendingScene();
    if (controller_->GetResourceUpdateCount() > 1) {
        wxLogTrace("viewer3d_perf", "UpdateResourcesIfDirty called %d times in a frame",
                   static_cast<int>(controller_->GetResourceUpdateCount()));
    }
    const auto now = std::chrono::steady_clock::now();
    const float frameSeconds = static_cast<float>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - PreviousFrameTime()).count() / 1e9);
    PreviousFrameTime() = now;
    camera_.Update(frameSeconds);

    const wxSize size = ClientPixels();
    const int width = size.GetWidth();
    const int height = size.GetHeight();
    controller_->SetCameraMoving(cameraMoving_);
    const std::size_t keptImageFrames = counters_.keptImageFrames;
    DrawFrameOrSelectionOverKeptImage(width, height, active);

    const bool skipLabels = cameraMoving_ && (IsFastInteractionMode() || SettingOn("viewer3d_skip_labels_when_moving"));
    const bool doHover = hoverPending_ || interacting_ || cameraMoving_ || !hoverShown_;
    if (skipLabels || !mouseInside_) {
        // Only a pointer over the canvas hovers: a frame drawn for another
        // view's notice picks nothing at the last place the pointer was.
        ClearHoverEverywhere();
    } else if (doHover) {
        UpdateHover(width, height);
    }
    hoverPending_ = false;
    if (!active && !skipLabels) {
        switch (ActiveKind()) {
        case ItemKind::Fixtures:
            controller_->DrawFixtureLabels(width, height);
            break;
        case ItemKind::Trusses:
            controller_->DrawTrussLabels(width, height);
            break;
        case ItemKind::SceneObjects:
            controller_->DrawSceneObjectLabels(width, height);
            break;
        case ItemKind::Nothing:
            break;
        }
    }
    if (rectSelecting_) {
        DrawRubberBand(width, height);
    }
    SwapBuffers();
    if (keptImageFrames == counters_.keptImageFrames && !active && !cameraMoving_ && !resourcesDirty_ && !fitPending_) {
        // A still frame drawn whole: what the driver binned for it goes
        // back now rather than when later frames happen to take it up.
        ReleaseRasterizerFrameMemory();
    }
    sceneDrawn_ = true;
    ++counters_.framesPainted;
    counters_.lastPaintMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart).count();
    TraceOpeningFrame(frameStart);
    if (!resourcesDirty_ && !fitPending_) {
        ++counters_.completeFramesPainted;
        if (afterCompleteFrame_) {
            std::function<void()> action = std::move(afterCompleteFrame_);
            afterCompleteFrame_ = {};
            action();
        }
    }
    // Files left to read: the next frame reads on and shows them.
    if (resourcesDirty_) {
        WantFrame();
    }
    presented_ = CurrentFrameKey();
    presented_.generation = generation;
    presentedValid_ = true;
    // The interaction window still open: the frame after it draws the
    // labels and, in the fast mode, the resources.
    if (interacting_) {
        frameWanted_.exchange(true);
    }
}

void Viewer3DPanel::TraceOpeningFrame(std::chrono::steady_clock::time_point frameStart) {
    const MvrScene& scene = ConfigManager::Get().GetScene();
    if (scene.fixtures.empty() && scene.trusses.empty() && scene.sceneObjects.empty()) {
        return;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart).count();
    // The first frame is the first that draws every item's own geometry: a
    // frame with files still to read draws boxes in their place.
    if (counters_.firstScenePaintMs == 0.0 && !resourcesDirty_) {
        counters_.firstScenePaintMs = ms;
    }
    counters_.longestScenePaintMs = std::max(counters_.longestScenePaintMs, ms);
    const std::string detail = "(drawn in " + std::to_string(static_cast<int>(ms)) + " ms, resources " +
                               std::to_string(static_cast<int>(resourceMs_)) + " ms)";
    resourceMs_ = 0.0;
    open_trace::Mark("first 3D frame", detail);
    if (!resourcesDirty_ && !fitPending_) {
        open_trace::Mark("complete 3D frame", detail);
    }
}

bool Viewer3DPanel::FrameKey::operator==(const FrameKey& other) const {
    return camera == other.camera && width == other.width && height == other.height && style == other.style &&
           darkWireframe == other.darkWireframe && interactionOpen == other.interactionOpen &&
           generation == other.generation && content == other.content;
}

Viewer3DPanel::FrameKey Viewer3DPanel::CurrentFrameKey() const {
    FrameKey key;
    key.camera = {camera_.yaw,
                  camera_.pitch,
                  camera_.distance,
                  camera_.targetX,
                  camera_.targetY,
                  camera_.targetZ,
                  camera_.currentYaw,
                  camera_.currentPitch,
                  camera_.currentDistance,
                  camera_.currentTargetX,
                  camera_.currentTargetY,
                  camera_.currentTargetZ};
    const wxSize size = ClientPixels();
    key.width = size.GetWidth();
    key.height = size.GetHeight();
    const Viewer3DRenderStyle style = ReadRenderStyleSetting();
    key.style = static_cast<int>(style);
    key.darkWireframe = style == Viewer3DRenderStyle::Wireframe && SettingOn("view2d_dark_mode");
    key.interactionOpen =
        interacting_ && std::chrono::steady_clock::now() - lastInputTime_ < std::chrono::nanoseconds(200'000'000);
    key.generation = generation_;
    key.content = ConfigManager::Get().ContentGeneration();
    return key;
}

void Viewer3DPanel::WantFrame() {
    ++imageGeneration_;
    WantSelectionFrame();
}

void Viewer3DPanel::WantSelectionFrame() {
    ++generation_;
    frameWanted_.exchange(true);
}

void Viewer3DPanel::DrawRubberBand(int width, int height) {
    DrawScreenRubberBand(width, height, rectStart_.x, rectStart_.y, rectEnd_.x, rectEnd_.y, 1.0f);
}

Viewer3DPanel::ItemKind Viewer3DPanel::ActiveKind() const {
    // Hoists are never hovered, picked or labelled here.
    switch (scene_views::ActiveTableKind().value_or(SceneItemKind::Support)) {
    case SceneItemKind::Fixture:
        return ItemKind::Fixtures;
    case SceneItemKind::Truss:
        return ItemKind::Trusses;
    case SceneItemKind::SceneObject:
        return ItemKind::SceneObjects;
    case SceneItemKind::Support:
        break;
    }
    return ItemKind::Nothing;
}

bool Viewer3DPanel::PickHovered(ItemKind kind, int x, int y, int width, int height, std::string& uuid) {
    std::string label;
    std::array<int, 2> position{0, 0};
    switch (kind) {
    case ItemKind::Fixtures:
        return controller_->PickHoveredFixture(x, y, width, height, label, position, uuid);
    case ItemKind::Trusses:
        return controller_->PickHoveredTruss(x, y, width, height, label, position, uuid);
    case ItemKind::SceneObjects:
        return controller_->PickHoveredSceneObject(x, y, width, height, label, position, uuid);
    case ItemKind::Nothing:
        break;
    }
    return false;
}

namespace {

SceneItemKind SceneKindOf(int kind) {
    switch (kind) {
    case 2:
        return SceneItemKind::Truss;
    case 3:
        return SceneItemKind::SceneObject;
    default:
        return SceneItemKind::Fixture;
    }
}

}  // namespace

void Viewer3DPanel::UpdateHover(int width, int height) {
    const ItemKind kind = ActiveKind();
    if (kind == ItemKind::Nothing) {
        return;
    }
    std::string uuid;
    if (PickHovered(kind, lastMouse_.x, lastMouse_.y, width, height, uuid) && !uuid.empty()) {
        if (!hoverShown_ || uuid != hoveredUuid_) {
            // The highlight shows in the next frame.
            WantFrame();
        }
        hoverShown_ = true;
        hoveredUuid_ = uuid;
        hoverWatch_.exchange(true);
        controller_->SetHoveredUuid(uuid);
        scene_views::SetHover(SceneKindOf(static_cast<int>(kind)), uuid, this);
    } else {
        ClearHoverEverywhere();
    }
}

void Viewer3DPanel::ClearHover() {
    if (hoverShown_ || !hoveredUuid_.empty()) {
        WantFrame();
    }
    hoverShown_ = false;
    hoveredUuid_.clear();
    hoverWatch_.exchange(false);
    controller_->SetHoveredUuid(std::string());
}

void Viewer3DPanel::ClearHoverEverywhere() {
    ClearHover();
    scene_views::ClearHover(this);
}

void Viewer3DPanel::OnSceneChanged(const scene_views::SceneNotice& notice) {
    using namespace scene_views;
    // A saved camera restored while this notice was on its way belongs to
    // the scene it brings: that scene keeps it instead of being framed.
    const bool keepCamera = keepCameraForNextNotice_;
    keepCameraForNextNotice_ = false;
    if (notice.Has(kSceneReplaced)) {
        fitPending_ = !keepCamera;
        fitShownPartly_ = false;
        sceneDrawn_ = false;
        readAheadSince_.reset();
        DropKeptImage();
        counters_.firstScenePaintMs = 0.0;
        counters_.longestScenePaintMs = 0.0;
    }
    // The fixture types' plan symbols are drawn in the plans and on layout
    // pages, in none of this view's styles: a change of them alone reads no
    // file and draws no frame here (a new file of a type comes with a
    // change of the fixtures).
    const SceneChanges drawn = notice.changes & ~kSymbolsChanged;
    if (drawn == 0) {
        return;
    }
    // The hover of another view is not drawn here: such a notice alone
    // changes nothing of the frame unless it takes this viewport's own.
    if (drawn == kHoverChanged && !(hoverShown_ && Hover().origin != this)) {
        return;
    }
    ++counters_.noticeRebuilds;
    if (notice.Has(kSceneReplaced)) {
        ReleaseContextOfEmptyScene();
    }
    if (notice.Has(kItemsChanged | kSceneReplaced)) {
        UpdateScene();
    }
    if (notice.Has(kSelectionChanged | kSceneReplaced)) {
        controller_->SetSelectedUuids(AllSelectedUuids(ConfigManagerGuiConfigServices::Instance().GetSelection()));
    }
    if (notice.Has(kLayersChanged | kSceneReplaced)) {
        const ConfigManager& config = ConfigManager::Get();
        std::vector<std::string> layers = config.GetLayerNames();
        // Items without a layer ("No Layer") take the colour of the empty name.
        layers.push_back(std::string());
        for (const std::string& layer : layers) {
            controller_->SetItemColorOverride(layer, config.GetLayerColor(layer).value_or(std::string()));
        }
    }
    if (notice.Has(kActivePageChanged)) {
        // Another kind is shown: the next frame looks again for it.
        ClearHoverEverywhere();
        hoverPending_ = true;
    } else if (notice.Has(kHoverChanged) && hoverShown_ && Hover().origin != this) {
        // The shared hover was taken or cleared elsewhere.
        ClearHover();
    }
    if (!IsShownOnScreen()) {
        ClearHoverEverywhere();
    }
    // A new selection alone is drawn over the kept image.
    if ((drawn & ~kSelectionChanged) == 0) {
        WantSelectionFrame();
    } else {
        WantFrame();
    }
    Refresh();
}

void Viewer3DPanel::OnShow(wxShowEvent& event) {
    if (!event.IsShown()) {
        ClearHoverEverywhere();
        // A turn later: a pane hidden and shown again within one arrangement
        // keeps its context.
        wxWeakRef<Viewer3DPanel> weak(this);
        CallAfter([weak] {
            if (weak) {
                weak->ReleaseContextWhileHidden();
            }
        });
    } else {
        WantFrame();
        // A context let go while hidden is made again by the paint.
        Refresh();
    }
    event.Skip();
}

bool Viewer3DPanel::UpdateInteractionState() {
    if (!interacting_) {
        return false;
    }
    const auto elapsed = std::chrono::steady_clock::now() - lastInputTime_;
    if (std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() <= 199'999'999) {
        return true;
    }
    interacting_ = false;
    cameraMoving_ = false;
    EndInteraction();
    if (IsFastInteractionMode() && MakeContextCurrent()) {
        UpdateResourcesForFrame();
        hoverPending_ = true;
    }
    return false;
}

void Viewer3DPanel::StartInteraction() {
    interacting_ = true;
    cameraMoving_ = true;
    lastInputTime_ = std::chrono::steady_clock::now();
    controller_->SetInteracting(true);
}

void Viewer3DPanel::EndInteraction() {
    controller_->SetCameraMoving(false);
    if (MakeContextCurrent()) {
        controllerInteractionEndPending_ = false;
        controller_->SetInteracting(false);
    } else {
        // The update the controller runs at the end of an interaction
        // creates and deletes buffers: it waits for the panel's context.
        controllerInteractionEndPending_ = true;
        resourcesDirty_ = true;
    }
}

void Viewer3DPanel::UpdateScene() {
    ++counters_.updateScene;
    resourcesDirty_ = true;
    WantFrame();
    // A held viewport (a load or an import still running) reads nothing yet:
    // its first frame does, so that the tables and panes of the same notice
    // fill without waiting for the models.
    if (paused_.load() || UpdateInteractionState() || cameraMoving_) {
        return;
    }
    if (!MakeContextCurrent()) {
        return;
    }
    UpdateResourcesForFrame();
    FitPendingScene();
    // The plan brings itself in step on the notice of the change.
}

void Viewer3DPanel::UpdateResourcesForFrame() {
    const auto start = std::chrono::steady_clock::now();
    controller_->UpdateResourcesWithin(kResourceFrameBudget);
    resourceMs_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    resourcesDirty_ = controller_->HasPendingResources();
    if (resourcesDirty_) {
        WantFrame();
    }
}

bool Viewer3DPanel::HoldsFrameForReadAhead(bool tick) {
    if (!resourcesDirty_ || !controller_->IsReadingAhead()) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!readAheadSince_) {
        readAheadSince_ = now;
    }
    const bool waited = now - *readAheadSince_ >= kReadAheadFrameWait;
    // A frame of the scene is shown within the wait; once one is, the
    // ticker draws no other until the files are read (input still does).
    return sceneDrawn_ ? tick : !waited;
}

void Viewer3DPanel::FitPendingScene() {
    if (!fitPending_) {
        return;
    }
    const wxSize size = ClientPixels();
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0) {
        return;
    }
    // While files are still read the camera frames what is read so far, and
    // the whole scene once it is all read.
    const bool final = !resourcesDirty_;
    if (!final && (fitShownPartly_ || !controller_->HasPendingResources())) {
        return;
    }
    fitShownPartly_ = !final;
    // An empty scene has nothing to frame: the camera stays.
    fitPending_ = !final;
    if (FitCameraToScene(*controller_, size.GetWidth(), size.GetHeight(), camera_)) {
        WantFrame();
        Refresh();
    }
}

void Viewer3DPanel::SetSelectedUuids(const std::vector<std::string>& uuids) {
    controller_->SetSelectedUuids(uuids);
    WantSelectionFrame();
    Refresh();
}

void Viewer3DPanel::RefreshView() {
    WantFrame();
    Refresh();
}

void Viewer3DPanel::SetItemColorOverride(const std::string& key, const std::string& colorText) {
    controller_->SetItemColorOverride(key, colorText);
    WantFrame();
}

void Viewer3DPanel::SetPaused(bool paused) {
    heldPaused_ = paused;
    ApplyPause();
}

void Viewer3DPanel::ApplyPause() {
    const bool paused = heldPaused_ || modalPaused_;
    paused_.exchange(paused);
    if (!paused) {
        WantFrame();
    }
}

bool Viewer3DPanel::ResetCamera() {
    camera_.Reset();
    WantFrame();
    Refresh();
    return true;
}

void Viewer3DPanel::SetViewPreset(int preset) {
    switch (preset) {
    case 0:
        camera_.SetOrientation(0.0f, 89.0f);
        break;
    case 1:
        camera_.SetOrientation(0.0f, 0.0f);
        break;
    case 2:
        camera_.SetOrientation(-90.0f, 0.0f);
        break;
    default:
        return;
    }
    // Each preset shows the whole scene (or the selection) from its side.
    const wxSize size = ClientPixels();
    FitCameraToScene(*controller_, size.GetWidth(), size.GetHeight(), camera_);
    WantFrame();
    Refresh();
}

bool Viewer3DPanel::ZoomToFit() {
    ++counters_.zoomToFit;
    const wxSize size = ClientPixels();
    if (!FitCameraToScene(*controller_, size.GetWidth(), size.GetHeight(), camera_)) {
        return false;
    }
    StartInteraction();
    WantFrame();
    Refresh();
    return true;
}

void Viewer3DPanel::LoadCameraFromConfig() {
    ++counters_.loadCameraFromConfig;
    const ConfigManager& config = ConfigManager::Get();
    const float yaw = config.GetFloat("camera_yaw");
    const float pitch = config.GetFloat("camera_pitch");
    const float distance = config.GetFloat("camera_distance");
    const float x = config.GetFloat("camera_target_x");
    const float y = config.GetFloat("camera_target_y");
    const float z = config.GetFloat("camera_target_z");
    camera_.SetOrientation(yaw, pitch);
    camera_.SetDistance(distance);
    camera_.SetTarget(x, y, z);
    // The restored camera replaces a framing still waiting; a new scene on
    // its way (a project load notifies before it restores) keeps it too.
    fitPending_ = false;
    keepCameraForNextNotice_ = scene_views::IsPending();
    WantFrame();
    // The classic locale's decimal point whatever the user's locale.
    const wxString line = wxString::FromCDouble(yaw, 2).Prepend("Camera loaded: yaw=") +
                          " pitch=" + wxString::FromCDouble(pitch, 2) + " dist=" + wxString::FromCDouble(distance, 2) +
                          " target=(" + wxString::FromCDouble(x, 2) + ", " + wxString::FromCDouble(y, 2) + ", " +
                          wxString::FromCDouble(z, 2) + ")";
    // A detail for whoever follows the start-up, not news for the user.
    console_sink::Append(Logger::DEBUG, std::string(line.ToUTF8()));
}

void Viewer3DPanel::StopRefreshThread() {
    running_.exchange(false);
    if (refreshThread_.joinable()) {
        refreshThread_.join();
    }
}

void Viewer3DPanel::RefreshThreadMain() {
    while (running_.load() && !stopping_.load()) {
        // An idle viewport is not even asked: only a wanted frame, or a
        // shown hover to watch, posts an event.
        if (!paused_.load() && (frameWanted_.exchange(false) || hoverWatch_.load())) {
            QueueEvent(new wxThreadEvent(EVT_VIEWER3D_REFRESH));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

void Viewer3DPanel::OnRefreshThreadEvent(wxThreadEvent&) {
    if (stopping_.load() || paused_.load() || !glContext_ || IsBeingDeleted()) {
        return;
    }
    ++counters_.refreshEventsHandled;
    if (!IsShownOnScreen()) {
        // Hidden: no frame, and no hover left behind in the other views.
        ClearHoverEverywhere();
        return;
    }
    if (HoldsFrameForReadAhead(true)) {
        // Asked again on the next tick: the frame that follows the reading
        // shows the files.
        frameWanted_.exchange(true);
        return;
    }
    if (presentedValid_ && CurrentFrameKey() == presented_) {
        ++counters_.idleTicks;
        if (interacting_) {
            frameWanted_.exchange(true);
        }
        return;
    }
    Refresh();
}

void Viewer3DPanel::OnSize(wxSizeEvent& event) {
    WantFrame();
    Refresh();
    event.Skip();
}
