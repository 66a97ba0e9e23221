// The Import MVR command around the importer: the main window's import of a
// festival show (window lock, busy message, progress reports, status text,
// refresh) next to the bare importer with an empty progress callback, in
// the same run. The command should stay within about 1.25 times the bare
// import. Runs under an X server (xvfb-run).

#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "bench_corpus.h"
#include "bench_main_window.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "gui/mainwindow/mainwindow.h"
#include "mvr/import/mvr_importer.h"

namespace fs = std::filesystem;

namespace {

fs::path Festival() { return bench::FestivalFile(); }

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders;
    return folders;
}

void BM_ImporterAlone(benchmark::State& state) {
    const fs::path file = Festival();
    if (!fs::exists(file)) {
        state.SkipWithError("corpus file not available");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(MvrImporter::ImportFromFile(PathToUtf8String(file), true, true, {}));
        state.PauseTiming();
        Folders().EmptyTemp();
        state.ResumeTiming();
    }
}

void BM_ImportMvrCommand(benchmark::State& state) {
    const fs::path file = Festival();
    if (!fs::exists(file)) {
        state.SkipWithError("corpus file not available");
        return;
    }
    MainWindow* frame = bench::ShownMainWindow();
    for (auto _ : state) {
        if (!frame->OpenStartupFile(PathToUtf8String(file))) {
            state.SkipWithError("import failed");
            return;
        }
        state.PauseTiming();
        Folders().EmptyTemp();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ImporterAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportMvrCommand)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Folders();
    return bench::RunMainWindowBenchmarks(argc, argv);
}
