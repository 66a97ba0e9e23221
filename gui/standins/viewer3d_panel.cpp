/*
 * Draws the 3D scene on an OpenGL canvas, with the camera kept as yaw, pitch, distance and target.
 * Scene updates, camera changes and pointer moves mostly just change state and request a repaint;
 * OnPaint then does the drawing, the hover pick and the labels in one pass. GL work goes through
 * MakeContextCurrent, which creates the context on first use, so nothing is uploaded or drawn
 * until the canvas is on screen. The registered instance is also what the scene_views lookup
 * returns.
 */
#include "gui/standins/viewer3d_panel.h"

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <string>
#include <cmath>

#include <wx/dcclient.h>

#include "core/config/config_manager.h"
#include "viewer3d/renderer/render_frame.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {
Viewer3DPanel* gInstance = nullptr;

bool SceneHasItems() {
    const MvrScene& scene = ConfigManager::Get().GetScene();
    return !scene.fixtures.empty() || !scene.trusses.empty() || !scene.supports.empty() ||
           !scene.sceneObjects.empty();
}
}  // namespace

Viewer3DPanel::Viewer3DPanel(wxWindow* parent)
    : wxGLCanvas(parent, wxID_ANY, nullptr), controller_(std::make_unique<Viewer3DController>()) {
    // wxPaintDC draws the whole window itself, so the system must not erase the background before
    // each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &Viewer3DPanel::OnPaint, this);
    Bind(wxEVT_MOTION, &Viewer3DPanel::OnMouseMove, this);
    Bind(wxEVT_LEAVE_WINDOW, &Viewer3DPanel::OnMouseLeave, this);
}

void Viewer3DPanel::OnMouseMove(wxMouseEvent& event) {
    const double scale = GetContentScaleFactor();
    pointerInside_ = true;
    // Mouse events come in logical units while the viewport is in physical pixels: at scale 1.5
    // the point (100, 40) becomes (150, 60). OnPaint scales the client size by the same factor, so
    // the pick and the frame agree.
    pointerX_ = static_cast<int>(event.GetX() * scale);
    pointerY_ = static_cast<int>(event.GetY() * scale);
    Refresh(false);
    event.Skip();
}

void Viewer3DPanel::OnMouseLeave(wxMouseEvent& event) {
    pointerInside_ = false;
    controller_->SetHoveredUuid("");
    Refresh(false);
    event.Skip();
}

Viewer3DPanel::~Viewer3DPanel() {
    // SetInstance(nullptr) also empties the scene_views lookup, so no later notification reaches a
    // destroyed panel through it. A panel that is no longer registered leaves both alone.
    if (gInstance == this) {
        SetInstance(nullptr);
    }
    // The controller's GL objects belong to this context: release them with
    // it current, then delete the context.
    if (context_ && context_->IsOK() && IsShownOnScreen() && SetCurrent(*context_)) {
        controller_->ReleaseGpuObjects();
    }
    controller_.reset();
    delete context_;
}

bool Viewer3DPanel::MakeContextCurrent() {
    if (!IsShownOnScreen()) {
        return false;
    }
    if (!context_) {
        context_ = new wxGLContext(this);
    }
    if (!context_->IsOK() || !SetCurrent(*context_)) {
        return false;
    }
    static bool glewReady = false;
    // glewInit needs a current context, so it can only run after SetCurrent has succeeded. The
    // static flag shares one success between all canvases, and a failed attempt is tried again on
    // the next call.
    if (!glewReady) {
        glewExperimental = GL_TRUE;
        const GLenum code = glewInit();
        // 4: no GLX display (an EGL context); every entry point is loaded.
        glewReady = code == GLEW_OK || code == 4;
    }
    return true;
}

Viewer3DPanel* Viewer3DPanel::Instance() { return gInstance; }

void Viewer3DPanel::SetInstance(Viewer3DPanel* panel) {
    gInstance = panel;
    if (panel) {
        // The lambda reads gInstance when it is called rather than capturing the panel, so it
        // follows whichever panel is registered at that moment.
        scene_views::SetViewer3DLookup([]() -> SceneViewer3DView* { return gInstance; });
    } else {
        scene_views::SetViewer3DLookup({});
    }
}

void Viewer3DPanel::LoadCameraFromConfig() {
    calls.Record("LoadCameraFromConfig");
    const ConfigManager& config = ConfigManager::Get();
    yaw = config.GetFloat("camera_yaw");
    pitch = config.GetFloat("camera_pitch");
    distance = config.GetFloat("camera_distance");
    target[0] = config.GetFloat("camera_target_x");
    target[1] = config.GetFloat("camera_target_y");
    target[2] = config.GetFloat("camera_target_z");
}

void Viewer3DPanel::UpdateScene() {
    calls.Record("UpdateScene");
    // The flag stays set when the context cannot be made current, for example while the canvas is
    // hidden, and the next successful OnPaint does the update instead.
    resourcesDirty_ = true;
    if (MakeContextCurrent()) {
        controller_->UpdateResourcesIfDirty();
        resourcesDirty_ = false;
    }
    Refresh();
}

void Viewer3DPanel::StopRefreshThread() { calls.Record("StopRefreshThread"); }

void Viewer3DPanel::SetItemColorOverride(const std::string& key, const std::string& colorText) {
    calls.Record("SetItemColorOverride " + key);
    controller_->SetItemColorOverride(key, colorText);
}

bool Viewer3DPanel::ZoomToFit() {
    calls.Record("ZoomToFit");
    if (!SceneHasItems()) {
        return false;
    }
    Refresh();
    return true;
}

void Viewer3DPanel::SetViewPreset(int index) {
    calls.Record("SetViewPreset " + std::to_string(index));
    switch (index) {
        // Pitch stops at 89 because at 90 the line of sight would be parallel to the up vector (0,
        // 0, 1) that OnPaint gives gluLookAt, which leaves the view matrix undefined.
        case 0: yaw = 0.0f; pitch = 89.0f; break;
        case 1: yaw = 0.0f; pitch = 0.0f; break;
        case 2: yaw = -90.0f; pitch = 0.0f; break;
        // An unknown index has been logged by now, but changes no angle and requests no repaint.
        default: return;
    }
    Refresh();
}

bool Viewer3DPanel::ResetCamera() {
    calls.Record("ResetCamera");
    yaw = 45.0f;
    pitch = 30.0f;
    distance = 15.0f;
    target[0] = target[1] = target[2] = 0.0f;
    Refresh();
    return true;
}

void Viewer3DPanel::SetSelectedUuids(const std::vector<std::string>& uuids) {
    calls.Record("SetSelectedUuids");
    controller_->SetSelectedUuids(uuids);
}

void Viewer3DPanel::RefreshView() {
    calls.Record("RefreshView");
    Refresh();
}

void Viewer3DPanel::OnPaint(wxPaintEvent&) {
    // A paint handler has to create a wxPaintDC even when it draws nothing; without it some
    // platforms keep sending paint events. It therefore comes before the early returns.
    wxPaintDC dc(this);
    // A canvas that is not on screen cannot be made current.
    if (!IsShownOnScreen()) {
        return;
    }
    if (!MakeContextCurrent()) {
        return;
    }
    if (resourcesDirty_) {
        controller_->UpdateResourcesIfDirty();
        resourcesDirty_ = false;
    }
    const wxSize size = GetClientSize() * GetContentScaleFactor();
    // At least 1 pixel each way, so a collapsed canvas does not divide by zero in the aspect ratio
    // below.
    const int width = std::max(1, size.GetWidth());
    const int height = std::max(1, size.GetHeight());
    glViewport(0, 0, width, height);
    const Viewer3DRenderStyle style = ReadRenderStyleSetting();
    if (IsLightBackgroundStyle(style)) {
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    } else {
        glClearColor(0.13f, 0.14f, 0.16f, 1.0f);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / height, 0.05, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const double yawRad = yaw * M_PI / 180.0;
    const double pitchRad = pitch * M_PI / 180.0;
    // Spherical coordinates around the target with Z up. The defaults of yaw 45, pitch 30 and
    // distance 15 put the eye at about (9.19, 9.19, 7.5): 15 * cos 30 is 12.99 in the ground
    // plane, split evenly by the 45 degrees, and 15 * sin 30 is the height.
    const double eyeX = target[0] + distance * std::cos(pitchRad) * std::cos(yawRad);
    const double eyeY = target[1] + distance * std::cos(pitchRad) * std::sin(yawRad);
    const double eyeZ = target[2] + distance * std::sin(pitchRad);
    gluLookAt(eyeX, eyeY, eyeZ, target[0], target[1], target[2], 0.0, 0.0, 1.0);
    const bool wireframe = style == Viewer3DRenderStyle::Wireframe;
    controller_->RenderScene(wireframe, RenderModeForStyle(style), Viewer2DView::Top, true, 0, 0.35f, 0.35f, 0.35f,
                             false, false, false);
    // Hover on the frame just drawn (its matrices and depth), then the
    // hovered fixture's label over it.
    controller_->EnsureLabelRenderer();
    std::string hovered;
    // With the pointer outside, or nothing under it, hovered stays empty, and the comparison below
    // then removes an earlier hover from the controller.
    if (pointerInside_) {
        std::string label;
        std::array<int, 2> position{0, 0};
        if (!controller_->PickHoveredFixture(pointerX_, pointerY_, width, height, label, position, hovered)) {
            hovered.clear();
        }
    }
    if (hovered != controller_->GetHoveredUuid()) {
        controller_->SetHoveredUuid(hovered);
    }
    controller_->DrawFixtureLabels(width, height);
    SwapBuffers();
}
