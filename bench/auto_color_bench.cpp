// The automatic colouring of 10,000 fixtures of 50 types, all selected (so
// every fixture is looked up in the selection, and each type in a small
// fixtures dictionary once), beside the one undo snapshot of the same scene that the
// command pushes first: the colouring should cost at most about twice the
// snapshot.

#include <string>

#include <benchmark/benchmark.h>

#include "bench_private_folders.h"
#include "core/base/uuid_utils.h"
#include "core/config/config_manager.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/scene_edit/auto_color.h"

namespace {

constexpr int kFixtures = 10000;
constexpr int kTypes = 50;

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders("cvbench_autocolor_");
    return folders;
}

ConfigManager& Store() {
    static ConfigManager& store = []() -> ConfigManager& {
        Folders();
        ConfigManager& s = ConfigManager::Get();
        MvrScene& scene = s.GetScene();
        scene.Clear();
        std::vector<std::string> selected;
        for (int i = 0; i < kFixtures; ++i) {
            Fixture fixture;
            fixture.uuid = MakeNameBasedUuid("bench fixture " + std::to_string(i));
            fixture.name = "Spot " + std::to_string(i);
            fixture.typeName = "Type " + std::to_string(i % kTypes);
            fixture.gdtfSpec = "Maker@Type_" + std::to_string(i % kTypes) + "@v1.gdtf";
            fixture.gdtfMode = "Standard";
            fixture.layer = "LX" + std::to_string(i % 6 + 1);
            fixture.color = "#FFFFFF";
            selected.push_back(fixture.uuid);
            scene.fixtures.emplace(fixture.uuid, std::move(fixture));
        }
        s.SetSelectedFixtures(selected);
        // A user dictionary that colours every tenth type.
        FixtureDictionary dictionary;
        for (int t = 0; t < kTypes; t += 10) {
            FixtureDictionaryEntry entry;
            entry.mode = "Standard";
            entry.color = "#12AB34";
            dictionary["Type " + std::to_string(t)] = entry;
        }
        SaveUserFixturesDictionary(dictionary);
        return s;
    }();
    return store;
}

// The baseline: the snapshot the command pushes before it colours.
void BM_PushUndoState(benchmark::State& state) {
    ConfigManager& store = Store();
    store.ClearHistory();
    for (auto _ : state) {
        store.PushUndoState("auto color");
    }
    store.ClearHistory();
}
BENCHMARK(BM_PushUndoState)->Unit(benchmark::kMillisecond);

void BM_AutoColorAllSelected(benchmark::State& state) {
    ConfigManager& store = Store();
    store.ClearHistory();
    for (auto _ : state) {
        AutoColorScene(store, &FindFixtureDictionaryColors, {});
    }
    store.ClearHistory();
}
BENCHMARK(BM_AutoColorAllSelected)->Unit(benchmark::kMillisecond);

}  // namespace
