// What the main window costs while nobody touches it: the process's CPU time
// over 10 s of the application's own event loop (scene notices delivered on
// its turns, as the application installs them), the pointer outside the
// window, first with no scene (the baseline of the same run), then with the
// basic_festival rig open in the 3D viewport, and with the 2D plan shown
// beside it. Each case reports the CPU in percent of one core ("cpu_pct")
// and the frames the viewports painted meanwhile ("frames_3d",
// "frames_2d"); an idle window should stay within 2 % and paint nothing.
// Two cases orbit the camera with a drag of one step per 16 ms for 2 s,
// without a scene and with the rig, and report the frames painted per
// second ("fps_3d") next to the steps taken ("steps_per_s"): every step
// paints (with software OpenGL the rig's frames take longer than a tick,
// and the steps slow down with them). Runs under an X server (xvfb-run).
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include "bench_corpus.h"
#include "bench_main_window.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/mainwindow_pane_controller.h"
#include "gui/shell/scene_notice_turns.h"
#include "gui/viewer2d/viewer2d_panel.h"

namespace fs = std::filesystem;

namespace {

fs::path Festival() { return bench::FestivalFile(); }

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders;
    return folders;
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The application's event loop for a while; `step` runs every 16 ms when
// given.
void RunEventLoop(std::chrono::milliseconds duration, const std::function<void()>& step = {}) {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    wxTimer stop;
    stop.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    stop.StartOnce(static_cast<int>(duration.count()));
    wxTimer ticker;
    if (step) {
        ticker.Bind(wxEVT_TIMER, [&step](wxTimerEvent&) { step(); });
        ticker.Start(16);
    }
    loop.Run();
}

MainWindow* Window() {
    static MainWindow* frame = [] {
        InstallSceneNoticeTurns();
        auto* window = new MainWindow("Corvalume");
        // Away from the pointer of the X server (its centre).
        window->SetSize(0, 0, 900, 420);
        window->Show();
        window->SetStartupLoading(false);
        RunEventLoop(std::chrono::milliseconds(1500));
        return window;
    }();
    return frame;
}

// Moves the pointer outside the window.
void PointerOutside(MainWindow* frame) {
    const wxPoint origin = frame->GetScreenPosition();
    frame->WarpPointer(1200 - origin.x, 900 - origin.y);
}

std::size_t Frames3D(MainWindow* frame) {
    Viewer3DPanel* panel = frame->GetViewport3D();
    return panel ? panel->GetCounters().framesPainted : 0;
}

std::uint64_t Frames2D(MainWindow* frame) {
    Viewer2DPanel* panel = frame->GetViewport2D();
    return panel ? panel->GetFramesPainted() : 0;
}

// Ten seconds of the event loop with nothing to do.
void MeasureIdle(benchmark::State& state, MainWindow* frame) {
    PointerOutside(frame);
    RunEventLoop(std::chrono::milliseconds(1000));
    for (auto _ : state) {
        const std::size_t frames3D = Frames3D(frame);
        const std::uint64_t frames2D = Frames2D(frame);
        const auto wall0 = std::chrono::steady_clock::now();
        const double cpu0 = ProcessCpuSeconds();
        RunEventLoop(std::chrono::seconds(10));
        const double cpu = ProcessCpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        state.counters["cpu_pct"] = 100.0 * cpu / wall;
        state.counters["frames_3d"] = static_cast<double>(Frames3D(frame) - frames3D);
        state.counters["frames_2d"] = static_cast<double>(Frames2D(frame) - frames2D);
    }
}

bool OpenFestival(benchmark::State& state, MainWindow* frame) {
    static bool opened = false;
    if (opened) {
        return true;
    }
    const fs::path file = Festival();
    if (!fs::exists(file)) {
        state.SkipWithError("corpus file not available");
        return false;
    }
    console_sink::ScopedHandler quiet([](const std::string&) {});
    if (!frame->OpenStartupFile(PathToUtf8String(file))) {
        state.SkipWithError("import failed");
        return false;
    }
    RunEventLoop(std::chrono::milliseconds(3000));
    opened = true;
    return true;
}

void BM_IdleCpu_NoScene(benchmark::State& state) { MeasureIdle(state, Window()); }

void BM_IdleCpu_Festival3D(benchmark::State& state) {
    MainWindow* frame = Window();
    if (!OpenFestival(state, frame))
        return;
    MeasureIdle(state, frame);
}

void BM_IdleCpu_Festival3DAnd2D(benchmark::State& state) {
    MainWindow* frame = Window();
    if (!OpenFestival(state, frame))
        return;
    if (!frame->GetViewport2D() || !frame->GetViewport2D()->IsShownOnScreen()) {
        frame->GetPaneController()->Toggle2DViewport();
    }
    RunEventLoop(std::chrono::milliseconds(2000));
    MeasureIdle(state, frame);
}

// An orbit drag of one step per 16 ms for 2 s: the frames painted per
// second against the steps per second.
void MeasureCameraMove(benchmark::State& state, MainWindow* frame) {
    Viewer3DPanel* panel = frame->GetViewport3D();
    if (!panel || !panel->IsShownOnScreen()) {
        state.SkipWithError("no 3D viewport shown");
        return;
    }
    for (auto _ : state) {
        const wxPoint centre(panel->GetClientSize().GetWidth() / 2, panel->GetClientSize().GetHeight() / 2);
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetPosition(centre);
        down.m_leftDown = true;
        panel->OnLeftDown(down);
        int step = 0;
        const std::size_t frames = panel->GetCounters().framesPainted;
        const auto wall0 = std::chrono::steady_clock::now();
        RunEventLoop(std::chrono::seconds(2), [&] {
            ++step;
            wxMouseEvent motion(wxEVT_MOTION);
            motion.SetPosition(centre + wxSize(step % 200, 0));
            motion.m_leftDown = true;
            panel->OnMotion(motion);
        });
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetPosition(centre);
        panel->OnLeftUp(up);
        state.counters["fps_3d"] = static_cast<double>(panel->GetCounters().framesPainted - frames) / wall;
        state.counters["steps_per_s"] = step / wall;
    }
}

void BM_CameraMove_NoScene(benchmark::State& state) { MeasureCameraMove(state, Window()); }

void BM_CameraMove_Festival(benchmark::State& state) {
    MainWindow* frame = Window();
    if (!OpenFestival(state, frame))
        return;
    MeasureCameraMove(state, frame);
}

BENCHMARK(BM_IdleCpu_NoScene)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraMove_NoScene)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCpu_Festival3D)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCpu_Festival3DAnd2D)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraMove_Festival)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Folders();
    return bench::RunMainWindowBenchmarks(argc, argv);
}
