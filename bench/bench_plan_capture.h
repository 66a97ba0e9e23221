#pragma once
// basic_festival's 2D plan captured once through the offscreen plan panel
// (Top, 1600 x 900, zoomed to fit, symbol instances and grid as the print
// uses them), for the PDF benchmarks.
#include <GL/glew.h>

#include <string>

#include <wx/window.h>

#include "bench_frame_scenes.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "viewer2d/canvas/command_buffer.h"
#include "viewer2d/canvas/symbol_cache.h"
#include "gui/viewer2d/viewer2d_panel.h"

namespace bench {

struct PlanCapture {
    CommandBuffer buffer;
    Viewer2DViewState view;
    SymbolSnapshot symbols;
    bool ok = false;
};

inline PlanCapture CaptureFestivalPlan(wxWindow* host) {
    PlanCapture c;
    BenchScene& scene = Festival();
    if (!scene.ok) {
        return c;
    }
    ConfigManager::Get().GetScene() = scene.scene;
    Viewer2DOffscreenRenderer renderer(host);
    Viewer2DPanel* panel = renderer.GetViewer();
    panel->SetViewState(0, 0, 1, Viewer2DView::Top, Viewer2DRenderMode::ByDeviceType);
    console_sink::ScopedHandler quiet([](const std::string&) {});
    renderer.SetCaptureSize(wxSize(1600, 900));
    panel->ZoomToFit();
    panel->CaptureNextFrame(
        [&c](CommandBuffer buffer, const Viewer2DViewState& view) {
            c.buffer = std::move(buffer);
            c.view = view;
        },
        true, true);
    c.symbols = panel->GetSymbolSnapshot();
    c.ok = !c.buffer.commands.empty();
    return c;
}

}  // namespace bench
