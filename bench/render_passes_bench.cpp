// Plan frames through the item passes (RenderScene of the top plan into a
// 1280 x 720 framebuffer object, glFinish) on an offscreen EGL context, each
// against the same plan unrecorded in the same run:
// - recorded with symbol instances (one "SymbolInstance" per item square to
//   the view): at most 1.5x for the 5,000 generated fixtures and
//   basic_festival, at most 2x for demo_show;
// - rendered for a layout page when no GDTF holds an SVG view: at most 1.2x,
//   with no file read after the first frame (counter "file_lookups").
#include <GL/glew.h>

#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "bench_corpus.h"
#include "bench_egl_context.h"
#include "bench_generated_scene.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "mvr/import/mvr_importer.h"
#include "viewer2d/canvas/command_buffer.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace fs = std::filesystem;

namespace {

// Made on the first call and kept until the program ends, so the files generated under its root
// outlive the scenes that name them.
bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders("cvbench_passes_");
    return folders;
}

// A scene with its import result: ok stays false when the file is missing or the import fails, and
// Plan then skips the benchmark.
struct BenchScene {
    MvrScene scene;
    bool ok = false;
};

BenchScene Imported(const char* relative) {
    BenchScene b;
    // Called for its effect alone: the folders exist before the importer and ConfigManager are
    // used below.
    Folders();
    const fs::path file = bench::CorpusFile(relative);
    if (!fs::exists(file))
        return b;
    console_sink::ScopedHandler quiet([](const std::string&) {});
    b.ok = MvrImporter::ImportFromFile(PathToUtf8String(file), false, false);
    // The importer fills the ConfigManager's scene, which Plan overwrites for each benchmark, so a
    // copy is kept here.
    b.scene = ConfigManager::Get().GetScene();
    return b;
}

// The library may call a benchmark function several times while it settles the iteration count;
// the static keeps that to one import, made only if a festival benchmark runs.
BenchScene& Festival() {
    static BenchScene s = Imported("BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
    return s;
}

BenchScene& DemoShow() {
    static BenchScene s = Imported("open-stage__python-mvr/tests/demo_show.mvr");
    return s;
}

BenchScene& Generated() {
    static BenchScene s = [] {
        BenchScene b;
        // Fills the scene directly, with no import and no copy out of the ConfigManager.
        b.ok = bench::AddGeneratedFixtures(b.scene, Folders().root / "generated", 5000);
        return b;
    }();
    return s;
}

// An orthographic top plan around every box.
void PlanCamera(const Viewer3DController& controller) {
    BoundingBox box;
    for (const BoundsCache* cache :
         {&controller.GetFixtureBounds(), &controller.GetTrussBounds(), &controller.GetSceneObjectBounds()}) {
        for (const auto& [uuid, item] : *cache)
            box.Add(item);
    }
    const double cx = (box.minX + box.maxX) / 2, cy = (box.minY + box.maxY) / 2;
    // Half the view width, widened if the height needs it. Items spanning 20 by 18 need 18 * 1280
    // / 720 = 32 across, so half is 32 / 2 + 1 = 17, and the half height of 17 * 720 / 1280 = 9.56
    // covers the 9 needed.
    const double half = std::max<double>(box.maxX - box.minX, (box.maxY - box.minY) * 1280.0 / 720.0) / 2 + 1.0;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With the identity modelview the view looks down the z axis; whatever lies beyond 1000 units
    // above or below the origin is clipped.
    glOrtho(cx - half, cx + half, cy - half * 720.0 / 1280.0, cy + half * 720.0 / 1280.0, -1000.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Plain is the baseline, Recorded also captures the frame to a canvas, and Layout changes only the
// last argument of RenderScene.
enum class Mode { Plain, Recorded, Layout };

void Plan(benchmark::State& state, BenchScene& scene, Mode mode) {
    if (!scene.ok) {
        state.SkipWithError("corpus files not available");
        return;
    }
    // The context has to exist before the controller and the GL calls of the frame below.
    if (!bench::OffscreenContext(1280, 720)) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    // The controller is handed no scene, so the one to draw is put here first, replacing what an
    // earlier import or benchmark left.
    ConfigManager::Get().GetScene() = scene.scene;
    Viewer3DController controller;
    {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        controller.UpdateResourcesIfDirty();
    }
    CommandBuffer buffer;
    RecordingCanvas canvas(buffer);
    const auto frame = [&]() {
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Worked out again in every frame and every mode, so its walk over the bounds weighs on
        // both sides of each comparison.
        PlanCamera(controller);
        if (mode == Mode::Recorded) {
            canvas.BeginFrame();
            canvas.SetTransform(Transform2D{1.0f, 0.0f, 0.0f});
            controller.SetCaptureTarget(&canvas, Viewer2DView::Top, false, true);
        }
        controller.RenderScene(true, Viewer2DRenderMode::ByDeviceType, Viewer2DView::Top, false, 0, 0.35f, 0.35f, 0.35f,
                               false, true, mode == Mode::Layout);
        if (mode == Mode::Recorded) {
            canvas.EndFrame();
            // The target points to a local canvas, so it is taken off again once the frame is
            // recorded.
            controller.SetCaptureTarget(nullptr, Viewer2DView::Top, false, false);
        }
        // Waits until the drawing is done; without it the time would cover little more than
        // handing over the commands.
        glFinish();
    };
    frame();  // uploads, fills the symbol cache and the file caches
    // Read after the warm-up frame, so the counter below holds the lookups of the timed frames
    // alone, summed over all of them and not per frame.
    const std::uint64_t lookups = controller.GetPassFileLookupCount();
    for (auto _ : state)
        frame();
    // Stays 0 outside Recorded mode, where the canvas is never set as a target.
    state.counters["commands"] = static_cast<double>(buffer.commands.size());
    state.counters["items"] =
        static_cast<double>(scene.scene.fixtures.size() + scene.scene.trusses.size() + scene.scene.sceneObjects.size());
    state.counters["file_lookups"] = static_cast<double>(controller.GetPassFileLookupCount() - lookups);
    // Done explicitly while the offscreen context is still there to delete the objects in.
    controller.ReleaseGpuObjects();
}

void BM_GeneratedTopPlan(benchmark::State& state) { Plan(state, Generated(), Mode::Plain); }
void BM_GeneratedTopPlanRecorded(benchmark::State& state) { Plan(state, Generated(), Mode::Recorded); }
void BM_GeneratedTopPlanLayout(benchmark::State& state) { Plan(state, Generated(), Mode::Layout); }
void BM_FestivalTopPlan(benchmark::State& state) { Plan(state, Festival(), Mode::Plain); }
void BM_FestivalTopPlanRecorded(benchmark::State& state) { Plan(state, Festival(), Mode::Recorded); }
void BM_FestivalTopPlanLayout(benchmark::State& state) { Plan(state, Festival(), Mode::Layout); }
void BM_DemoShowTopPlan(benchmark::State& state) { Plan(state, DemoShow(), Mode::Plain); }
void BM_DemoShowTopPlanRecorded(benchmark::State& state) { Plan(state, DemoShow(), Mode::Recorded); }

}  // namespace

// Each plain plan is registered just ahead of its variants, so the baseline is reported right
// above what is compared with it.
BENCHMARK(BM_GeneratedTopPlan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedTopPlanRecorded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedTopPlanLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FestivalTopPlan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FestivalTopPlanRecorded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FestivalTopPlanLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoShowTopPlan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoShowTopPlanRecorded)->Unit(benchmark::kMillisecond);
