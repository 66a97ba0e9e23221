// An MVR file whose one scene object has a name of 10 or 100 MiB (made by
// the benchmark; the name is cut to 4 KiB when read), and one that holds as
// much data of another program (kept whole for the export): the main
// window's Import MVR command next to the bare importer in the same run. Besides the
// time, each reports the growth of the peak resident memory during the
// import ("peak_MB", the peak reset before each import) and what stays
// afterwards ("kept_MB"). The command should stay within 2 s and 400 MB at
// 100 MiB. Runs under an X server (xvfb-run).

#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/zipstrm.h>

#include "bench_main_window.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/base/process_memory.h"
#include "core/base/zip_writer.h"
#include "gui/mainwindow/mainwindow.h"
#include "mvr/import/mvr_importer.h"

namespace fs = std::filesystem;

namespace {

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders;
    return folders;
}

// What holds the long text: a scene object's name (cut when read), or a
// block of another program's data (kept whole for the export).
enum class LongText { Name, ProviderData };

// The MVR file with a text of `megabytes` MiB, written once per size.
fs::path LongTextMvr(long megabytes, LongText where) {
    const fs::path path =
        Folders().root / ("long_" + std::to_string(static_cast<int>(where)) + "_" + std::to_string(megabytes) + ".mvr");
    if (fs::exists(path))
        return path;
    const std::string text(static_cast<std::size_t>(megabytes) << 20, 'n');
    const bool inName = where == LongText::Name;
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneralSceneDescription verMajor=\"1\" verMinor=\"6\">" +
        (inName ? std::string() : "<UserData><Data provider=\"Other\" ver=\"1\">" + text + "</Data></UserData>") +
        "<Scene><Layers><Layer name=\"L\" uuid=\"5c000000-0000-4000-8000-0000000000aa\"><ChildList>"
        "<SceneObject uuid=\"5c000000-0000-4000-8000-000000000001\" name=\"" +
        (inName ? text : std::string("Riser")) +
        "\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,0}</Matrix></SceneObject></ChildList></Layer></Layers></Scene>"
        "</GeneralSceneDescription>\n";
    WriteZipFileAtomically(
        path, [&xml](wxZipOutputStream& zip) { return AddZipEntryFromBytes(zip, xml, "GeneralSceneDescription.xml"); });
    return path;
}

// The resident set and its peak, in MiB, from /proc/self/status.
double StatusMegabytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) / 1024.0;
    return 0.0;
}

void ResetPeak() {
    if (std::FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
}

template <typename Import>
void Measure(benchmark::State& state, LongText where, Import&& import) {
    const fs::path file = LongTextMvr(state.range(0), where);
    double peak = 0.0;
    double kept = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        ReturnFreedMemoryToSystem();
        const double before = StatusMegabytes("VmRSS");
        ResetPeak();
        state.ResumeTiming();
        if (!import(PathToUtf8String(file))) {
            state.SkipWithError("import failed");
            return;
        }
        state.PauseTiming();
        peak = StatusMegabytes("VmHWM") - before;
        ReturnFreedMemoryToSystem();
        kept = StatusMegabytes("VmRSS") - before;
        Folders().EmptyTemp();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["kept_MB"] = kept;
}

bool ImportAlone(const std::string& path) { return MvrImporter::ImportFromFile(path, true, true, {}); }

bool ImportInTheWindow(const std::string& path) { return bench::ShownMainWindow()->OpenStartupFile(path); }

void BM_ImporterAlone(benchmark::State& state) { Measure(state, LongText::Name, ImportAlone); }

void BM_ImportMvrCommand(benchmark::State& state) { Measure(state, LongText::Name, ImportInTheWindow); }

void BM_ImporterAloneWithOtherProgramsData(benchmark::State& state) {
    Measure(state, LongText::ProviderData, ImportAlone);
}

void BM_ImportMvrCommandWithOtherProgramsData(benchmark::State& state) {
    Measure(state, LongText::ProviderData, ImportInTheWindow);
}

BENCHMARK(BM_ImporterAlone)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportMvrCommand)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImporterAloneWithOtherProgramsData)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportMvrCommandWithOtherProgramsData)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    ReturnLargeBlocksToSystem();  // as the program does at start
    Folders();
    return bench::RunMainWindowBenchmarks(argc, argv);
}
