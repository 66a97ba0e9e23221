// Export Fixture of a corpus GDTF (strict extraction, the description
// rewritten with weight and power, the archive rebuilt beside the output and
// renamed) against its bare baseline in the same run: the strict extraction
// and the rebuild of the same folder, without touching the description.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_corpus.h"
#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_physical.h"

namespace fs = std::filesystem;

namespace {

const char* kBora = "heliostate__OpenGDTFLibrary/repacked/Ayrton@Bora.gdtf";

// A copy of the corpus file in a private folder, so that the source stays
// as it is whatever happens.
struct BenchSource {
    BenchSource() {
        const fs::path corpus = bench::CorpusFile(kBora);
        std::error_code ec;
        if (!fs::exists(corpus, ec)) {
            return;
        }
        folder = fs::temp_directory_path() / ("fixture_export_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder, ec);
        source = folder / "Bora.gdtf";
        fs::copy_file(corpus, source, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            source.clear();
        }
    }
    ~BenchSource() {
        std::error_code ec;
        if (!folder.empty()) {
            fs::remove_all(folder, ec);
        }
    }
    fs::path folder;
    fs::path source;
};

BenchSource& Source() {
    static BenchSource source;
    return source;
}

void BM_ExportFixture(benchmark::State& state) {
    const BenchSource& bench = Source();
    if (bench.source.empty()) {
        state.SkipWithError("corpus file not available");
        return;
    }
    const std::string output = (bench.folder / "export.gdtf").string();
    for (auto _ : state) {
        if (ExportGdtfWithPhysicalProperties(bench.source.string(), output, 12.5f, 300.0f) != GdtfRewriteStatus::Ok) {
            state.SkipWithError("export failed");
            return;
        }
    }
}
BENCHMARK(BM_ExportFixture)->Unit(benchmark::kMillisecond);

void BM_StrictExtractionAndRezipBaseline(benchmark::State& state) {
    const BenchSource& bench = Source();
    if (bench.source.empty()) {
        state.SkipWithError("corpus file not available");
        return;
    }
    const std::string output = (bench.folder / "baseline.gdtf").string();
    for (auto _ : state) {
        GdtfExtractOptions options;
        options.strict = true;
        GdtfExtractionScope scope(bench.source.string(), options);
        if (!scope.extracted || !RezipGdtfArchive(scope.extractionFolder, output)) {
            state.SkipWithError("baseline failed");
            return;
        }
    }
}
BENCHMARK(BM_StrictExtractionAndRezipBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
