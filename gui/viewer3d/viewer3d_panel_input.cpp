// Mouse and keyboard of the 3D viewport: orbit, pan and zoom, the hover
// request, selection by click and rubber band (one undo step per change,
// the tables in step), the double-click editors and Delete.

#include "gui/viewer3d/viewer3d_panel.h"
#include "gui/viewer_input/viewer_input_shared.h"

#include <algorithm>
#include <limits>

#include "core/config/config_manager.h"
#include "gui/dialogs/fixture_patch_dialog.h"
#include "gui/shell/command_ids.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/shell/focus_utils.h"
#include "gui/dialogs/scene_object_geometry.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"
#include "gui/tables/fixture_table_panel.h"
#include "gui/tables/object_table_panel.h"
#include "gui/tables/truss_table_panel.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

float ClampPitch(float pitch) { return std::clamp(pitch, -89.0f, 89.0f); }

// The configuration list, undo step and table of one item kind.
struct KindSelection {
    SceneTablePanel* table = nullptr;
    const std::vector<std::string>& (ConfigManager::*get)() const = nullptr;
    void (ConfigManager::*set)(const std::vector<std::string>&) = nullptr;
    const char* undoName = "";
};

template <typename Kind>
KindSelection SelectionOf(Kind kind) {
    KindSelection selection;
    switch (kind) {
        case Kind::Fixtures:
            selection = {FixtureTablePanel::Instance(), &ConfigManager::GetSelectedFixtures,
                         &ConfigManager::SetSelectedFixtures, "fixture selection"};
            break;
        case Kind::Trusses:
            selection = {TrussTablePanel::Instance(), &ConfigManager::GetSelectedTrusses,
                         &ConfigManager::SetSelectedTrusses, "truss selection"};
            break;
        case Kind::SceneObjects:
            selection = {SceneObjectTablePanel::Instance(), &ConfigManager::GetSelectedSceneObjects,
                         &ConfigManager::SetSelectedSceneObjects, "scene object selection"};
            break;
        case Kind::Nothing: break;
    }
    return selection;
}

// Selects the rows of the list, or unselects every row for an empty one.
void ShowInTable(SceneTablePanel* table, const std::vector<std::string>& uuids) {
    if (!table) {
        return;
    }
    if (uuids.empty()) {
        table->ClearSelection();
    } else {
        table->SelectByUuids(uuids, true);
    }
}

}  // namespace

void Viewer3DPanel::OnLeftDown(wxMouseEvent& event) {
    if (event.ControlDown()) {
        rectSelecting_ = true;
        rectGlobal_ = event.ShiftDown();
        StartInteraction();
        moved_ = false;
        rectStart_ = rectEnd_ = event.GetPosition();
    } else {
        dragMode_ = event.ShiftDown() ? 2 : 1;
        dragging_ = true;
        StartInteraction();
        moved_ = false;
        lastMouse_ = event.GetPosition();
        SetFocus();
    }
    if (!HasCapture()) {
        CaptureMouse();
    }
}

void Viewer3DPanel::OnMotion(wxMouseEvent& event) {
    const wxPoint position = event.GetPosition();
    if (rectSelecting_ && event.Dragging()) {
        rectEnd_ = position;
        moved_ = true;
        Refresh();
        return;
    }
    if (dragging_ && event.Dragging()) {
        const int dx = position.x - lastMouse_.x;
        const int dy = position.y - lastMouse_.y;
        moved_ = true;
        StartInteraction();
        if (dragMode_ == 1 && (event.LeftIsDown() || event.RightIsDown())) {
            camera_.yaw += static_cast<float>(dx) * 0.5f;
            camera_.pitch = ClampPitch(camera_.pitch - static_cast<float>(dy) * 0.5f);
        } else if (dragMode_ == 2 && (event.MiddleIsDown() || event.RightIsDown() || event.ShiftDown())) {
            camera_.Pan(static_cast<float>(-dx) * 0.01f, static_cast<float>(dy) * 0.01f);
        }
    }
    lastMouse_ = position;
    hoverPending_ = true;
    Refresh();
}

void Viewer3DPanel::OnLeftUp(wxMouseEvent& event) {
    const bool leftRelease = event.GetButton() == wxMOUSE_BTN_LEFT || event.GetEventType() == wxEVT_LEFT_UP;
    if (leftRelease && rectSelecting_) {
        if (HasCapture()) {
            ReleaseMouse();
        }
        ApplyRectangleSelection(rectStart_, rectEnd_);
        rectSelecting_ = false;
        dragging_ = false;
        lastInputTime_ = std::chrono::steady_clock::now();
        dragMode_ = 0;
        moved_ = false;
        Refresh();
        return;
    }
    if (dragging_) {
        dragging_ = false;
        interacting_ = false;
        cameraMoving_ = false;
        EndInteraction();
        dragMode_ = 0;
        if (HasCapture()) {
            ReleaseMouse();
        }
        Refresh();
    }
    if (leftRelease && !moved_) {
        ApplyClickSelection(event);
    }
    moved_ = false;
}

void Viewer3DPanel::ApplyClickSelection(const wxMouseEvent& event) {
    const wxSize size = ClientPixels();
    if (!MakeContextCurrent()) {
        return;
    }
    const ItemKind kind = ActiveKind();
    std::string uuid;
    const bool hit = kind != ItemKind::Nothing &&
                     PickHovered(kind, event.GetX(), event.GetY(), size.GetWidth(), size.GetHeight(), uuid) &&
                     !uuid.empty();
    if (kind == ItemKind::Nothing) {
        controller_->SetSelectedUuids({});
        Refresh();
        return;
    }
    const KindSelection selection = SelectionOf(kind);
    std::vector<std::string> list;
    if (hit) {
        const bool additive = event.ControlDown() || event.ShiftDown();
        if (additive && selection.table) {
            list = selection.table->GetSelectedUuids();
        }
        list = ClickedSelection(std::move(list), uuid, additive);
    }
    ApplyKindSelection(kind, list);
}

std::vector<std::string> Viewer3DPanel::InTableOrder(const SceneTablePanel* table, std::vector<std::string> uuids) {
    if (!table) {
        return uuids;
    }
    const auto rank = [table](const std::string& uuid) {
        const int row = table->FindRowByUuid(uuid);
        return row < 0 ? std::numeric_limits<int>::max() : row;
    };
    std::stable_sort(uuids.begin(), uuids.end(),
                     [&rank](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    return uuids;
}

void Viewer3DPanel::ApplyKindSelection(ItemKind kind, const std::vector<std::string>& picked) {
    const KindSelection selection = SelectionOf(kind);
    if (!selection.get) {
        return;
    }
    const std::vector<std::string> uuids = InTableOrder(selection.table, picked);
    ConfigManager& config = ConfigManager::Get();
    if ((config.*selection.get)() != uuids) {
        config.PushUndoState(selection.undoName);
        (config.*selection.set)(uuids);
    }
    controller_->SetSelectedUuids(uuids);
    Refresh();
    ShowInTable(selection.table, uuids);
}

void Viewer3DPanel::ApplyRectangleSelection(const wxPoint& p, const wxPoint& q) {
    const wxSize size = ClientPixels();
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    if (w <= 0 || h <= 0 || !MakeContextCurrent()) {
        return;
    }
    if (rectGlobal_) {
        const std::vector<std::string> fixtures =
            InTableOrder(FixtureTablePanel::Instance(), controller_->PickFixturesInRect(p.x, p.y, q.x, q.y, w, h));
        const std::vector<std::string> trusses =
            InTableOrder(TrussTablePanel::Instance(), controller_->PickTrussesInRect(p.x, p.y, q.x, q.y, w, h));
        const std::vector<std::string> objects = InTableOrder(
            SceneObjectTablePanel::Instance(), controller_->PickSceneObjectsInRect(p.x, p.y, q.x, q.y, w, h));
        ConfigManager& config = ConfigManager::Get();
        if (fixtures != config.GetSelectedFixtures() || trusses != config.GetSelectedTrusses() ||
            objects != config.GetSelectedSceneObjects()) {
            config.PushUndoState("global selection");
        }
        config.SetSelectedFixtures(fixtures);
        config.SetSelectedTrusses(trusses);
        config.SetSelectedSceneObjects(objects);
        std::vector<std::string> all = fixtures;
        all.insert(all.end(), trusses.begin(), trusses.end());
        all.insert(all.end(), objects.begin(), objects.end());
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        controller_->SetSelectedUuids(all);
        Refresh();
        ShowInTable(FixtureTablePanel::Instance(), fixtures);
        ShowInTable(TrussTablePanel::Instance(), trusses);
        ShowInTable(SceneObjectTablePanel::Instance(), objects);
        return;
    }
    std::vector<std::string> picked;
    switch (ActiveKind()) {
        case ItemKind::Fixtures: picked = controller_->PickFixturesInRect(p.x, p.y, q.x, q.y, w, h); break;
        case ItemKind::Trusses: picked = controller_->PickTrussesInRect(p.x, p.y, q.x, q.y, w, h); break;
        case ItemKind::SceneObjects: picked = controller_->PickSceneObjectsInRect(p.x, p.y, q.x, q.y, w, h); break;
        case ItemKind::Nothing: return;
    }
    ApplyKindSelection(ActiveKind(), picked);
}

void Viewer3DPanel::OnMouseWheel(wxMouseEvent& event) {
    SetFocus();
    const int delta = event.GetWheelDelta();
    const float steps = delta == 0 ? 0.0f : -static_cast<float>(event.GetWheelRotation()) / static_cast<float>(delta);
    StartInteraction();
    camera_.Zoom(steps);
    Refresh();
}

void Viewer3DPanel::OnKeyDown(wxKeyEvent& event) {
    const wxWindow* focus = wxWindow::FindFocus();
    if (!(mouseInside_ || focus == this) || IsTextEditingFocused(focus)) {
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
    int direction = 0;  // -1 left/up-less, +1 right
    bool vertical = false;
    switch (key) {
        case WXK_LEFT: direction = -1; break;
        case WXK_RIGHT: direction = 1; break;
        case WXK_UP: direction = 1; vertical = true; break;
        case WXK_DOWN: direction = -1; vertical = true; break;
        default: event.Skip(); return;
    }
    if (event.ShiftDown()) {
        if (vertical) {
            camera_.Pan(0.0f, 0.1f * static_cast<float>(direction));
        } else {
            camera_.Pan(0.1f * static_cast<float>(direction), 0.0f);
        }
    } else if (event.AltDown()) {
        // Left and Up come closer, Right and Down move away.
        const bool closer = vertical ? direction > 0 : direction < 0;
        camera_.Zoom(closer ? -1.0f : 1.0f);
    } else if (vertical) {
        camera_.pitch = ClampPitch(camera_.pitch + 5.0f * static_cast<float>(direction));
    } else {
        camera_.yaw += 5.0f * static_cast<float>(direction);
    }
    Refresh();
}

void Viewer3DPanel::OnLeftDClick(wxMouseEvent& event) {
    const wxSize size = ClientPixels();
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    std::string uuid;
    bool sceneObject = false;
    if (MakeContextCurrent()) {
        controller_->SetCameraMoving(false);
        SceneObjectTablePanel* objects = SceneObjectTablePanel::Instance();
        if (objects && objects->IsActivePage() &&
            PickHovered(ItemKind::SceneObjects, event.GetX(), event.GetY(), w, h, uuid) && !uuid.empty()) {
            sceneObject = true;
        } else {
            uuid.clear();
            if (!PickHovered(ItemKind::Fixtures, event.GetX(), event.GetY(), w, h, uuid)) {
                uuid.clear();
            }
        }
        if (cameraMoving_) {
            controller_->SetCameraMoving(true);
        }
    }
    if (uuid.empty()) {
        uuid = hoveredUuid_;
    }
    if (uuid.empty()) {
        return;
    }
    ConfigManager& config = ConfigManager::Get();
    if (sceneObject) {
        if (!EditSceneObjectGeometry(this, config, uuid)) {
            return;
        }
        if (SceneObjectTablePanel* objects = SceneObjectTablePanel::Instance()) {
            objects->ReloadData();
            objects->SelectByUuids({uuid}, true);
        }
        UpdateScene();
        Refresh();
        if (Viewer2DPanel* viewer2D = Viewer2DPanel::Instance()) {
            viewer2D->SyncSelectionFromScene(true);
            viewer2D->Refresh();
        }
        return;
    }
    // The patch dialog and one undoable "edit fixture" step, as in the 2D
    // viewer; a fixture no longer in the scene opens nothing.
    if (config.GetScene().fixtures.count(uuid) == 0) {
        return;
    }
    if (EditFixturePatch(this, config, uuid)) {
        UpdateScene();
    }
    Refresh();
}

void Viewer3DPanel::OnEnterWindow(wxMouseEvent& event) {
    mouseInside_ = true;
    SetFocus();
    event.Skip();
}

void Viewer3DPanel::OnLeaveWindow(wxMouseEvent& event) {
    mouseInside_ = false;
    ClearHover();
    HighlightTables(ItemKind::Nothing, std::string());
    Refresh();
    event.Skip();
}

void Viewer3DPanel::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
    dragging_ = false;
    interacting_ = false;
    cameraMoving_ = false;
    EndInteraction();
    dragMode_ = 0;
    rectSelecting_ = false;
    rectGlobal_ = false;
}
