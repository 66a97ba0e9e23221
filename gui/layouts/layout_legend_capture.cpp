#include "gui/layouts/layout_legend_capture.h"

#include "core/config/config_manager.h"
#include "core/layouts/layout_render_cache.h"
#include "gui/viewer2d/viewer2d_panel.h"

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

SymbolSnapshot CaptureLegendSymbolSnapshotWithAllLayers(Viewer2DPanel* panel, ConfigManager& config, bool bothViews) {
    if (!bothViews) {
        return CaptureLegendSymbolView(panel, config, panel ? panel->GetViewState().view : 0);
    }
    // The panel's symbol cache gathers the symbols of both captures.
    CaptureLegendSymbolView(panel, config, static_cast<int>(Viewer2DView::Top));
    return CaptureLegendSymbolView(panel, config, static_cast<int>(Viewer2DView::Front));
}
