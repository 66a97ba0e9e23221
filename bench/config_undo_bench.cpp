// Undo snapshots of a large scene, side by side with one plain copy of the
// same scene: a push should cost about one copy, undo and redo less.

#include <string>

#include <benchmark/benchmark.h>

#include "core/config/config_manager.h"
#include "core/base/uuid_utils.h"

namespace {

constexpr int kFixtures = 10000;

void FillScene(MvrScene& scene)
{
    scene.Clear();
    for (int i = 0; i < kFixtures; ++i) {
        Fixture fixture;
        fixture.uuid = MakeNameBasedUuid("bench fixture " + std::to_string(i));
        fixture.name = "Spot " + std::to_string(i);
        fixture.typeName = "Moving Spot 700";
        fixture.gdtfSpec = "Maker@Moving_Spot_700@v1.2.gdtf";
        fixture.gdtfMode = "Standard 16 bit";
        fixture.layer = (i % 2) ? "Truss" : "FOH";
        fixture.positionName = "LX" + std::to_string(i % 6 + 1);
        fixture.address = std::to_string(i / 32 + 1) + "." + std::to_string(i % 32 * 16 + 1);
        fixture.transform.o = {static_cast<float>(i), 2000.0f, 6000.0f};
        fixture.fixtureId = i + 1;
        scene.fixtures.emplace(fixture.uuid, std::move(fixture));
    }
}

ConfigManager& Store()
{
    static ConfigManager& store = [] () -> ConfigManager& {
        ConfigManager& s = ConfigManager::Get();
        FillScene(s.GetScene());
        return s;
    }();
    return store;
}

void BM_CopyScene(benchmark::State& state)
{
    const MvrScene& scene = Store().GetScene();
    for (auto _ : state) {
        MvrScene copy = scene;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyScene)->Unit(benchmark::kMillisecond);

void BM_PushUndoState(benchmark::State& state)
{
    ConfigManager& store = Store();
    store.ClearHistory();
    for (auto _ : state)
        store.PushUndoState("bench step");
    store.ClearHistory();
}
BENCHMARK(BM_PushUndoState)->Unit(benchmark::kMillisecond);

void BM_UndoThenRedo(benchmark::State& state)
{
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
