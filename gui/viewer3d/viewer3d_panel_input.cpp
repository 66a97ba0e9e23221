// Mouse and keyboard of the 3D viewport: orbit, pan and zoom, the hover
// request, selection by click and rubber band (written to the store in one
// undo step per change and notified; the tables follow the notice), the
// double-click editors and Delete.

#include "gui/viewer3d/viewer3d_panel.h"
#include "gui/viewer_input/viewer_input_shared.h"

#include <algorithm>
#include <cstdlib>

#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/scene_selection.h"
#include "gui/dialogs/fixture_patch_dialog.h"
#include "gui/dialogs/scene_object_geometry.h"
#include "gui/shell/focus_utils.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

// Stops just short of straight up or down: at pitch 88, a drag 10 pixels upwards asks for 93 and
// gets 89.
float ClampPitch(float pitch) { return std::clamp(pitch, -89.0f, 89.0f); }

// A template because ItemKind is private to the panel, so a free function cannot name it, only
// deduce it. Nothing also lands in the default and would read as Fixture, so callers rule it out
// first.
template <typename Kind>
SceneItemKind SceneKindOf(Kind kind) {
    switch (kind) {
    case Kind::Trusses:
        return SceneItemKind::Truss;
    case Kind::SceneObjects:
        return SceneItemKind::SceneObject;
    default:
        return SceneItemKind::Fixture;
    }
}

// Pixels the pointer may wander between press and release of a click.
constexpr int kClickSlop = 3;

IGuiSelectionService& Selection() { return ConfigManagerGuiConfigServices::Instance().GetSelection(); }
IGuiHistoryService& History() { return ConfigManagerGuiConfigServices::Instance().GetHistory(); }

}  // namespace

void Viewer3DPanel::OnLeftDown(wxMouseEvent& event) {
    WantFrame();
    // Ctrl at the press starts a rubber band and Shift with it makes the band span every kind;
    // without Ctrl the press moves the camera.
    if (event.ControlDown()) {
        rectSelecting_ = true;
        rectGlobal_ = event.ShiftDown();
        StartInteraction();
        moved_ = false;
        // Both corners start at the press, so a release without any motion picks with a rectangle
        // of zero size.
        rectStart_ = rectEnd_ = event.GetPosition();
    } else {
        // Holds the pointer itself, hence the return before the Hold below.
        BeginCameraDrag(event);
        return;
    }
    pointerHold_.Hold();
}

void Viewer3DPanel::BeginCameraDrag(const wxMouseEvent& event) {
    // The mode is fixed at the press: 2 pans, 1 orbits. Pressing or releasing Shift later does not
    // switch between them.
    dragMode_ = event.ShiftDown() ? 2 : 1;
    dragging_ = true;
    StartInteraction();
    moved_ = false;
    lastMouse_ = event.GetPosition();
    SetFocus();
    pointerHold_.Hold();
}

// Works on the step since lastMouse_, not on the whole way from the press. 100 pixels to the right
// add 50 to the yaw, which is not wrapped here; in a pan, 50 pixels to the right give a horizontal
// step of -0.5.
void Viewer3DPanel::DragCameraTo(const wxPoint& position, bool orbits, bool pans) {
    const int dx = position.x - lastMouse_.x;
    const int dy = position.y - lastMouse_.y;
    StartInteraction();
    if (dragMode_ == 1 && orbits) {
        camera_.yaw += static_cast<float>(dx) * 0.5f;
        camera_.pitch = ClampPitch(camera_.pitch - static_cast<float>(dy) * 0.5f);
    } else if (dragMode_ == 2 && pans) {
        camera_.Pan(static_cast<float>(-dx) * 0.01f, static_cast<float>(dy) * 0.01f);
    }
    // Advances even when neither branch moved the camera, so the camera does not jump by the
    // skipped way once the buttons allow the move again.
    lastMouse_ = position;
}

void Viewer3DPanel::FinishCameraDragAt(const wxPoint& position) {
    // The release says where the pointer ended: the camera follows it there
    // even when the last motions before it never came.
    if (dragging_ && position != lastMouse_) {
        // Both moves are allowed because the released button no longer counts as held; dragMode_
        // still picks the one that applies. This has to come before EndCameraDrag, which sets the
        // mode to 0.
        DragCameraTo(position, true, true);
    }
    EndCameraDrag();
}

// Undoes BeginCameraDrag, including its hold on the pointer. With dragMode_ at 0, DragCameraTo
// would neither orbit nor pan.
void Viewer3DPanel::EndCameraDrag() {
    dragging_ = false;
    interacting_ = false;
    cameraMoving_ = false;
    EndInteraction();
    dragMode_ = 0;
    pointerHold_.LetGo();
}

void Viewer3DPanel::OnRightDown(wxMouseEvent& event) {
    WantFrame();
    rightPress_ = event.GetPosition();
    rightDragged_ = false;
    // A drag or rubber band already under way keeps its mode and its start. The press place above
    // is stored regardless, since OnMotion measures the click slop from it.
    if (dragging_ || rectSelecting_) {
        return;
    }
    rightDragging_ = true;
    BeginCameraDrag(event);
}

void Viewer3DPanel::OnMotion(wxMouseEvent& event) {
    const wxPoint position = event.GetPosition();
    // Up to 3 pixels on either axis still count as a click: from (100, 100), (103, 97) does and
    // (104, 100) does not. Moving back to the start does not clear the flag; the next right press
    // does.
    if (event.RightIsDown() &&
        (std::abs(position.x - rightPress_.x) > kClickSlop || std::abs(position.y - rightPress_.y) > kClickSlop)) {
        rightDragged_ = true;
    }
    // A motion over the canvas means the pointer is inside (a captured drag
    // reports motion outside too).
    if (wxRect(GetClientSize()).Contains(position)) {
        mouseInside_ = true;
    }
    WantFrame();
    // The band is handled first and returns, so while it is drawn the camera stays put and no
    // hover is requested.
    if (rectSelecting_ && event.Dragging()) {
        rectEnd_ = position;
        moved_ = true;
        Refresh();
        return;
    }
    if (dragging_ && event.Dragging()) {
        // Any motion with a button held counts, even one pixel: the left release then ends a drag
        // and selects nothing.
        moved_ = true;
        // The left button allows orbiting, the middle button or Shift panning, the right button
        // both. A pan begun with Shift and the left button therefore rests while Shift is up and
        // goes on when it is pressed again.
        DragCameraTo(position, event.LeftIsDown() || event.RightIsDown(),
                     event.MiddleIsDown() || event.RightIsDown() || event.ShiftDown());
    }
    lastMouse_ = position;
    // Only marks the hover as due; nothing is picked per motion event.
    hoverPending_ = true;
    Refresh();
}

void Viewer3DPanel::OnLeftUp(wxMouseEvent& event) {
    WantFrame();
    // Another button's release can still end a camera drag below, but it neither closes the rubber
    // band nor selects.
    const bool leftRelease = event.GetButton() == wxMOUSE_BTN_LEFT || event.GetEventType() == wxEVT_LEFT_UP;
    if (leftRelease && rectSelecting_) {
        pointerHold_.LetGo();
        ApplyRectangleSelection(rectStart_, rectEnd_);
        rectSelecting_ = false;
        dragging_ = false;
        // The band stamps the time of the last input where a camera drag calls EndInteraction.
        lastInputTime_ = std::chrono::steady_clock::now();
        dragMode_ = 0;
        moved_ = false;
        Refresh();
        return;
    }
    // Finishing the drag first means that a click picks with the camera where the release left it.
    // moved_ is still needed after this and is cleared last.
    if (dragging_) {
        FinishCameraDragAt(event.GetPosition());
        Refresh();
    }
    if (leftRelease && !moved_) {
        ApplyClickSelection(event);
    }
    moved_ = false;
}

// A hit selects the item, or combines it with the stored selection of its kind. A miss passes on
// an empty list, even with Ctrl or Shift held.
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
    // Without an active kind only the highlight is cleared; the stored selection stays as it is.
    if (kind == ItemKind::Nothing) {
        controller_->SetSelectedUuids({});
        Refresh();
        return;
    }
    std::vector<std::string> list;
    if (hit) {
        // These are the modifiers held at the release, not at the press.
        const bool additive = event.ControlDown() || event.ShiftDown();
        if (additive) {
            list = SelectedOfKind(Selection(), SceneKindOf(kind));
        }
        list = ClickedSelection(std::move(list), uuid, additive);
    }
    ApplyKindSelection(kind, list);
}

// The common end of clicks and single-kind rubber bands. The store and the renderer get the same
// list in table order, so the stored order does not depend on the order of the picks. The panel
// passes itself as the source and sets its own highlight here.
void Viewer3DPanel::ApplyKindSelection(ItemKind kind, const std::vector<std::string>& picked) {
    if (kind == ItemKind::Nothing) {
        return;
    }
    const SceneItemKind sceneKind = SceneKindOf(kind);
    const std::vector<std::string> uuids = scene_views::InTableOrder(sceneKind, picked);
    SelectSceneItems(Selection(), History(), sceneKind, uuids, this);
    controller_->SetSelectedUuids(uuids);
    WantFrame();
    Refresh();
}

// The corners reach the picker as start and end, in whichever direction the band was drawn. With a
// zero-size window or no context the selection stays untouched.
void Viewer3DPanel::ApplyRectangleSelection(const wxPoint& p, const wxPoint& q) {
    const wxSize size = ClientPixels();
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    if (w <= 0 || h <= 0 || !MakeContextCurrent()) {
        return;
    }
    if (rectGlobal_) {
        const std::vector<std::string> fixtures = scene_views::InTableOrder(
            SceneItemKind::Fixture, controller_->PickFixturesInRect(p.x, p.y, q.x, q.y, w, h));
        const std::vector<std::string> trusses =
            scene_views::InTableOrder(SceneItemKind::Truss, controller_->PickTrussesInRect(p.x, p.y, q.x, q.y, w, h));
        const std::vector<std::string> objects = scene_views::InTableOrder(
            SceneItemKind::SceneObject, controller_->PickSceneObjectsInRect(p.x, p.y, q.x, q.y, w, h));
        // One call for all three kinds makes this a single undo step. Kinds without a hit are
        // passed too, as empty lists.
        SelectSceneItems(Selection(), History(),
                         {{SceneItemKind::Fixture, fixtures},
                          {SceneItemKind::Truss, trusses},
                          {SceneItemKind::SceneObject, objects}},
                         "global selection", this);
        std::vector<std::string> all = fixtures;
        all.insert(all.end(), trusses.begin(), trusses.end());
        all.insert(all.end(), objects.begin(), objects.end());
        // The highlight takes one flat list. unique drops only neighbouring equals, so the sort
        // must come first: b, a, b becomes a, b. The stored lists keep their table order.
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        controller_->SetSelectedUuids(all);
        WantFrame();
        Refresh();
        return;
    }
    std::vector<std::string> picked;
    switch (ActiveKind()) {
    case ItemKind::Fixtures:
        picked = controller_->PickFixturesInRect(p.x, p.y, q.x, q.y, w, h);
        break;
    case ItemKind::Trusses:
        picked = controller_->PickTrussesInRect(p.x, p.y, q.x, q.y, w, h);
        break;
    case ItemKind::SceneObjects:
        picked = controller_->PickSceneObjectsInRect(p.x, p.y, q.x, q.y, w, h);
        break;
    // Unlike a click, a band without an active kind leaves the highlight alone too.
    case ItemKind::Nothing:
        return;
    }
    ApplyKindSelection(ActiveKind(), picked);
}

void Viewer3DPanel::OnMouseWheel(wxMouseEvent& event) {
    SetFocus();
    const int delta = event.GetWheelDelta();
    // One notch forward, a rotation of 120 with a delta of 120, gives -1, which moves closer. A
    // delta of 0 gives no step instead of a division by zero.
    const float steps = delta == 0 ? 0.0f : -static_cast<float>(event.GetWheelRotation()) / static_cast<float>(delta);
    // No release follows a wheel turn, so nothing in this handler ends the interaction.
    StartInteraction();
    camera_.Zoom(steps);
    WantFrame();
    Refresh();
}

void Viewer3DPanel::OnKeyDown(wxKeyEvent& event) {
    const wxWindow* focus = wxWindow::FindFocus();
    // Keys work with the pointer over the canvas even when the focus is elsewhere, but a text
    // field being edited keeps its arrows and Delete.
    if (!(mouseInside_ || focus == this) || IsTextEditingFocused(focus)) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) {
        // Skipped when the main window does not take the key, so that its normal handling goes on.
        if (!ForwardDeleteKeyToMainWindow()) {
            event.Skip();
        }
        return;
    }
    int direction = 0;  // -1 left/up-less, +1 right
    bool vertical = false;
    switch (key) {
    case WXK_LEFT:
        direction = -1;
        break;
    case WXK_RIGHT:
        direction = 1;
        break;
    case WXK_UP:
        direction = 1;
        vertical = true;
        break;
    case WXK_DOWN:
        direction = -1;
        vertical = true;
        break;
    default:
        event.Skip();
        return;
    }
    // Shift wins over Alt when both are held.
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
        // Up raises the pitch by 5 within the limit: 87 goes to 89, not 92.
        camera_.pitch = ClampPitch(camera_.pitch + 5.0f * static_cast<float>(direction));
    } else {
        camera_.yaw += 5.0f * static_cast<float>(direction);
    }
    WantFrame();
    Refresh();
}

void Viewer3DPanel::OnLeftDClick(wxMouseEvent& event) {
    const wxSize size = ClientPixels();
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    std::string uuid;
    bool sceneObject = false;
    if (MakeContextCurrent()) {
        // The picks run with the controller told that the camera rests; cameraMoving_ says
        // afterwards whether to set it moving again.
        controller_->SetCameraMoving(false);
        // Scene objects are tried only while they are the active kind. On a miss, or with any
        // other kind active, the double click looks for a fixture.
        if (ActiveKind() == ItemKind::SceneObjects &&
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
        // The hovered item stands in when the pick found nothing or no context was available. It
        // is treated as a fixture, so the lookup in the scene's fixtures below turns away the uuid
        // of anything else.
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
        // The edited object becomes the selection; the tables and the plan
        // follow the notice.
        SelectSceneItems(Selection(), History(), SceneItemKind::SceneObject, {uuid}, this);
        scene_views::Notify(scene_views::kSceneObjectsChanged, this);
        // Reloads the panel's own resources after its own edit. UpdateScene does not repaint,
        // hence the Refresh.
        UpdateScene();
        Refresh();
        return;
    }
    // The patch dialog and one undoable "edit fixture" step, as in the 2D
    // viewer; a fixture no longer in the scene opens nothing.
    if (config.GetScene().fixtures.count(uuid) == 0) {
        return;
    }
    if (EditFixturePatch(this, config, uuid)) {
        scene_views::Notify(scene_views::kFixturesChanged, this);
        UpdateScene();
    }
    // Reached after a cancelled dialog as well; only the notice and the reload depend on an edit.
    Refresh();
}

void Viewer3DPanel::OnEnterWindow(wxMouseEvent& event) {
    // Before the press that starts a drag: its grab keeps the window's own
    // choice of motions.
    shell::ReceiveEveryMotion(*this);
    mouseInside_ = true;
    hoverPending_ = true;
    SetFocus();
    event.Skip();
}

void Viewer3DPanel::OnLeaveWindow(wxMouseEvent& event) {
    // From here on keys reach the viewport only while it has the focus.
    mouseInside_ = false;
    ClearHoverEverywhere();
    WantFrame();
    Refresh();
    event.Skip();
}

// wxWidgets expects a window that captures the mouse to handle this event. The release may never
// arrive, so whatever it would have ended is reset here, and an open rubber band is dropped
// without selecting.
void Viewer3DPanel::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
    pointerHold_.LetGo();
    rightDragging_ = false;
    dragging_ = false;
    interacting_ = false;
    cameraMoving_ = false;
    EndInteraction();
    dragMode_ = 0;
    rectSelecting_ = false;
    rectGlobal_ = false;
    WantFrame();
}
