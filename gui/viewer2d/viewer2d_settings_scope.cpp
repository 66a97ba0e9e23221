/*
 * Carries 2D settings between the configuration, a viewer, the render options and layout view
 * elements. Applying writes the configuration first, lets the panels take their state from it, and
 * ends with a scene notice so the plans redraw. The scope object captures the current settings
 * before applying temporary ones and later sends the captured value back through the same
 * function. Panels may be null throughout, except where one is passed by reference.
 */
#include "gui/viewer2d/viewer2d_settings_scope.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/config/config_manager.h"

namespace viewer2d {

Viewer2DSettings CaptureViewer2DSettings(const Viewer2DPanel* panel, const ConfigManager& config) {
    // Stays empty without a panel, which makes the capture below use the view stored in the
    // configuration.
    std::optional<Viewer2DViewState> view;
    if (panel) {
        view = panel->GetViewState();
    }
    return CaptureViewer2DSettingsFromConfig(view, config);
}

void ApplyViewer2DSettings(Viewer2DPanel* panel, Viewer2DRenderPanel* renderPanel, ConfigManager& config,
                           const Viewer2DSettings& settings, bool writeViewToConfig, bool applyToPanels) {
    // Has to come first, because LoadViewState and LoadFromConfig below read the configuration. It
    // happens even when applyToPanels is false, and so does the notice at the end.
    WriteViewer2DSettingsToConfig(config, settings, writeViewToConfig);
    if (applyToPanels && panel) {
        if (writeViewToConfig) {
            panel->LoadViewState();
        } else {
            // The same ranges the settings keep (a layout element may hold
            // anything).
            const Viewer2DViewState& view = settings.viewState;
            // The finite check is needed because std::clamp lets NaN through. A zoom of 250
            // becomes 100, while a NaN zoom becomes 1.
            const auto within = [](float value, float low, float high, float fallback) {
                return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
            };
            panel->SetViewState(within(view.offsetX, -1e6f, 1e6f, 0.0f), within(view.offsetY, -1e6f, 1e6f, 0.0f),
                                within(view.zoom, 0.1f, 100.0f, 1.0f),
                                static_cast<Viewer2DView>(std::clamp(view.view, 0, 2)),
                                static_cast<Viewer2DRenderMode>(std::clamp(settings.renderMode, 0, 4)));
        }
        panel->SyncSelectionFromScene(true);
    }
    if (applyToPanels && renderPanel) {
        renderPanel->LoadFromConfig();
    }
    // Every plan draws with what was written.
    scene_views::Notify(scene_views::kViewSettingsChanged | scene_views::kLayersChanged);
}

layouts::Layout2DViewDefinition CaptureLayout2DViewDefinition(const Viewer2DPanel* panel, const ConfigManager& config,
                                                              const layouts::LayoutFrame& frame) {
    layouts::LayoutFrame used = frame;
    // One missing side replaces both, so the proportions come from a single source: a 0 x 600
    // frame with a 1280 x 720 panel becomes 1280 x 720. Without a panel the frame is used as
    // given.
    if (panel && (used.width < 1 || used.height < 1)) {
        const Viewer2DViewState state = panel->GetViewState();
        used.width = state.viewportWidth;
        used.height = state.viewportHeight;
    }
    Viewer2DSettings settings = CaptureViewer2DSettings(panel, config);
    settings.ResolveTopFixturesInverted(config);
    return MakeLayout2DViewDefinition(settings, used);
}

ScopedViewer2DState::ScopedViewer2DState(Viewer2DPanel* target, Viewer2DRenderPanel* targetRenderPanel,
                                         ConfigManager& config, const Viewer2DSettings& settings,
                                         Viewer2DPanel* sourcePanel, Viewer2DRenderPanel* sourceRenderPanel,
                                         bool writeViewToConfig)
    : config_(&config), target_(target), targetRenderPanel_(targetRenderPanel), sourcePanel_(sourcePanel),
      sourceRenderPanel_(sourceRenderPanel),
      captured_(CaptureViewer2DSettings(sourcePanel ? sourcePanel : target, config)),
      writeViewToConfig_(writeViewToConfig) {
    // Lives until the end of the constructor, so it covers the writes below. The capture in the
    // initialiser list has already run by then and holds the earlier settings.
    const ConfigManager::ScopedSuppressModified quiet(config);
    ApplyViewer2DSettings(target, targetRenderPanel, config, settings, writeViewToConfig, true);
}

ScopedViewer2DState::~ScopedViewer2DState() {
    // Runs while the weak references still point to the source panels; released first, they would
    // send the settings to the registered panels instead.
    Restore();
    target_.Release();
    targetRenderPanel_.Release();
    sourcePanel_.Release();
    sourceRenderPanel_.Release();
}

void ScopedViewer2DState::Restore() {
    if (!config_ || restored_) {
        return;
    }
    // Set before applying, since the notice sent from there may reach code that calls Restore
    // again; that call then returns at once.
    restored_ = true;
    // The reference is null both when the source panel was destroyed and when none was given. The
    // registered panel may be null as well, in which case only the configuration is restored.
    Viewer2DPanel* panel = sourcePanel_ ? sourcePanel_.get() : Viewer2DPanel::Instance();
    Viewer2DRenderPanel* renderPanel = sourceRenderPanel_ ? sourceRenderPanel_.get() : Viewer2DRenderPanel::Instance();
    const ConfigManager::ScopedSuppressModified quiet(*config_);
    ApplyViewer2DSettings(panel, renderPanel, *config_, captured_, writeViewToConfig_, true);
}

void FrameDefaultLayoutView(Viewer2DPanel& panel, const layouts::Layout2DViewDefinition& view, int width, int height) {
    // A camera counts as set only with both sides at least 1, so 800 x 0 is still framed. A
    // capture size below 1 leaves the panel as it is.
    if ((view.camera.viewportWidth >= 1 && view.camera.viewportHeight >= 1) || width < 1 || height < 1) {
        return;
    }
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float zoom = 1.0f;
    if (!panel.FitWholePlan(width, height, offsetX, offsetY, zoom)) {
        return;
    }
    // Starts from the current state so that only the offsets and the zoom change, and the view and
    // render mode stay.
    Viewer2DViewState state = panel.GetViewState();
    state.offsetX = offsetX;
    state.offsetY = offsetY;
    state.zoom = zoom;
    panel.SetViewState(state);
}

}  // namespace viewer2d
