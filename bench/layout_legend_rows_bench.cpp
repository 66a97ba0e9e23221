// The legend rows of a festival scene (146 fixtures, 8 GDTF references):
// the scene's rows with their GDTF files, channel counts, colours and model
// keys, then the rows of one legend with two settings, next to the bare
// baseline of the same file work done once per distinct (reference, mode):
// one ResolveFixtureTypeFile and one GetGdtfModeChannelCount each, and a
// count per type name. The rows should stay within 1.5x the baseline.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "bench_corpus.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/layouts/layout_types.h"
#include "core/scene/scene_types.h"
#include "viewer2d/legend/legend_items.h"
#include "mvr/import/mvr_importer.h"
#include "viewer2d/legend/legend_lookup.h"

namespace fs = std::filesystem;

namespace {

const MvrScene* Festival() {
    static bench::PrivateFolders folders;
    static const bool loaded = [] {
        const fs::path file = bench::CorpusFile("BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
        return fs::exists(file) && MvrImporter::ImportFromFile(PathToUtf8String(file), false, true, {});
    }();
    return loaded ? &ConfigManager::Get().GetScene() : nullptr;
}

void BM_LegendRowsOfTheScene(benchmark::State& state) {
    const MvrScene* scene = Festival();
    if (scene == nullptr) {
        state.SkipWithError("basic_festival.mvr not available");
        return;
    }
    std::vector<layouts::LayoutLegendItemSettings> settings(2);
    for (auto _ : state) {
        const std::vector<viewer2d::SharedLayoutLegendItem> items = viewer2d::BuildSharedLayoutLegendItems(*scene);
        if (settings[0].typeName.empty() && items.size() > 1) {
            settings[0].typeName = items.back().typeName;
            settings[1].typeName = items.front().typeName;
            settings[1].customName = "First";
        }
        const std::vector<LegendRow> rows = viewer2d::OrderLegendRows(items, &settings);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["fixtures"] = static_cast<double>(scene->fixtures.size());
}
BENCHMARK(BM_LegendRowsOfTheScene)->Unit(benchmark::kMillisecond);

void BM_BareFileWorkPerReferenceAndMode(benchmark::State& state) {
    const MvrScene* scene = Festival();
    if (scene == nullptr) {
        state.SkipWithError("basic_festival.mvr not available");
        return;
    }
    for (auto _ : state) {
        std::map<std::string, int> counts;
        std::set<std::pair<std::string, std::string>> seen;
        int channels = 0;
        for (const auto& [uuid, fixture] : scene->fixtures) {
            ++counts[fixture.typeName];
            if (!seen.emplace(fixture.gdtfSpec, fixture.gdtfMode).second)
                continue;
            const std::string file = ResolveFixtureTypeFile(*scene, fixture.gdtfSpec);
            channels += GetGdtfModeChannelCount(file, fixture.gdtfMode);
        }
        benchmark::DoNotOptimize(channels);
        benchmark::DoNotOptimize(counts.size());
    }
    state.counters["fixtures"] = static_cast<double>(scene->fixtures.size());
}
BENCHMARK(BM_BareFileWorkPerReferenceAndMode)->Unit(benchmark::kMillisecond);

}  // namespace
