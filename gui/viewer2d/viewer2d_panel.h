#pragma once
// The 2D plan viewer: an OpenGL canvas that shows the scene as a Top, Front
// or Side plan (25 pixels per metre at zoom 1) through a renderer core of its
// own, with the grid, two rulers, the fixture labels and the frame guide of
// a layout view. It captures frames as recorded command buffers (printing,
// layouts) and as pixels (symbols, images), and the hidden offscreen
// renderer makes such captures without touching the user's plan. A plan
// that shows the scene listens to the scene notice and brings itself up to
// date; the offscreen panel takes up what it heard when it next captures.

#include <GL/glew.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <wx/glcanvas.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "core/scene/scene_view_refresh.h"
#include "gui/shell/pointer_grab.h"
#include "viewer2d/canvas/command_buffer.h"
#include "viewer2d/canvas/symbol_cache.h"
#include "viewer2d/plan/plan_image.h"
#include "viewer2d/plan/plan_interaction.h"
#include "viewer2d/viewer2d_types.h"

class DragTableUpdateWorker;
class wxMenu;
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

class Viewer2DPanel : public wxGLCanvas, public scene_views::SceneViewListener {
public:
    // The main viewport (interactive, persisting its view), the layout
    // editor's plan (neither) and the offscreen capture panel. An offscreen
    // panel draws on an EGL context of its own and is never shown.
    Viewer2DPanel(wxWindow* parent, bool offscreen, bool persistViewState, bool interactive);
    ~Viewer2DPanel() override;

    static Viewer2DPanel* Instance();
    static void SetInstance(Viewer2DPanel* panel);

    // The five "view2d_" settings; values outside their registered ranges
    // (hand-edited files) are clamped as they are read. On the main plan a
    // view still at its defaults is no stored view: the next frame shown
    // frames the whole plan.
    void LoadViewState();
    // Only on a panel that persists its view.
    void SaveViewState();
    // The size is the layout frame's fixed size when set, else the client size.
    Viewer2DViewState GetViewState() const;
    // Stored as given: no clamping, no repaint; a framing still waiting is
    // dropped.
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
    // The camera that shows every item of the plan (the selection aside) in
    // a view of the given size, this panel's view and zoom limit kept; false
    // when the plan has nothing to show.
    bool FitWholePlan(int width, int height, float& offsetX, float& offsetY, float& zoom);
    // The plan extent of every item in this panel's view (minimum h,
    // minimum v, maximum h, maximum v, in metres); nothing for an empty plan.
    std::optional<std::array<float, 4>> PlanExtent();
    // The main plan frames the whole plan at its next frame on screen: set
    // when it is made or a new scene comes while no plan view is stored
    // (the "view2d_" settings at their defaults), cleared by that frame and
    // by any view set from outside.
    bool IsFitPending() const { return fitPending_; }
    void SyncSelectionFromScene(bool sceneChanged);
    // The plan brought up to date with the store once for everything the
    // notice names (an offscreen panel keeps it for its next capture), then
    // one repaint.
    void OnSceneChanged(const scene_views::SceneNotice& notice) override;
    // How many notices the plan brought itself up to date for, and how many
    // frames it painted on screen.
    std::uint64_t GetNoticeRebuilds() const { return noticeRebuilds_; }
    std::uint64_t GetFramesPainted() const { return framesPainted_; }
    // How many times the plan's scene was drawn whole (not from the kept
    // image), and how many of those inside a paint handler. The window goes
    // on screen only once every paint handler has returned: a resize or the
    // first showing puts up what is kept at once and builds the plan after
    // the paint.
    std::uint64_t GetPlanBuilds() const { return planBuilds_; }
    std::uint64_t GetPlanBuildsInPaint() const { return planBuildsInPaint_; }
    // Whether a build of the plan at the window's size waits (after a
    // resize, or a drag's resizes, pause).
    bool IsPlanBuildPending() const { return planBuild_.IsRunning(); }
    // How many resynchronisations the panel has made, with and without a
    // scene change (those skipped during an interaction not counted).
    std::uint64_t GetSyncCount(bool sceneChanged) const { return syncs_[sceneChanged ? 1 : 0]; }
    // The display colour of a layer ("#RRGGBB"); any other text removes it.
    void SetLayerColor(const std::string& layer, const std::string& colorText);
    void ClearSymbolCache();
    void SetLayoutFrame(std::optional<float> aspectRatio, std::optional<wxSize> fixedSize);
    // Only while a frame aspect is set; clamped to 0.1..10.
    void SetLayoutFrameScale(float scale);
    // The frame guide's scale (SetLayoutFrame resets it to 1).
    float GetLayoutFrameScale() const { return frameScale_; }
    using CursorPositionCallback = std::function<void(const std::optional<Viewer2DCursorPosition>&)>;
    void SetCursorPositionCallback(CursorPositionCallback callback);
    const CursorPositionCallback& GetCursorPositionCallback() const { return cursorCallback_; }
    // Starts the worker that formats dragged positions for the tables (an
    // interactive panel's constructor does); a failure propagates.
    void StartDragTableUpdateWorker();

    // On an interactive panel: the highlighted selection, repainted.
    void SetSelectedUuids(const std::vector<std::string>& uuids);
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
    // Only the recorded symbols `keep` selects and those they place: what a
    // kept recording needs, without a copy of the rest.
    SymbolSnapshot GetSymbolSnapshot(const std::function<bool(const SymbolDefinition&)>& keep);
    // The recorded symbols that `buffer` places (at any depth).
    SymbolSnapshot GetSymbolSnapshotFor(const CommandBuffer& buffer);
    // The recorded symbols handed over whole (a print's worker keeps them);
    // the next capture records them again.
    SymbolSnapshot TakeSymbolSnapshot();
    // Gives back what the next frame can make again: the recorded symbols,
    // the plan image and the GPU copies of the cached meshes; with
    // `dropMeshes` the cached meshes too, and the panel then takes a fresh
    // context (an offscreen one at once, a canvas one when it next draws).
    // GPU objects go only when this panel's context can be made current.
    void ReleaseSceneMemory(bool dropMeshes);
    // While the plan is hidden its context goes with every GPU object and
    // the kept image (the driver gives back what it kept for that context);
    // the next frame or capture makes a fresh one, from the meshes kept.
    // Nothing while the plan is shown. Runs a turn after a plan on screen is
    // hidden, and once no capture came for a moment to the offscreen panel
    // (which is never shown) or a hidden plan.
    void ReleaseContextWhileHidden();
    static constexpr int kIdleReleaseMs = 1500;
    // Whether the panel holds a context made current at least once.
    bool HasInitialisedContext() const { return glInitialised_; }
    // The fixture capture report of the last recorded frame.
    const std::string& GetCaptureDebugText() const { return captureDebugText_; }

    // Frames during a pan or a drag drawn from the plan image instead of the
    // scene (a drag's frames draw the items it moves over it).
    std::uint64_t GetPlanImageFrameCount() const { return planImageFrames_; }
    // Off: every frame draws the whole scene (the same final frames; a
    // benchmark's comparison).
    void SetPlanImageEnabled(bool enabled) { planImageEnabled_ = enabled; }

    bool IsOffscreen() const { return offscreen_; }
    bool IsInteractive() const { return interactive_; }
    Viewer3DController& GetController() { return *controller_; }
    // Whether the panel's own context is current on this thread.
    bool IsContextCurrent() const;
    // Set around a layout's own captures; handed to the renderer.
    bool layoutRender = false;
    // Set around the captures of a print: every label block is recorded
    // (the page places its own), not only those the screen has room for.
    void SetRecordEveryLabel(bool every);

    // ---- pointer and keys (viewer2d_input.cpp) ----
    // Event handlers, public so that tests drive them with synthetic events.
    void OnKeyDown(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDoubleClick(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnEnterWindow(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnHoverWatch(wxTimerEvent& event);
    void OnShowChanged(wxShowEvent& event);
    // A pan, zoom, press or drag step: marks the interaction and (re)starts
    // the one-shot timer that draws the full frame when it is over.
    void BeginInteraction();
    void ReportCursorPosition(const wxPoint& point);
    // A press on an item of the kind: a selected item takes the whole
    // selection of every kind along, any other item goes alone.
    void PressItem(PlanItemKind kind, const std::string& uuid);
    // World metres; the first call of a press pushes "move selection".
    void MoveSelectionBy(float dx, float dy, float dz);
    void FinishDrag();
    void SelectInRectangle(const wxPoint& start, const wxPoint& end, bool global);
    void ApplyFixtureSelection(const std::vector<std::string>& uuids);
    // The rubber band over the frame, in window pixels.
    void DrawRubberBand(int width, int height, bool darkMode);
    // The item kind of the table page shown, None when no table page is.
    static PlanItemKind ActiveKind();
    // The clock of the hold time, the interaction window and the timer's
    // check (the steady clock unless a test hands in its own).
    void SetClock(std::shared_ptr<PlanClock> clock);
    const PlanPointerState& GetPointerState() const { return pointer_; }
    const PlanHoverState& GetHoverState() const { return hover_; }
    // The drag in progress (0 between drags); requests carry it.
    std::uint64_t GetDragGeneration() const { return dragGeneration_; }
    DragTableUpdateWorker* GetDragTableUpdateWorker() const { return worker_.get(); }
    // Shows the context menu and returns the chosen id (wxID_NONE when
    // dismissed); tests answer in its place. An empty chooser puts the
    // framework's popup back.
    static void SetPopupMenuChooser(std::function<int(wxWindow*, wxMenu&, const wxPoint&)> chooser);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    // Makes the context current and initialises it once; false when the
    // panel may not or cannot draw now (hidden and not forced).
    bool EnsureGLInitialised();
    bool InitialiseCurrentContext();
    // One frame into what is bound (the window or a framebuffer object).
    void RenderInternal(bool present);
    // Whether the plan is drawn on black (dark mode, or a layout view's
    // override of it).
    bool DrawsDark() const;
    void DrawLayoutFrameGuide(int width, int height);
    // The plan image (viewer2d/plan/plan_image.h): kept after a scene frame,
    // drawn moved in a frame during a pan, forgotten on any other change.
    void KeepPlanImage(const PlanImageView& view);
    // The kept image at `shift` in a frame of the given size.
    void DrawPlanImage(const std::array<double, 2>& shift, int width, int height);
    // The plan built and put on screen now, outside any paint handler (the
    // waiting fit first); nothing while it is hidden.
    void BuildPlanNow();
    // Ends the interaction mark once its window has passed.
    void EndInteractionOnceOver();
    void ForgetPlanImage() { ++planImageStamp_; }
    void ReleasePlanImage();
    void DrawRulers(const RulerParams& params, bool dark);
    void FinishCapture();
    wxSize DrawingSize() const;
    void Repaint();
    // The layer colours of the store handed to the renderer, hidden layers
    // looked at again.
    void TakeLayersFromStore();
    // What an offscreen panel heard since its last capture, taken up now.
    void TakePendingNotice();
    // Whether the stored plan view is still the defaults' (no view stored).
    static bool StoredViewIsDefault();
    // The waiting framing of the whole plan, in the current context.
    void FitPendingPlan();
    // The view that shows every item, whatever is selected (the context
    // current and the resources up to date).
    bool FitAllItems(int width, int height, float& offsetX, float& offsetY, float& zoom);

    bool offscreen_;
    bool persistViewState_;
    bool interactive_;

    float offsetX_ = 0.0f;
    float offsetY_ = 0.0f;
    float zoom_ = 1.0f;
    Viewer2DView view_ = Viewer2DView::Top;
    Viewer2DRenderMode renderMode_ = Viewer2DRenderMode::White;
    bool fitPending_ = false;

    std::unique_ptr<PlanGlContext> context_;
    bool glInitialised_ = false;
    // A paint that came before the canvas could take its context is tried
    // again a little later (a few times), so that a newly shown plan draws.
    wxTimer paintRetry_;
    int paintRetries_ = 0;
    // Restarted by each capture of a panel not shown (ReleaseContextWhileHidden).
    wxTimer idleRelease_;
    void RestartIdleRelease();
    bool forceRender_ = false;
    std::unique_ptr<Viewer3DController> controller_;

    std::uint64_t syncs_[2] = {0, 0};
    std::uint64_t noticeRebuilds_ = 0;
    std::uint64_t framesPainted_ = 0;
    // The background put up before the first frame, and the first build
    // waiting for the next turn (see OnPaint).
    bool backgroundShown_ = false;
    bool firstBuildPending_ = false;
    scene_views::SceneChanges pendingChanges_ = 0;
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

    GLuint planImage_ = 0;
    int planImageWidth_ = 0;
    int planImageHeight_ = 0;
    std::optional<PlanImageView> planImageView_;
    std::uint64_t planImageStamp_ = 0;
    std::uint64_t planImageFrames_ = 0;
    std::uint64_t planImageResources_ = 0;
    std::uint64_t planImageContent_ = 0;
    std::uint64_t planImageMoves_ = 0;
    bool planImageEnabled_ = true;
    std::uint64_t planBuilds_ = 0;
    std::uint64_t planBuildsInPaint_ = 0;
    bool inPaint_ = false;
    // Set while BuildPlanNow draws: a frame of another size builds the plan.
    bool buildingNow_ = false;
    // The pause after a resize before the plan is built at the new size.
    static constexpr int kPlanBuildDelayMs = 120;
    wxTimer planBuild_;
    // The items the drag in progress moves (fixtures, trusses, supports,
    // objects), made once per drag.
    std::uint64_t dragItemsGeneration_ = 0;
    std::unordered_set<std::string> dragItems_;

    // ---- pointer and keys (viewer2d_input.cpp) ----
    bool PickAt(PlanItemKind kind, int x, int y, std::string& uuid);
    PlanProjection LoadPlanMatrices(int width, int height) const;
    void UpdateHover(bool interactingAtStart);
    void ClearHover(bool repaint);
    void SelectClicked(const wxMouseEvent& event);
    void SelectKind(PlanItemKind kind, const std::vector<std::string>& uuids);
    bool CanPick();
    PlanClock::TimePoint Now() const;
    void BindInputHandlers();

    std::shared_ptr<PlanClock> clock_;
    wxTimer interactionTimer_;
    // Held from a press to its release (pan, item drag, rubber band).
    shell::PointerHold pointerHold_{*this};
    // Runs only while a hover is shown: a plan hidden without a leave event
    // clears it.
    static constexpr int kHoverWatchMs = 250;
    wxTimer hoverWatch_;
    PlanPointerState pointer_;
    PlanHoverState hover_;
    std::uint64_t dragGeneration_ = 0;
    std::unique_ptr<DragTableUpdateWorker> worker_;
    scene_views::ScopedSubscription subscription_{this, scene_views::ViewOrder::Viewer};
};

// Writes the rows of a drag into the position cells of the kind's table
// (1 fixtures, 2 trusses, 3 hoists, 4 objects), through the cells the table
// registered (gui/viewer_input/table_position_cells.h); nothing when no
// table is registered, for any other kind, or when the drag the rows belong
// to has finished (a late update would write older positions over the
// reloaded table).
void ApplyTablePositionUpdates(int kind, std::uint64_t generation, const std::vector<TablePositionUpdate>& updates);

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
