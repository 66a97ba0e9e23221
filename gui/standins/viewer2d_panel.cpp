/*
 * Keeps the one registered render-options panel and moves 2D view settings between the
 * configuration, a viewer and that panel. Capturing takes the live view state from a given viewer
 * and builds the settings from it and the configuration. Applying runs the other way and writes
 * the configuration before either panel is told to update.
 */
#include "gui/standins/viewer2d_panel.h"

#include <algorithm>

#include "core/config/config_manager.h"

namespace {
Viewer2DRenderPanel* gRenderPanel = nullptr;
}  // namespace

Viewer2DRenderPanel::Viewer2DRenderPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {}

Viewer2DRenderPanel::~Viewer2DRenderPanel() {
    // Only the registered panel clears the pointer, so destroying an older panel after a newer one
    // was registered leaves the newer one in place.
    if (gRenderPanel == this) {
        gRenderPanel = nullptr;
    }
}

Viewer2DRenderPanel* Viewer2DRenderPanel::Instance() { return gRenderPanel; }

void Viewer2DRenderPanel::SetInstance(Viewer2DRenderPanel* panel) { gRenderPanel = panel; }

void Viewer2DRenderPanel::LoadFromConfig() { calls.Record("LoadFromConfig"); }

void Viewer2DRenderPanel::RefreshSelectionProfile() { calls.Record("RefreshSelectionProfile"); }

void Viewer2DRenderPanel::SetView(int view) {
    // 5 becomes 2 and -1 becomes 0; the log, the configuration and the viewer all get the clamped
    // number.
    view = std::clamp(view, 0, 2);
    calls.Record("SetView " + std::to_string(view));
    ConfigManager::Get().SetFloat("view2d_view", static_cast<float>(view));
    if (Viewer2DPanel* viewer = Viewer2DPanel::Instance()) {
        viewer->SetView(view);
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
        // A view kept out of the configuration has to be handed to the viewer directly.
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
