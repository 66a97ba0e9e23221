// The 2D render options and the settings scope against bare baselines in
// the same run:
// - a ScopedViewer2DState applied and restored (no panels) against two
//   WriteViewer2DSettingsToConfig calls of the same two settings: at most 2x;
// - the render options panel's LoadFromConfig against reading its settings
//   with CaptureViewer2DSettingsFromConfig: at most 3x;
// - one option change ("Show grid" toggled through its control) plus the
//   repaint of basic_festival's top plan (offscreen, 1600 x 900, read back)
//   against that repaint alone: at most 1.2x.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <wx/checkbox.h>
#include <wx/frame.h>

#include "bench_frame_scenes.h"
#include "bench_gui_main.h"
#include "core/config/config_manager.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "gui/viewer2d/viewer2d_render_panel.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"

namespace {

wxFrame* gHost = nullptr;

// The user's settings and a layout view's, which differ in most fields.
std::pair<Viewer2DSettings, Viewer2DSettings> TwoSettings() {
    ConfigManager& config = ConfigManager::Get();
    Viewer2DSettings user = viewer2d::CaptureViewer2DSettingsFromConfig(std::nullopt, config);
    Viewer2DSettings layout = user;
    layout.darkMode = !user.darkMode;
    layout.showGrid = !user.showGrid;
    layout.renderMode = (user.renderMode + 1) % 5;
    for (int i = 0; i < 9; ++i)
        layout.labelSwitches[i] = !user.labelSwitches[i];
    layout.labelFontSizeName = user.labelFontSizeName == 5.0f ? 4.0f : 5.0f;
    layout.hiddenLayers = {"Audio", "Truss"};
    return {user, layout};
}

void BM_TwoSettingsWrites(benchmark::State& state) {
    ConfigManager& config = ConfigManager::Get();
    const auto [user, layout] = TwoSettings();
    for (auto _ : state) {
        viewer2d::WriteViewer2DSettingsToConfig(config, layout, true);
        viewer2d::WriteViewer2DSettingsToConfig(config, user, true);
    }
}

void BM_ScopeApplyAndRestore(benchmark::State& state) {
    ConfigManager& config = ConfigManager::Get();
    const auto [user, layout] = TwoSettings();
    viewer2d::WriteViewer2DSettingsToConfig(config, user, true);
    for (auto _ : state) {
        viewer2d::ScopedViewer2DState scope(nullptr, nullptr, config, layout, nullptr, nullptr, true);
    }
}

void BM_CaptureSettingsFromConfig(benchmark::State& state) {
    const ConfigManager& config = ConfigManager::Get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(viewer2d::CaptureViewer2DSettingsFromConfig(std::nullopt, config));
    }
}

void BM_RenderPanelLoadFromConfig(benchmark::State& state) {
    Viewer2DPanel::SetInstance(nullptr);
    auto* panel = new Viewer2DRenderPanel(gHost);
    for (auto _ : state) {
        panel->LoadFromConfig();
    }
    panel->Destroy();
}

// basic_festival's top plan, framed, in the offscreen panel registered as
// the viewer the options resync.
void FestivalRepaint(benchmark::State& state, bool changeOption) {
    bench::BenchScene& scene = bench::Festival();
    if (!scene.ok) {
        state.SkipWithError("corpus files not available");
        return;
    }
    ConfigManager::Get().GetScene() = scene.scene;
    auto renderer = std::make_unique<Viewer2DOffscreenRenderer>(gHost);
    Viewer2DPanel* viewer = renderer->GetViewer();
    viewer->SetViewState(0, 0, 1, Viewer2DView::Top, Viewer2DRenderMode::ByDeviceType);
    console_sink::ScopedHandler quiet([](const std::string&) {});
    viewer->ZoomToFit();
    Viewer2DPanel::SetInstance(viewer);
    auto* options = new Viewer2DRenderPanel(gHost);
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    if (!viewer->CapturePixels(pixels, w, h)) {
        state.SkipWithError("no offscreen panel context");
    } else {
        wxCheckBox* grid = options->GetShowGridCheck();
        for (auto _ : state) {
            if (changeOption) {
                grid->SetValue(!grid->GetValue());
                wxCommandEvent event(wxEVT_CHECKBOX, grid->GetId());
                event.SetEventObject(grid);
                event.SetInt(grid->GetValue() ? 1 : 0);
                grid->GetEventHandler()->ProcessEvent(event);
            }
            viewer->CapturePixels(pixels, w, h);
        }
    }
    Viewer2DPanel::SetInstance(nullptr);
    options->Destroy();
}

void BM_FestivalRepaint(benchmark::State& state) { FestivalRepaint(state, false); }
void BM_FestivalOptionChangeAndRepaint(benchmark::State& state) { FestivalRepaint(state, true); }

BENCHMARK(BM_TwoSettingsWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopeApplyAndRestore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureSettingsFromConfig)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderPanelLoadFromConfig)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FestivalRepaint)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_FestivalOptionChangeAndRepaint)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunGuiBenchmarks(
        argc, argv, [] { gHost = new wxFrame(nullptr, wxID_ANY, "options bench"); },
        [] {
            gHost->Destroy();
            gHost = nullptr;
        });
}
