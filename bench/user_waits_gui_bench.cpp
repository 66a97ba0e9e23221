// What a user waits for and what stays resident in the real main window
// (1366 x 768) with the festival rig, each beside its floor in the same run:
// the empty window's resident size, the import alone, a steady 3D frame.
// One repetition walks the whole way: the empty start, the rig opened to
// fully shown (tables, panes and a complete 3D frame), the first 3D frame
// against a steady one, a selection reaching the 3D highlight, the 2D
// viewport shown the first time and a selection reaching its highlight,
// layout mode entered to its page, three plan prints and one layout print,
// the rig saved as a project and loaded back to fully shown (and to its
// plan symbols made, with the longest the window stood still meanwhile),
// and File > New.
// Five repetitions; read the medians. Targets: open <= 350 MB and <= 1.0 s,
// 2D shown <= +60 MB and <= 0.5 s, layout mode <= +80 MB and <= 1.0 s, the
// prints within 10 % of before them, File > New within 1.3x the empty start,
// the first 3D frame within 2x a steady one, the project loaded within
// 1.5 s, a selection in each viewer within 150 ms. Runs under an X server
// (xvfb-run); use the GL driver as a user has it (for Mesa's software
// rasteriser: its default thread count).

#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/timer.h>

#include "bench_corpus.h"
#include "bench_main_window.h"
#include "bench_private_folders.h"
#include "bench_window_turns.h"
#include "core/base/path_utils.h"
#include "core/base/process_memory.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/scene_selection.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/scene/scene_view_refresh.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/mainwindow_print.h"
#include "gui/mainwindow/project_io.h"
#include "gui/shell/command_ids.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "mvr/import/mvr_importer.h"
#include "mvr/project/mvr_project_io.h"
#include "viewer2d/pdf/print_jobs.h"

namespace fs = std::filesystem;

namespace {

using bench::Clock;
using bench::Command;
using bench::MsSince;
using bench::Pump;
using bench::PumpUntil;

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders("cvwaits_");
    return folders;
}

double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

// A line on the error stream as each step ends, for a run watched live.
// With CORVALUME_WAITS_STOP naming a counter the program ends once it is
// written, so that a profile holds the run up to that step.
void Note(benchmark::State& state, const std::string& counter) {
    std::fprintf(stderr, "waits: %s = %.1f\n", counter.c_str(), static_cast<double>(state.counters[counter]));
    if (const char* stop = std::getenv("CORVALUME_WAITS_STOP"); stop && counter == stop) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

// The resident size once the rasteriser's threads are through their frames
// and the allocator gave back what was freed.
double SettledResident() {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Pump(3);
    ReturnFreedMemoryToSystem();
    return ResidentMegabytes();
}

// The rig fully shown: a complete 3D frame after `completeBefore` and no
// notice waiting for the tables and panes.
bool FullyShown(MainWindow* frame, std::size_t completeBefore) {
    Viewer3DPanel* viewer = frame->GetViewport3D();
    return viewer && viewer->GetCounters().completeFramesPainted > completeBefore && !scene_views::IsPending();
}

std::size_t CompleteFrames(MainWindow* frame) {
    return frame->GetViewport3D() ? frame->GetViewport3D()->GetCounters().completeFramesPainted : 0;
}

// A steady frame: the median paint of an unchanged scene, drawn whole (a
// repaint alone is drawn from the viewport's kept image).
double SteadyFrameMs(Viewer3DPanel* viewer) {
    std::vector<double> paints;
    for (int i = 0; i < 5; ++i) {
        viewer->RefreshView();
        viewer->Update();
        paints.push_back(viewer->GetCounters().lastPaintMs);
    }
    std::sort(paints.begin(), paints.end());
    return paints[paints.size() / 2];
}

// The time from a table's selection of one fixture to the next frame of
// `painted` that follows it.
double SelectionToFrameMs(const std::string& uuid, const std::function<std::uint64_t()>& painted) {
    auto& services = ConfigManagerGuiConfigServices::Instance();
    const std::uint64_t before = painted();
    const Clock::time_point start = Clock::now();
    SelectSceneItems(services.GetSelection(), services.GetHistory(), SceneItemKind::Fixture, {uuid}, nullptr);
    if (!PumpUntil([&] { return painted() > before; })) {
        return -1.0;
    }
    return MsSince(start);
}

bool RunPrint(MainWindow* frame, int id, const fs::path& pdf) { return bench::TimedPrint(frame, id, pdf) >= 0.0; }

void BM_FestivalUserWaits(benchmark::State& state) {
    const fs::path festival = bench::FestivalFile();
    if (!fs::exists(festival)) {
        state.SkipWithError("corpus file not available");
        return;
    }
    InstallMvrProjectSceneIo();
    for (auto _ : state) {
        // Floor: the import alone, from an empty GDTF cache.
        GdtfCache::Instance().Clear();
        Clock::time_point start = Clock::now();
        if (!MvrImporter::ImportFromFile(PathToUtf8String(festival), false, true, {})) {
            state.SkipWithError("import failed");
            return;
        }
        state.counters["floor_import_ms"] = MsSince(start);
        Note(state, "floor_import_ms");
        const fs::path project = Folders().root / "festival.cvlm";
        if (!ConfigManager::Get().SaveProject(PathToUtf8String(project))) {
            state.SkipWithError("the project could not be saved");
            return;
        }
        ConfigManager::Get().Reset();
        GdtfCache::Instance().Clear();

        auto* frame = new MainWindow("Corvalume");
        frame->SetSize(1366, 768);
        frame->Show();
        frame->SetStartupLoading(false);
        Pump(10);
        const double empty = SettledResident();
        state.counters["floor_empty_rss_MB"] = empty;
        Note(state, "floor_empty_rss_MB");

        // Open to fully shown.
        std::size_t complete = CompleteFrames(frame);
        start = Clock::now();
        if (!frame->OpenStartupFile(PathToUtf8String(festival)) ||
            !PumpUntil([&] { return FullyShown(frame, complete); })) {
            state.SkipWithError("the rig was not shown");
            return;
        }
        state.counters["open_shown_ms"] = MsSince(start);
        Note(state, "open_shown_ms");
        Viewer3DPanel* viewer = frame->GetViewport3D();
        state.counters["first_3d_frame_ms"] = viewer->GetCounters().firstScenePaintMs;
        Note(state, "first_3d_frame_ms");
        state.counters["longest_3d_frame_ms"] = viewer->GetCounters().longestScenePaintMs;
        Note(state, "longest_3d_frame_ms");
        const double steady = SteadyFrameMs(viewer);
        state.counters["floor_steady_3d_frame_ms"] = steady;
        Note(state, "floor_steady_3d_frame_ms");
        state.counters["first_over_steady"] = viewer->GetCounters().firstScenePaintMs / steady;
        Note(state, "first_over_steady");

        const MvrScene& scene = ConfigManager::Get().GetScene();
        std::vector<std::string> uuids;
        for (const auto& [uuid, fixture] : scene.fixtures) {
            uuids.push_back(uuid);
            if (uuids.size() == 2) {
                break;
            }
        }
        if (uuids.size() < 2) {
            state.SkipWithError("the rig has too few fixtures");
            return;
        }
        state.counters["select_3d_ms"] = SelectionToFrameMs(
            uuids[0], [viewer] { return static_cast<std::uint64_t>(viewer->GetCounters().framesPainted); });
        Note(state, "select_3d_ms");

        // What stays of the opened rig: once the plan symbols of its types
        // are made behind the shown scene (a selection above is made while
        // they are, as a user's first click would be).
        PumpUntil([frame] {
            return !frame->IsFixtureSymbolAutoUpdateRunning() && !frame->IsFixtureSymbolAutoUpdateAwaitingFrame();
        });
        const double open = SettledResident();
        state.counters["open_rss_MB"] = open;
        Note(state, "open_rss_MB");

        // The 2D viewport the first time.
        start = Clock::now();
        Command(frame, cmd::Layout2DView);
        Viewer2DPanel* plan = frame->GetViewport2D();
        if (!plan || !PumpUntil([plan] { return plan->GetFramesPainted() > 0 && !plan->IsFitPending(); })) {
            state.SkipWithError("the 2D viewport was not shown");
            return;
        }
        state.counters["plan_first_shown_ms"] = MsSince(start);
        Note(state, "plan_first_shown_ms");
        state.counters["plan_rss_over_open_MB"] = SettledResident() - open;
        Note(state, "plan_rss_over_open_MB");
        state.counters["select_2d_ms"] = SelectionToFrameMs(uuids[1], [plan] { return plan->GetFramesPainted(); });
        Note(state, "select_2d_ms");

        // Layout mode to its page.
        start = Clock::now();
        Command(frame, cmd::LayoutModeView);
        LayoutViewerPanel* page = frame->GetLayoutViewer();
        if (!page || !PumpUntil([page] { return page->GetRenderCounters().framesPresented > 0; })) {
            state.SkipWithError("the layout page was not shown");
            return;
        }
        state.counters["layout_page_shown_ms"] = MsSince(start);
        Note(state, "layout_page_shown_ms");
        PumpUntil([page] { return !page->HasPendingRenderWork(); });
        state.counters["layout_page_complete_ms"] = MsSince(start);
        Note(state, "layout_page_complete_ms");
        const double layoutMode = SettledResident();
        state.counters["layout_rss_over_open_MB"] = layoutMode - open;
        Note(state, "layout_rss_over_open_MB");

        // Three plan prints and one layout print.
        const fs::path pdf = Folders().root / "waits.pdf";
        Command(frame, cmd::Layout2DView);
        Pump(5);
        // The 2D viewport drawn again (it gave its context back while
        // hidden and builds its plan after its first paint).
        const std::uint64_t planFrames = plan->GetFramesPainted();
        PumpUntil([plan, planFrames] { return plan->GetFramesPainted() > planFrames && !plan->IsPlanBuildPending(); });
        const double beforePrints = SettledResident();
        state.counters["before_prints_rss_MB"] = beforePrints;
        Note(state, "before_prints_rss_MB");
        int planPrints = 0;
        for (int i = 0; i < 3; ++i) {
            planPrints += RunPrint(frame, cmd::PrintViewer2D, pdf) ? 1 : 0;
        }
        state.counters["plan_prints_written"] = planPrints;
        Note(state, "plan_prints_written");
        Command(frame, cmd::LayoutModeView);
        Pump(5);
        // The festival's own layout is empty and an empty layout prints
        // nothing: the print gets a plan and a legend on its page.
        if (const auto shown = page->GetLayout(); shown && !shown->HasElements()) {
            Command(frame, cmd::AddLayout2DView);
            Command(frame, cmd::AddLayoutLegend);
            PumpUntil([page] { return !page->HasPendingRenderWork(); });
        }
        state.counters["layout_print_written"] = RunPrint(frame, cmd::PrintLayout, pdf) ? 1.0 : 0.0;
        Note(state, "layout_print_written");
        state.counters["prints_over_before"] = SettledResident() / beforePrints;
        Note(state, "prints_over_before");

        // The saved project loaded back, to fully shown.
        Command(frame, cmd::Layout3DView);
        Pump(5);
        ConfigManager::Get().MarkSaved();
        complete = CompleteFrames(frame);
        // The longest the window stands still from the load to its symbols
        // made: the longest gap between two ticks of a 10 ms timer (the
        // load's own reading and a 3D frame are the floor).
        double longestStill = 0.0;
        Clock::time_point lastTick = Clock::now();
        wxTimer probe;
        probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            longestStill = std::max(longestStill, MsSince(lastTick));
            lastTick = Clock::now();
        });
        probe.Start(10);
        start = Clock::now();
        lastTick = start;
        if (!frame->LoadProjectFromPath(PathToUtf8String(project), false) ||
            !PumpUntil([&] { return FullyShown(frame, complete); })) {
            state.SkipWithError("the project was not shown");
            return;
        }
        state.counters["project_shown_ms"] = MsSince(start);
        Note(state, "project_shown_ms");
        // The loaded types' plan symbols are made behind the shown project:
        // when they are all there.
        PumpUntil([frame] {
            return !frame->IsFixtureSymbolAutoUpdateRunning() && !frame->IsFixtureSymbolAutoUpdateAwaitingFrame();
        });
        longestStill = std::max(longestStill, MsSince(lastTick));
        probe.Stop();
        state.counters["project_symbols_done_ms"] = MsSince(start);
        Note(state, "project_symbols_done_ms");
        state.counters["project_longest_still_ms"] = longestStill;
        Note(state, "project_longest_still_ms");

        ConfigManager::Get().MarkSaved();
        Command(frame, cmd::NewProject);
        Pump(10);
        state.counters["new_over_empty"] = SettledResident() / empty;
        Note(state, "new_over_empty");

        frame->Destroy();
        Pump(3);
        Folders().EmptyTemp();
    }
}

BENCHMARK(BM_FestivalUserWaits)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    // As the application's own start does.
    ReturnLargeBlocksToSystem();
    Folders();
    return bench::RunMainWindowBenchmarks(argc, argv);
}
