/*
 * Implements three panes that log the refresh calls made on them and reload nothing. Each class
 * has one process-wide slot that SetInstance fills and Instance reads. Constructing a pane doesn't
 * fill the slot, so its creator has to register it before others can find it.
 */
#include "gui/standins/side_panels.h"

namespace {
LayerPanel* gLayerPanel = nullptr;
SummaryPanel* gSummaryPanel = nullptr;
RiggingPanel* gRiggingPanel = nullptr;
}  // namespace

LayerPanel::LayerPanel(wxWindow* parent, bool withButtons, ConfigManager*)
    : wxPanel(parent, wxID_ANY), withButtons_(withButtons) {}
LayerPanel::~LayerPanel() {
    // The check leaves the slot alone when another pane has been registered since, so destroying
    // an old pane after its replacement was installed doesn't unregister the new one.
    if (gLayerPanel == this) {
        gLayerPanel = nullptr;
    }
}
LayerPanel* LayerPanel::Instance() { return gLayerPanel; }
void LayerPanel::SetInstance(LayerPanel* panel) { gLayerPanel = panel; }
void LayerPanel::ReloadLayers() { calls.Record("ReloadLayers"); }

SummaryPanel::SummaryPanel(wxWindow* parent, ConfigManager*, ConfigManager*) : wxPanel(parent, wxID_ANY) {}
SummaryPanel::~SummaryPanel() {
    if (gSummaryPanel == this) {
        gSummaryPanel = nullptr;
    }
}
SummaryPanel* SummaryPanel::Instance() { return gSummaryPanel; }
void SummaryPanel::SetInstance(SummaryPanel* panel) { gSummaryPanel = panel; }
void SummaryPanel::ShowFixtureSummary() { calls.Record("ShowFixtureSummary"); }
void SummaryPanel::ShowTrussSummary() { calls.Record("ShowTrussSummary"); }
void SummaryPanel::ShowHoistSummary() { calls.Record("ShowHoistSummary"); }
void SummaryPanel::ShowObjectSummary() { calls.Record("ShowObjectSummary"); }

RiggingPanel::RiggingPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {}
RiggingPanel::~RiggingPanel() {
    if (gRiggingPanel == this) {
        gRiggingPanel = nullptr;
    }
}
RiggingPanel* RiggingPanel::Instance() { return gRiggingPanel; }
void RiggingPanel::SetInstance(RiggingPanel* panel) { gRiggingPanel = panel; }
void RiggingPanel::RefreshData() { calls.Record("RefreshData"); }
