// A whole MVR export of the scene imported from a show file next to its
// floor: printing the same scene description with tinyxml2 and zipping the
// same source files with the same archive writer. The export should stay
// within about 2 times the floor.
//
// Beside them the show's placements as MVR text, in both forms, into one
// buffer: the 6-digit form (MatrixToString, kept for uuid seeds and
// log lines) and the exact shortest form the export writes
// (AppendMatrixExactText). The export writes each placement once, so with
// the exact form costing no more than the stream form it stays within 1.1
// times its time with the stream form.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include "bench_corpus.h"
#include "bench_private_folders.h"
#include "core/config/config_manager.h"
#include "core/base/path_utils.h"
#include "mvr/export/mvr_export_archive.h"
#include "mvr/export/mvr_export_driver.h"
#include "mvr/import/mvr_importer.h"

namespace fs = std::filesystem;

namespace {

// A private HOME and TMPDIR for the run, and the show imported once.
struct ImportedShow {
    bench::PrivateFolders folders;

    ImportedShow() {
        const fs::path& root = folders.root;
        const fs::path file = bench::DemoShow();
        ok = fs::exists(file) && MvrImporter::ImportFromFile(PathToUtf8String(file), false, false, {});
        if (!ok) {
            return;
        }
        output = PathToUtf8String(root / "export.mvr");
        ok = MvrExporter::ExportToFile(output);
        // The floor's inputs: the description the export wrote, and every
        // file of the imported package.
        const fs::path folder = PathFromUtf8(ConfigManager::Get().GetScene().basePath);
        for (const auto& item : fs::recursive_directory_iterator(folder)) {
            if (item.is_regular_file() && item.path().filename() != kSceneDescriptionEntryName) {
                entries.push_back({PathToUtf8String(item.path()),
                                   PathToUtf8String(fs::relative(item.path(), folder).generic_string())});
            }
        }
        const fs::path described = root / "described";
        fs::create_directories(described);
        ok = ok && ExtractArchiveToFolder(output, PathToUtf8String(described)) &&
             description.LoadFile((described / kSceneDescriptionEntryName).c_str()) == tinyxml2::XML_SUCCESS;
        CollectPlacements(ConfigManager::Get().GetScene());
    }
    void CollectPlacements(const MvrScene& scene) {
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
    std::vector<Matrix> placements;
    bool ok = false;
    std::string output;
    std::vector<ExportResourceEntry> entries;
    tinyxml2::XMLDocument description;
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

void BM_PrintAndZipFloor(benchmark::State& state) {
    if (!Show().ok) {
        state.SkipWithError("corpus file not available or not importable");
        return;
    }
    for (auto _ : state) {
        tinyxml2::XMLPrinter printer(nullptr, false);
        Show().description.Print(&printer);
        benchmark::DoNotOptimize(WriteMvrArchiveFile(Show().output, printer.CStr(), Show().entries));
    }
}
BENCHMARK(BM_PrintAndZipFloor)->Unit(benchmark::kMillisecond);

void AppendStreamText(std::string& out, const Matrix& placement) { out += MatrixToString(placement); }

// Every placement of the show as text, one after the other into a buffer.
void PlacementsAsText(benchmark::State& state, void (*append)(std::string&, const Matrix&)) {
    if (!Show().ok) {
        state.SkipWithError("corpus file not available or not importable");
        return;
    }
    std::string buffer;
    for (auto _ : state) {
        buffer.clear();
        for (const Matrix& placement : Show().placements) {
            append(buffer, placement);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["placements"] = static_cast<double>(Show().placements.size());
}
BENCHMARK_CAPTURE(PlacementsAsText, StreamSixDigits, &AppendStreamText)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlacementsAsText, ExactShortest, &AppendMatrixExactText)->Unit(benchmark::kMicrosecond);

}  // namespace
