#include "gui/layouts/layout_legend_capture.h"

#include "core/config/config_manager.h"
#include "core/layouts/layout_render_cache.h"
#include "gui/viewer2d/viewer2d_panel.h"

SymbolSnapshot CaptureLegendSymbolSnapshotWithAllLayers(Viewer2DPanel* panel, ConfigManager& config, bool bothViews) {
    layouts::ScopedHiddenLayerOverride allLayers(config);
    if (panel == nullptr) {
        return SymbolSnapshot{};
    }
    const int remembered = panel->GetViewState().view;
    // Only the symbols the frame defines are wanted, not the frame itself.
    const auto discard = [](CommandBuffer, const Viewer2DViewState&) {};
    struct RestoreView {
        Viewer2DPanel* panel;
        int view;
        ~RestoreView() { panel->SetView(view); }
    } restore{panel, remembered};
    if (bothViews) {
        panel->SetView(static_cast<int>(Viewer2DView::Top));
        panel->CaptureNextFrame(discard, true, false);
        panel->SetView(static_cast<int>(Viewer2DView::Front));
        panel->CaptureNextFrame(discard, true, false);
    } else {
        panel->SetView(remembered);
        panel->CaptureNextFrame(discard, true, false);
    }
    panel->SetView(remembered);
    return panel->GetSymbolSnapshot();
}

SymbolSnapshot CaptureLegendSymbolView(Viewer2DPanel* panel, ConfigManager& config, int view) {
    layouts::ScopedHiddenLayerOverride allLayers(config);
    if (panel == nullptr) {
        return SymbolSnapshot{};
    }
    const int remembered = panel->GetViewState().view;
    const auto discard = [](CommandBuffer, const Viewer2DViewState&) {};
    struct RestoreView {
        Viewer2DPanel* panel;
        int view;
        ~RestoreView() { panel->SetView(view); }
    } restore{panel, remembered};
    panel->SetView(view);
    panel->CaptureNextFrame(discard, true, false);
    panel->SetView(remembered);
    return panel->GetSymbolSnapshot();
}
