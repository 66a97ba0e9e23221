// Fixture-type geometry and symbol views: a repeated geometry load (meshes
// cached) against the whole-file hash every cache lookup pays, and a symbol
// load against reading and parsing the description and the one symbol entry.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/symbols/corvalume_svg_symbol.h"
#include "viewer3d/gdtf_geometry.h"

namespace fs = std::filesystem;

namespace {

// Times two GDTF loads, each beside a baseline that does only part of the work or the bare steps.
// Input files are looked up in the corpus folder, and an empty path means the file is absent,
// which makes a benchmark skip with an error. The geometry pair reads the corpus file itself. The
// symbol pair shares one rebuilt archive with a known drawing inside, made on first use before any
// timed loop and kept until the program exits.
std::string CorpusFile(const char* relative) {
    fs::path root;
    // A variable that is set but empty counts as unset, so the folder beside the source tree is
    // used.
    if (const char* env = std::getenv("CORVALUME_CORPUS"); env && *env) {
        root = env;
    } else {
        root = fs::path(CORVALUME_SOURCE_DIR) / ".." / "shared" / "corpus";
    }
    std::error_code ec;
    const fs::path file = root / relative;
    // With the error code overload a failed check gives false instead of throwing, and the caller
    // sees an empty path.
    return fs::exists(file, ec) ? file.string() : std::string();
}

const char* kBora = "heliostate__OpenGDTFLibrary/repacked/Ayrton@Bora.gdtf";
const char* kViper = "BaukeWestendorp__mvr-gdtf/tests/mvr/basic_festival/Martin Professional@MAC Viper AirFX.gdtf";

void BM_GeometryRepeatedLoad(benchmark::State& state) {
    const std::string path = CorpusFile(kBora);
    if (path.empty()) {
        state.SkipWithError("corpus file not available");
        return;
    }
    std::vector<GdtfModelPart> parts;
    // This untimed load fills the mesh cache and proves that the file loads. Without it the first
    // pass would include reading the meshes.
    if (!LoadGdtfGeometry(path, parts)) {
        state.SkipWithError("geometry does not load");
        return;
    }
    for (auto _ : state) {
        LoadGdtfGeometry(path, parts);
        benchmark::DoNotOptimize(parts.data());
    }
    state.counters["parts"] = static_cast<double>(parts.size());
}
BENCHMARK(BM_GeometryRepeatedLoad)->Unit(benchmark::kMicrosecond);

void BM_GeometryWholeFileHash(benchmark::State& state) {
    const std::string path = CorpusFile(kBora);
    if (path.empty()) {
        state.SkipWithError("corpus file not available");
        return;
    }
    std::string key;
    std::string error;
    for (auto _ : state) {
        // The key is computed anew in each pass, giving the cost to set against the repeated load
        // above.
        ComputeGdtfCacheKey(path, key, error);
        benchmark::DoNotOptimize(key.data());
    }
}
BENCHMARK(BM_GeometryWholeFileHash)->Unit(benchmark::kMicrosecond);

// A copy of the Viper archive whose base symbol is a polygon outline.
class SymbolArchive {
public:
    // Unpacks the source, replaces one symbol and zips the result again. The path is set only at
    // the last step, so it stays empty if the source is absent or extraction fails, and the
    // benchmarks test just that.
    SymbolArchive() {
        const std::string source = CorpusFile(kViper);
        if (source.empty()) {
            return;
        }
        folder_ = CreateGdtfExtractionFolder();
        // The contents go in a subfolder so that the new archive, written one level up, is not
        // inside the folder being zipped.
        const std::string files = folder_ + "/files";
        fs::create_directory(files);
        if (!ExtractGdtfArchive(source, files)) {
            return;
        }
        // The stream is a temporary that closes at the end of this statement, so the drawing is
        // fully on disk before the archive is built. Truncating discards the symbol that came with
        // the source.
        std::ofstream(files + "/models/svg/base.svg", std::ios::binary | std::ios::trunc)
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1024 1024\" width=\"467mm\" "
               "height=\"331mm\"><polygon points=\"100,100 900,100 900,900 100,900\" fill=\"#e0e0e0\"/>"
               "<polygon points=\"400,400 600,400 600,600 400,600\" fill=\"#ffffff\"/>"
               "<polyline points=\"100,500 900,500\"/></svg>";
        path_ = folder_ + "/Viper.gdtf";
        if (!RezipGdtfArchive(files, path_)) {
            // A failed rebuild may leave a partial file, so the path is cleared to make the
            // benchmarks skip.
            path_.clear();
        }
    }
    // The folder holds both the unpacked files and the rebuilt archive, so path() is usable only
    // while this object lives.
    ~SymbolArchive() { RemoveGdtfFolder(folder_); }
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

SymbolArchive& Archive() {
    static SymbolArchive archive;
    return archive;
}

void BM_SymbolLoad(benchmark::State& state) {
    const std::string& path = Archive().path();
    if (path.empty()) {
        state.SkipWithError("corpus file not available");
        return;
    }
    SvgSymbol symbol;
    for (auto _ : state) {
        if (!LoadCorvalumeSvgSymbolFromGdtf(path, SymbolViewKind::Top, symbol)) {
            // The loop must be left straight after reporting the error, hence the return.
            state.SkipWithError("symbol does not load");
            return;
        }
        benchmark::DoNotOptimize(symbol.polygons.data());
    }
}
BENCHMARK(BM_SymbolLoad)->Unit(benchmark::kMicrosecond);

void BM_SymbolDescriptionAndEntryAlone(benchmark::State& state) {
    const std::string& path = Archive().path();
    if (path.empty()) {
        state.SkipWithError("corpus file not available");
        return;
    }
    for (auto _ : state) {
        // Opened in each pass, so the baseline also pays for opening the archive.
        GdtfArchiveEntryReader archive(path);
        std::string description;
        std::string svg;
        archive.ReadFile("description.xml", description, kMaxGdtfSymbolEntryBytes);
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        // The length is passed, so the parser does not have to search for the end of the text.
        doc.Parse(description.data(), description.size());
        // The entry name is fixed and not looked up in the parsed description. It must stay the
        // one that SymbolArchive overwrites, or the two benchmarks would parse different drawings.
        archive.ReadFile("models/svg/base.svg", svg, kMaxGdtfSymbolEntryBytes);
        SvgSymbol symbol;
        ParseSvgSymbolDocument(svg.data(), svg.size(), symbol);
        benchmark::DoNotOptimize(symbol.polygons.data());
    }
}
BENCHMARK(BM_SymbolDescriptionAndEntryAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
