// Undo snapshots of a large scene, side by side with one plain copy of the
// same scene: a push should cost about one copy, undo and redo less.

#include <string>

#include <benchmark/benchmark.h>

#include "bench_fixture_scene.h"
#include "core/config/config_manager.h"

namespace {

constexpr int kFixtures = 10000;

ConfigManager& Store() {
    static ConfigManager& store = []() -> ConfigManager& {
        ConfigManager& s = ConfigManager::Get();
        bench::FillFixtureScene(s.GetScene(), kFixtures);
        return s;
    }();
    return store;
}

void BM_CopyScene(benchmark::State& state) {
    const MvrScene& scene = Store().GetScene();
    for (auto _ : state) {
        MvrScene copy = scene;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyScene)->Unit(benchmark::kMillisecond);

void BM_PushUndoState(benchmark::State& state) {
    ConfigManager& store = Store();
    store.ClearHistory();
    for (auto _ : state)
        store.PushUndoState("bench step");
    store.ClearHistory();
}
BENCHMARK(BM_PushUndoState)->Unit(benchmark::kMillisecond);

void BM_UndoThenRedo(benchmark::State& state) {
    ConfigManager& store = Store();
    store.ClearHistory();
    for (int i = 0; i < 20; ++i)
        store.PushUndoState("bench step");
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.Undo());
        benchmark::DoNotOptimize(store.Redo());
    }
    store.ClearHistory();
}
BENCHMARK(BM_UndoThenRedo)->Unit(benchmark::kMillisecond);

}  // namespace
