#include "gui/standins/viewer3d_panel.h"

#include <wx/dcclient.h>

#include "core/config/config_manager.h"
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
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &Viewer3DPanel::OnPaint, this);
}

Viewer3DPanel::~Viewer3DPanel() {
    if (gInstance == this) {
        SetInstance(nullptr);
    }
    delete context_;
}

Viewer3DPanel* Viewer3DPanel::Instance() { return gInstance; }

void Viewer3DPanel::SetInstance(Viewer3DPanel* panel) {
    gInstance = panel;
    if (panel) {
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
    controller_->UpdateResourcesIfDirty();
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
        case 0: yaw = 0.0f; pitch = 89.0f; break;
        case 1: yaw = 0.0f; pitch = 0.0f; break;
        case 2: yaw = -90.0f; pitch = 0.0f; break;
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
    wxPaintDC dc(this);
    // A canvas that is not on screen cannot be made current.
    if (!IsShownOnScreen()) {
        return;
    }
    if (!context_) {
        context_ = new wxGLContext(this);
    }
    if (!context_->IsOK() || !SetCurrent(*context_)) {
        return;
    }
    const wxSize size = GetClientSize() * GetContentScaleFactor();
    glViewport(0, 0, size.GetWidth(), size.GetHeight());
    glClearColor(0.13f, 0.14f, 0.16f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SwapBuffers();
}
