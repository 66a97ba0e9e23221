// A rig of 20,000 fixtures as another program writes it (one type, no data
// of this program): its export, and the import of the source and of the
// export, each beside its floor, the same file unzipped and its scene
// description parsed with tinyxml2. The program's own data of the export
// should not show in its import: the import of the export stays within
// 1.2 times the import of the source, and the export's scene description
// within 1.5 times the source's (reported as counters).

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "mvr/export/mvr_export_archive.h"
#include "mvr/export/mvr_export_driver.h"
#include "mvr/import/mvr_importer.h"
#include "tests/support/generated_rig_mvr.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFixtures = 20000;

struct Rig {
    bench::PrivateFolders folders;
    std::string source;
    std::string exported;
    std::size_t sourceBytes = 0;
    std::size_t exportedBytes = 0;
    bool ok = false;

    Rig() {
        const fs::path gdtf = fs::path(CORVALUME_SOURCE_DIR) / "resources" / "library" / "fixtures" / "Dummy 1ch.gdtf";
        source = PathToUtf8String(folders.root / "rig.mvr");
        exported = PathToUtf8String(folders.root / "rig_export.mvr");
        const std::string description = testsupport::GeneratedRigDescription(kFixtures);
        sourceBytes = description.size();
        ok = fs::exists(gdtf) &&
             WriteMvrArchiveFile(source, description, {{PathToUtf8String(gdtf), "Dummy 1ch.gdtf"}}) &&
             MvrImporter::ImportFromFile(source, false, false, {}) && MvrExporter::ExportToFile(exported);
        tinyxml2::XMLDocument written;
        ok = ok && ParseDescription(exported, "measured", written);
        std::error_code ec;
        exportedBytes = ok ? fs::file_size(folders.root / "measured" / "GeneralSceneDescription.xml", ec) : 0;
    }

    // The floor's work: the archive unzipped into a fresh folder and its scene
    // description parsed.
    bool ParseDescription(const std::string& archive, const std::string& name, tinyxml2::XMLDocument& doc) {
        const fs::path folder = folders.root / name;
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::create_directories(folder);
        return ExtractArchiveToFolder(archive, PathToUtf8String(folder)) &&
               doc.LoadFile(PathToUtf8String(folder / "GeneralSceneDescription.xml").c_str()) == tinyxml2::XML_SUCCESS;
    }
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

bool Ready(benchmark::State& state) {
    if (!TheRig().ok) {
        state.SkipWithError("the rig could not be written, imported or exported");
        return false;
    }
    state.counters["source_bytes"] = static_cast<double>(TheRig().sourceBytes);
    state.counters["export_bytes"] = static_cast<double>(TheRig().exportedBytes);
    return true;
}

void BM_ExportRig(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    MvrImporter::ImportFromFile(TheRig().source, false, false, {});
    const std::string output = PathToUtf8String(TheRig().folders.root / "again.mvr");
    for (auto _ : state) {
        benchmark::DoNotOptimize(MvrExporter::ExportToFile(output));
    }
}
BENCHMARK(BM_ExportRig)->Unit(benchmark::kMillisecond);

// Imports the archive again and again, emptying the extraction folders
// between the rounds (outside the timing).
void ImportRepeatedly(benchmark::State& state, const std::string& archive) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(MvrImporter::ImportFromFile(archive, false, false, {}));
        state.PauseTiming();
        TheRig().folders.EmptyTemp();
        state.ResumeTiming();
    }
}

void BM_ImportSource(benchmark::State& state) {
    if (Ready(state)) {
        ImportRepeatedly(state, TheRig().source);
    }
}
BENCHMARK(BM_ImportSource)->Unit(benchmark::kMillisecond);

void BM_ImportExport(benchmark::State& state) {
    if (Ready(state)) {
        ImportRepeatedly(state, TheRig().exported);
    }
}
BENCHMARK(BM_ImportExport)->Unit(benchmark::kMillisecond);

void UnzipAndParse(benchmark::State& state, const std::string& archive) {
    for (auto _ : state) {
        tinyxml2::XMLDocument doc;
        benchmark::DoNotOptimize(TheRig().ParseDescription(archive, "floor", doc));
    }
}

void BM_UnzipAndParseSourceFloor(benchmark::State& state) {
    if (Ready(state)) {
        UnzipAndParse(state, TheRig().source);
    }
}
BENCHMARK(BM_UnzipAndParseSourceFloor)->Unit(benchmark::kMillisecond);

void BM_UnzipAndParseExportFloor(benchmark::State& state) {
    if (Ready(state)) {
        UnzipAndParse(state, TheRig().exported);
    }
}
BENCHMARK(BM_UnzipAndParseExportFloor)->Unit(benchmark::kMillisecond);

}  // namespace
