#pragma once
// The 2D plan viewer: an OpenGL canvas that shows the scene as a Top, Front
// or Side plan (25 pixels per metre at zoom 1) through a renderer core of its
// own, with the grid, two rulers, the fixture labels and the frame guide of
// a layout view. It captures frames as recorded command buffers (printing,
// layouts) and as pixels (symbols, images), and the hidden offscreen
// renderer makes such captures without touching the user's plan.

#include <GL/glew.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/glcanvas.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "core/scene/scene_view_refresh.h"
#include "viewer2d/canvas/command_buffer.h"
#include "viewer2d/canvas/symbol_cache.h"
#include "viewer2d/viewer2d_types.h"

class PlanGlContext;
class Viewer3DController;
struct RulerParams;

struct Viewer2DCursorPosition {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Values the symbol capture sets for its frames; each set field beats the
// matching setting while `active` is true.
struct Viewer2DRenderOverrides {
    std::optional<bool> darkMode;
    std::optional<bool> showGrid;
    std::optional<bool> showRuler;
    std::optional<bool> showLabels;
    std::optional<bool> topFixturesInverted;
    std::optional<bool> symbolCaptureProfile;
    std::optional<bool> includeCoplanarEdges;
    bool active = false;
};

// Receives a recorded frame (a copy the receiver keeps) and the view it
// was drawn with.
using Viewer2DCaptureCallback = std::function<void(CommandBuffer, const Viewer2DViewState&)>;

class Viewer2DPanel : public wxGLCanvas, public SceneViewer2DView {
public:
    // The main viewport (interactive, persisting its view), the layout
    // editor's plan (neither) and the offscreen capture panel. An offscreen
    // panel draws on an EGL context of its own and is never shown.
    Viewer2DPanel(wxWindow* parent, bool offscreen, bool persistViewState, bool interactive);
    ~Viewer2DPanel() override;

    static Viewer2DPanel* Instance();
    static void SetInstance(Viewer2DPanel* panel);

    // The five "view2d_" settings; values outside their registered ranges
    // (hand-edited files) are clamped as they are read.
    void LoadViewState();
    // Only on a panel that persists its view.
    void SaveViewState();
    // The size is the layout frame's fixed size when set, else the client size.
    Viewer2DViewState GetViewState() const;
    // Stored as given: no clamping, no repaint.
    void SetViewState(float offsetX, float offsetY, float zoom, Viewer2DView view, Viewer2DRenderMode mode);
    // Offsets, zoom and view of the record; the render mode stays.
    void SetViewState(const Viewer2DViewState& state);
    void SetView(int view);
    void SetRenderMode(Viewer2DRenderMode mode);
    Viewer2DRenderMode GetRenderMode() const { return renderMode_; }
    void SetRenderOverrides(const Viewer2DRenderOverrides& overrides);
    // False when the scene holds nothing to frame; otherwise frames the
    // selected items, else everything, and saves the view.
    bool ZoomToFit();
    void SyncSelectionFromScene(bool sceneChanged);
    // How many resynchronisations the panel has made, with and without a
    // scene change (those skipped during an interaction not counted).
    std::uint64_t GetSyncCount(bool sceneChanged) const { return syncs_[sceneChanged ? 1 : 0]; }
    // The display colour of a layer ("#RRGGBB"); any other text removes it.
    void SetLayerColor(const std::string& layer, const std::string& colorText);
    void ClearSymbolCache();
    void SetLayoutFrame(std::optional<float> aspectRatio, std::optional<wxSize> fixedSize);
    // Only while a frame aspect is set; clamped to 0.1..10.
    void SetLayoutFrameScale(float scale);
    using CursorPositionCallback = std::function<void(const std::optional<Viewer2DCursorPosition>&)>;
    void SetCursorPositionCallback(CursorPositionCallback callback);
    const CursorPositionCallback& GetCursorPositionCallback() const { return cursorCallback_; }
    // The worker that formats dragged positions for the tables; nothing is
    // dragged yet, so nothing is started.
    void StartDragTableUpdateWorker();

    // On an interactive panel: the highlighted selection, repainted.
    void SetSelectedUuids(const std::vector<std::string>& uuids) override;
    // A pan, zoom, press or drag step: for the next 200 ms frames skip the
    // resource update and the labels, and scene resyncs wait.
    void NoteInteraction();

    // Records the next frame and hands it to the callback, before this call
    // returns whenever the panel can draw; a second call before a frame
    // replaces the first. Front and Side always use symbol instances.
    void CaptureNextFrame(Viewer2DCaptureCallback callback, bool useSymbolInstances, bool includeGrid);
    // A frame of the client size as RGBA bytes, bottom row first, drawn into
    // a framebuffer object of the panel's own context. False (and nothing
    // drawn) for an empty size, a refused buffer or no usable context.
    bool CapturePixels(std::vector<std::uint8_t>& pixels, int& width, int& height);
    SymbolSnapshot GetSymbolSnapshot() const;
    // The fixture capture report of the last recorded frame.
    const std::string& GetCaptureDebugText() const { return captureDebugText_; }

    bool IsOffscreen() const { return offscreen_; }
    bool IsInteractive() const { return interactive_; }
    Viewer3DController& GetController() { return *controller_; }
    // Whether the panel's own context is current on this thread.
    bool IsContextCurrent() const;
    // Set around a layout's own captures; handed to the renderer.
    bool layoutRender = false;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    // Makes the context current and initialises it once; false when the
    // panel may not or cannot draw now (hidden and not forced).
    bool EnsureGLInitialised();
    bool InitialiseCurrentContext();
    // One frame into what is bound (the window or a framebuffer object).
    void RenderInternal(bool present);
    void DrawLayoutFrameGuide(int width, int height);
    void DrawRulers(const RulerParams& params, bool dark);
    void FinishCapture();
    wxSize DrawingSize() const;
    void Repaint();

    bool offscreen_;
    bool persistViewState_;
    bool interactive_;

    float offsetX_ = 0.0f;
    float offsetY_ = 0.0f;
    float zoom_ = 1.0f;
    Viewer2DView view_ = Viewer2DView::Top;
    Viewer2DRenderMode renderMode_ = Viewer2DRenderMode::White;

    std::unique_ptr<PlanGlContext> context_;
    bool glInitialised_ = false;
    // A paint that came before the canvas could take its context is tried
    // again a little later (a few times), so that a newly shown plan draws.
    wxTimer paintRetry_;
    int paintRetries_ = 0;
    bool forceRender_ = false;
    std::unique_ptr<Viewer3DController> controller_;

    std::uint64_t syncs_[2] = {0, 0};
    bool interacting_ = false;
    std::chrono::steady_clock::time_point lastInteraction_{};

    CursorPositionCallback cursorCallback_;

    bool captureArmed_ = false;
    bool captureUseSymbolInstances_ = false;
    bool captureIncludeGrid_ = true;
    CommandBuffer captureBuffer_;
    Viewer2DCaptureCallback captureCallback_;
    std::string captureDebugText_;
    std::unique_ptr<ICanvas2D> captureCanvas_;

    std::optional<float> frameAspect_;
    std::optional<wxSize> computedFrameSize_;
    std::optional<wxSize> fixedFrameSize_;
    float frameScale_ = 1.0f;

    Viewer2DRenderOverrides overrides_;
};

// The hidden 1600 x 900 capture panel and the hidden host that holds it.
class Viewer2DOffscreenRenderer {
public:
    explicit Viewer2DOffscreenRenderer(wxWindow* parent);
    ~Viewer2DOffscreenRenderer();
    Viewer2DOffscreenRenderer(const Viewer2DOffscreenRenderer&) = delete;
    Viewer2DOffscreenRenderer& operator=(const Viewer2DOffscreenRenderer&) = delete;

    Viewer2DPanel* GetViewer() const { return viewer_; }
    // The configuration's view and the scene's selection.
    void SyncFromConfig();
    // Both sides above 0; anything else changes nothing.
    void SetCaptureSize(const wxSize& size);

private:
    wxPanel* host_ = nullptr;
    Viewer2DPanel* viewer_ = nullptr;
};
