// Pointer and keys of the plan viewer: pan and zoom, the cursor readout,
// hover, click and rubber-band selection (one undo step per change, the
// tables in step), dragging items with a hold time and an axis lock under
// one "move selection" step, the drag worker's table updates, the
// double-click editors, the fixture selection menu, Delete.

#include "gui/viewer2d/viewer2d_panel.h"

#include <GL/glew.h>

#include <algorithm>
#include <set>
#include <unordered_set>

#include <wx/app.h>
#include <wx/menu.h>

#include "core/base/units.h"
#include "core/config/config_manager.h"
#include "gui/dialogs/fixture_patch_dialog.h"
#include "gui/dialogs/scene_object_geometry.h"
#include "gui/shell/command_ids.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/shell/focus_utils.h"
#include "gui/viewer2d/viewer2d_render_panel.h"
#include "gui/tables/fixture_table_panel.h"
#include "gui/tables/hoist_table_panel.h"
#include "gui/tables/object_table_panel.h"
#include "gui/tables/truss_table_panel.h"
#include "viewer2d/plan/drag_table_worker.h"
#include "gui/viewer2d/plan_gl_context.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "gui/viewer3d/viewer3d_panel.h"
#include "gui/viewer_input/viewer_input_shared.h"

namespace {

constexpr PlanItemKind kKinds[] = {PlanItemKind::Fixture, PlanItemKind::Truss, PlanItemKind::Support,
                                   PlanItemKind::SceneObject};

// The drags whose table updates may still land (GUI thread only). A
// finished drag leaves it, so an update queued before its end is dropped.
std::unordered_set<std::uint64_t>& LiveDrags() {
    static std::unordered_set<std::uint64_t> live;
    return live;
}
std::uint64_t gLastDragGeneration = 0;

SceneTablePanel* TableOf(PlanItemKind kind) {
    switch (kind) {
        case PlanItemKind::Fixture: return FixtureTablePanel::Instance();
        case PlanItemKind::Truss: return TrussTablePanel::Instance();
        case PlanItemKind::Support: return HoistTablePanel::Instance();
        case PlanItemKind::SceneObject: return SceneObjectTablePanel::Instance();
        case PlanItemKind::None: break;
    }
    return nullptr;
}

const std::vector<std::string>& SelectedOf(const ConfigManager& config, PlanItemKind kind) {
    switch (kind) {
        case PlanItemKind::Truss: return config.GetSelectedTrusses();
        case PlanItemKind::Support: return config.GetSelectedSupports();
        case PlanItemKind::SceneObject: return config.GetSelectedSceneObjects();
        default: return config.GetSelectedFixtures();
    }
}

void SetSelectedOf(ConfigManager& config, PlanItemKind kind, const std::vector<std::string>& uuids) {
    switch (kind) {
        case PlanItemKind::Fixture: config.SetSelectedFixtures(uuids); break;
        case PlanItemKind::Truss: config.SetSelectedTrusses(uuids); break;
        case PlanItemKind::Support: config.SetSelectedSupports(uuids); break;
        case PlanItemKind::SceneObject: config.SetSelectedSceneObjects(uuids); break;
        case PlanItemKind::None: break;
    }
}

const char* UndoTextOf(PlanItemKind kind) {
    switch (kind) {
        case PlanItemKind::Fixture: return "fixture selection";
        case PlanItemKind::Truss: return "truss selection";
        case PlanItemKind::Support: return "support selection";
        case PlanItemKind::SceneObject: return "scene object selection";
        case PlanItemKind::None: break;
    }
    return "";
}

std::vector<std::string>& MoveListOf(PlanMoveLists& lists, PlanItemKind kind) {
    switch (kind) {
        case PlanItemKind::Truss: return lists.trusses;
        case PlanItemKind::Support: return lists.supports;
        case PlanItemKind::SceneObject: return lists.sceneObjects;
        default: return lists.fixtures;
    }
}

// Selects the rows of the list, or unselects every row for an empty one.
void ShowInTable(SceneTablePanel* table, const std::vector<std::string>& uuids, bool emitEvents) {
    if (!table) {
        return;
    }
    if (uuids.empty()) {
        table->ClearSelection();
    } else {
        table->SelectByUuids(uuids, emitEvents);
    }
}

void RefreshSelectionProfile() {
    if (Viewer2DRenderPanel* options = Viewer2DRenderPanel::Instance()) {
        options->RefreshSelectionProfile();
    }
}

void HighlightAll(const std::string& uuid, PlanItemKind kind) {
    for (PlanItemKind each : kKinds) {
        if (SceneTablePanel* table = TableOf(each)) {
            table->HighlightUuid(each == kind ? uuid : std::string());
        }
    }
}

std::function<int(wxWindow*, wxMenu&, const wxPoint&)>& MenuChooser() {
    static std::function<int(wxWindow*, wxMenu&, const wxPoint&)> chooser;
    return chooser;
}

}  // namespace

void ApplyTablePositionUpdates(int kind, std::uint64_t generation, const std::vector<TablePositionUpdate>& updates) {
    if (LiveDrags().count(generation) == 0) {
        return;
    }
    switch (static_cast<PlanItemKind>(kind)) {
        case PlanItemKind::Fixture:
            if (FixtureTablePanel* table = FixtureTablePanel::Instance()) table->UpdatePositionCells(updates);
            break;
        case PlanItemKind::Truss:
            if (TrussTablePanel* table = TrussTablePanel::Instance()) table->UpdatePositionCells(updates);
            break;
        case PlanItemKind::Support:
            if (HoistTablePanel* table = HoistTablePanel::Instance()) table->UpdatePositionCells(updates);
            break;
        case PlanItemKind::SceneObject:
            if (SceneObjectTablePanel* table = SceneObjectTablePanel::Instance()) table->UpdatePositionCells(updates);
            break;
        case PlanItemKind::None: break;
    }
}

void Viewer2DPanel::SetPopupMenuChooser(std::function<int(wxWindow*, wxMenu&, const wxPoint&)> chooser) {
    MenuChooser() = std::move(chooser);
}

void Viewer2DPanel::BindInputHandlers() {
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
}

void Viewer2DPanel::StartDragTableUpdateWorker() {
    worker_.reset();
    auto worker = std::make_unique<DragTableUpdateWorker>(
        clock_, [](int kind, std::uint64_t generation, std::vector<TablePositionUpdate> updates) {
            // Through the application object, never the panel: a call still
            // queued when the panel or a table goes does no harm.
            if (wxApp* app = wxTheApp) {
                app->CallAfter([kind, generation, updates = std::move(updates)]() {
                    ApplyTablePositionUpdates(kind, generation, updates);
                });
            }
        });
    worker->Start();
    worker_ = std::move(worker);
}

void Viewer2DPanel::SetClock(std::shared_ptr<PlanClock> clock) {
    clock_ = clock ? std::move(clock) : MakeSteadyPlanClock();
    if (worker_) {
        StartDragTableUpdateWorker();
    }
}

PlanClock::TimePoint Viewer2DPanel::Now() const { return clock_->Now(); }

PlanItemKind Viewer2DPanel::ActiveKind() {
    for (PlanItemKind kind : kKinds) {
        if (SceneTablePanel* table = TableOf(kind); table && table->IsActivePage()) {
            return kind;
        }
    }
    return PlanItemKind::None;
}

void Viewer2DPanel::BeginInteraction() {
    NoteInteraction();
    interactionTimer_.StartOnce(kPlanInteractionTimerMs);
}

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
    const PlanProjection matrices = LoadPlanMatrices(w, h);
    std::string label;
    std::array<int, 2> at{0, 0};
    bool hit = false;
    switch (kind) {
        case PlanItemKind::Fixture: hit = controller_->PickHoveredFixture(x, y, w, h, label, at, uuid); break;
        case PlanItemKind::Truss: hit = controller_->PickHoveredTruss(x, y, w, h, label, at, uuid); break;
        case PlanItemKind::SceneObject: hit = controller_->PickHoveredSceneObject(x, y, w, h, label, at, uuid); break;
        case PlanItemKind::Support: {
            const ConfigManager& config = ConfigManager::Get();
            const std::optional<SupportHit> support =
                HitTestSupportAtPoint(x, y, h, config.GetScene(), config.GetHiddenLayers(), matrices);
            if (support) {
                uuid = support->uuid;
                hit = true;
            }
            break;
        }
        case PlanItemKind::None: break;
    }
    return hit && !uuid.empty();
}

void Viewer2DPanel::OnKeyDown(wxKeyEvent& event) {
    if (!hover_.mouseInside || IsTextEditingFocused(wxWindow::FindFocus())) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) {
        if (!ForwardDeleteKeyToMainWindow()) {
            event.Skip();
        }
        return;
    }
    PlanArrowKey arrow;
    switch (key) {
        case WXK_LEFT: arrow = PlanArrowKey::Left; break;
        case WXK_RIGHT: arrow = PlanArrowKey::Right; break;
        case WXK_UP: arrow = PlanArrowKey::Up; break;
        case WXK_DOWN: arrow = PlanArrowKey::Down; break;
        default: event.Skip(); return;
    }
    ApplyPlanArrowKey(arrow, event.AltDown(), offsetX_, offsetY_, zoom_);
    SaveViewState();
    Repaint();
}

void Viewer2DPanel::OnMouseWheel(wxMouseEvent& event) {
    BeginInteraction();
    zoom_ = PlanWheelZoom(zoom_, event.GetWheelRotation(), event.GetWheelDelta());
    SaveViewState();
    Repaint();
}

void Viewer2DPanel::OnLeftDown(wxMouseEvent& event) {
    if (!HasCapture()) {
        CaptureMouse();
    }
    const wxPoint at = event.GetPosition();
    pointer_.ResetForPress(Now(), {at.x, at.y});
    BeginInteraction();
    if (!interactive_ || !IsShownOnScreen()) {
        return;
    }
    if (event.ControlDown()) {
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

void Viewer2DPanel::PressItem(PlanItemKind kind, const std::string& uuid) {
    const ConfigManager& config = ConfigManager::Get();
    const std::vector<std::string> selected = SelectedOf(config, kind);
    if (std::find(selected.begin(), selected.end(), uuid) != selected.end()) {
        // A selected item takes the whole selection of every kind along.
        pointer_.tableUpdate = selected;
        pointer_.move.fixtures = config.GetSelectedFixtures();
        pointer_.move.trusses = config.GetSelectedTrusses();
        pointer_.move.supports = config.GetSelectedSupports();
        pointer_.move.sceneObjects = config.GetSelectedSceneObjects();
    } else {
        pointer_.tableUpdate = {uuid};
        pointer_.move.Clear();
        MoveListOf(pointer_.move, kind) = {uuid};
    }
    pointer_.mode = PlanMouseMode::ItemPressed;
    pointer_.dragKind = kind;
}

void Viewer2DPanel::OnMouseMove(wxMouseEvent& event) {
    const wxPoint at = event.GetPosition();
    ReportCursorPosition(at);
    const bool leftDrag = event.Dragging() && event.LeftIsDown();
    if (pointer_.mode == PlanMouseMode::RubberBand && leftDrag) {
        pointer_.bandEnd = {at.x, at.y};
        pointer_.movedSincePress = true;
        BeginInteraction();
        Repaint();
        return;
    }
    if (pointer_.mode == PlanMouseMode::ItemPressed && leftDrag) {
        if (Now() - pointer_.pressTime >= kPlanHoldTime) {
            int dx = at.x - pointer_.last[0];
            int dy = at.y - pointer_.last[1];
            if (dx != 0 || dy != 0) {
                ApplyPlanAxisLock(pointer_.axisLock, dx, dy);
                const std::optional<std::array<float, 3>> delta = PlanDragDelta(view_, zoom_, dx, dy);
                if ((dx != 0 || dy != 0) && delta) {
                    MoveSelectionBy((*delta)[0], (*delta)[1], (*delta)[2]);
                    pointer_.movedSincePress = true;
                    BeginInteraction();
                    pointer_.dragged = true;
                    Repaint();
                }
            }
        }
        pointer_.last = {at.x, at.y};
        return;
    }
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
        pointer_.last = {at.x, at.y};
        hover_.movedSincePaint = true;
        Repaint();
    }
}

void Viewer2DPanel::MoveSelectionBy(float dx, float dy, float dz) {
    if (pointer_.tableUpdate.empty() || (dx == 0.0f && dy == 0.0f && dz == 0.0f)) {
        return;
    }
    ConfigManager& config = ConfigManager::Get();
    if (!pointer_.undoTaken) {
        config.PushUndoState("move selection");
        pointer_.undoTaken = true;
        dragGeneration_ = ++gLastDragGeneration;
        LiveDrags().insert(dragGeneration_);
    }
    MvrScene& scene = config.GetScene();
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
        if (const std::optional<std::array<float, 3>> offset = PlanItemOffset(scene, pointer_.dragKind, uuid)) {
            entries.push_back(DragTableEntry{uuid, *offset});
        }
    }
    worker_->Request(static_cast<int>(pointer_.dragKind), std::move(entries),
                     IsImperialUnits(config.GetValue("ui_distance_unit_system")), dragGeneration_);
}

void Viewer2DPanel::FinishDrag() {
    if (worker_) {
        worker_->Cancel();
    }
    ForgetPlanImage();
    LiveDrags().erase(dragGeneration_);
    dragGeneration_ = 0;
    const ConfigManager& config = ConfigManager::Get();
    for (PlanItemKind kind : kKinds) {
        SceneTablePanel* table = TableOf(kind);
        if (!table || MoveListOf(pointer_.move, kind).empty()) {
            continue;
        }
        const std::vector<std::string> selected = SelectedOf(config, kind);
        table->ReloadData();
        table->SelectByUuids(selected, false);
    }
    if (!(interacting_ && Now() - lastInteraction_ < kPlanInteractionWindow)) {
        interacting_ = false;
        SyncSelectionFromScene(true);
    }
    if (Viewer3DPanel* viewer3D = Viewer3DPanel::Instance()) {
        viewer3D->UpdateScene();
        viewer3D->Refresh();
    }
}

void Viewer2DPanel::OnLeftUp(wxMouseEvent& event) {
    if (pointer_.mode == PlanMouseMode::RubberBand) {
        if (HasCapture()) {
            ReleaseMouse();
        }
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
        if (HasCapture()) {
            ReleaseMouse();
        }
        if (pointer_.mode == PlanMouseMode::ItemPressed && pointer_.dragged) {
            FinishDrag();
        }
        pointer_.EndGesture();
    }
    if (interactive_ && IsShownOnScreen() && !pointer_.movedSincePress) {
        SelectClicked(event);
    }
    pointer_.movedSincePress = false;
}

void Viewer2DPanel::SelectClicked(const wxMouseEvent& event) {
    const PlanItemKind kind = ActiveKind();
    std::string uuid;
    const bool hit = CanPick() && kind != PlanItemKind::None && PickAt(kind, event.GetX(), event.GetY(), uuid);
    ConfigManager& config = ConfigManager::Get();
    if (!hit) {
        bool any = false;
        for (PlanItemKind each : kKinds) any = any || !SelectedOf(config, each).empty();
        if (any) {
            config.PushUndoState("clear selection");
            for (PlanItemKind each : kKinds) SetSelectedOf(config, each, {});
            RefreshSelectionProfile();
        }
        controller_->SetSelectedUuids({});
        ForgetPlanImage();
        for (PlanItemKind each : kKinds) {
            if (SceneTablePanel* table = TableOf(each)) table->ClearSelection();
        }
        Repaint();
        return;
    }
    const bool additive = event.ControlDown() || event.ShiftDown();
    std::vector<std::string> current;
    if (additive) {
        if (SceneTablePanel* table = TableOf(kind)) {
            current = table->GetSelectedUuids();
        }
    }
    SelectKind(kind, ClickedSelection(std::move(current), uuid, additive));
    Repaint();
}

void Viewer2DPanel::SelectKind(PlanItemKind kind, const std::vector<std::string>& picked) {
    SceneTablePanel* table = TableOf(kind);
    const std::vector<std::string> uuids = Viewer3DPanel::InTableOrder(table, picked);
    ConfigManager& config = ConfigManager::Get();
    if (SelectedOf(config, kind) != uuids) {
        config.PushUndoState(UndoTextOf(kind));
        SetSelectedOf(config, kind, uuids);
        if (kind == PlanItemKind::Fixture) {
            RefreshSelectionProfile();
        }
    }
    controller_->SetSelectedUuids(uuids);
    ForgetPlanImage();
    ShowInTable(table, uuids, true);
}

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
    ConfigManager& config = ConfigManager::Get();
    const auto pick = [&](PlanItemKind kind) -> std::vector<std::string> {
        switch (kind) {
            case PlanItemKind::Fixture: return controller_->PickFixturesInRect(start.x, start.y, end.x, end.y, w, h);
            case PlanItemKind::Truss: return controller_->PickTrussesInRect(start.x, start.y, end.x, end.y, w, h);
            case PlanItemKind::SceneObject:
                return controller_->PickSceneObjectsInRect(start.x, start.y, end.x, end.y, w, h);
            case PlanItemKind::Support:
                return CollectSupportsInRect(start.x, start.y, end.x, end.y, w, h, config.GetScene(),
                                             config.GetHiddenLayers(), matrices);
            case PlanItemKind::None: break;
        }
        return {};
    };
    if (!global) {
        const PlanItemKind kind = ActiveKind();
        if (kind != PlanItemKind::None) {
            SelectKind(kind, pick(kind));
        }
        return;
    }
    std::vector<std::vector<std::string>> results;
    bool changed = false;
    for (PlanItemKind kind : kKinds) {
        results.push_back(Viewer3DPanel::InTableOrder(TableOf(kind), pick(kind)));
        changed = changed || results.back() != SelectedOf(config, kind);
    }
    if (changed) {
        config.PushUndoState("global selection");
    }
    std::vector<std::string> all;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < results.size(); ++i) {
        SetSelectedOf(config, kKinds[i], results[i]);
        for (const std::string& uuid : results[i]) {
            if (seen.insert(uuid).second) all.push_back(uuid);
        }
    }
    controller_->SetSelectedUuids(all);
    ForgetPlanImage();
    for (std::size_t i = 0; i < results.size(); ++i) {
        ShowInTable(TableOf(kKinds[i]), results[i], false);
    }
    RefreshSelectionProfile();
}

void Viewer2DPanel::ApplyFixtureSelection(const std::vector<std::string>& uuids) {
    SelectKind(PlanItemKind::Fixture, uuids);
    Repaint();
}

void Viewer2DPanel::OnLeftDoubleClick(wxMouseEvent& event) {
    if (!CanPick()) {
        return;
    }
    const wxPoint at = event.GetPosition();
    ConfigManager& config = ConfigManager::Get();
    std::string uuid;
    SceneObjectTablePanel* objects = SceneObjectTablePanel::Instance();
    if (objects && objects->IsActivePage() && PickAt(PlanItemKind::SceneObject, at.x, at.y, uuid)) {
        if (EditSceneObjectGeometry(this, config, uuid)) {
            if (SceneObjectTablePanel* table = SceneObjectTablePanel::Instance()) {
                table->ReloadData();
                table->SelectByUuids({uuid}, true);
            }
            SyncSelectionFromScene(false);
            if (Viewer3DPanel* viewer3D = Viewer3DPanel::Instance()) {
                viewer3D->UpdateScene();
                viewer3D->Refresh();
            }
            Repaint();
        }
        return;
    }
    if (!PickAt(PlanItemKind::Fixture, at.x, at.y, uuid) || config.GetScene().fixtures.count(uuid) == 0) {
        return;
    }
    // The patch dialog and one undoable "edit fixture" step, as in the 3D
    // viewport.
    if (EditFixturePatch(this, config, uuid)) {
        SyncSelectionFromScene(false);
        if (Viewer3DPanel* viewer3D = Viewer3DPanel::Instance()) {
            viewer3D->UpdateScene();
        }
    }
    Repaint();
}

void Viewer2DPanel::OnRightUp(wxMouseEvent& event) {
    FixtureTablePanel* fixtureTable = FixtureTablePanel::Instance();
    const wxPoint at = event.GetPosition();
    std::string uuid;
    if (!interactive_ || !CanPick() || !fixtureTable || !fixtureTable->IsActivePage() ||
        PickAt(PlanItemKind::Fixture, at.x, at.y, uuid)) {
        event.Skip();
        return;
    }
    const MvrScene& scene = ConfigManager::Get().GetScene();
    if (scene.fixtures.empty()) {
        return;
    }
    const PlanFixtureMenu entries = BuildPlanFixtureMenu(scene);
    wxMenu menu;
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
    const int chosen =
        MenuChooser() ? MenuChooser()(this, menu, at) : GetPopupMenuSelectionFromUser(menu, at);
    if (chosen == wxID_NONE) {
        return;
    }
    if (const std::optional<std::vector<std::string>> selection = PlanFixtureMenuSelection(scene, entries, chosen)) {
        ApplyFixtureSelection(*selection);
    }
    Repaint();
}

void Viewer2DPanel::OnEnterWindow(wxMouseEvent& event) {
    hover_.mouseInside = true;
    ReportCursorPosition(event.GetPosition());
    SetFocus();
    event.Skip();
}

void Viewer2DPanel::OnLeaveWindow(wxMouseEvent& event) {
    hover_.mouseInside = false;
    if (cursorCallback_) {
        cursorCallback_(std::nullopt);
    }
    if (interactive_) {
        ClearHover(false);
        Repaint();
    }
    event.Skip();
}

void Viewer2DPanel::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
    // Items a drag moved stay where they are: the tables must show them
    // there too, or the next save would write the old texts back.
    if (pointer_.mode == PlanMouseMode::ItemPressed && pointer_.dragged) {
        FinishDrag();
    }
    pointer_.EndGesture();
}

void Viewer2DPanel::ClearHover(bool repaint) {
    const bool wasShown = hover_.shown;
    hover_.shown = false;
    hover_.uuid.clear();
    controller_->SetHoveredUuid(std::string());
    HighlightAll(std::string(), PlanItemKind::None);
    if (repaint && wasShown) {
        Repaint();
    }
}

void Viewer2DPanel::UpdateHover(bool interactingAtStart) {
    if (interactingAtStart &&
        (pointer_.mode == PlanMouseMode::None || pointer_.mode == PlanMouseMode::Pressed)) {
        const bool wasShown = hover_.shown;
        hover_.shown = false;
        hover_.uuid.clear();
        controller_->SetHoveredUuid(std::string());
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
        if (uuid != hover_.uuid) {
            Repaint();
        }
        hover_.uuid = uuid;
        controller_->SetHoveredUuid(uuid);
        HighlightAll(uuid, kind);
    } else if (!(hover_.shown && !hover_.movedSincePaint)) {
        ClearHover(true);
    }
    hover_.movedSincePaint = false;
}

void Viewer2DPanel::DrawRubberBand(int width, int height, bool darkMode) {
    DrawScreenRubberBand(width, height, pointer_.bandStart[0], pointer_.bandStart[1], pointer_.bandEnd[0],
                         pointer_.bandEnd[1], darkMode ? 1.0f : 0.0f);
}
