// Saving the project of a show file next to its floor: the MVR export of the
// same scene plus packing the exported file with the same ZIP writer. The
// project save should stay within about 1.3 times the floor.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_corpus.h"
#include "bench_private_folders.h"
#include "bench_project_floor.h"
#include "core/config/config_manager.h"
#include "core/base/path_utils.h"
#include "core/base/zip_writer.h"
#include "mvr/export/mvr_export_driver.h"
#include "mvr/import/mvr_importer.h"
#include "mvr/project/mvr_project_io.h"

namespace fs = std::filesystem;

namespace {

// A private HOME and TMPDIR for the whole run, and the show imported once.
struct Setup {
    Setup() {
        InstallMvrProjectSceneIo();
        imported = fs::exists(bench::DemoShow()) &&
                   MvrImporter::ImportFromFile(PathToUtf8String(bench::DemoShow()), false, true);
    }
    bench::PrivateFolders folders;
    fs::path root = folders.root;
    bool imported = false;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

bool Ready(benchmark::State& state) {
    if (!Shared().imported) {
        state.SkipWithError("corpus file not available or not imported");
        return false;
    }
    return true;
}

void BM_SaveProjectOfDemoShow(benchmark::State& state) {
    if (!Ready(state))
        return;
    const std::string package = PathToUtf8String(Shared().root / "show.cvlm");
    for (auto _ : state) {
        if (!ConfigManager::Get().SaveProject(package)) {
            state.SkipWithError("project save failed");
            return;
        }
    }
}
BENCHMARK(BM_SaveProjectOfDemoShow)->Unit(benchmark::kMillisecond);

// The floor: the export of the same scene, and its file packed as one entry.
void BM_ExportAndZipDemoShow(benchmark::State& state) {
    if (!Ready(state))
        return;
    const fs::path exported = Shared().root / "show.mvr";
    const fs::path zipped = Shared().root / "show.zip";
    for (auto _ : state) {
        if (!bench::ExportAndZip(exported, zipped)) {
            state.SkipWithError("export failed");
            return;
        }
    }
}
BENCHMARK(BM_ExportAndZipDemoShow)->Unit(benchmark::kMillisecond);

}  // namespace
