/*
 * Collects the symbols a legend needs by letting the panel record a frame whose commands are
 * thrown away. What counts is the symbol cache the recording fills, from which a snapshot is then
 * taken. For two views the captures run one after the other on the same panel, so the last
 * snapshot covers both.
 */
#include "gui/layouts/layout_legend_capture.h"

#include <algorithm>

#include "core/config/config_manager.h"
#include "core/layouts/layout_render_cache.h"
#include "gui/viewer2d/viewer2d_panel.h"

std::vector<std::string> LegendModelKeys(const std::vector<viewer2d::SharedLayoutLegendItem>& items) {
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const viewer2d::SharedLayoutLegendItem& item : items) {
        // Keys keep the order of their first appearance, and items without a key are left out.
        if (!item.modelKey.empty() && std::find(keys.begin(), keys.end(), item.modelKey) == keys.end()) {
            keys.push_back(item.modelKey);
        }
    }
    return keys;
}

SymbolSnapshot CaptureLegendSymbolView(Viewer2DPanel* panel, ConfigManager& config, int view,
                                       const std::vector<std::string>* modelKeys) {
    layouts::ScopedHiddenLayerOverride allLayers(config);
    if (panel == nullptr) {
        return SymbolSnapshot{};
    }
    const int remembered = panel->GetViewState().view;
    const auto discard = [](CommandBuffer, const Viewer2DViewState&) {};
    // Puts the view back if the capture throws; on the normal path it is already restored before
    // the snapshot.
    struct RestoreView {
        Viewer2DPanel* panel;
        int view;
        ~RestoreView() { panel->SetView(view); }
    } restore{panel, remembered};
    panel->SetView(view);
    panel->CaptureNextFrame(discard, true, false);
    panel->SetView(remembered);
    // A null list means every symbol, while an empty list matches none.
    if (!modelKeys) {
        return panel->GetSymbolSnapshot();
    }
    return panel->GetSymbolSnapshot([modelKeys](const SymbolDefinition& definition) {
        return std::find(modelKeys->begin(), modelKeys->end(), definition.key.modelKey) != modelKeys->end();
    });
}

SymbolSnapshot CaptureLegendSymbolSnapshotWithAllLayers(Viewer2DPanel* panel, ConfigManager& config, bool bothViews,
                                                        const std::vector<std::string>* modelKeys) {
    if (!bothViews) {
        return CaptureLegendSymbolView(panel, config, panel ? panel->GetViewState().view : 0, modelKeys);
    }
    // The panel's symbol cache gathers the symbols of both captures; only
    // the second is copied out.
    const std::vector<std::string> none;
    // The empty list keeps this first call from copying symbols that nobody reads.
    CaptureLegendSymbolView(panel, config, static_cast<int>(Viewer2DView::Top), &none);
    return CaptureLegendSymbolView(panel, config, static_cast<int>(Viewer2DView::Front), modelKeys);
}
