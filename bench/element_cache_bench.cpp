// The layout canvas's revalidation with the scene check over a festival
// scene (146 fixtures, 52 objects) and a page of three 2D views, a legend
// and two texts, next to the bare baseline of one FNV-1a loop over the same
// field bytes (names, types, files, placements, the views' definitions)
// without the combine rule or the cache records. The revalidation should
// stay within 1.3x the baseline.

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_corpus.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/layouts/layout_render_cache.h"
#include "core/scene/scene_types.h"
#include "mvr/import/mvr_importer.h"

namespace fs = std::filesystem;

namespace {

// Imports the scene at most once, on the first call, and gives later callers the same result,
// including a failure. The order of the two statics matters: folders must redirect HOME and TMPDIR
// before the import touches them, and it lives until the program ends. The scene belongs to
// ConfigManager; null means that the file is missing or the import failed.
const MvrScene* Festival() {
    static bench::PrivateFolders folders;
    static const bool loaded = [] {
        const fs::path file = bench::CorpusFile("BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
        return fs::exists(file) && MvrImporter::ImportFromFile(PathToUtf8String(file), false, true, {});
    }();
    return loaded ? &ConfigManager::Get().GetScene() : nullptr;
}

layouts::LayoutDefinition Page() {
    layouts::LayoutDefinition page;
    page.name = "Bench";
    for (int i = 0; i < 3; ++i) {
        layouts::Layout2DViewDefinition view;
        view.id = i + 1;
        // The first value steps by 260, giving 20, 280 and 540, so no two views share a frame. Ids
        // start at 1 and are counted separately for each kind of element.
        view.frame = {20 + i * 260, 20, 250, 300};
        // Gives each view a layer name, so that the baseline's loop over hidden layers has
        // something to hash.
        view.hiddenLayers = {"Audio"};
        page.view2dViews.push_back(view);
    }
    layouts::LayoutLegendDefinition legend;
    legend.id = 1;
    legend.frame = {20, 340, 300, 200};
    page.legendViews.push_back(legend);
    for (int i = 0; i < 2; ++i) {
        layouts::LayoutTextDefinition text;
        text.id = i + 1;
        text.frame = {340 + i * 220, 340, 200, 60};
        page.textViews.push_back(text);
    }
    return page;
}

// Fixed values, so the placement is the same on each pass and gives the cache no reason to change.
layouts::PagePlacement Placement() {
    layouts::PagePlacement placement;
    placement.pageWidth = 842;
    placement.pageHeight = 595;
    placement.zoom = 1.0;
    placement.clientWidth = 1000;
    placement.clientHeight = 700;
    return placement;
}

void BM_RevalidateWithSceneCheck(benchmark::State& state) {
    const MvrScene* scene = Festival();
    if (scene == nullptr) {
        state.SkipWithError("basic_festival.mvr not available");
        return;
    }
    const layouts::LayoutDefinition page = Page();
    const layouts::PagePlacement placement = Placement();
    // Lives outside the loop on purpose: only the first pass meets an empty cache, and the later
    // ones revalidate an unchanged page, which is the case to be measured.
    layouts::LayoutRenderCacheState cache;
    for (auto _ : state) {
        // The scene signature is computed inside the loop although the scene stays the same,
        // because that check is part of the cost being compared.
        layouts::RevalidateElementCaches(cache, page, placement, layouts::ComputeSceneContentSignature(*scene), {});
        benchmark::DoNotOptimize(cache.sceneSignature);
    }
    // Shows the size of the imported scene beside the time, so a changed corpus file can be
    // noticed.
    state.counters["fixtures"] = static_cast<double>(scene->fixtures.size());
    state.counters["objects"] = static_cast<double>(scene->sceneObjects.size());
}
BENCHMARK(BM_RevalidateWithSceneCheck)->Unit(benchmark::kMicrosecond);

// Passes the running hash on as the starting value, so a chain of calls acts like one FNV-1a loop
// over all the bytes in a row.
std::uint64_t Bytes(std::uint64_t h, const void* data, std::size_t size) { return layouts::HashBytes(data, size, h); }

// Adds the characters only, with no length or separator: "ab" then "c" hashes like "a" then "bc".
// That is enough for a baseline, where only the time counts.
std::uint64_t Text(std::uint64_t h, const std::string& text) { return Bytes(h, text.data(), text.size()); }

// Takes the four triples of the matrix, three floats each, which makes 48 bytes per placement. It
// relies on each triple storing its floats next to each other.
std::uint64_t Placement(std::uint64_t h, const Matrix& m) {
    for (const auto* triple : {&m.u, &m.v, &m.w, &m.o})
        h = Bytes(h, triple->data(), sizeof(float) * 3);
    return h;
}

void BM_BareFnvOverTheSameFields(benchmark::State& state) {
    const MvrScene* scene = Festival();
    if (scene == nullptr) {
        state.SkipWithError("basic_festival.mvr not available");
        return;
    }
    const layouts::LayoutDefinition page = Page();
    for (auto _ : state) {
        // Starts afresh on each pass, so that each does the same work and ends with the same
        // value.
        std::uint64_t h = layouts::kFnvOffsetBasis;
        for (const auto& [uuid, f] : scene->fixtures) {
            h = Text(h, uuid);
            // A list of pointers, because a braced list of std::string would copy each text and
            // add allocations to the baseline.
            for (const std::string* t : {&f.layer, &f.name, &f.typeName, &f.gdtfSpec, &f.gdtfMode, &f.color})
                h = Text(h, *t);
            h = Placement(h, f.transform);
        }
        for (const auto& [uuid, t] : scene->trusses) {
            h = Text(h, uuid);
            for (const std::string* s : {&t.layer, &t.name, &t.symbolFile, &t.modelFile})
                h = Text(h, *s);
            h = Placement(h, t.transform);
        }
        for (const auto& [uuid, o] : scene->sceneObjects) {
            h = Text(h, uuid);
            for (const std::string* s : {&o.layer, &o.name, &o.modelFile})
                h = Text(h, *s);
            h = Placement(h, o.transform);
            // An object can carry several geometries, each with its own file and placement: two of
            // them add two names and 96 bytes of matrix.
            for (const SceneObjectGeometry& g : o.geometries) {
                h = Text(h, g.fileName);
                h = Placement(h, g.transform);
            }
        }
        for (const auto& [uuid, s] : scene->supports) {
            h = Text(h, uuid);
            for (const std::string* t : {&s.layer, &s.name, &s.hoistFunction})
                h = Text(h, *t);
            h = Placement(h, s.transform);
        }
        for (const auto& view : page.view2dViews) {
            // Feeds the camera in as raw bytes, which suits only a struct of plain values; a
            // string or pointer member would contribute an address instead of its content.
            h = Bytes(h, &view.camera, sizeof view.camera);
            h = Bytes(h, &view.renderOptions.labelOffsetAngle, sizeof view.renderOptions.labelOffsetAngle);
            for (const std::string& layer : view.hiddenLayers)
                h = Text(h, layer);
        }
        // Uses the final hash, without which the compiler could drop the whole calculation.
        benchmark::DoNotOptimize(h);
    }
}
// Reported in microseconds like the revalidation, so the ratio of the two can be read straight off
// the output.
BENCHMARK(BM_BareFnvOverTheSameFields)->Unit(benchmark::kMicrosecond);

}  // namespace
