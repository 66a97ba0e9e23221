// Writing a fixture type's four symbol views into its GDTF (every entry read
// whole, the archive rebuilt beside it and renamed over it) against the
// bare baseline of another whole-archive rewrite, the physical-properties
// update, on a copy of the same corpus file.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "core/gdtf/gdtf_physical.h"
#include "core/symbols/symbol_gdtf_archive.h"

namespace fs = std::filesystem;

namespace {

const char* kPixelBar =
    "BaukeWestendorp__mvr-gdtf/tests/mvr/basic_festival/Astera LED Technology@AX2-100 PixelBar.gdtf";

TracedSymbolView Rectangle(SymbolViewSlot slot, float w, float h) {
    TracedSymbolView view;
    view.view = slot;
    // A ring of 200 points, as a simplified trace gives.
    SymbolPointList ring;
    // The first 100 points run along y = 0 and the rest come back along y = h. For w = 1000 and h
    // = 60, i = 50 gives (500, 0), i = 100 gives (1000, 60) and i = 150 gives (500, 60). The
    // starting point isn't repeated at the end.
    for (int i = 0; i < 200; ++i) {
        const float t = static_cast<float>(i) / 200.0f;
        ring.push_back({t < 0.5f ? w * t * 2 : w * (1 - t) * 2, t < 0.5f ? 0.0f : h});
    }
    // The same ring serves as a polygon without holes and as a line, so the entries carry both
    // kinds of shape.
    view.polygons.push_back({ring, {}});
    view.polylines.push_back(ring);
    view.maxX = w;
    view.maxY = h;
    view.hasBounds = true;
    return view;
}

fs::path Copy(const char* name) {
    const fs::path source = bench::CorpusFile(kPixelBar);
    const fs::path target = fs::temp_directory_path() / name;
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    // Replaces the mode the copy may have taken from a read-only corpus file, so the owner can
    // rewrite it.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, ec);
    return ec ? fs::path() : target;
}

void BM_ApplySymbolViews(benchmark::State& state) {
    const fs::path path = Copy("corvalume_bench_symbols.gdtf");
    if (path.empty()) {
        state.SkipWithError("corpus file missing");
        return;
    }
    // Built before the loop, so making the shapes isn't timed.
    const std::vector<TracedSymbolView> views{
        Rectangle(SymbolViewSlot::Front, 1000, 60), Rectangle(SymbolViewSlot::Top, 1000, 60),
        Rectangle(SymbolViewSlot::Left, 60, 60), Rectangle(SymbolViewSlot::Bottom, 1000, 60)};
    for (auto _ : state) {
        std::string error;
        const std::string f = ReadGdtfModelFileName(path.string(), error);
        const SymbolViewEntryNames names = MakeSymbolViewEntryNames(f);
        const SymbolViewEntrySet entries = BuildSymbolViewEntries(views, names, error);
        // An empty model name ends the run before anything is written to the archive.
        if (f.empty() || !WriteSymbolViewsIntoGdtf(path.string(), entries, names, error)) {
            state.SkipWithError(error.c_str());
            // SkipWithError doesn't leave the loop by itself. Breaking out, rather than returning,
            // still reaches the removal of the temporary copy.
            break;
        }
    }
    fs::remove(path);
}
BENCHMARK(BM_ApplySymbolViews)->Unit(benchmark::kMillisecond);

void BM_BaselinePhysicalUpdate(benchmark::State& state) {
    const fs::path path = Copy("corvalume_bench_physical.gdtf");
    if (path.empty()) {
        state.SkipWithError("corpus file missing");
        return;
    }
    float weight = 1.0f;
    for (auto _ : state) {
        if (!UpdateGdtfPhysicalProperties(path.string(), weight, 10.0f, "Corvalume 1.0.0")) {
            state.SkipWithError("physical update failed");
            break;
        }
        // The weight goes 1.0, 1.5, 2.0 and so on, so no update finds its own value already in the
        // file.
        weight += 0.5f;
    }
    fs::remove(path);
}
BENCHMARK(BM_BaselinePhysicalUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
