#pragma once
// The 3D viewport of the main window: an OpenGL canvas that shows the scene
// in perspective through an orbit camera, repaints about 60 times a second
// from a small ticker thread, shows and marks the item under the pointer,
// selects by click and rubber band, edits on double click, and offers a
// context menu with selections, render styles and a PNG export. It owns the
// OpenGL context, the camera, the input state and one renderer core, which
// draws, loads and picks.

#include <GL/glew.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/glcanvas.h>

#include "core/scene/scene_view_refresh.h"
#include "viewer3d/camera/orbit_camera.h"
#include "viewer3d/renderer/render_frame.h"

class SceneTablePanel;
class Viewer3DController;
class wxThreadEvent;

wxDECLARE_EVENT(EVT_VIEWER3D_REFRESH, wxThreadEvent);

class Viewer3DPanel : public wxGLCanvas, public SceneViewer3DView {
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
    void UpdateScene() override;
    void SetSelectedUuids(const std::vector<std::string>& uuids) override;
    void RefreshView() override;
    // Hands the renderer a colour for a key (a layer name): "#RRGGBB" is
    // kept, any other text removes the key.
    void SetItemColorOverride(const std::string& key, const std::string& colorText);
    // Suspends the queued repaints and the painting itself.
    void SetPaused(bool paused);
    bool IsPaused() const { return paused_.load(); }
    // Yaw 45, pitch 30, distance 15 at the origin.
    bool ResetCamera();
    // 0 top (yaw 0, pitch 89), 1 front (0, 0), 2 side (-90, 0); others: nothing.
    void SetViewPreset(int preset);
    // Frames the selection, or everything; false for a zero-size window or a
    // scene without boxes.
    bool ZoomToFit();
    // The six "camera_" settings; a line on the console when there is one.
    void LoadCameraFromConfig();
    // Ends the ticker; the panel goes on without it.
    void StopRefreshThread();

    // Context menu and export.
    void ApplyFixtureSelection(const std::vector<std::string>& uuids);
    void SetRenderStyle(Viewer3DRenderStyle style);
    // Asks for the file, draws one 1920 x 1080 frame into a framebuffer
    // object and saves it as an RGB PNG; false, with a message, on failure.
    bool ExportImage();

    // What the tests watch: how often the main window's operations ran and
    // what the panel did.
    struct Counters {
        std::size_t loadCameraFromConfig = 0;
        std::size_t updateScene = 0;
        std::size_t zoomToFit = 0;
        std::size_t framesPainted = 0;
        std::size_t refreshEventsHandled = 0;
    };
    const Counters& GetCounters() const { return counters_; }
    // Makes the export behave as on OpenGL without framebuffer objects.
    void SetFramebuffersUnavailableForTesting(bool unavailable) { framebuffersUnavailable_ = unavailable; }
    bool IsInteracting() const { return interacting_; }
    bool IsResourceUpdatePending() const { return resourcesDirty_; }
    const std::string& GetHoveredUuid() const { return hoveredUuid_; }
    bool IsRefreshThreadRunning() const { return running_.load(); }
    // Makes the panel's context current (created on first use); false when
    // the canvas is not shown on screen.
    bool MakeContextCurrent();
    // The list in the table's row order (UUIDs without a row last, as
    // given): the table writes its selection in that order, so the list it
    // is given must already be in it for one change to stay one undo step.
    // The plan viewer orders its selections the same way.
    static std::vector<std::string> InTableOrder(const SceneTablePanel* table, std::vector<std::string> uuids);

    // Event handlers, public so that tests can drive them with synthetic
    // events.
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnEnterWindow(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnRefreshThreadEvent(wxThreadEvent& event);

private:
    enum class ItemKind { Nothing, Fixtures, Trusses, SceneObjects };

    void InitGL();
    void SetupProjection(int width, int height, double fovy);
    void ApplyBackgroundColor(Viewer3DRenderStyle style);
    float ComputeHorizonNdc() const;
    void DrawSkyGradient(float horizon);
    void DrawGroundDisc();
    // Background, projection, textured sky and ground, and the scene, into
    // whatever framebuffer is bound.
    void DrawSceneFrame(int width, int height, double fovy, Viewer3DRenderStyle style);
    void DrawRubberBand(int width, int height);
    bool UpdateInteractionState();
    void StartInteraction();
    // Ends the controller's interaction with the panel's context current;
    // on a hidden canvas the resource update waits for the next paint.
    void EndInteraction();
    void RefreshThreadMain();
    ItemKind ActiveKind() const;
    bool PickHovered(ItemKind kind, int x, int y, int width, int height, std::string& uuid);
    void UpdateHover(int width, int height);
    void ClearHover();
    void HighlightTables(ItemKind active, const std::string& uuid);
    void ApplyClickSelection(const wxMouseEvent& event);
    void ApplyRectangleSelection(const wxPoint& p, const wxPoint& q);
    void ApplyKindSelection(ItemKind kind, const std::vector<std::string>& uuids);
    wxSize ClientPixels() const;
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
    std::thread refreshThread_;
    Counters counters_;
};
