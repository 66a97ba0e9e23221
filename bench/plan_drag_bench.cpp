// One drag step of the plan viewer over every item of demo_show.mvr
// (MovePlanItemsBy, and with the table request's offsets copied) against
// adding the same delta to those offsets through the scene's UUID maps by
// hand: the step should stay within 1.5x. And the drag worker's formatting
// of the same items' position rows against FormatLength of the same values:
// within 2x.

#include <array>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_corpus.h"
#include "core/base/path_utils.h"
#include "core/base/units.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "mvr/import/mvr_importer.h"
#include "viewer2d/plan/drag_table_worker.h"
#include "viewer2d/plan/plan_interaction.h"

namespace {

// Every benchmark checks ok before it reads the rest, because a failed load leaves it false with
// everything empty. The lists cover four kinds of item but entries covers only fixtures and scene
// objects, so the "rows" counter can be lower than "items".
struct DemoItems {
    bool ok = false;
    PlanMoveLists lists;
    std::vector<DragTableEntry> entries;
};

const DemoItems& Demo() {
    // The lambda runs once, on the first call, and later calls return the same object. Each
    // benchmark calls Demo() ahead of its timed loop, so the import is never part of a
    // measurement.
    static const DemoItems items = [] {
        DemoItems loaded;
        console_sink::ScopedHandler quiet([](const std::string&) {});
        const auto file = bench::DemoShow();
        // The importer is not called when the file does not exist. Either failure returns the
        // untouched result, which the benchmarks report as skipped.
        if (!std::filesystem::exists(file) || !MvrImporter::ImportFromFile(PathToUtf8String(file), false, false, {})) {
            return loaded;
        }
        // The import leaves its result in the ConfigManager's scene, the same one the move
        // benchmarks change later, so the UUIDs gathered here match its keys.
        const MvrScene& scene = ConfigManager::Get().GetScene();
        for (const auto& [uuid, item] : scene.fixtures)
            loaded.lists.fixtures.push_back(uuid);
        for (const auto& [uuid, item] : scene.trusses)
            loaded.lists.trusses.push_back(uuid);
        for (const auto& [uuid, item] : scene.supports)
            loaded.lists.supports.push_back(uuid);
        for (const auto& [uuid, item] : scene.sceneObjects)
            loaded.lists.sceneObjects.push_back(uuid);
        // Offsets are taken here before any timed loop moves the scene, which gives both
        // formatting benchmarks the same input.
        for (const auto& [uuid, item] : scene.fixtures)
            loaded.entries.push_back({uuid, item.transform.o});
        for (const auto& [uuid, item] : scene.sceneObjects)
            loaded.entries.push_back({uuid, item.transform.o});
        loaded.ok = true;
        return loaded;
    }();
    return items;
}

std::size_t ItemCount(const PlanMoveLists& lists) {
    return lists.fixtures.size() + lists.trusses.size() + lists.supports.size() + lists.sceneObjects.size();
}

// A template because the scene keeps each kind in its own map; the mapped type only needs a
// transform.o with three components.
template <class Items>
void AddByHand(Items& items, const std::vector<std::string>& uuids, const std::array<float, 3>& d) {
    for (const std::string& uuid : uuids) {
        // Uses find rather than operator[], which would insert a default item for an unknown UUID;
        // such a UUID is skipped.
        const auto found = items.find(uuid);
        if (found == items.end())
            continue;
        for (int i = 0; i < 3; ++i)
            found->second.transform.o[i] += d[i];
    }
}

void BM_BareOffsetUpdate(benchmark::State& state) {
    const DemoItems& demo = Demo();
    if (!demo.ok) {
        state.SkipWithError("corpus file not available");
        return;
    }
    MvrScene& scene = ConfigManager::Get().GetScene();
    // Same delta as the MovePlanItemsBy benchmarks, so the times compare like with like. Nothing
    // resets the scene, so offsets add up: after 1,000 iterations an item that began at x = 0
    // stands at x = 1000.
    const std::array<float, 3> delta{1.0f, -1.0f, 0.0f};
    for (auto _ : state) {
        AddByHand(scene.fixtures, demo.lists.fixtures, delta);
        AddByHand(scene.trusses, demo.lists.trusses, delta);
        AddByHand(scene.supports, demo.lists.supports, delta);
        AddByHand(scene.sceneObjects, demo.lists.sceneObjects, delta);
        // Makes the compiler treat the scene's memory as observed, so the additions cannot be
        // dropped or folded across iterations.
        benchmark::ClobberMemory();
    }
    state.counters["items"] = static_cast<double>(ItemCount(demo.lists));
}
BENCHMARK(BM_BareOffsetUpdate)->Unit(benchmark::kMicrosecond);

void BM_DragStep(benchmark::State& state) {
    const DemoItems& demo = Demo();
    if (!demo.ok) {
        state.SkipWithError("corpus file not available");
        return;
    }
    MvrScene& scene = ConfigManager::Get().GetScene();
    for (auto _ : state) {
        benchmark::DoNotOptimize(MovePlanItemsBy(scene, demo.lists, {1.0f, -1.0f, 0.0f}));
        benchmark::ClobberMemory();
    }
    state.counters["items"] = static_cast<double>(ItemCount(demo.lists));
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

// The step that also copies the offsets of the dragged rows for the worker.
void BM_DragStepWithTableRequest(benchmark::State& state) {
    const DemoItems& demo = Demo();
    if (!demo.ok) {
        state.SkipWithError("corpus file not available");
        return;
    }
    MvrScene& scene = ConfigManager::Get().GetScene();
    // Lives outside the loop because clear() keeps the capacity: once grown, the vector itself
    // needs no new allocation in later iterations.
    std::vector<DragTableEntry> entries;
    for (auto _ : state) {
        MovePlanItemsBy(scene, demo.lists, {1.0f, -1.0f, 0.0f});
        entries.clear();
        // All four kinds are moved above, but rows are gathered for the fixtures alone, as a table
        // showing one kind would need. A UUID without an offset adds no row.
        for (const std::string& uuid : demo.lists.fixtures) {
            if (const auto offset = PlanItemOffset(scene, PlanItemKind::Fixture, uuid)) {
                entries.push_back({uuid, *offset});
            }
        }
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_DragStepWithTableRequest)->Unit(benchmark::kMicrosecond);

void BM_BareFormatLength(benchmark::State& state) {
    const DemoItems& demo = Demo();
    if (!demo.ok) {
        state.SkipWithError("corpus file not available");
        return;
    }
    for (auto _ : state) {
        // One call per axis, so 100 entries cost 300 FormatLength calls in each iteration.
        for (const DragTableEntry& entry : demo.entries) {
            for (int i = 0; i < 3; ++i) {
                benchmark::DoNotOptimize(FormatLength(entry.offsetMm[i], UnitSystem::Metric, UnitPrecision::Standard));
            }
        }
    }
    state.counters["rows"] = static_cast<double>(demo.entries.size());
}
BENCHMARK(BM_BareFormatLength)->Unit(benchmark::kMicrosecond);

void BM_WorkerFormatting(benchmark::State& state) {
    const DemoItems& demo = Demo();
    if (!demo.ok) {
        state.SkipWithError("corpus file not available");
        return;
    }
    for (auto _ : state) {
        // Takes all entries in one call, so its time includes building the returned updates as
        // well as formatting the numbers.
        benchmark::DoNotOptimize(FormatTablePositionUpdates(demo.entries, UnitSystem::Metric));
    }
    state.counters["rows"] = static_cast<double>(demo.entries.size());
}
BENCHMARK(BM_WorkerFormatting)->Unit(benchmark::kMicrosecond);

}  // namespace
