#pragma once
// Puts a layout page canvas into its test frame, shows it and waits until it
// is on screen, fitted and has its GL context; false when that never came.

#include <wx/frame.h>
#include <wx/sizer.h>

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

}  // namespace layouttest
