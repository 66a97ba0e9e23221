// Scenes that repeat one object (same uuid, name, layer and placement) many
// times, read by the scene description reader, beside the floor of parsing
// the same document with tinyxml2. Every copy after the first gets a
// numbered fallback uuid; the work must grow linearly with the copies:
// "ratio_10000_to_1000" (the time of 10,000 copies over that of 1,000, same
// run) stays at most 12.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "mvr/import/mvr_importer.h"

namespace fs = std::filesystem;

namespace {

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders;
    return folders;
}

// The scene description of `copies` identical scene objects, written once
// per count.
const std::string& SceneFile(int copies) {
    static std::map<int, std::string> files;
    std::string& path = files[copies];
    if (path.empty()) {
        path = PathToUtf8String(Folders().root / ("copies_" + std::to_string(copies) + ".xml"));
        std::ofstream out(PathFromUtf8(path), std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneralSceneDescription verMajor=\"1\" verMinor=\"6\">"
               "<Scene><Layers><Layer name=\"L\" uuid=\"45986730-d7cf-4666-99c8-af2e317536a1\"><ChildList>";
        for (int i = 0; i < copies; ++i)
            out << "<SceneObject name=\"x\" uuid=\"45c20bfd-2a33-4880-bc5b-7b0ed193d942\">"
                   "<Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,0}</Matrix></SceneObject>";
        out << "</ChildList></Layer></Layers></Scene></GeneralSceneDescription>\n";
    }
    return path;
}

bool ReadScene(int copies) {
    MvrImporter importer;
    const bool ok = importer.ParseSceneXml(SceneFile(copies), false, false, {});
    return ok && ConfigManager::Get().GetScene().sceneObjects.size() == static_cast<std::size_t>(copies);
}

void BM_ReadSceneWithCopies(benchmark::State& state) {
    const int copies = static_cast<int>(state.range(0));
    SceneFile(copies);
    for (auto _ : state) {
        if (!ReadScene(copies)) {
            state.SkipWithError("the scene did not read");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * copies);
}
BENCHMARK(BM_ReadSceneWithCopies)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ParseXmlFloor(benchmark::State& state) {
    const std::string& file = SceneFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        document.LoadFile(file.c_str());
        benchmark::DoNotOptimize(document.RootElement());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseXmlFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Both sizes in every iteration, so the ratio compares two reads of the
// same moment of the machine.
void BM_CopiesTimeRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    double small = 0.0, large = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool a = ReadScene(1000);
        const auto t1 = Clock::now();
        const bool b = ReadScene(10000);
        const auto t2 = Clock::now();
        if (!a || !b) {
            state.SkipWithError("the scene did not read");
            return;
        }
        small += std::chrono::duration<double>(t1 - t0).count();
        large += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio_10000_to_1000"] = small > 0.0 ? large / small : 0.0;
}
BENCHMARK(BM_CopiesTimeRatio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
