#pragma once
// The 3D viewport of the main window: an OpenGL canvas that shows the scene
// in perspective through an orbit camera, shows and marks the item under the
// pointer, selects by click and rubber band, edits on double click, and
// offers a context menu with selections, render styles and a PNG export. It
// owns the OpenGL context, the camera, the input state and one renderer
// core, which draws, loads and picks. A small ticker thread asks for a frame
// about 60 times a second, but only while one is wanted (something a frame
// shows changed, the camera moves, the interaction window is open): an idle
// viewport draws nothing. It listens to the scene notice and brings itself
// up to date; its own selections and edits are written to the store and
// notified from it.

#include <GL/glew.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <wx/glcanvas.h>

#include "core/scene/scene_view_refresh.h"
#include "gui/shell/pointer_grab.h"
#include "viewer3d/camera/orbit_camera.h"
#include "viewer3d/renderer/render_frame.h"

class wxMenu;

class Viewer3DController;
class wxThreadEvent;

wxDECLARE_EVENT(EVT_VIEWER3D_REFRESH, wxThreadEvent);

// What one frame of the viewport spends at most (about) on reading GDTF
// files and uploading their meshes; more fixture types arrive over several
// frames.
inline constexpr std::chrono::milliseconds kResourceFrameBudget{100};
// How long a new scene's first frame waits for the GDTF files read on a
// worker thread before it shows boxes in their place.
inline constexpr std::chrono::milliseconds kReadAheadFrameWait{250};
// How much nearer (of the depth range: four steps of a 24-bit depth buffer)
// the selected items are drawn over their unselected selves in the kept
// image.
inline constexpr double kSelectionDepthShift = 4.0 / 16777215.0;

class Viewer3DPanel : public wxGLCanvas, public scene_views::SceneViewListener {
public:
    explicit Viewer3DPanel(wxWindow* parent);
    ~Viewer3DPanel() override;
    Viewer3DPanel(const Viewer3DPanel&) = delete;
    Viewer3DPanel& operator=(const Viewer3DPanel&) = delete;

    static Viewer3DPanel* Instance();
    static void SetInstance(Viewer3DPanel* panel);

    OrbitCamera& GetCamera() { return camera_; }
    Viewer3DController& GetController() { return *controller_; }

    // The scene changed: reloads the resources now, or after the
    // navigation under way (the next paint). Does not repaint.
    void UpdateScene();
    void SetSelectedUuids(const std::vector<std::string>& uuids);
    void RefreshView();
    // Hands the renderer a colour for a key (a layer name): "#RRGGBB" is
    // kept, any other text removes the key.
    void SetItemColorOverride(const std::string& key, const std::string& colorText);
    // Suspends the queued repaints and the painting itself. The pause of a
    // modal dialog is held apart: its end does not resume a viewport that
    // the window holds paused.
    void SetPaused(bool paused);
    bool IsPaused() const { return paused_.load(); }
    // While the viewport is hidden its GL context goes with every object of
    // it (the driver gives back what it kept for that context); the meshes
    // stay and are uploaded again by the first frame shown. Nothing while it
    // is shown. Runs a turn after the viewport is hidden.
    void ReleaseContextWhileHidden();
    bool HasGlContext() const { return glContext_ != nullptr; }
    // Runs `action` once, right after the next frame that shows the whole
    // scene; a later call replaces an action not yet run.
    void CallAfterCompleteFrame(std::function<void()> action) { afterCompleteFrame_ = std::move(action); }
    // Yaw 45, pitch 30, distance 15 at the origin.
    bool ResetCamera();
    // 0 top (yaw 0, pitch 89), 1 front (0, 0), 2 side (-90, 0); others: nothing.
    void SetViewPreset(int preset);
    // Frames the selection, or everything; false for a zero-size window or a
    // scene without boxes.
    bool ZoomToFit();
    // The six "camera_" settings, and a line on the console.
    void LoadCameraFromConfig();
    // Ends the ticker; the panel goes on without it.
    void StopRefreshThread();

    // Context menu and export.
    void ApplyFixtureSelection(const std::vector<std::string>& uuids);
    void SetRenderStyle(Viewer3DRenderStyle style);
    // Asks for the file, draws one 1920 x 1080 frame into a framebuffer
    // object and saves it as an RGB PNG; false, with a message, on failure.
    bool ExportImage();

    // Brings the viewport up to date with the store: resources after a
    // change of the scene, the highlighted selection, layer colours, and one
    // repaint for any notice.
    void OnSceneChanged(const scene_views::SceneNotice& notice) override;

    // What the tests watch: how often the main window's operations ran and
    // what the panel did.
    struct Counters {
        std::size_t loadCameraFromConfig = 0;
        std::size_t updateScene = 0;
        std::size_t zoomToFit = 0;
        std::size_t framesPainted = 0;
        // Frames that showed the whole scene: every file read, the fit done.
        std::size_t completeFramesPainted = 0;
        std::size_t refreshEventsHandled = 0;
        // Ticker events that found the frame unchanged and drew nothing.
        std::size_t idleTicks = 0;
        // Notices the panel brought itself up to date for (one per turn).
        std::size_t noticeRebuilds = 0;
        // Frames drawn as the kept image with the selection over it.
        std::size_t keptImageFrames = 0;
        // How long paints took, in ms: the last one, and since the scene was
        // last replaced the first that drew items and the longest.
        double lastPaintMs = 0.0;
        double firstScenePaintMs = 0.0;
        double longestScenePaintMs = 0.0;
    };
    const Counters& GetCounters() const { return counters_; }
    // Answers the context menu in place of the user (tests); an empty
    // function shows the menu.
    static void SetPopupMenuChooser(std::function<int(wxWindow*, wxMenu&, const wxPoint&)> chooser);
    // A still frame keeps an image of the scene with nothing selected
    // (colour and depth), valid while the camera, the size, the style and
    // everything but the selection stay; a new selection alone is drawn
    // over it. Off: every frame draws the scene (and keeps no image).
    void SetKeptImageEnabled(bool enabled);
    bool HasKeptImage() const { return keptValid_; }
    // Makes the export behave as on OpenGL without framebuffer objects.
    void SetFramebuffersUnavailableForTesting(bool unavailable) { framebuffersUnavailable_ = unavailable; }
    bool IsInteracting() const { return interacting_; }
    bool IsResourceUpdatePending() const { return resourcesDirty_; }
    const std::string& GetHoveredUuid() const { return hoveredUuid_; }
    bool IsRefreshThreadRunning() const { return running_.load(); }
    // Makes the panel's context current (created on first use); false when
    // the canvas is not shown on screen.
    bool MakeContextCurrent();
    // True while the ticker will ask for a frame.
    bool IsFrameWanted() const { return frameWanted_.load(); }

    // Event handlers, public so that tests can drive them with synthetic
    // events.
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnEnterWindow(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnRefreshThreadEvent(wxThreadEvent& event);
    void OnShow(wxShowEvent& event);

private:
    // paused_ from the window's pause and the modal dialogs' one.
    void ApplyPause();
    // What a frame is drawn from, beyond what the notices and the input
    // report: a ticker event whose key equals the last presented frame's
    // draws nothing.
    struct FrameKey {
        std::array<float, 12> camera{};
        int width = 0;
        int height = 0;
        int style = 0;
        bool darkWireframe = false;
        bool interactionOpen = false;
        std::uint64_t generation = 0;
        std::uint64_t content = 0;
        bool operator==(const FrameKey& other) const;
    };
    FrameKey CurrentFrameKey() const;
    // Something a frame shows changed: the next tick draws.
    void WantFrame();
    // Only the selection changed: the next tick draws it over the kept image.
    void WantSelectionFrame();
    // The scene (the kept image and the selection over it, when a still
    // frame keeps one) into the back buffer.
    void DrawFrameOrSelectionOverKeptImage(int width, int height, bool active);
    void KeepImage(int width, int height);
    void RestoreKeptImage();
    // The selected items, highlighted, over what the buffers hold.
    void DrawSelectionOverImage(int width, int height);
    void DropKeptImage();
    // The own highlight and the shared hover cleared, the tables told.
    void ClearHoverEverywhere();
    enum class ItemKind { Nothing, Fixtures, Trusses, SceneObjects };

    void InitGL();
    // Lets the GL context go with every object of it, when the scene has
    // nothing left to draw: the driver gives back what it kept for that
    // context. The next frame makes a fresh one.
    void ReleaseContextOfEmptyScene();
    void DeleteCurrentContext();
    void SetupProjection(int width, int height, double fovy);
    void ApplyBackgroundColor(Viewer3DRenderStyle style);
    float ComputeHorizonNdc() const;
    void DrawSkyGradient(float horizon);
    void DrawGroundDisc();
    // Background, projection, textured sky and ground, and the scene, into
    // whatever framebuffer is bound.
    void DrawSceneFrame(int width, int height, double fovy, Viewer3DRenderStyle style);
    void DrawRubberBand(int width, int height);
    // Brings the resources up to date within one frame's budget; the
    // resources stay dirty while files are left for the next frame.
    void UpdateResourcesForFrame();
    // Whether a frame (a paint, or the ticker's request when `tick`) waits
    // for the GDTF files being read on a worker thread.
    bool HoldsFrameForReadAhead(bool tick);
    // Marks the first frame, and the first complete one, of an opened rig.
    void TraceOpeningFrame(std::chrono::steady_clock::time_point frameStart);
    bool UpdateInteractionState();
    void StartInteraction();
    // A left or right press that moves the camera (Shift pans), and its end
    // (the mouse is captured meanwhile).
    void BeginCameraDrag(const wxMouseEvent& event);
    // Turns or pans the camera by the pointer's way from the last place
    // (`orbits`, `pans`: whether the buttons held allow each).
    void DragCameraTo(const wxPoint& position, bool orbits, bool pans);
    // Ends a camera drag at the release's place.
    void FinishCameraDragAt(const wxPoint& position);
    void EndCameraDrag();
    // Ends the controller's interaction with the panel's context current;
    // on a hidden canvas the resource update waits for the next paint.
    void EndInteraction();
    void RefreshThreadMain();
    ItemKind ActiveKind() const;
    bool PickHovered(ItemKind kind, int x, int y, int width, int height, std::string& uuid);
    void UpdateHover(int width, int height);
    void ClearHover();
    void ApplyClickSelection(const wxMouseEvent& event);
    void ApplyRectangleSelection(const wxPoint& p, const wxPoint& q);
    void ApplyKindSelection(ItemKind kind, const std::vector<std::string>& uuids);
    wxSize ClientPixels() const;
    // Frames the scene when a new one is waiting for it; the bounds must be
    // up to date.
    void FitPendingScene();
    // Saves the PNG of the pixels under a temporary name beside the target
    // and renames it over the target only when the save succeeded.
    bool SavePng(const std::string& path, const std::vector<unsigned char>& rgba) const;

    wxGLContext* glContext_ = nullptr;
    OrbitCamera camera_;
    bool dragging_ = false;
    bool moved_ = false;
    bool mouseInside_ = false;
    wxPoint lastMouse_{0, 0};
    bool rectSelecting_ = false;
    bool rectGlobal_ = false;
    wxPoint rectStart_{0, 0};
    wxPoint rectEnd_{0, 0};
    int dragMode_ = 0;
    // The right button orbits while it is dragged; only a release without
    // a drag opens the context menu.
    bool rightDragging_ = false;
    bool rightDragged_ = false;
    wxPoint rightPress_{0, 0};
    // Held from a press to its release (camera drags, rubber band).
    shell::PointerHold pointerHold_{*this};
    // A new scene is framed once its bounds are known, unless a saved
    // camera was restored for it.
    bool fitPending_ = false;
    // The pending fit framed a scene whose files were still being read.
    bool fitShownPartly_ = false;
    // A frame of the current scene was drawn; since when frames wait for
    // its files being read.
    bool sceneDrawn_ = false;
    std::optional<std::chrono::steady_clock::time_point> readAheadSince_;
    // Time spent on resource updates since the last traced frame.
    double resourceMs_ = 0.0;
    bool keepCameraForNextNotice_ = false;
    std::chrono::steady_clock::time_point lastInputTime_{};
    bool interacting_ = false;
    bool cameraMoving_ = false;
    bool resourcesDirty_ = false;
    // The controller's interaction ended while the canvas was hidden.
    bool controllerInteractionEndPending_ = false;
    bool hoverShown_ = false;
    std::string hoveredUuid_;
    bool hoverPending_ = false;
    bool glInitialized_ = false;
    bool glewTried_ = false;
    bool glewOk_ = false;
    bool multisampleAvailable_ = false;
    bool framebuffersUnavailable_ = false;
    std::unique_ptr<Viewer3DController> controller_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> paused_{false};
    bool heldPaused_ = false;   // SetPaused
    bool modalPaused_ = false;  // a modal dialog is up
    std::thread refreshThread_;
    // Read by the ticker: a frame is wanted, or a shown hover is to be
    // watched (cleared when the canvas leaves the screen).
    std::atomic<bool> frameWanted_{true};
    std::atomic<bool> hoverWatch_{false};
    std::uint64_t generation_ = 0;
    // Counts every change but a new selection alone.
    std::uint64_t imageGeneration_ = 0;
    bool keptImageEnabled_ = true;
    bool keptValid_ = false;
    FrameKey keptKey_;
    int keptWidth_ = 0;
    int keptHeight_ = 0;
    std::vector<std::uint32_t> keptColor_;
    std::vector<std::uint32_t> keptDepth_;
    FrameKey presented_;
    bool presentedValid_ = false;
    Counters counters_;
    std::function<void()> afterCompleteFrame_;
    scene_views::ScopedSubscription subscription_{this, scene_views::ViewOrder::Viewer};
};
