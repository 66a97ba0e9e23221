// One frame of the renderer core (RenderScene into a 1280 x 720 framebuffer
// object plus glFinish) against a bare draw of the same triangles from the
// same buffers (one glDrawElements per mesh, one colour, no lighting, no
// outlines), for the imported basic_festival show and 5,000 generated
// fixtures on three corpus GDTF files with 200 trusses and 500 supports.
// "standard" should stay within 3x the bare draw and within 2x "textured".
// Runs on an offscreen EGL context (Mesa, surfaceless).
#include <GL/glew.h>

#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "bench_corpus.h"
#include "bench_frame_scenes.h"
#include "bench_generated_scene.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "mvr/import/mvr_importer.h"
#include "viewer3d/renderer/render_frame.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/resources/model_path_resolver.h"

namespace fs = std::filesystem;

namespace {

using bench::BenchScene;
using bench::Camera;
using bench::Festival;
using bench::Generated;
using bench::Prepare;

void Frame(benchmark::State& state, BenchScene& scene, const char* style) {
    Viewer3DController controller;
    if (!Prepare(state, scene, controller)) return;
    ConfigManager::Get().SetValue("viewer3d_render_style", style);
    const auto frame = [&]() {
        glClearColor(0.13f, 0.14f, 0.16f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        Camera(controller);
        controller.RenderScene(false, Viewer2DRenderMode::White, Viewer2DView::Top, true, 0, 0.35f, 0.35f, 0.35f,
                               false, false, false);
        glFinish();
    };
    frame();  // uploads
    for (auto _ : state) frame();
    controller.ReleaseGpuObjects();
    ConfigManager::Get().SetValue("viewer3d_render_style", "standard");
}

// One glDrawElements per mesh of every fixture part, same buffers.
void Bare(benchmark::State& state, BenchScene& scene) {
    Viewer3DController controller;
    if (!Prepare(state, scene, controller)) return;
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Camera(controller);
        controller.RenderScene(false, Viewer2DRenderMode::White, Viewer2DView::Top, false, 0, 0.35f, 0.35f, 0.35f,
                               false, false, false);  // uploads everything
    }
    const std::vector<bench::BareDraw> draws = bench::CollectBareDraws(controller);
    for (auto _ : state) {
        glClearColor(0.13f, 0.14f, 0.16f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Camera(controller);
        bench::DrawBare(draws);
        glFinish();
    }
    state.counters["meshes"] = double(draws.size());
    controller.ReleaseGpuObjects();
}

void BM_Bare_Festival(benchmark::State& state) { Bare(state, Festival()); }
void BM_Standard_Festival(benchmark::State& state) { Frame(state, Festival(), "standard"); }
void BM_Textured_Festival(benchmark::State& state) { Frame(state, Festival(), "textured"); }
void BM_White_Festival(benchmark::State& state) { Frame(state, Festival(), "white"); }
void BM_Bare_5000Fixtures(benchmark::State& state) { Bare(state, Generated()); }
void BM_Standard_5000Fixtures(benchmark::State& state) { Frame(state, Generated(), "standard"); }
void BM_Textured_5000Fixtures(benchmark::State& state) { Frame(state, Generated(), "textured"); }
BENCHMARK(BM_Bare_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Standard_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Textured_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_White_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Standard_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Textured_5000Fixtures)->Unit(benchmark::kMillisecond);

}  // namespace
