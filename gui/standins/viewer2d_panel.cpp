#include "gui/standins/viewer2d_panel.h"

#include <algorithm>

#include "core/config/config_manager.h"

namespace {
Viewer2DPanel* gViewer = nullptr;
Viewer2DRenderPanel* gRenderPanel = nullptr;

bool SceneHasItems() {
    const MvrScene& scene = ConfigManager::Get().GetScene();
    return !scene.fixtures.empty() || !scene.trusses.empty() || !scene.supports.empty() ||
           !scene.sceneObjects.empty();
}
}  // namespace

Viewer2DPanel::Viewer2DPanel(wxWindow* parent, bool offscreen, bool persistViewState, bool)
    : wxPanel(parent, wxID_ANY), offscreen_(offscreen), persistViewState_(persistViewState) {
    SetBackgroundColour(wxColour(250, 250, 250));
}

Viewer2DPanel::~Viewer2DPanel() {
    if (gViewer == this) {
        SetInstance(nullptr);
    }
}

Viewer2DPanel* Viewer2DPanel::Instance() { return gViewer; }

void Viewer2DPanel::SetInstance(Viewer2DPanel* panel) {
    gViewer = panel;
    if (panel) {
        scene_views::SetViewer2DLookup([]() -> SceneViewer2DView* { return gViewer; });
    } else {
        scene_views::SetViewer2DLookup({});
    }
}

void Viewer2DPanel::LoadViewState() {
    calls.Record("LoadViewState");
    const ConfigManager& config = ConfigManager::Get();
    state_.offsetX = config.GetFloat("view2d_offset_x");
    state_.offsetY = config.GetFloat("view2d_offset_y");
    state_.zoom = config.GetFloat("view2d_zoom");
    state_.view = static_cast<int>(config.GetFloat("view2d_view"));
}

void Viewer2DPanel::SaveViewState() {
    calls.Record("SaveViewState");
    ConfigManager& config = ConfigManager::Get();
    config.SetFloat("view2d_offset_x", state_.offsetX);
    config.SetFloat("view2d_offset_y", state_.offsetY);
    config.SetFloat("view2d_zoom", state_.zoom);
    config.SetFloat("view2d_view", static_cast<float>(state_.view));
}

Viewer2DViewState Viewer2DPanel::GetViewState() const {
    Viewer2DViewState state = state_;
    const wxSize size = GetClientSize();
    state.viewportWidth = size.GetWidth();
    state.viewportHeight = size.GetHeight();
    return state;
}

void Viewer2DPanel::SetViewState(const Viewer2DViewState& state) {
    calls.Record("SetViewState");
    state_.offsetX = state.offsetX;
    state_.offsetY = state.offsetY;
    state_.zoom = state.zoom;
    state_.view = state.view;
}

void Viewer2DPanel::SetView(int view) {
    calls.Record("SetView " + std::to_string(view));
    state_.view = view;
    Refresh();
}

bool Viewer2DPanel::ZoomToFit() {
    calls.Record("ZoomToFit");
    if (!SceneHasItems()) {
        return false;
    }
    if (persistViewState_) {
        SaveViewState();
    }
    Refresh();
    return true;
}

void Viewer2DPanel::SyncSelectionFromScene(bool sceneChanged) {
    calls.Record(std::string("SyncSelectionFromScene ") + (sceneChanged ? "true" : "false"));
    Refresh();
}

void Viewer2DPanel::SetLayerColor(const std::string& layer, const std::string& colorText) {
    calls.Record("SetLayerColor " + layer);
    const bool isColor = colorText.size() == 7 && colorText[0] == '#' &&
                         colorText.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (isColor) {
        layerColors_[layer] = colorText;
    } else {
        layerColors_.erase(layer);
    }
}

void Viewer2DPanel::ClearSymbolCache() { calls.Record("ClearSymbolCache"); }

void Viewer2DPanel::SetLayoutFrame(std::optional<float>, std::optional<wxSize>) {
    calls.Record("SetLayoutFrame");
    Refresh();
}

void Viewer2DPanel::SetCursorPositionCallback(CursorPositionCallback callback) {
    calls.Record("SetCursorPositionCallback");
    cursorCallback_ = std::move(callback);
}

void Viewer2DPanel::StartDragTableUpdateWorker() { calls.Record("StartDragTableUpdateWorker"); }

void Viewer2DPanel::SetSelectedUuids(const std::vector<std::string>&) { calls.Record("SetSelectedUuids"); }

Viewer2DRenderPanel::Viewer2DRenderPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {}

Viewer2DRenderPanel::~Viewer2DRenderPanel() {
    if (gRenderPanel == this) {
        gRenderPanel = nullptr;
    }
}

Viewer2DRenderPanel* Viewer2DRenderPanel::Instance() { return gRenderPanel; }

void Viewer2DRenderPanel::SetInstance(Viewer2DRenderPanel* panel) { gRenderPanel = panel; }

void Viewer2DRenderPanel::LoadFromConfig() { calls.Record("LoadFromConfig"); }

void Viewer2DRenderPanel::SetView(int view) {
    view = std::clamp(view, 0, 2);
    calls.Record("SetView " + std::to_string(view));
    ConfigManager::Get().SetFloat("view2d_view", static_cast<float>(view));
    if (Viewer2DPanel* viewer = Viewer2DPanel::Instance()) {
        viewer->SetView(view);
    }
}

Viewer2DOffscreenRenderer::Viewer2DOffscreenRenderer(wxWindow* parent) {
    host_ = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(1600, 900));
    host_->Hide();
    viewer_ = new Viewer2DPanel(host_, true, false, false);
    viewer_->SetSize(1600, 900);
}

Viewer2DOffscreenRenderer::~Viewer2DOffscreenRenderer() {
    if (host_) {
        host_->Destroy();
    }
}

namespace viewer2d {

Viewer2DSettings CaptureViewer2DSettings(const Viewer2DPanel* panel, const ConfigManager& config) {
    std::optional<Viewer2DViewState> view;
    if (panel) {
        view = panel->GetViewState();
    }
    return CaptureViewer2DSettingsFromConfig(view, config);
}

void ApplyViewer2DSettings(Viewer2DPanel* panel, Viewer2DRenderPanel* renderPanel, ConfigManager& config,
                           const Viewer2DSettings& settings, bool writeViewToConfig, bool applyToPanels) {
    WriteViewer2DSettingsToConfig(config, settings, writeViewToConfig);
    if (applyToPanels && panel) {
        if (writeViewToConfig) {
            panel->LoadViewState();
        } else {
            panel->SetViewState(settings.viewState);
        }
        panel->SyncSelectionFromScene(true);
        panel->Refresh();
    }
    if (applyToPanels && renderPanel) {
        renderPanel->LoadFromConfig();
    }
}

}  // namespace viewer2d
