// The 3D viewport on a shown 1280 x 720 canvas: an idle paint (nothing
// changed: resource check, frame, hover pick, labels, swap) next to the bare
// RenderScene of the same frame in the same context, for the imported
// basic_festival show and 5,000 generated fixtures; and the 1920 x 1080 PNG
// export next to one frame of that size into a framebuffer object plus its
// read-back. The idle paint should stay within 1.25x the frame and the
// export within 2x the framebuffer frame. Runs under an X server (xvfb-run).
#include <GL/glew.h>

#include <GL/glu.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/frame.h>

#include "bench_frame_scenes.h"
#include "bench_gui_main.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "gui/shell/file_chooser.h"
#include "viewer3d/camera/camera_fit.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "gui/viewer3d/viewer3d_panel.h"

namespace {

using bench::BenchScene;

struct Viewport {
    wxFrame* frame = nullptr;
    Viewer3DPanel* panel = nullptr;
};

// Built on the first call and then kept, so all benchmarks draw on the same window and panel.
Viewport& Shown() {
    static Viewport v = [] {
        Viewport made;
        made.frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxDefaultSize);
        made.panel = new Viewer3DPanel(made.frame);
        made.frame->SetClientSize(1280, 720);
        made.frame->Show();
        // Showing and sizing take effect through events, so these are run before any timing; true
        // makes a nested Yield return instead of asserting.
        for (int i = 0; i < 20; ++i) {
            wxTheApp->Yield(true);
        }
        made.panel->StopRefreshThread();
        return made;
    }();
    return v;
}

// Puts `scene` on the shared panel with its context current. False means the state is already
// marked as skipped, and the caller must return without entering its loop. The library may call a
// benchmark function several times to settle the iteration count, so this can run repeatedly, but
// outside the timed loop.
bool Load(benchmark::State& state, BenchScene& scene) {
    if (!scene.ok) {
        state.SkipWithError("corpus files not available");
        return false;
    }
    Viewport& v = Shown();
    if (!v.panel->MakeContextCurrent()) {
        state.SkipWithError("the canvas is not on screen");
        return false;
    }
    console_sink::ScopedHandler quiet([](const std::string&) {});
    // A copy, so the bench scene stays intact for the next benchmark that loads it.
    ConfigManager::Get().GetScene() = scene.scene;
    ConfigManager::Get().SetValue("viewer3d_render_style", "standard");
    v.panel->UpdateScene();
    v.panel->GetCamera().SetOrientation(30.0f, 25.0f);
    // Fitted for 1280 x 720, yet it also suits the 1920 x 1080 frames: both ratios are 16:9, about
    // 1.778.
    FitCameraToScene(v.panel->GetController(), 1280, 720, v.panel->GetCamera());
    return true;
}

// Refresh only marks the panel for painting and Update carries it out at once; without Update the
// loop would time the marking alone. glFinish then waits for the GPU, so its work counts too.
void Paint(Viewer3DPanel* panel) {
    panel->Refresh();
    panel->Update();
    if (panel->MakeContextCurrent()) {
        glFinish();
    }
}

// The frame alone: projection, camera and RenderScene, as the paint draws it.
void RenderFrame(Viewer3DPanel* panel, int width, int height) {
    glViewport(0, 0, width, height);
    glClearColor(0.08f, 0.08f, 0.08f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    // gluPerspective multiplies the current matrix, so without this reset each frame would stack
    // another projection on the last.
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / height, 0.05, 2000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    panel->GetCamera().Apply();
    panel->GetController().RenderScene(false, Viewer2DRenderMode::White, Viewer2DView::Top, true, 0, 0.35f, 0.35f,
                                       0.35f, false, false, false);
    // GL calls may return before they are carried out; waiting here puts the drawing itself into
    // the measured time.
    glFinish();
}

void IdlePaint(benchmark::State& state, BenchScene& scene) {
    if (!Load(state, scene))
        return;
    Viewer3DPanel* panel = Shown().panel;
    // One untimed paint takes up the work that follows a scene change, so the loop sees an
    // unchanged scene.
    Paint(panel);
    for (auto _ : state)
        Paint(panel);
}

void BareFrame(benchmark::State& state, BenchScene& scene) {
    if (!Load(state, scene))
        return;
    Viewer3DPanel* panel = Shown().panel;
    // The real client size, so the frame covers the same area as the paint it is compared with.
    const wxSize size = panel->GetClientSize();
    panel->MakeContextCurrent();
    RenderFrame(panel, size.GetWidth(), size.GetHeight());
    for (auto _ : state) {
        panel->MakeContextCurrent();
        RenderFrame(panel, size.GetWidth(), size.GetHeight());
    }
}

void Export(benchmark::State& state) {
    if (!Load(state, bench::Festival()))
        return;
    Viewer3DPanel* panel = Shown().panel;
    const std::string target = PathToUtf8String(std::filesystem::temp_directory_path() / "cvbench_export.png");
    // Answers the file request with a fixed path, so no dialog waits for a user. The lambda holds
    // `target` by reference and must be taken out again before this function ends.
    file_chooser::SetFileChooser([&](wxWindow*, const file_chooser::FileRequest&) { return target; });
    for (auto _ : state) {
        if (!panel->ExportImage()) {
            state.SkipWithError("export failed");
            // Leaves only the loop, so the chooser is still reset below.
            break;
        }
    }
    file_chooser::SetFileChooser({});
}

void FramebufferFrame(benchmark::State& state) {
    if (!Load(state, bench::Festival()))
        return;
    Viewer3DPanel* panel = Shown().panel;
    panel->MakeContextCurrent();
    GLuint framebuffer = 0, colour = 0, depth = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1920, 1080);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1920, 1080);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    // Four bytes a pixel, 8,294,400 in all. A row is 7,680 bytes, a multiple of 4, so the default
    // pack alignment adds no padding.
    std::vector<unsigned char> pixels(1920u * 1080u * 4u);
    for (auto _ : state) {
        RenderFrame(panel, 1920, 1080);
        glReadPixels(0, 0, 1920, 1080, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    // Later benchmarks use the same panel, and their frames must go to the canvas again.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &depth);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
}

void BM_RenderScene_Festival(benchmark::State& state) { BareFrame(state, bench::Festival()); }
void BM_IdlePaint_Festival(benchmark::State& state) { IdlePaint(state, bench::Festival()); }
void BM_RenderScene_5000Fixtures(benchmark::State& state) { BareFrame(state, bench::Generated()); }
void BM_IdlePaint_5000Fixtures(benchmark::State& state) { IdlePaint(state, bench::Generated()); }
void BM_FramebufferFrame_1920x1080(benchmark::State& state) { FramebufferFrame(state); }
void BM_ExportImage_1920x1080(benchmark::State& state) { Export(state); }

BENCHMARK(BM_RenderScene_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdlePaint_Festival)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderScene_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdlePaint_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramebufferFrame_1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportImage_1920x1080)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunGuiBenchmarks(argc, argv, {}, [] {
        Viewport& v = Shown();
        if (v.frame) {
            // wxWidgets defers the deletion of a frame, so events are run once more afterwards;
            // the panel goes with its parent.
            v.frame->Destroy();
            wxTheApp->Yield(true);
        }
    });
}
