#include "gui/standins/layout_panels.h"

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
