// The placements of a show file as MVR text, in both forms, into one
// buffer: the 6-digit stream form (MatrixToString, kept for uuid seeds and
// log lines) and the exact shortest form the export writes
// (AppendMatrixExactText). Next to them the whole export of the same show,
// which writes each placement once: the exact form should cost no more than
// the stream form, so that the export stays within 1.1 times its time with
// the stream form.

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_corpus.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "mvr/export/mvr_export_driver.h"
#include "mvr/import/mvr_importer.h"

namespace fs = std::filesystem;

namespace {

struct ImportedShow {
    bench::PrivateFolders folders;

    ImportedShow() {
        const fs::path file = bench::DemoShow();
        ok = fs::exists(file) && MvrImporter::ImportFromFile(PathToUtf8String(file), false, false, {});
        if (!ok) {
            return;
        }
        output = PathToUtf8String(folders.root / "export.mvr");
        const MvrScene& scene = ConfigManager::Get().GetScene();
        for (const auto& [key, item] : scene.fixtures) {
            placements.push_back(item.transform);
        }
        for (const auto& [key, item] : scene.trusses) {
            placements.push_back(item.localTransform);
            placements.push_back(item.geometryTransform);
        }
        for (const auto& [key, item] : scene.supports) {
            placements.push_back(item.transform);
        }
        for (const auto& [key, item] : scene.sceneObjects) {
            placements.push_back(item.transform);
            for (const SceneObjectGeometry& part : item.geometries) {
                placements.push_back(part.transform);
            }
        }
        for (const auto& [key, item] : scene.groupObjects) {
            placements.push_back(item.localTransform);
        }
        for (const auto& [key, list] : scene.symdefGeometries) {
            for (const SymdefGeometry& geometry : list) {
                placements.push_back(geometry.transform);
            }
        }
    }
    bool ok = false;
    std::string output;
    std::vector<Matrix> placements;
};

ImportedShow& Show() {
    static ImportedShow show;
    return show;
}

void BM_ExportDemoShow(benchmark::State& state) {
    if (!Show().ok) {
        state.SkipWithError("corpus file not available or not importable");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(MvrExporter::ExportToFile(Show().output));
    }
}
BENCHMARK(BM_ExportDemoShow)->Unit(benchmark::kMillisecond);

void BM_PlacementsStreamText(benchmark::State& state) {
    if (!Show().ok) {
        state.SkipWithError("corpus file not available or not importable");
        return;
    }
    std::string buffer;
    for (auto _ : state) {
        buffer.clear();
        for (const Matrix& placement : Show().placements) {
            buffer += MatrixToString(placement);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["placements"] = static_cast<double>(Show().placements.size());
}
BENCHMARK(BM_PlacementsStreamText)->Unit(benchmark::kMicrosecond);

void BM_PlacementsExactText(benchmark::State& state) {
    if (!Show().ok) {
        state.SkipWithError("corpus file not available or not importable");
        return;
    }
    std::string buffer;
    for (auto _ : state) {
        buffer.clear();
        for (const Matrix& placement : Show().placements) {
            AppendMatrixExactText(buffer, placement);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["placements"] = static_cast<double>(Show().placements.size());
}
BENCHMARK(BM_PlacementsExactText)->Unit(benchmark::kMicrosecond);

}  // namespace
