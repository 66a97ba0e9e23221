// Auto-patch of 300 fixtures of three real fixture types (the 2.4 MB pixel
// bar among them), against the footprint queries it cannot avoid: one
// GetGdtfModeChannelCount per distinct file and mode. Both run on a warm GDTF
// cache, where each query still reads and hashes the whole file.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <wx/init.h>

#include "core/gdtf/dmx_patch.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/scene/scene_types.h"

#include "bench_corpus.h"

namespace {

std::filesystem::path CorpusRoot() { return bench::CorpusFile(""); }

// (file, mode) of the three types.
std::vector<std::pair<std::string, std::string>> Types() {
    // Each mode must be spelled as the file has it; a name that yields no channels makes Prepare
    // skip the benchmark.
    const std::filesystem::path root = CorpusRoot();
    return {
        {(root / "BaukeWestendorp__mvr-gdtf/tests/mvr/basic_festival/Astera LED Technology@AX2-100 PixelBar.gdtf")
             .string(),
         "1: RGB"},
        {(root / "BaukeWestendorp__mvr-gdtf/tests/mvr/basic_festival/Martin Professional@MAC Viper AirFX.gdtf")
             .string(),
         "Basic"},
        {(root / "heliostate__OpenGDTFLibrary/repacked/Prolights@EclPanelTWC.gdtf").string(), "15ch_Theatre"},
    };
}

// Fills types and checks each pair. On false the state already carries its error message, so the
// caller has to return without entering its timed loop.
bool Prepare(benchmark::State& state, std::vector<std::pair<std::string, std::string>>& types) {
    types = Types();
    for (const auto& [path, mode] : types) {
        if (!std::filesystem::exists(path)) {
            state.SkipWithError("corpus file not available");
            return false;
        }
        // A count below 1 is taken as a missing mode, since a usable mode has at least one
        // channel.
        if (GetGdtfModeChannelCount(path, mode) < 1) {  // also warms the cache
            state.SkipWithError("corpus mode not found");
            return false;
        }
    }
    return true;
}

MvrScene MakeScene(const std::vector<std::pair<std::string, std::string>>& types, int count) {
    MvrScene scene;
    for (int i = 0; i < count; ++i) {
        // Deals the types out in turn: fixture 4 gets type 1, and 300 fixtures come to 100 of each
        // type.
        const auto& [path, mode] = types[static_cast<size_t>(i) % types.size()];
        Fixture fixture;
        fixture.uuid = "fixture-" + std::to_string(i);
        fixture.typeName = std::filesystem::path(path).stem().string();
        fixture.gdtfSpec = path;
        fixture.gdtfMode = mode;
        // Six position names in turn, so 300 fixtures make 50 per name.
        fixture.position = "truss-" + std::to_string(i % 6);
        // Fixture 57 lands at 7 * 500 = 3500, 3 * 2000 = 6000 and 6000. The pattern repeats after
        // 150 fixtures, the least common multiple of 50 and 6.
        fixture.transform.o = {static_cast<float>(i % 50) * 500.0f, static_cast<float>(i % 6) * 2000.0f, 6000.0f};
        scene.fixtures[fixture.uuid] = fixture;
    }
    return scene;
}

void BM_AutoPatch300Fixtures(benchmark::State& state) {
    std::vector<std::pair<std::string, std::string>> types;
    if (!Prepare(state, types)) {
        return;
    }
    MvrScene scene = MakeScene(types, 300);
    for (auto _ : state) {
        // The same scene is handed in on each pass, so later passes start from whatever the one
        // before left in it.
        AutoPatchFixtures(scene, 1, 1);
        benchmark::DoNotOptimize(scene.fixtures.begin()->second.address);
    }
}

// One pass makes three queries, however many fixtures the other benchmark patches, because the
// footprint depends only on file and mode.
void BM_OneFootprintQueryPerDistinctMode(benchmark::State& state) {
    std::vector<std::pair<std::string, std::string>> types;
    if (!Prepare(state, types)) {
        return;
    }
    for (auto _ : state) {
        for (const auto& [path, mode] : types) {
            benchmark::DoNotOptimize(GetGdtfModeChannelCount(path, mode));
        }
    }
}

}  // namespace

BENCHMARK(BM_AutoPatch300Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneFootprintQueryPerDistinctMode)->Unit(benchmark::kMillisecond);

// A global object, so wxWidgets is initialised before main starts and released when the program
// ends.
static wxInitializer g_wxInitializer;
