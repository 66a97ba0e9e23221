// Frames of the 2D plan viewer's offscreen panel (Top, 1600 x 900, read
// back as pixels) against a bare draw of the same fixture triangles into a
// framebuffer of that size with the same read-back, for the imported
// basic_festival show and 5,000 generated fixtures. A full frame should stay
// within 3x the bare draw, and within 1.5x "BareOutlined": the same fills
// and outline edges (width 2) the plainest way, world-space buffers with
// one fill draw and one line draw; a frame during a pan step (no resource update,
// no labels) within 0.5x a full frame. Pans happen on an interactive panel
// only (the offscreen renderer never counts as interacting), so the pan
// step and the full frame it is compared with are drawn by an interactive
// panel with its own offscreen context, each frame moved by a pixel.
// "file_lookups" counts the file look-ups of the passes over the timed
// frames: an idle frame makes none. The "Direct" variants draw the same
// frames with the fixture pass issuing every fill and outline at once
// instead of deferring them (the same pixels, the way it was drawn before);
// "OneByOne" defers them but draws a repeated flush item by item, as before
// the merged draws.
// A pan frame shows the panel's last scene frame moved; the "Redrawn"
// variants draw the whole scene in every frame instead (as before), and the
// sweep pans on in one direction, 8 pixels a frame, so that the scene is
// drawn again whenever the moved image would leave an eighth uncovered. A
// drag frame moves 10 (or 40) selected fixtures a centimetre a frame and
// draws them over an image of the rest, so its cost grows with what moves.
#include <GL/glew.h>

#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/panel.h>

#include "bench_frame_scenes.h"
#include "bench_gui_main.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "viewer3d/renderer/scene_geometry_renderer.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

using bench::BenchScene;

constexpr int kWidth = 1600;
constexpr int kHeight = 900;

wxFrame* gHost = nullptr;

// The scene loaded and framed in `panel`.
bool Frame(benchmark::State& state, BenchScene& scene, Viewer2DPanel* panel) {
    if (!scene.ok) {
        state.SkipWithError("corpus files not available");
        return false;
    }
    ConfigManager::Get().GetScene() = scene.scene;
    panel->SetViewState(0, 0, 1, Viewer2DView::Top, Viewer2DRenderMode::ByDeviceType);
    console_sink::ScopedHandler quiet([](const std::string&) {});
    if (!panel->ZoomToFit()) {
        state.SkipWithError("nothing to frame");
        return false;
    }
    return true;
}

// The offscreen renderer with the scene loaded and framed.
std::unique_ptr<Viewer2DOffscreenRenderer> FramedRenderer(benchmark::State& state, BenchScene& scene) {
    auto renderer = std::make_unique<Viewer2DOffscreenRenderer>(gHost);
    if (!Frame(state, scene, renderer->GetViewer()))
        return nullptr;
    return renderer;
}

// An interactive panel drawing into its own offscreen context (as the
// offscreen renderer's, but with input) at the capture size.
struct InteractivePanel {
    wxPanel* host = nullptr;
    Viewer2DPanel* panel = nullptr;
    InteractivePanel() {
        host = new wxPanel(gHost, wxID_ANY, wxDefaultPosition, wxSize(1, 1));
        host->Hide();
        panel = new Viewer2DPanel(host, true, false, true);
        panel->SetSize(kWidth, kHeight);
        panel->SetClientSize(kWidth, kHeight);
    }
    ~InteractivePanel() { host->Destroy(); }
    InteractivePanel(const InteractivePanel&) = delete;
    InteractivePanel& operator=(const InteractivePanel&) = delete;
};

enum class Step { Idle, Pan, Sweep, Drag };

// Frames of the interactive panel, each one pixel to the side of the one
// before (or further on for a sweep, or with the selection moved for a
// drag); with `step` other than Idle every frame follows an interaction
// step.
void InteractiveFrame(benchmark::State& state, BenchScene& scene, Step step, bool deferred = true, bool image = true,
                      std::size_t dragged = 10) {
    InteractivePanel view;
    Viewer2DPanel* panel = view.panel;
    if (!Frame(state, scene, panel))
        return;
    panel->GetController().GetGeometryRenderer().SetDeferredDrawsEnabled(deferred);
    panel->SetPlanImageEnabled(image);
    if (step == Step::Drag) {
        std::vector<std::string> selected;
        for (const auto& [uuid, fixture] : ConfigManager::Get().GetScene().fixtures) {
            if (selected.size() < dragged)
                selected.push_back(uuid);
        }
        if (selected.empty()) {
            state.SkipWithError("no fixtures to drag");
            return;
        }
        ConfigManager::Get().SetSelectedFixtures(selected);
        panel->SetSelectedUuids(selected);
        panel->PressItem(PlanItemKind::Fixture, selected.front());
    }
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    if (!panel->CapturePixels(pixels, w, h)) {  // uploads everything
        state.SkipWithError("no offscreen panel context");
        return;
    }
    const Viewer2DViewState framed = panel->GetViewState();
    const std::uint64_t lookups = panel->GetController().GetPassFileLookupCount();
    const std::uint64_t fromImage = panel->GetPlanImageFrameCount();
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        const float shift = step == Step::Sweep ? 8.0f * float(frame) / framed.zoom : float(frame & 1);
        panel->SetViewState(framed.offsetX + (step == Step::Drag ? 0.0f : shift), framed.offsetY, framed.zoom,
                            Viewer2DView::Top, Viewer2DRenderMode::ByDeviceType);
        if (step != Step::Idle)
            panel->NoteInteraction();
        if (step == Step::Drag)
            panel->MoveSelectionBy(frame & 1 ? 0.01f : -0.01f, 0.0f, 0.0f);
        panel->CapturePixels(pixels, w, h);
    }
    state.counters["file_lookups"] = double(panel->GetController().GetPassFileLookupCount() - lookups);
    state.counters["from_image"] = double(panel->GetPlanImageFrameCount() - fromImage);
    if (step == Step::Drag)
        panel->FinishDrag();
}

void PanelFrame(benchmark::State& state, BenchScene& scene, bool overlays = true, bool deferred = true,
                bool mergedDraws = true) {
    auto renderer = FramedRenderer(state, scene);
    if (!renderer)
        return;
    Viewer2DPanel* panel = renderer->GetViewer();
    panel->GetController().GetGeometryRenderer().SetDeferredDrawsEnabled(deferred);
    panel->GetController().GetGeometryRenderer().SetMergedFillsEnabled(mergedDraws);
    if (!overlays) {
        // The scene alone: no grid, rulers or labels.
        Viewer2DRenderOverrides overrides;
        overrides.showGrid = false;
        overrides.showRuler = false;
        overrides.showLabels = false;
        overrides.active = true;
        panel->SetRenderOverrides(overrides);
    }
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    if (!panel->CapturePixels(pixels, w, h)) {  // uploads everything
        state.SkipWithError("no offscreen panel context");
        return;
    }
    panel->CapturePixels(pixels, w, h);  // builds the merged draws
    const std::uint64_t lookups = panel->GetController().GetPassFileLookupCount();
    const SceneGeometryRenderer& geometry = panel->GetController().GetGeometryRenderer();
    const std::uint64_t merged = geometry.GetMergedPlanFlushCount();
    for (auto _ : state)
        panel->CapturePixels(pixels, w, h);
    state.counters["file_lookups"] = double(panel->GetController().GetPassFileLookupCount() - lookups);
    state.counters["merged_flushes"] = double(geometry.GetMergedPlanFlushCount() - merged) / double(state.iterations());
}

// The same scene drawn the plainest way, with the plan's projection and the
// same read-back: the fixture meshes one glDrawElements each, or (`outlined`)
// their fills and outline edges, the triangles and the edge segments in world
// space, one fill draw and one line draw at the plan's outline width (2), no
// depth test.
void BareFloor(benchmark::State& state, BenchScene& scene, bool outlined) {
    auto renderer = FramedRenderer(state, scene);
    if (!renderer)
        return;
    const Viewer2DViewState view = renderer->GetViewer()->GetViewState();
    if (!bench::OffscreenContext(kWidth, kHeight)) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    Viewer3DController controller;
    console_sink::ScopedHandler quiet([](const std::string&) {});
    controller.UpdateResourcesIfDirty();
    auto projection = [&] {
        glViewport(0, 0, kWidth, kHeight);
        const double s = view.zoom * 25.0;
        const double hw = kWidth / s * 0.5, hh = kHeight / s * 0.5;
        const double ch = -view.offsetX / 25.0, cv = -view.offsetY / 25.0;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(ch - hw, ch + hw, cv - hh, cv + hh, -100.0, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
    };
    projection();
    controller.RenderScene(true, Viewer2DRenderMode::White, Viewer2DView::Top, false, 0, 0, 0, 0, false, true,
                           false);  // uploads everything
    const std::vector<bench::BareDraw> draws = bench::CollectBareDraws(controller);
    {
        std::optional<bench::WorldTriangles> fills;
        std::optional<bench::WorldOutlines> outlines;
        if (outlined) {
            fills.emplace(draws);
            outlines.emplace(draws);
        }
        std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
        for (auto _ : state) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            projection();
            if (outlined) {
                fills->Draw(false);
                glDisable(GL_DEPTH_TEST);
                outlines->Draw(2.0f);
            } else {
                bench::DrawBare(draws);
            }
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
        if (outlined) {
            state.counters["triangles"] = double(fills->Triangles());
            state.counters["segments"] = double(outlines->Segments());
        }
    }
    state.counters["meshes"] = double(draws.size());
    controller.ReleaseGpuObjects();
}
void Bare(benchmark::State& state, BenchScene& scene) { BareFloor(state, scene, false); }
void BareOutlined(benchmark::State& state, BenchScene& scene) { BareFloor(state, scene, true); }

void BM_Bare_Festival(benchmark::State& state) { Bare(state, bench::Festival()); }
void BM_BareOutlined_Festival(benchmark::State& state) { BareOutlined(state, bench::Festival()); }
void BM_PlanFrame_Festival(benchmark::State& state) { PanelFrame(state, bench::Festival()); }
void BM_PlanFrameDirect_Festival(benchmark::State& state) { PanelFrame(state, bench::Festival(), true, false); }
void BM_PlanSceneOnly_Festival(benchmark::State& state) { PanelFrame(state, bench::Festival(), false); }
void BM_PlanSceneOnlyOneByOne_Festival(benchmark::State& state) {
    PanelFrame(state, bench::Festival(), false, true, false);
}
void BM_InteractiveFrame_Festival(benchmark::State& state) { InteractiveFrame(state, bench::Festival(), Step::Idle); }
void BM_PlanPanFrame_Festival(benchmark::State& state) { InteractiveFrame(state, bench::Festival(), Step::Pan); }
void BM_PlanPanFrameRedrawn_Festival(benchmark::State& state) {
    InteractiveFrame(state, bench::Festival(), Step::Pan, true, false);
}
void BM_PlanPanFrameDirect_Festival(benchmark::State& state) {
    InteractiveFrame(state, bench::Festival(), Step::Pan, false, false);
}
void BM_PlanPanSweep_Festival(benchmark::State& state) { InteractiveFrame(state, bench::Festival(), Step::Sweep); }
void BM_PlanDragFrame_Festival(benchmark::State& state) { InteractiveFrame(state, bench::Festival(), Step::Drag); }
void BM_PlanDragFrameRedrawn_Festival(benchmark::State& state) {
    InteractiveFrame(state, bench::Festival(), Step::Drag, true, false);
}
void BM_PlanDrag40Frame_Festival(benchmark::State& state) {
    InteractiveFrame(state, bench::Festival(), Step::Drag, true, true, 40);
}
void BM_Bare_5000Fixtures(benchmark::State& state) { Bare(state, bench::Generated()); }
void BM_BareOutlined_5000Fixtures(benchmark::State& state) { BareOutlined(state, bench::Generated()); }
void BM_PlanFrame_5000Fixtures(benchmark::State& state) { PanelFrame(state, bench::Generated()); }
void BM_PlanFrameDirect_5000Fixtures(benchmark::State& state) { PanelFrame(state, bench::Generated(), true, false); }
void BM_InteractiveFrame_5000Fixtures(benchmark::State& state) {
    InteractiveFrame(state, bench::Generated(), Step::Idle);
}
void BM_PlanPanFrame_5000Fixtures(benchmark::State& state) { InteractiveFrame(state, bench::Generated(), Step::Pan); }
BENCHMARK(BM_Bare_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOutlined_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanFrame_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanFrameDirect_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanSceneOnly_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanSceneOnlyOneByOne_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InteractiveFrame_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanPanFrame_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanPanFrameRedrawn_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanPanFrameDirect_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanPanSweep_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanDragFrame_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanDragFrameRedrawn_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanDrag40Frame_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOutlined_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanFrame_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanFrameDirect_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InteractiveFrame_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanPanFrame_5000Fixtures)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunGuiBenchmarks(
        argc, argv, [] { gHost = new wxFrame(nullptr, wxID_ANY, "plan bench"); },
        [] {
            gHost->Destroy();
            gHost = nullptr;
        });
}
