// Adding 10,000 generated cubes in one call beside a bare baseline that
// builds the same scene-object records (random UUID, numbered name, layer,
// one geometry part) in a loop and inserts them into a plain map: the adder
// should cost at most about 1.5 times the baseline.

#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_private_folders.h"
#include "core/base/uuid_utils.h"
#include "core/config/config_manager.h"
#include "core/scene_edit/primitive_objects.h"

namespace {

constexpr int kCubes = 10000;
namespace sop = scene_object_primitives;

ConfigManager& Store() {
    static bench::PrivateFolders folders("cvbench_primitives_");
    return ConfigManager::Get();
}

void BM_BareRecordsIntoMap(benchmark::State& state) {
    const Matrix geometry = sop::CubeScaleMatrix(2.0, 1.0, 0.5);
    std::map<std::string, SceneObject> objects;
    for (auto _ : state) {
        state.PauseTiming();
        objects.clear();
        state.ResumeTiming();
        for (int i = 1; i <= kCubes; ++i) {
            SceneObject object;
            object.uuid = GenerateRandomUuid();
            object.name = "Cube " + std::to_string(i);
            object.layer = sop::kPrimitiveLayer;
            object.geometries.push_back({sop::kCubeSpec, geometry});
            objects[object.uuid] = std::move(object);
        }
        benchmark::DoNotOptimize(objects);
    }
}
BENCHMARK(BM_BareRecordsIntoMap)->Unit(benchmark::kMillisecond);

void BM_AddCubes(benchmark::State& state) {
    ConfigManager& store = Store();
    for (auto _ : state) {
        state.PauseTiming();
        store.GetScene().sceneObjects.clear();
        state.ResumeTiming();
        sop::AddCubes(store, {2.0, 1.0, 0.5, kCubes});
    }
    benchmark::DoNotOptimize(store.GetScene().sceneObjects.size());
}
BENCHMARK(BM_AddCubes)->Unit(benchmark::kMillisecond);

}  // namespace
