// A whole MVR import of a large show file next to its floor: extracting the
// same archive with the same ZIP reader and parsing its scene description
// with tinyxml2. The import should stay within about 1.5 times the floor.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include "bench_corpus.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/base/zip_utils.h"
#include "mvr/import/mvr_importer.h"

namespace fs = std::filesystem;

namespace {

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders;
    return folders;
}

bool Prepare(benchmark::State& state, fs::path& file) {
    Folders();
    file = bench::DemoShow();
    if (!fs::exists(file)) {
        state.SkipWithError("corpus file not available");
        return false;
    }
    return true;
}

void BM_ImportDemoShow(benchmark::State& state) {
    fs::path file;
    if (!Prepare(state, file))
        return;
    for (auto _ : state) {
        const bool ok = MvrImporter::ImportFromFile(PathToUtf8String(file), false, true, {});
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        Folders().EmptyTemp();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportDemoShow)->Unit(benchmark::kMillisecond);

void BM_ExtractAndParseFloor(benchmark::State& state) {
    fs::path file;
    if (!Prepare(state, file))
        return;
    for (auto _ : state) {
        const fs::path folder = zip_utils::CreateScratchFolder("cv_");
        const zip_utils::ExtractResult result = zip_utils::ExtractZipToFolder(file, folder);
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        document.LoadFile((folder / "GeneralSceneDescription.xml").c_str());
        benchmark::DoNotOptimize(result.ok);
        benchmark::DoNotOptimize(document.RootElement());
        state.PauseTiming();
        Folders().EmptyTemp();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExtractAndParseFloor)->Unit(benchmark::kMillisecond);

}  // namespace
