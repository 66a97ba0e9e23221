// Pointer and keys of the plan viewer: pan and zoom, the cursor readout,
// hover (shared with the other views), click and rubber-band selection
// (written to the store in one undo step per change and notified; the
// tables follow the notice), dragging items with a hold time and an axis
// lock under one "move selection" step, the drag worker's rows for the
// tables' position cells, the double-click editors, the fixture selection
// menu, Delete.

#include "gui/viewer2d/viewer2d_panel.h"

#include <GL/glew.h>

#include <algorithm>
#include <set>
#include <unordered_set>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include "core/base/units.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/scene_selection.h"
#include "gui/dialogs/fixture_patch_dialog.h"
#include "gui/dialogs/scene_object_geometry.h"
#include "gui/shell/focus_utils.h"
#include "gui/viewer2d/plan_gl_context.h"
#include "gui/viewer_input/table_position_cells.h"
#include "gui/viewer_input/viewer_input_shared.h"
#include "viewer2d/plan/drag_table_worker.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

// The kinds a plan can select and move, without None. Clearing, global selection and the notice
// after a drag go through them in this order.
constexpr PlanItemKind kKinds[] = {PlanItemKind::Fixture, PlanItemKind::Truss, PlanItemKind::Support,
                                   PlanItemKind::SceneObject};

// The drags whose table updates may still land (GUI thread only). A
// finished drag leaves it, so an update queued before its end is dropped.
std::unordered_set<std::uint64_t>& LiveDrags() {
    static std::unordered_set<std::uint64_t> live;
    return live;
}
// Raised before it is used, so the first drag is number 1 and 0 can stand for "no drag".
std::uint64_t gLastDragGeneration = 0;

// None also ends up as Fixture here, so callers that may hold None have to rule it out first.
SceneItemKind SceneKindOf(PlanItemKind kind) {
    switch (kind) {
    case PlanItemKind::Truss:
        return SceneItemKind::Truss;
    case PlanItemKind::Support:
        return SceneItemKind::Support;
    case PlanItemKind::SceneObject:
        return SceneItemKind::SceneObject;
    default:
        return SceneItemKind::Fixture;
    }
}

// Returns a reference to the configuration's own list; callers that go on to change the selection
// work on a copy.
const std::vector<std::string>& SelectedOf(const ConfigManager& config, PlanItemKind kind) {
    switch (kind) {
    case PlanItemKind::Truss:
        return config.GetSelectedTrusses();
    case PlanItemKind::Support:
        return config.GetSelectedSupports();
    case PlanItemKind::SceneObject:
        return config.GetSelectedSceneObjects();
    default:
        return config.GetSelectedFixtures();
    }
}

IGuiSelectionService& Selection() { return ConfigManagerGuiConfigServices::Instance().GetSelection(); }
IGuiHistoryService& History() { return ConfigManagerGuiConfigServices::Instance().GetHistory(); }

std::vector<std::string>& MoveListOf(PlanMoveLists& lists, PlanItemKind kind) {
    switch (kind) {
    case PlanItemKind::Truss:
        return lists.trusses;
    case PlanItemKind::Support:
        return lists.supports;
    case PlanItemKind::SceneObject:
        return lists.sceneObjects;
    default:
        return lists.fixtures;
    }
}

// Empty by default, in which case OnRightUp shows the real popup menu; a function set here answers
// with a menu id instead.
std::function<int(wxWindow*, wxMenu&, const wxPoint&)>& MenuChooser() {
    static std::function<int(wxWindow*, wxMenu&, const wxPoint&)> chooser;
    return chooser;
}

}  // namespace

// Runs on the GUI thread, some time after the worker produced the rows. FinishDrag takes the
// drag's number out of LiveDrags, so rows that arrive later cannot overwrite what the tables have
// reloaded since.
void ApplyTablePositionUpdates(int kind, std::uint64_t generation, const std::vector<TablePositionUpdate>& updates) {
    if (LiveDrags().count(generation) == 0) {
        return;
    }
    const auto planKind = static_cast<PlanItemKind>(kind);
    // The kind came as a plain integer. Without this test an unexpected value would fall through
    // SceneKindOf and be written into the fixture table.
    if (planKind == PlanItemKind::Fixture || planKind == PlanItemKind::Truss || planKind == PlanItemKind::Support ||
        planKind == PlanItemKind::SceneObject) {
        scene_views::UpdateTablePositionCells(SceneKindOf(planKind), updates);
    }
}

void Viewer2DPanel::SetPopupMenuChooser(std::function<int(wxWindow*, wxMenu&, const wxPoint&)> chooser) {
    MenuChooser() = std::move(chooser);
}

void Viewer2DPanel::BindInputHandlers() {
    // Both timers send wxEVT_TIMER to this panel; their separate ids decide whether OnTimer or
    // OnHoverWatch gets it.
    interactionTimer_.SetOwner(this, wxWindow::NewControlId());
    Bind(wxEVT_KEY_DOWN, &Viewer2DPanel::OnKeyDown, this);
    Bind(wxEVT_LEFT_DOWN, &Viewer2DPanel::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &Viewer2DPanel::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &Viewer2DPanel::OnLeftDoubleClick, this);
    Bind(wxEVT_MOTION, &Viewer2DPanel::OnMouseMove, this);
    Bind(wxEVT_MOUSEWHEEL, &Viewer2DPanel::OnMouseWheel, this);
    Bind(wxEVT_RIGHT_UP, &Viewer2DPanel::OnRightUp, this);
    Bind(wxEVT_ENTER_WINDOW, &Viewer2DPanel::OnEnterWindow, this);
    Bind(wxEVT_LEAVE_WINDOW, &Viewer2DPanel::OnLeaveWindow, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &Viewer2DPanel::OnMouseCaptureLost, this);
    Bind(wxEVT_TIMER, &Viewer2DPanel::OnTimer, this, interactionTimer_.GetId());
    hoverWatch_.SetOwner(this, wxWindow::NewControlId());
    Bind(wxEVT_TIMER, &Viewer2DPanel::OnHoverWatch, this, hoverWatch_.GetId());
    Bind(wxEVT_SHOW, &Viewer2DPanel::OnShowChanged, this);
}

void Viewer2DPanel::StartDragTableUpdateWorker() {
    // The old worker goes before the new one is made, so two never run side by side.
    worker_.reset();
    auto worker = std::make_unique<DragTableUpdateWorker>(
        clock_, [](int kind, std::uint64_t generation, std::vector<TablePositionUpdate> updates) {
            // Through the application object, never the panel: a call still
            // queued when the panel or a table goes does no harm.
            if (wxApp* app = wxTheApp) {
                // CallAfter queues the call for the GUI thread, where LiveDrags may be read. The
                // rows are moved into the call, which therefore owns them until it runs.
                app->CallAfter([kind, generation, updates = std::move(updates)]() {
                    ApplyTablePositionUpdates(kind, generation, updates);
                });
            }
        });
    worker->Start();
    worker_ = std::move(worker);
}

// A null clock selects the steady one, so clock_ is never left empty by this call. A worker that
// already exists was built with the old clock and has to be replaced.
void Viewer2DPanel::SetClock(std::shared_ptr<PlanClock> clock) {
    clock_ = clock ? std::move(clock) : MakeSteadyPlanClock();
    if (worker_) {
        StartDragTableUpdateWorker();
    }
}

PlanClock::TimePoint Viewer2DPanel::Now() const { return clock_->Now(); }

// The kind of the table now shown decides what a click, hover or rubber band can reach. With no
// table shown, or one whose items the plan does not pick, the answer is None.
PlanItemKind Viewer2DPanel::ActiveKind() {
    const std::optional<SceneItemKind> shown = scene_views::ActiveTableKind();
    if (!shown) {
        return PlanItemKind::None;
    }
    switch (*shown) {
    case SceneItemKind::Fixture:
        return PlanItemKind::Fixture;
    case SceneItemKind::Truss:
        return PlanItemKind::Truss;
    case SceneItemKind::Support:
        return PlanItemKind::Support;
    case SceneItemKind::SceneObject:
        return PlanItemKind::SceneObject;
    }
    return PlanItemKind::None;
}

void Viewer2DPanel::BeginInteraction() {
    NoteInteraction();
    // Starting the one-shot timer again pushes its end back, so during steady input it fires only
    // after the last step.
    interactionTimer_.StartOnce(kPlanInteractionTimerMs);
}

// Draws one more frame once input has rested. If the interaction window is still open the flag
// stays set and nothing is drawn.
void Viewer2DPanel::OnTimer(wxTimerEvent&) {
    if (interacting_ && Now() - lastInteraction_ < kPlanInteractionWindow) {
        return;
    }
    interacting_ = false;
    Refresh(false);
}

void Viewer2DPanel::ReportCursorPosition(const wxPoint& point) {
    if (!cursorCallback_) {
        return;
    }
    // Some points may have no place on the view's plane; the readout is then told to show nothing
    // rather than an old position.
    const std::optional<std::array<double, 2>> plane = PlanViewPlanePoint(GetViewState(), point.x, point.y);
    if (!plane) {
        cursorCallback_(std::nullopt);
        return;
    }
    const std::array<float, 3> world = PlanWorldPoint(view_, (*plane)[0], (*plane)[1]);
    cursorCallback_(Viewer2DCursorPosition{world[0], world[1], world[2]});
}

bool Viewer2DPanel::CanPick() {
    const wxSize size = GetClientSize();
    return size.GetWidth() > 0 && size.GetHeight() > 0 && IsShownOnScreen();
}

// Finds the item of one kind under a pixel. The uuid is emptied first, so every failure leaves it
// empty, and the GL context is held only until this function returns. A caller that opens a dialog
// afterwards does so outside this piece of GL work.
bool Viewer2DPanel::PickAt(PlanItemKind kind, int x, int y, std::string& uuid) {
    uuid.clear();
    const wxSize size = GetClientSize();
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    if (w <= 0 || h <= 0 || kind == PlanItemKind::None) {
        return false;
    }
    ScopedPlanGlContext current(context_.get(), true);
    if (!current || !InitialiseCurrentContext()) {
        return false;
    }
    // Must follow the context check: the controller's picks below run with these matrices loaded,
    // and the support test takes them as an argument.
    const PlanProjection matrices = LoadPlanMatrices(w, h);
    // The controller's picks also deliver a label and its place, which are not needed here.
    std::string label;
    std::array<int, 2> at{0, 0};
    bool hit = false;
    switch (kind) {
    case PlanItemKind::Fixture:
        hit = controller_->PickHoveredFixture(x, y, w, h, label, at, uuid);
        break;
    case PlanItemKind::Truss:
        hit = controller_->PickHoveredTruss(x, y, w, h, label, at, uuid);
        break;
    case PlanItemKind::SceneObject:
        hit = controller_->PickHoveredSceneObject(x, y, w, h, label, at, uuid);
        break;
    case PlanItemKind::Support: {
        const ConfigManager& config = ConfigManager::Get();
        // Supports are tested against the scene directly instead of through the controller, so the
        // hidden layers have to be passed along.
        const std::optional<SupportHit> support =
            HitTestSupportAtPoint(x, y, h, config.GetScene(), config.GetHiddenLayers(), matrices);
        if (support) {
            uuid = support->uuid;
            hit = true;
        }
        break;
    }
    case PlanItemKind::None:
        break;
    }
    // A hit without a uuid names no item that could be selected or moved, and counts as a miss.
    return hit && !uuid.empty();
}

// Keys act on the plan only while the pointer is over it and no text field has the focus;
// otherwise Skip lets them travel on, so that typing is not taken for panning.
void Viewer2DPanel::OnKeyDown(wxKeyEvent& event) {
    if (!hover_.mouseInside || IsTextEditingFocused(wxWindow::FindFocus())) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) {
        // Deleting is left to the main window. If it does not take the key, the event goes on as
        // if the plan had not seen it.
        if (!ForwardDeleteKeyToMainWindow()) {
            event.Skip();
        }
        return;
    }
    PlanArrowKey arrow;
    switch (key) {
    case WXK_LEFT:
        arrow = PlanArrowKey::Left;
        break;
    case WXK_RIGHT:
        arrow = PlanArrowKey::Right;
        break;
    case WXK_UP:
        arrow = PlanArrowKey::Up;
        break;
    case WXK_DOWN:
        arrow = PlanArrowKey::Down;
        break;
    default:
        event.Skip();
        return;
    }
    ApplyPlanArrowKey(arrow, event.AltDown(), offsetX_, offsetY_, zoom_);
    SaveViewState();
    Repaint();
}

void Viewer2DPanel::OnMouseWheel(wxMouseEvent& event) {
    BeginInteraction();
    // wxWidgets reports the rotation in multiples of the delta, so a rotation of 240 with a delta
    // of 120 means two notches.
    zoom_ = PlanWheelZoom(zoom_, event.GetWheelRotation(), event.GetWheelDelta());
    SaveViewState();
    Repaint();
}

// Decides what the gesture will be. Control starts a rubber band, a hit on an item of the active
// kind prepares a drag, and a miss keeps the mode that ResetForPress set. Nothing is selected yet:
// that waits for the release, when it is known whether the pointer moved.
void Viewer2DPanel::OnLeftDown(wxMouseEvent& event) {
    pointerHold_.Hold();
    const wxPoint at = event.GetPosition();
    pointer_.ResetForPress(Now(), {at.x, at.y});
    BeginInteraction();
    if (!interactive_ || !IsShownOnScreen()) {
        return;
    }
    if (event.ControlDown()) {
        // Shift is read at the press and kept, so letting go of it during the drag does not change
        // the band's reach. Start and end begin at the same point, which gives a release without
        // motion a band of no size.
        pointer_.mode = PlanMouseMode::RubberBand;
        pointer_.bandActive = true;
        pointer_.bandGlobal = event.ShiftDown();
        pointer_.bandStart = pointer_.bandEnd = {at.x, at.y};
        return;
    }
    const PlanItemKind kind = ActiveKind();
    std::string uuid;
    if (!CanPick() || kind == PlanItemKind::None || !PickAt(kind, at.x, at.y, uuid)) {
        return;
    }
    PressItem(kind, uuid);
}

// Prepares two lists: `move` holds all that will be shifted in the scene, `tableUpdate` just the
// pressed kind, whose position cells can be refreshed during the drag. Rows of other kinds catch
// up with the notice from FinishDrag.
void Viewer2DPanel::PressItem(PlanItemKind kind, const std::string& uuid) {
    const ConfigManager& config = ConfigManager::Get();
    // A copy, so the lists built from it do not depend on the configuration's own vector.
    const std::vector<std::string> selected = SelectedOf(config, kind);
    if (std::find(selected.begin(), selected.end(), uuid) != selected.end()) {
        // A selected item takes the whole selection of every kind along.
        pointer_.tableUpdate = selected;
        pointer_.move.fixtures = config.GetSelectedFixtures();
        pointer_.move.trusses = config.GetSelectedTrusses();
        pointer_.move.supports = config.GetSelectedSupports();
        pointer_.move.sceneObjects = config.GetSelectedSceneObjects();
    } else {
        // An unselected item is dragged alone; the current selection neither moves nor changes.
        pointer_.tableUpdate = {uuid};
        pointer_.move.Clear();
        MoveListOf(pointer_.move, kind) = {uuid};
    }
    pointer_.mode = PlanMouseMode::ItemPressed;
    pointer_.dragKind = kind;
}

void Viewer2DPanel::OnMouseMove(wxMouseEvent& event) {
    const wxPoint at = event.GetPosition();
    // A motion over the canvas means the pointer is inside (a captured drag
    // reports motion outside too).
    if (wxRect(GetClientSize()).Contains(at)) {
        hover_.mouseInside = true;
    }
    ReportCursorPosition(at);
    const bool leftDrag = event.Dragging() && event.LeftIsDown();
    // The modes are tried in turn, and a gesture in progress returns before the hover part at the
    // end, so dragging does not ask for a new hover pick through movedSincePaint.
    if (pointer_.mode == PlanMouseMode::RubberBand && leftDrag) {
        pointer_.bandEnd = {at.x, at.y};
        pointer_.movedSincePress = true;
        BeginInteraction();
        Repaint();
        return;
    }
    if (pointer_.mode == PlanMouseMode::ItemPressed && leftDrag) {
        // Motion before the hold time is over moves nothing and leaves movedSincePress false, so a
        // slightly shaky click still selects on release.
        if (Now() - pointer_.pressTime >= kPlanHoldTime) {
            int dx = at.x - pointer_.last[0];
            int dy = at.y - pointer_.last[1];
            if (dx != 0 || dy != 0) {
                ApplyPlanAxisLock(pointer_.axisLock, dx, dy);
                const std::optional<std::array<float, 3>> delta = PlanDragDelta(view_, zoom_, dx, dy);
                // The axis lock may have removed the one component that was not zero, so the step
                // is tested again.
                if ((dx != 0 || dy != 0) && delta) {
                    // Has to come before BeginInteraction: the function compares the time with
                    // lastInteraction_ to see whether the pointer has paused, and noting this
                    // motion first would hide the pause.
                    MoveSelectionBy((*delta)[0], (*delta)[1], (*delta)[2]);
                    pointer_.movedSincePress = true;
                    BeginInteraction();
                    pointer_.dragged = true;
                    Repaint();
                }
            }
        }
        // Updated during the hold time too, so the item does not jump when it ends. Pressed at x =
        // 100, moved to 120 while holding and to 123 afterwards, it shifts by 3 pixels, not 23.
        pointer_.last = {at.x, at.y};
        return;
    }
    // Panning does not ask for interactive_, which guards just the picking, selecting and hover.
    if (pointer_.mode == PlanMouseMode::Pressed && leftDrag) {
        const int dx = at.x - pointer_.last[0];
        const int dy = at.y - pointer_.last[1];
        pointer_.last = {at.x, at.y};
        pointer_.movedSincePress = true;
        ApplyPlanPanStep(dx, dy, zoom_, offsetX_, offsetY_);
        BeginInteraction();
        SaveViewState();
        Repaint();
        return;
    }
    if (interactive_) {
        // UpdateHover picks at this point when the next frame is drawn; no pick is made in the
        // motion handler itself.
        pointer_.last = {at.x, at.y};
        hover_.movedSincePaint = true;
        Repaint();
    }
}

// Applies one drag step to the scene at once, but sends rows to the worker only after a pause in
// the motion. Steps add up in the scene, so a skipped table update loses nothing: the next one
// reads the full position.
void Viewer2DPanel::MoveSelectionBy(float dx, float dy, float dz) {
    if (pointer_.tableUpdate.empty() || (dx == 0.0f && dy == 0.0f && dz == 0.0f)) {
        return;
    }
    ConfigManager& config = ConfigManager::Get();
    // The undo state is taken once per gesture and before the first change, so a single undo
    // brings back the positions from before the whole drag. The same moment gives the drag its
    // number and makes its table updates acceptable.
    if (!pointer_.undoTaken) {
        config.PushUndoState("move selection");
        pointer_.undoTaken = true;
        dragGeneration_ = ++gLastDragGeneration;
        LiveDrags().insert(dragGeneration_);
    }
    MvrScene& scene = config.GetScene();
    // The scene counts in units a thousand times smaller than the step: a dx of 0.25 moves the
    // items by 250.
    MovePlanItemsBy(scene, pointer_.move, {dx * 1000.0f, dy * 1000.0f, dz * 1000.0f});
    ++planImageMoves_;
    // While the pointer keeps moving the tables wait.
    if (interacting_ && Now() - lastInteraction_ < kPlanInteractionWindow) {
        return;
    }
    interacting_ = false;
    if (!worker_) {
        return;
    }
    std::vector<DragTableEntry> entries;
    entries.reserve(pointer_.tableUpdate.size());
    for (const std::string& uuid : pointer_.tableUpdate) {
        // Items that the scene no longer has yield no offset and are left out of the request.
        if (const std::optional<std::array<float, 3>> offset = PlanItemOffset(scene, pointer_.dragKind, uuid)) {
            entries.push_back(DragTableEntry{uuid, *offset});
        }
    }
    worker_->Request(static_cast<int>(pointer_.dragKind), std::move(entries),
                     IsImperialUnits(config.GetValue("ui_distance_unit_system")), dragGeneration_);
}

// Closes a drag that really moved something. The worker is stopped and the drag's number withdrawn
// before the notice goes out, so that a late position update cannot land on reloaded rows.
void Viewer2DPanel::FinishDrag() {
    if (worker_) {
        worker_->Cancel();
    }
    ForgetPlanImage();
    LiveDrags().erase(dragGeneration_);
    dragGeneration_ = 0;
    // One notice for everything the drag moved: the tables reload their
    // rows, the 3D viewport its scene, this plan resyncs.
    scene_views::SceneChanges moved = 0;
    for (PlanItemKind kind : kKinds) {
        // Lists left empty add no flag, so tables whose items did not move are not told of a
        // change.
        if (!MoveListOf(pointer_.move, kind).empty()) {
            moved |= scene_views::ItemsOf(SceneKindOf(kind));
        }
    }
    scene_views::Notify(moved, this);
    // While the interaction window is open the sync is skipped and interacting_ stays set, which
    // leaves the flag to OnTimer.
    if (!(interacting_ && Now() - lastInteraction_ < kPlanInteractionWindow)) {
        interacting_ = false;
        SyncSelectionFromScene(true);
    }
}

// Ends the gesture begun in OnLeftDown. A rubber band selects and returns early, so its release is
// not taken for a click as well. Other gestures finish a pan or a drag first, and what remains
// without movement counts as a click.
void Viewer2DPanel::OnLeftUp(wxMouseEvent& event) {
    if (pointer_.mode == PlanMouseMode::RubberBand) {
        pointerHold_.LetGo();
        if (pointer_.bandActive) {
            SelectInRectangle(wxPoint(pointer_.bandStart[0], pointer_.bandStart[1]),
                              wxPoint(pointer_.bandEnd[0], pointer_.bandEnd[1]), pointer_.bandGlobal);
        }
        pointer_.EndGesture();
        pointer_.movedSincePress = false;
        Repaint();
        return;
    }
    if (pointer_.mode != PlanMouseMode::None) {
        pointerHold_.LetGo();
        // The release says where the pointer ended: a pan follows it there
        // even when the last motions before it never came.
        const wxPoint at = event.GetPosition();
        if (pointer_.mode == PlanMouseMode::Pressed && event.GetEventType() == wxEVT_LEFT_UP &&
            (at.x != pointer_.last[0] || at.y != pointer_.last[1])) {
            // With the last motion at (100, 80) and the release at (104, 78), the missing pan step
            // is (4, -2).
            ApplyPlanPanStep(at.x - pointer_.last[0], at.y - pointer_.last[1], zoom_, offsetX_, offsetY_);
            pointer_.last = {at.x, at.y};
            SaveViewState();
            Repaint();
        }
        if (pointer_.mode == PlanMouseMode::ItemPressed && pointer_.dragged) {
            FinishDrag();
        }
        pointer_.EndGesture();
    }
    // Read after EndGesture, so the flag has to outlast the gesture; it is reset by hand below,
    // once the click has been decided.
    if (interactive_ && IsShownOnScreen() && !pointer_.movedSincePress) {
        SelectClicked(event);
    }
    pointer_.movedSincePress = false;
}

void Viewer2DPanel::SelectClicked(const wxMouseEvent& event) {
    const PlanItemKind kind = ActiveKind();
    std::string uuid;
    const bool hit = CanPick() && kind != PlanItemKind::None && PickAt(kind, event.GetX(), event.GetY(), uuid);
    if (!hit) {
        // A click on nothing empties the selection of all four kinds, not just the active one. The
        // lists go in one call, so one undo step covers them.
        std::vector<SceneSelectionList> cleared;
        for (PlanItemKind each : kKinds) {
            cleared.push_back({SceneKindOf(each), {}});
        }
        SelectSceneItems(Selection(), History(), cleared, "clear selection", this);
        controller_->SetSelectedUuids({});
        Repaint();
        return;
    }
    const bool additive = event.ControlDown() || event.ShiftDown();
    // Stays empty for a plain click, so the clicked item replaces the selection; with Control or
    // Shift the present selection is handed over along with it.
    std::vector<std::string> current;
    if (additive) {
        current = SelectedOf(ConfigManager::Get(), kind);
    }
    SelectKind(kind, ClickedSelection(std::move(current), uuid, additive));
    Repaint();
}

void Viewer2DPanel::SelectKind(PlanItemKind kind, const std::vector<std::string>& picked) {
    const SceneItemKind sceneKind = SceneKindOf(kind);
    // Picks arrive in whatever order they were found; the selection is stored in the order of the
    // table's rows, and the controller highlights the same list.
    const std::vector<std::string> uuids = scene_views::InTableOrder(sceneKind, picked);
    SelectSceneItems(Selection(), History(), sceneKind, uuids, this);
    controller_->SetSelectedUuids(uuids);
}

// The context must stay current for the whole function, since the picks below run under it. A band
// without a usable view returns early and leaves the selection as it was.
void Viewer2DPanel::SelectInRectangle(const wxPoint& start, const wxPoint& end, bool global) {
    const wxSize size = GetClientSize();
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    if (!interactive_ || !CanPick()) {
        return;
    }
    ScopedPlanGlContext current(context_.get(), true);
    if (!current || !InitialiseCurrentContext()) {
        return;
    }
    const PlanProjection matrices = LoadPlanMatrices(w, h);
    const ConfigManager& config = ConfigManager::Get();
    // Picks one kind inside the rectangle, so that the local and the global band share the same
    // rules. The corners are passed as pressed and released, not sorted here.
    const auto pick = [&](PlanItemKind kind) -> std::vector<std::string> {
        switch (kind) {
        case PlanItemKind::Fixture:
            return controller_->PickFixturesInRect(start.x, start.y, end.x, end.y, w, h);
        case PlanItemKind::Truss:
            return controller_->PickTrussesInRect(start.x, start.y, end.x, end.y, w, h);
        case PlanItemKind::SceneObject:
            return controller_->PickSceneObjectsInRect(start.x, start.y, end.x, end.y, w, h);
        case PlanItemKind::Support:
            return CollectSupportsInRect(start.x, start.y, end.x, end.y, w, h, config.GetScene(),
                                         config.GetHiddenLayers(), matrices);
        case PlanItemKind::None:
            break;
        }
        return {};
    };
    // The local band replaces the selection of the active kind even when it caught nothing, which
    // empties that kind. The other kinds' stored selections are not part of this call.
    if (!global) {
        const PlanItemKind kind = ActiveKind();
        if (kind != PlanItemKind::None) {
            SelectKind(kind, pick(kind));
        }
        return;
    }
    std::vector<SceneSelectionList> results;
    for (PlanItemKind kind : kKinds) {
        // Kinds without a hit get an empty list rather than none, so the global band states the
        // selection of all four kinds.
        results.push_back({SceneKindOf(kind), scene_views::InTableOrder(SceneKindOf(kind), pick(kind))});
    }
    SelectSceneItems(Selection(), History(), results, "global selection", this);
    std::vector<std::string> all;
    std::unordered_set<std::string> seen;
    for (const SceneSelectionList& list : results) {
        // Joins the lists for the controller without repeats: fixtures {a, b} and trusses {b, c}
        // give a, b, c.
        AppendUniqueUuids(list.uuids, all, seen);
    }
    controller_->SetSelectedUuids(all);
}

void Viewer2DPanel::ApplyFixtureSelection(const std::vector<std::string>& uuids) {
    SelectKind(PlanItemKind::Fixture, uuids);
    Repaint();
}

// Tries the scene object editor first, but only when their table is the active one and an object
// is hit. Otherwise a fixture under the pointer is looked for whichever table is shown.
void Viewer2DPanel::OnLeftDoubleClick(wxMouseEvent& event) {
    if (!CanPick()) {
        return;
    }
    const wxPoint at = event.GetPosition();
    ConfigManager& config = ConfigManager::Get();
    std::string uuid;
    if (ActiveKind() == PlanItemKind::SceneObject && PickAt(PlanItemKind::SceneObject, at.x, at.y, uuid)) {
        if (EditSceneObjectGeometry(this, config, uuid)) {
            // The edited object becomes the selection; the tables and the 3D
            // viewport follow the notice.
            SelectSceneItems(Selection(), History(), SceneItemKind::SceneObject, {uuid}, this);
            scene_views::Notify(scene_views::kSceneObjectsChanged, this);
            SyncSelectionFromScene(false);
            Repaint();
        }
        return;
    }
    // The scene is asked as well as the pick, so the dialog is not opened for a uuid that has no
    // fixture.
    if (!PickAt(PlanItemKind::Fixture, at.x, at.y, uuid) || config.GetScene().fixtures.count(uuid) == 0) {
        return;
    }
    // The patch dialog and one undoable "edit fixture" step, as in the 3D
    // viewport.
    if (EditFixturePatch(this, config, uuid)) {
        scene_views::Notify(scene_views::kFixturesChanged, this);
        SyncSelectionFromScene(false);
    }
    Repaint();
}

// Offers the selection menu on an empty spot while the fixture table is active. In the other
// cases, a click on a fixture among them, the event is passed on to whoever else handles it.
void Viewer2DPanel::OnRightUp(wxMouseEvent& event) {
    const wxPoint at = event.GetPosition();
    std::string uuid;
    if (!interactive_ || !CanPick() || ActiveKind() != PlanItemKind::Fixture ||
        PickAt(PlanItemKind::Fixture, at.x, at.y, uuid)) {
        event.Skip();
        return;
    }
    const MvrScene& scene = ConfigManager::Get().GetScene();
    if (scene.fixtures.empty()) {
        return;
    }
    // The same `entries` must serve for building the menu and for reading the answer, because the
    // chosen id has a meaning only within them.
    const PlanFixtureMenu entries = BuildPlanFixtureMenu(scene);
    wxMenu menu;
    // Submenus are made with new because the parent menu takes them over and deletes them.
    auto* byType = new wxMenu;
    byType->Append(entries.ids.AllFixtures(), "All fixtures");
    for (std::size_t i = 0; i < entries.types.size(); ++i) {
        byType->Append(entries.ids.FixtureType(i), wxString::FromUTF8(entries.types[i]));
    }
    menu.AppendSubMenu(byType, "Select by fixture type");
    auto* byPosition = new wxMenu;
    byPosition->Append(entries.ids.NoPosition(), "No position");
    for (std::size_t i = 0; i < entries.positions.size(); ++i) {
        byPosition->Append(entries.ids.Position(i), wxString::FromUTF8(entries.positions[i]));
    }
    menu.AppendSubMenu(byPosition, "Select by position");
    const int chosen = MenuChooser() ? MenuChooser()(this, menu, at) : GetPopupMenuSelectionFromUser(menu, at);
    // The menu was dismissed: the selection stays as it is.
    if (chosen == wxID_NONE) {
        return;
    }
    // No value means the id belongs to no entry. An entry that matches no fixture can still return
    // an empty list, which is then applied.
    if (const std::optional<std::vector<std::string>> selection = PlanFixtureMenuSelection(scene, entries, chosen)) {
        ApplyFixtureSelection(*selection);
    }
    Repaint();
}

void Viewer2DPanel::OnEnterWindow(wxMouseEvent& event) {
    // Before the press that starts a drag: its grab keeps the window's own
    // choice of motions.
    shell::ReceiveEveryMotion(*this);
    hover_.mouseInside = true;
    ReportCursorPosition(event.GetPosition());
    // Key events go to the focused window, so the plan takes the focus as soon as the pointer
    // enters; OnKeyDown relies on it.
    SetFocus();
    event.Skip();
}

void Viewer2DPanel::OnLeaveWindow(wxMouseEvent& event) {
    hover_.mouseInside = false;
    // Clears the readout, which would otherwise keep the last position inside the plan.
    if (cursorCallback_) {
        cursorCallback_(std::nullopt);
    }
    if (interactive_) {
        ClearHover(false);
        Repaint();
    }
    event.Skip();
}

// wxWidgets requires a window that captures the mouse to handle this event. It ends the gesture
// without a release: a rubber band in progress selects nothing.
void Viewer2DPanel::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
    pointerHold_.LetGo();
    // Items a drag moved stay where they are: the tables must show them
    // there too, or the next save would write the old texts back.
    if (pointer_.mode == PlanMouseMode::ItemPressed && pointer_.dragged) {
        FinishDrag();
    }
    pointer_.EndGesture();
}

void Viewer2DPanel::ClearHover(bool repaint) {
    // Remembered before the flag is cleared, because the plan image is dropped and a repaint asked
    // for only if a highlight was really shown.
    const bool wasShown = hover_.shown;
    hover_.shown = false;
    hover_.uuid.clear();
    controller_->SetHoveredUuid(std::string());
    hoverWatch_.Stop();
    scene_views::ClearHover(this);
    if (wasShown) {
        ForgetPlanImage();
    }
    if (repaint && wasShown) {
        Repaint();
    }
}

// Brings the highlight in line with the pointer, in three steps: a pointer outside shows nothing,
// a pan or zoom in progress hides the highlight without picking, and otherwise the item under the
// last known point is looked up. Each path clears movedSincePaint, so the next frame can tell
// whether the pointer has moved since.
void Viewer2DPanel::UpdateHover(bool interactingAtStart) {
    if (!hover_.mouseInside) {
        // A frame drawn for another view's notice picks nothing at the last
        // place the pointer was.
        if (hover_.shown || scene_views::Hover().origin == this) {
            ClearHover(true);
        }
        hover_.movedSincePaint = false;
        return;
    }
    if (interactingAtStart && (pointer_.mode == PlanMouseMode::None || pointer_.mode == PlanMouseMode::Pressed)) {
        const bool wasShown = hover_.shown;
        hover_.shown = false;
        hover_.uuid.clear();
        controller_->SetHoveredUuid(std::string());
        hoverWatch_.Stop();
        scene_views::ClearHover(this);
        if (wasShown) {
            Repaint();
        }
        hover_.movedSincePaint = false;
        return;
    }
    const PlanItemKind kind = ActiveKind();
    std::string uuid;
    if (kind != PlanItemKind::None && PickAt(kind, pointer_.last[0], pointer_.last[1], uuid)) {
        hover_.shown = true;
        // A repaint is needed only for a different item; asking on each hit would have a resting
        // pointer request frame after frame. The comparison must come before the new uuid is
        // stored.
        if (uuid != hover_.uuid) {
            Repaint();
        }
        hover_.uuid = uuid;
        controller_->SetHoveredUuid(uuid);
        // Shares the hover with the other views under the scene's kind; `this` marks the panel as
        // its origin, which the branch for an outside pointer checks later.
        scene_views::SetHover(SceneKindOf(kind), uuid, this);
        if (!hoverWatch_.IsRunning()) {
            hoverWatch_.Start(kHoverWatchMs);
        }
    } else if (!(hover_.shown && !hover_.movedSincePaint)) {
        // Reached on a miss, unless an item is highlighted and the pointer has not moved since the
        // last frame: a redraw alone does not take the highlight from a resting pointer.
        ClearHover(true);
    }
    hover_.movedSincePaint = false;
}

// Runs repeatedly while an item is highlighted and stops itself once none is, so an idle plan has
// no timer running.
void Viewer2DPanel::OnHoverWatch(wxTimerEvent&) {
    // Hidden without a leave event (a pane closed, a page switched): the
    // highlight goes with it.
    if (!hover_.shown) {
        hoverWatch_.Stop();
    } else if (!IsShownOnScreen()) {
        ClearHover(false);
    }
}

void Viewer2DPanel::OnShowChanged(wxShowEvent& event) {
    if (!event.IsShown()) {
        ClearHover(false);
        // A turn later: a pane hidden and shown again within one arrangement
        // keeps its context.
        wxWeakRef<Viewer2DPanel> weak(this);
        // The weak reference becomes null if the panel is destroyed before the queued call runs,
        // which then does nothing.
        CallAfter([weak] {
            if (weak) {
                weak->ReleaseContextWhileHidden();
            }
        });
    } else {
        // A plan that holds nothing yet reads its files on worker threads
        // while the window arranges itself; its first frame only stores
        // them.
        if (!offscreen_) {
            controller_->ReadResourcesAhead();
        }
        Repaint();
    }
    event.Skip();
}

// The band's corners are kept in window pixels, so width and height have to be those of the window
// too. The last argument is 1 in dark mode and 0 otherwise.
void Viewer2DPanel::DrawRubberBand(int width, int height, bool darkMode) {
    DrawScreenRubberBand(width, height, pointer_.bandStart[0], pointer_.bandStart[1], pointer_.bandEnd[0],
                         pointer_.bandEnd[1], darkMode ? 1.0f : 0.0f);
}
