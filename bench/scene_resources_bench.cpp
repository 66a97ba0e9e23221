// Scene resource loading against its floor. An update over an unchanged
// scene should cost little more than hashing the visible items (at most 3
// times that hash) for the imported basic_festival show (146 fixtures) and
// for 5,000 generated fixtures on three corpus GDTF files. The first load of
// demo_show's 3DS models, path search included, should stay within 1.25
// times reading the same files with Load3DS in a loop.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "bench_generated_scene.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "mvr/import/mvr_importer.h"
#include "viewer3d/loader_3ds.h"
#include "viewer3d/resources/scene_resources.h"

namespace fs = std::filesystem;

namespace {

// The object is built on the first call and kept until the process exits, so the fixture files
// that Generated() puts under its root outlive every case that reads them.
bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders("cvbench_resources_");
    return folders;
}

// A scene with its visible lists (every item).
struct SceneLists {
    // The three lists hold pointers to the entries inside this scene. Adding or removing entries
    // after Collect can leave them dangling, and a copied SceneLists would still point into the
    // scene it was copied from.
    MvrScene scene;
    std::vector<const TrussEntry*> trusses;
    std::vector<const SceneObjectEntry*> objects;
    std::vector<const FixtureEntry*> fixtures;
    // Stays false when the input is missing, and the cases then skip with an error instead of
    // timing an empty scene.
    bool ok = false;

    // Appends without clearing, so call it once, after the scene is filled. Passing false leaves
    // the fixture list empty, which Demo() uses to keep the measurement to trusses and objects.
    void Collect(bool withFixtures = true) {
        for (const auto& entry : scene.trusses)
            trusses.push_back(&entry);
        for (const auto& entry : scene.sceneObjects)
            objects.push_back(&entry);
        if (withFixtures) {
            for (const auto& entry : scene.fixtures)
                fixtures.push_back(&entry);
        }
    }
};

ResourceLoadCallbacks Quiet() {
    ResourceLoadCallbacks callbacks;
    callbacks.message = [](const std::string&) {};
    return callbacks;
}

// The show imported once; its scratch folder stays for the whole run.
bool Import(const fs::path& file, MvrScene& scene) {
    // The result is unused: the call only makes sure the private folders exist before the importer
    // and the ConfigManager are used.
    Folders();
    if (!fs::exists(file)) {
        return false;
    }
    console_sink::ScopedHandler quiet([](const std::string&) {});
    if (!MvrImporter::ImportFromFile(PathToUtf8String(file), false, false)) {
        return false;
    }
    // The importer leaves its result in the ConfigManager's one scene. Taking a copy lets a later
    // import replace that scene without touching the entries these lists point to.
    scene = ConfigManager::Get().GetScene();
    return true;
}

// The import runs on the first call only, and a failure is remembered in the same way: ok stays
// false for both festival cases.
SceneLists& Festival() {
    static SceneLists lists = [] {
        SceneLists l;
        l.ok = Import(bench::CorpusFile("BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr"), l.scene);
        l.Collect();
        return l;
    }();
    return lists;
}

SceneLists& Generated() {
    static SceneLists lists = [] {
        SceneLists l;
        // A failure returns before Collect, so the lists stay empty and ok stays false.
        if (!bench::AddGeneratedFixtures(l.scene, Folders().root / "generated", 5000)) {
            return l;
        }
        l.ok = true;
        l.Collect();
        return l;
    }();
    return lists;
}

// Times LoadSceneResources when scene, lists and state are the same as on the call before. To
// judge it, divide by HashStep over the same lists: a hash of 1 ms allows an update of 3 ms.
void UnchangedUpdate(benchmark::State& state, SceneLists& lists) {
    if (!lists.ok) {
        state.SkipWithError("corpus files not available");
        return;
    }
    SceneResourceState resources;
    const ResourceLoadCallbacks callbacks = Quiet();
    // This untimed load fills the state. Without it the first iteration would include the real
    // loading work and distort the average.
    LoadSceneResources(lists.scene, lists.trusses, lists.objects, lists.fixtures, resources, callbacks);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            LoadSceneResources(lists.scene, lists.trusses, lists.objects, lists.fixtures, resources, callbacks));
    }
    state.counters["items"] = static_cast<double>(lists.trusses.size() + lists.objects.size() + lists.fixtures.size());
}

void HashStep(benchmark::State& state, SceneLists& lists) {
    if (!lists.ok) {
        state.SkipWithError("corpus files not available");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            HashVisibleResources(lists.scene.basePath, lists.trusses, lists.objects, lists.fixtures));
    }
}

void BM_UnchangedUpdate_Festival(benchmark::State& state) { UnchangedUpdate(state, Festival()); }
void BM_HashStep_Festival(benchmark::State& state) { HashStep(state, Festival()); }
void BM_UnchangedUpdate_5000Fixtures(benchmark::State& state) { UnchangedUpdate(state, Generated()); }
void BM_HashStep_5000Fixtures(benchmark::State& state) { HashStep(state, Generated()); }
BENCHMARK(BM_UnchangedUpdate_Festival);
BENCHMARK(BM_HashStep_Festival);
BENCHMARK(BM_UnchangedUpdate_5000Fixtures);
BENCHMARK(BM_HashStep_5000Fixtures);

// demo_show's trusses and objects, and the 3DS files they resolve to.
struct DemoModels {
    SceneLists lists;
    std::vector<std::string> files;
};

DemoModels& Demo() {
    static DemoModels demo = [] {
        DemoModels d;
        if (!Import(bench::DemoShow(), d.lists.scene)) {
            return d;
        }
        d.lists.Collect(false);
        SceneResourceState resources;
        LoadSceneResources(d.lists.scene, d.lists.trusses, d.lists.objects, {}, resources, Quiet());
        // The cache is keyed by resolved path, so a model shared by many objects is listed once
        // and the plain loop reads it once.
        for (const auto& [path, mesh] : resources.modelCache) {
            if (ModelFileExtension(path) == ".3ds") {
                d.files.push_back(path);
            }
        }
        // A show that resolves to no 3DS file counts as unavailable, since the plain loop would
        // have nothing to time.
        d.lists.ok = !d.files.empty();
        return d;
    }();
    return demo;
}

// "First" refers to the resource state, not the disk: Demo() has already loaded these files once,
// so the operating system may serve them from its cache here and in the plain loop alike.
void BM_FirstLoad_DemoShowModels(benchmark::State& state) {
    DemoModels& demo = Demo();
    if (!demo.lists.ok) {
        state.SkipWithError("corpus file not available");
        return;
    }
    const ResourceLoadCallbacks callbacks = Quiet();
    for (auto _ : state) {
        // A new state in each iteration forces the path search and the loading to run again.
        // Declared outside the loop, it would turn this into the unchanged update.
        SceneResourceState resources;
        benchmark::DoNotOptimize(
            LoadSceneResources(demo.lists.scene, demo.lists.trusses, demo.lists.objects, {}, resources, callbacks));
    }
    state.counters["models"] = static_cast<double>(demo.files.size());
}

void BM_Load3dsLoop_DemoShowModels(benchmark::State& state) {
    DemoModels& demo = Demo();
    if (!demo.lists.ok) {
        state.SkipWithError("corpus file not available");
        return;
    }
    for (auto _ : state) {
        for (const std::string& file : demo.files) {
            // A new mesh for each file keeps geometry from piling up from one file to the next.
            Mesh mesh;
            benchmark::DoNotOptimize(Load3DS(file, mesh, demo.lists.scene.basePath));
        }
    }
}
BENCHMARK(BM_FirstLoad_DemoShowModels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load3dsLoop_DemoShowModels)->Unit(benchmark::kMillisecond);

}  // namespace
