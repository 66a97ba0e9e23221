#pragma once
// Puts a layout page canvas into its test frame, shows it and waits until it
// is on screen, fitted and has its GL context; false when that never came.

#include <wx/frame.h>
#include <wx/sizer.h>

#include "core/layouts/layout_collection.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "tests/gui/shell/shell_test_support.h"

namespace layouttest {

inline bool ShowInHost(wxFrame* host, LayoutViewerPanel* panel) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    host->SetSizer(sizer);
    host->SetClientSize(1000, 700);
    host->Show();
    host->Layout();
    return shelltest::PumpUntil([&] { return panel->IsShownOnScreen() && !panel->IsFitPending(); }, 500) &&
           panel->EnsureGLContext();
}

// Puts the page into the process collection in place of one of its name,
// every element with its own id; the stored copy, null when it could not be
// added.
inline const layouts::LayoutDefinition* StorePage(const layouts::LayoutDefinition& page) {
    auto& collection = layouts::LayoutCollection::Instance();
    collection.RemoveLayout(page.name);
    layouts::LayoutDefinition head = page;
    head.view2dViews.clear();
    head.legendViews.clear();
    head.eventTables.clear();
    head.textViews.clear();
    head.imageViews.clear();
    if (!collection.AddLayout(head))
        return nullptr;
    for (const auto& e : page.view2dViews)
        collection.Update2DView(page.name, e);
    for (const auto& e : page.legendViews)
        collection.UpdateLegend(page.name, e);
    for (const auto& e : page.eventTables)
        collection.UpdateEventTable(page.name, e);
    for (const auto& e : page.textViews)
        collection.UpdateText(page.name, e);
    for (const auto& e : page.imageViews)
        collection.UpdateImage(page.name, e);
    for (const auto& layout : collection.GetLayouts())
        if (layout.name == page.name)
            return &layout;
    return nullptr;
}

}  // namespace layouttest
