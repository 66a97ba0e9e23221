// One frame of the renderer core (RenderScene into a 1280 x 720 framebuffer
// object plus glFinish) against a bare draw of the same triangles from the
// same buffers (one glDrawElements per mesh, one colour, no lighting, no
// outlines), for the imported basic_festival show and 5,000 generated
// fixtures on three corpus GDTF files with 200 trusses and 500 supports.
// "standard" should stay within 3x the bare draw and within 2x "textured".
// Culling: the generated scene seen from above so that about 500, 1,250 and
// 5,000 fixtures are in view (the 5,000 frame within 12x the 500 one), and
// the 500-fixture view against a scene made of just the items it shows, from
// the same camera (within 1.5x).
// The floor of a frame: its triangles in world space in one vertex and one
// index buffer, one glDrawElements with a shader that only places the
// corners, with and without back faces ("BareCulled", "BareUnculled"); a
// standard frame should stay within 1.5x the culled floor, and its time per
// triangle flat from 1,000 to 20,000 generated fixtures (past the scene's
// part cap a fixture is its box). "OneByOne" draws every fill on its own
// with its back faces, as frames were drawn before the merged fills.
// Runs on an offscreen EGL context (Mesa, surfaceless).
#include <GL/glew.h>

#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "bench_corpus.h"
#include "bench_frame_scenes.h"
#include "bench_generated_scene.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "mvr/import/mvr_importer.h"
#include "viewer3d/renderer/merged_fills.h"
#include "viewer3d/renderer/render_frame.h"
#include "viewer3d/renderer/scene_geometry_renderer.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/resources/model_path_resolver.h"

namespace fs = std::filesystem;

namespace {

using bench::BenchScene;
using bench::Camera;
using bench::Festival;
using bench::Generated;
using bench::OffscreenContext;
using bench::Prepare;

// Pixels of the last frame off the clear colour: shows that a draw drew.
double CoveredPixels() {
    std::vector<unsigned char> pixels(std::size_t{1280} * 720 * 4);
    glReadPixels(0, 0, 1280, 720, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    double covered = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        covered += pixels[i] != 33 || pixels[i + 1] != 36 || pixels[i + 2] != 41 ? 1.0 : 0.0;
    }
    return covered;
}

// One 3D frame with the grid, from the camera `camera` sets, finished.
template <typename SetCamera>
void DrawFrame(Viewer3DController& controller, SetCamera camera, bool grid = true) {
    glClearColor(0.13f, 0.14f, 0.16f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    camera();
    controller.RenderScene(false, Viewer2DRenderMode::White, Viewer2DView::Top, grid, 0, 0.35f, 0.35f, 0.35f, false,
                           false, false);
    glFinish();
}

// `merged` off: every fill drawn on its own with its back faces, as before.
// `grid` off: the scene alone, the work the bare floor does.
void Frame(benchmark::State& state, BenchScene& scene, const char* style, bool mergedFills = true, bool grid = true) {
    Viewer3DController controller;
    if (!Prepare(state, scene, controller))
        return;
    controller.GetGeometryRenderer().SetMergedFillsEnabled(mergedFills);
    ConfigManager::Get().SetValue("viewer3d_render_style", style);
    const auto frame = [&]() {
        DrawFrame(
            controller, [&]() { Camera(controller); }, grid);
    };
    frame();  // uploads
    frame();  // builds the merged fills
    const MergedFills& merged = controller.GetGeometryRenderer().GetMergedFills();
    const std::uint64_t mergedDraws = merged.MergedDrawCount(), directDraws = merged.DirectDrawCount();
    for (auto _ : state)
        frame();
    state.counters["merged_draws"] = double(merged.MergedDrawCount() - mergedDraws) / double(state.iterations());
    state.counters["direct_draws"] = double(merged.DirectDrawCount() - directDraws) / double(state.iterations());
    state.counters["merged_triangles"] = double(merged.BuiltTriangles());
    state.counters["merged_vertices"] = double(merged.BuiltVertices());
    state.counters["covered_pixels"] = CoveredPixels();
    controller.ReleaseGpuObjects();
    ConfigManager::Get().SetValue("viewer3d_render_style", "standard");
}

// One glDrawElements per mesh of every fixture part and of every scene
// object drawn from a model file, same buffers.
void Bare(benchmark::State& state, BenchScene& scene) {
    Viewer3DController controller;
    if (!Prepare(state, scene, controller))
        return;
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
    state.counters["covered_pixels"] = CoveredPixels();
    controller.ReleaseGpuObjects();
}

// Straight down onto the generated grid (fixtures 6 m up), from a height
// that shows about `fixtures` of them.
void TopDownCamera(double fixtures) {
    // 0.25 m² a fixture; the view at height h covers 4 h² tan²(22.5°) 16/9.
    const double t = std::tan(22.5 * 3.14159265358979323846 / 180.0);
    const double h = std::sqrt(fixtures * 0.25 / (4.0 * t * t * 16.0 / 9.0));
    const double cx = 24.75, cy = 12.25;  // the middle of the 100 x 50 grid
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1280.0 / 720.0, 0.05, 200.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(cx, cy, 6.0 + h, cx, cy, 6.0, 0, 1, 0);
}

void CulledFrame(benchmark::State& state, const MvrScene& scene, double inView) {
    if (!OffscreenContext()) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    ConfigManager::Get().GetScene() = scene;
    ConfigManager::Get().SetValue("render_culling_enabled", "1");
    Viewer3DController controller;
    {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        controller.UpdateResourcesIfDirty();
    }
    const auto frame = [&]() { DrawFrame(controller, [&]() { TopDownCamera(inView); }); };
    frame();  // uploads
    frame();  // builds the merged fills
    for (auto _ : state)
        frame();
    double fixtures = 0;
    for (const std::string& uuid : controller.GetLastFrameDrawnItems())
        fixtures += double(scene.fixtures.count(uuid));
    state.counters["fixtures_drawn"] = fixtures;
    state.counters["items_drawn"] = double(controller.GetLastFrameDrawnItems().size());
    controller.ReleaseGpuObjects();
}

// The items of the generated scene that a frame framing about 500 fixtures
// draws, as a scene of their own.
const MvrScene& InViewOf500() {
    static const MvrScene subset = [] {
        MvrScene s;
        BenchScene& all = Generated();
        if (!all.ok || !OffscreenContext())
            return s;
        ConfigManager::Get().GetScene() = all.scene;
        ConfigManager::Get().SetValue("render_culling_enabled", "1");
        Viewer3DController controller;
        {
            console_sink::ScopedHandler quiet([](const std::string&) {});
            controller.UpdateResourcesIfDirty();
        }
        DrawFrame(controller, []() { TopDownCamera(500); });
        s.basePath = all.scene.basePath;
        s.supports = all.scene.supports;
        for (const std::string& uuid : controller.GetLastFrameDrawnItems()) {
            if (const auto f = all.scene.fixtures.find(uuid); f != all.scene.fixtures.end())
                s.fixtures.insert(*f);
            if (const auto t = all.scene.trusses.find(uuid); t != all.scene.trusses.end())
                s.trusses.insert(*t);
        }
        controller.ReleaseGpuObjects();
        return s;
    }();
    return subset;
}

void BM_Culled_5000Fixtures(benchmark::State& state) {
    if (!Generated().ok) {
        state.SkipWithError("corpus files not available");
        return;
    }
    CulledFrame(state, Generated().scene, double(state.range(0)));
}

void BM_OnlyInView_500Fixtures(benchmark::State& state) {
    if (!Generated().ok) {
        state.SkipWithError("corpus files not available");
        return;
    }
    CulledFrame(state, InViewOf500(), 500);
}

// The frame's triangles in world space, one draw (WorldTriangles), with and
// without back faces.
void BareWorld(benchmark::State& state, BenchScene& scene, bench::WorldTriangles::Cull cull) {
    Viewer3DController controller;
    if (!Prepare(state, scene, controller))
        return;
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Camera(controller);
        controller.RenderScene(false, Viewer2DRenderMode::White, Viewer2DView::Top, false, 0, 0.35f, 0.35f, 0.35f,
                               false, false, false);  // uploads everything
    }
    const bench::WorldTriangles world(bench::CollectBareDraws(controller));
    for (auto _ : state) {
        glClearColor(0.13f, 0.14f, 0.16f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Camera(controller);
        world.Draw(cull);
        glFinish();
    }
    state.counters["triangles"] = double(world.Triangles());
    state.counters["culled_meshes_triangles"] = double(world.ClosedTriangles());
    state.counters["ns_per_triangle"] = benchmark::Counter(double(world.Triangles()) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["covered_pixels"] = CoveredPixels();
    controller.ReleaseGpuObjects();
}

// The generated rig with `count` fixtures (200 trusses, 500 supports).
BenchScene& GeneratedWith(int count) {
    static std::map<int, BenchScene> scenes;
    const auto [it, fresh] = scenes.try_emplace(count);
    if (fresh) {
        if (count == 5000) {
            it->second = Generated();
        } else {
            it->second.scene = Generated().scene;
            it->second.scene.fixtures.clear();
            it->second.ok = Generated().ok &&
                            bench::AddGeneratedFixtures(
                                it->second.scene, bench::Folders().root / ("generated" + std::to_string(count)), count);
        }
    }
    return it->second;
}

// A standard frame of `count` generated fixtures, its time per triangle of
// the same frame's world-space floor.
void StandardWith(benchmark::State& state) {
    BenchScene& scene = GeneratedWith(int(state.range(0)));
    Viewer3DController controller;
    if (!Prepare(state, scene, controller))
        return;
    const auto frame = [&]() { DrawFrame(controller, [&]() { Camera(controller); }); };
    frame();  // uploads
    frame();  // builds the merged fills
    std::size_t triangles = 0;
    for (const bench::BareDraw& d : bench::CollectBareDraws(controller))
        triangles += d.mesh->indices.size() / 3;
    for (auto _ : state)
        frame();
    state.counters["triangles"] = double(triangles);
    state.counters["ns_per_triangle"] = benchmark::Counter(double(triangles) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    controller.ReleaseGpuObjects();
}

void BareWorldWith(benchmark::State& state) {
    BareWorld(state, GeneratedWith(int(state.range(0))), bench::WorldTriangles::Cull::All);
}

void BM_Bare_Festival(benchmark::State& state) { Bare(state, Festival()); }
using Cull = bench::WorldTriangles::Cull;
void BM_BareCulled_Festival(benchmark::State& state) { BareWorld(state, Festival(), Cull::All); }
void BM_BareUnculled_Festival(benchmark::State& state) { BareWorld(state, Festival(), Cull::None); }
// The back faces the frame leaves out, and no others: the same picture.
void BM_BareCulledAsTheFrame_Festival(benchmark::State& state) { BareWorld(state, Festival(), Cull::AsTheFrame); }
void BM_BareCulled_5000Fixtures(benchmark::State& state) { BareWorld(state, Generated(), Cull::All); }
void BM_BareUnculled_5000Fixtures(benchmark::State& state) { BareWorld(state, Generated(), Cull::None); }
void BM_BareCulledAsTheFrame_5000Fixtures(benchmark::State& state) { BareWorld(state, Generated(), Cull::AsTheFrame); }
void BM_Standard_Festival(benchmark::State& state) { Frame(state, Festival(), "standard"); }
void BM_StandardWithoutGrid_Festival(benchmark::State& state) { Frame(state, Festival(), "standard", true, false); }
void BM_StandardOneByOne_Festival(benchmark::State& state) { Frame(state, Festival(), "standard", false); }
// What a change costs: the merged fills forgotten, then the frame that
// notes the fills (drawn one by one) and the one that builds the buffers.
void BM_StandardRebuilt_Festival(benchmark::State& state) {
    Viewer3DController controller;
    if (!Prepare(state, Festival(), controller))
        return;
    const auto frame = [&]() { DrawFrame(controller, [&]() { Camera(controller); }); };
    frame();  // uploads
    for (auto _ : state) {
        controller.GetGeometryRenderer().InvalidateMergedFills();
        frame();
        frame();
    }
    state.counters["builds"] = double(controller.GetGeometryRenderer().GetMergedFills().BuildCount());
    controller.ReleaseGpuObjects();
}
void BM_StandardOneByOne_5000Fixtures(benchmark::State& state) { Frame(state, Generated(), "standard", false); }
void BM_Textured_Festival(benchmark::State& state) { Frame(state, Festival(), "textured"); }
void BM_White_Festival(benchmark::State& state) { Frame(state, Festival(), "white"); }
void BM_Bare_5000Fixtures(benchmark::State& state) { Bare(state, Generated()); }
void BM_Standard_5000Fixtures(benchmark::State& state) { Frame(state, Generated(), "standard"); }
void BM_Textured_5000Fixtures(benchmark::State& state) { Frame(state, Generated(), "textured"); }
BENCHMARK(BM_Bare_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCulled_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCulledAsTheFrame_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareUnculled_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Standard_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardWithoutGrid_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardOneByOne_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardRebuilt_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Textured_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_White_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCulled_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCulledAsTheFrame_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareUnculled_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Standard_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardOneByOne_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Textured_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Culled_5000Fixtures)->Arg(500)->Arg(1250)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnlyInView_500Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(StandardWith)->Name("BM_Standard_Fixtures")->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BareWorldWith)
    ->Name("BM_BareCulled_Fixtures")
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
