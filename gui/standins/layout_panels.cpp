#include "gui/standins/layout_panels.h"

wxDEFINE_EVENT(EVT_LAYOUT_SELECTED, wxCommandEvent);
wxDEFINE_EVENT(EVT_LAYOUT_RENDER_READY, wxCommandEvent);
wxDEFINE_EVENT(EVT_LAYOUT_VIEW_EDIT_REQUESTED, wxCommandEvent);
wxDEFINE_EVENT(EVT_LAYOUT_VIEW_SELECTED, wxCommandEvent);

namespace {
LayoutPanel* gLayoutPanel = nullptr;
}  // namespace

LayoutPanel::LayoutPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {}
LayoutPanel::~LayoutPanel() {
    if (gLayoutPanel == this) {
        gLayoutPanel = nullptr;
    }
}
LayoutPanel* LayoutPanel::Instance() { return gLayoutPanel; }
void LayoutPanel::SetInstance(LayoutPanel* panel) { gLayoutPanel = panel; }
void LayoutPanel::ReloadLayouts() { calls.Record("ReloadLayouts"); }

LayoutViewerPanel::LayoutViewerPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {}

void LayoutViewerPanel::SetLayout(const layouts::LayoutDefinition& layout) {
    calls.Record("SetLayout");
    layout_ = layout;
    selectedView_.reset();
}

const layouts::Layout2DViewDefinition* LayoutViewerPanel::GetSelectedViewElement() {
    calls.Record("GetSelectedViewElement");
    if (!layout_ || layout_->view2dViews.empty()) {
        return nullptr;
    }
    if (!selectedView_ || *selectedView_ >= layout_->view2dViews.size()) {
        selectedView_ = 0;
    }
    return &layout_->view2dViews[*selectedView_];
}

void LayoutViewerPanel::InvalidateRenderCache() { calls.Record("InvalidateRenderCache"); }
void LayoutViewerPanel::RefreshLegendData() { calls.Record("RefreshLegendData"); }
bool LayoutViewerPanel::DeleteSelectedElement() {
    calls.Record("DeleteSelectedElement");
    if (!layout_ || !selectedView_ || *selectedView_ >= layout_->view2dViews.size()) {
        return false;
    }
    layout_->view2dViews.erase(layout_->view2dViews.begin() + static_cast<std::ptrdiff_t>(*selectedView_));
    selectedView_.reset();
    return true;
}

void LayoutViewerPanel::SelectViewElement(std::optional<std::size_t> index) { selectedView_ = index; }
