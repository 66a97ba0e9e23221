#pragma once
// A shown 1000 x 700 layout page canvas for the layout benchmarks: its own
// frame and offscreen plan renderer, the given element renderers and page,
// and a current GL context (`ok`).

#include <GL/glew.h>

#include <memory>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include "core/layouts/layout_canvas.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/viewer2d/viewer2d_panel.h"

struct BenchLayoutCanvas {
    wxFrame* frame = nullptr;
    std::unique_ptr<Viewer2DOffscreenRenderer> renderer;
    LayoutViewerPanel* panel = nullptr;
    bool ok = false;
};

inline BenchLayoutCanvas MakeBenchLayoutCanvas(const LayoutElementRenderers& renderers,
                                               const layouts::LayoutDefinition& page) {
    BenchLayoutCanvas made;
    made.frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxDefaultSize);
    made.renderer = std::make_unique<Viewer2DOffscreenRenderer>(made.frame);
    Viewer2DOffscreenRenderer* renderer = made.renderer.get();
    LayoutViewerPanel::SetOffscreenRendererSource([renderer] { return renderer; });
    made.panel = new LayoutViewerPanel(made.frame);
    made.frame->SetClientSize(1000, 700);
    made.frame->Show();
    for (int i = 0; i < 50 && !made.panel->IsShownOnScreen(); ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    made.panel->SetElementRenderers(renderers);
    made.panel->SetLayout(page);
    made.ok = made.panel->EnsureGLContext();
    return made;
}
