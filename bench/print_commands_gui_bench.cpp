// What a user waits for when printing the festival rig in the real main
// window (1366 x 768): File > Print Viewer 2D... with the 2D viewport shown
// and File > Print Layout... in layout mode, each from the command to its
// PDF written and its job ended, beside the floor of the same plan in the
// same run: the capture of the plan the print framed (the same offscreen
// panel, size and view, its symbols kept) and ExportPlanToPdf of it with the
// print's own options, nothing else. The rig is opened as a user opens it,
// and its symbol pass has ended before anything is timed. Five repetitions
// of one print each; read the medians. Targets: the plan print <= 600 ms,
// the layout print <= 1500 ms. Runs under an X server (xvfb-run).

#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <wx/app.h>

#include "bench_corpus.h"
#include "bench_main_window.h"
#include "bench_private_folders.h"
#include "bench_window_turns.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/config/project_utils.h"
#include "core/layouts/layout_collection.h"
#include "core/scene/scene_view_refresh.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/mainwindow_print.h"
#include "gui/mainwindow/project_io.h"
#include "gui/shell/command_ids.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "mvr/project/mvr_project_io.h"
#include "viewer2d/pdf/plan_pdf_export.h"
#include "viewer2d/pdf/print_jobs.h"

namespace fs = std::filesystem;

namespace {

using bench::Clock;
using bench::Command;
using bench::MsSince;
using bench::Pump;
using bench::PumpUntil;
using bench::TimedPrint;

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders("cvprints_");
    return folders;
}

// The last plan print's job, as its worker got it.
struct KeptJob {
    std::mutex mutex;
    std::optional<PdfExportOptions> options;
};

KeptJob& LastPlanJob() {
    static KeptJob kept;
    return kept;
}

// The floor: one capture of the plan the print framed, on the same panel
// (whose size and view the print left set), and its PDF with the print's
// options.
double FloorMs(Viewer2DPanel* offscreen, const PdfExportOptions& options, const fs::path& pdf) {
    const Clock::time_point start = Clock::now();
    CommandBuffer buffer;
    Viewer2DViewState view;
    bool captured = false;
    offscreen->CaptureNextFrame(
        [&](CommandBuffer b, const Viewer2DViewState& v) {
            buffer = std::move(b);
            view = v;
            captured = true;
        },
        options.simplified, options.includeGrid);
    if (!PumpUntil([&] { return captured; }, 30000.0)) {
        return -1.0;
    }
    const PdfExportResult result = ExportPlanToPdf(buffer, view, options, pdf, offscreen->GetSymbolSnapshot());
    return result.ok ? MsSince(start) : -1.0;
}

// The main window with the festival opened as a user opens it, its symbol
// pass ended and the 2D viewport shown; made once for every repetition.
MainWindow* OpenedWindow() {
    static MainWindow* opened = []() -> MainWindow* {
        auto* frame = new MainWindow("Corvalume");
        frame->SetSize(1366, 768);
        frame->Show();
        frame->SetStartupLoading(false);
        Pump(10);
        if (!frame->OpenStartupFile(PathToUtf8String(bench::FestivalFile())) ||
            !PumpUntil(
                [frame] {
                    return !frame->IsFixtureSymbolAutoUpdateRunning() &&
                           !frame->IsFixtureSymbolAutoUpdateAwaitingFrame() && !scene_views::IsPending();
                },
                120000.0)) {
            return nullptr;
        }
        Command(frame, cmd::Layout2DView);
        Viewer2DPanel* plan = frame->GetViewport2D();
        if (!plan || !PumpUntil([plan] { return plan->GetFramesPainted() > 0 && !plan->IsFitPending(); })) {
            return nullptr;
        }
        Pump(10);
        return frame;
    }();
    return opened;
}

void BM_FestivalPrintCommands(benchmark::State& state) {
    const fs::path festival = bench::FestivalFile();
    if (!fs::exists(festival)) {
        state.SkipWithError("corpus file not available");
        return;
    }
    InstallMvrProjectSceneIo();
    print_hooks::SetPlanExporter([](const PlanPrintJob& job) {
        {
            std::lock_guard<std::mutex> lock(LastPlanJob().mutex);
            LastPlanJob().options = job.options;
        }
        return RunPlanPrintJob(job);
    });
    MainWindow* frame = OpenedWindow();
    if (!frame) {
        state.SkipWithError("the rig was not opened or its 2D viewport not shown");
        return;
    }
    Viewer2DPanel* offscreen = frame->GetViewer2DOffscreenRenderer()->GetViewer();
    const fs::path pdf = Folders().root / "print.pdf";
    const fs::path floorPdf = Folders().root / "floor.pdf";
    // A first plan print, so that every repetition finds what a user's
    // second print finds.
    static const bool primed = TimedPrint(frame, cmd::PrintViewer2D, pdf) >= 0.0;
    (void)primed;
    for (auto _ : state) {
        Command(frame, cmd::Layout2DView);
        Pump(5);
        state.counters["plan_print_ms"] = TimedPrint(frame, cmd::PrintViewer2D, pdf);
        std::optional<PdfExportOptions> options;
        {
            std::lock_guard<std::mutex> lock(LastPlanJob().mutex);
            options = LastPlanJob().options;
        }
        if (!options) {
            state.SkipWithError("the plan print made no job");
            break;
        }
        // The floor twice, the second one timed: its panel holds what the
        // first uploaded, as a plain capture loop would.
        FloorMs(offscreen, *options, floorPdf);
        state.counters["floor_plan_capture_pdf_ms"] = FloorMs(offscreen, *options, floorPdf);
        state.counters["plan_print_over_floor"] =
            state.counters["plan_print_ms"] /
            std::max(1.0, static_cast<double>(state.counters["floor_plan_capture_pdf_ms"]));

        std::fprintf(stderr, "prints: plan %.0f ms, floor %.0f ms\n",
                     static_cast<double>(state.counters["plan_print_ms"]),
                     static_cast<double>(state.counters["floor_plan_capture_pdf_ms"]));
        Command(frame, cmd::LayoutModeView);
        // The user picks the rig's default layout in the Layouts pane.
        if (frame->GetCurrentLayoutName().empty() && !layouts::LayoutCollection::Instance().GetLayouts().empty()) {
            frame->OnLayoutSelected(layouts::LayoutCollection::Instance().GetLayouts().front().name);
        }
        LayoutViewerPanel* page = frame->GetLayoutViewer();
        if (!page || !PumpUntil([page] { return page->GetRenderCounters().framesPresented > 0; }, 30000.0)) {
            std::fprintf(stderr, "layout page: %s, frames presented %zu\n", page ? "made" : "missing",
                         page ? static_cast<std::size_t>(page->GetRenderCounters().framesPresented) : 0u);
            state.SkipWithError("the layout page was not shown");
            break;
        }
        PumpUntil([page] { return !page->HasPendingRenderWork(); }, 20000.0);
        Pump(5);
        state.counters["layout_print_ms"] = TimedPrint(frame, cmd::PrintLayout, pdf);
        std::fprintf(stderr, "prints: plan %.0f ms (floor %.0f ms), layout %.0f ms\n",
                     static_cast<double>(state.counters["plan_print_ms"]),
                     static_cast<double>(state.counters["floor_plan_capture_pdf_ms"]),
                     static_cast<double>(state.counters["layout_print_ms"]));
    }
    ConfigManager::Get().MarkSaved();
}

BENCHMARK(BM_FestivalPrintCommands)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    Folders();
    // The default layouts an import starts from come from the library
    // beside the program; a benchmark build has none of its own there.
    if (!fs::exists(ProjectUtils::GetExecutableDir() / "library")) {
        ProjectUtils::SetExecutableDirForTesting(fs::path(CORVALUME_SOURCE_DIR) / "resources");
    }
    return bench::RunMainWindowBenchmarks(argc, argv, [] { Folders().EmptyTemp(); });
}
