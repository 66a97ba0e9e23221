// Speed of the dictionary editor's exchange paths, each beside the bare work
// it cannot avoid: writing an export of many entries against serialising
// the same object, the conflict scan of an export folder against hashing
// its files once, and the reference check of an import file against one
// file-system query per distinct reference.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/base/file_hash.h"
#include "core/base/path_utils.h"
#include "core/dictionaries/dictionary_export.h"
#include "core/dictionaries/dictionary_import_check.h"
#include "core/dictionaries/dictionary_import_references.h"

namespace fs = std::filesystem;

namespace {

// The same name gives the same folder within one process, so two users of a name must not overlap.
// The benchmarks here keep to this by removing their folder before they return.
fs::path ScratchFolder(const std::string& name) {
    const fs::path folder =
        fs::temp_directory_path() / ("cv_bench_exchange_" + name + "_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

// Unlike ScratchFolder, this makes no folders: the parent must exist already. An existing file is
// replaced, not appended to.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Builds entries in memory only; the paths under /library need not exist. Entry 4 gets "Mode 1",
// "Wash" and "#FF0000", entry 5 gets "Mode 2", "Spot" and no colour, since only every fourth entry
// has one.
FixtureDictionary ManyFixtures(int64_t count) {
    FixtureDictionary dictionary;
    for (int64_t i = 0; i < count; ++i) {
        dictionary["Type " + std::to_string(i)] =
            FixtureDictionaryEntry{"/library/fixtures/type_" + std::to_string(i) + ".gdtf",
                                   "Mode " + std::to_string(i % 3),
                                   i % 2 ? "Spot" : "Wash",
                                   i % 4 ? "" : "#FF0000",
                                   "2024-01-01T00:00:00Z",
                                   std::string(64, 'a')};
    }
    return dictionary;
}

// The object the export writes, built the same way, for the baseline.
nlohmann::json ExportObject(const FixtureDictionary& dictionary) {
    nlohmann::json entries = nlohmann::json::object();
    for (const auto& [name, entry] : dictionary) {
        nlohmann::json value = {
            {"file", FileReferenceName(entry.file)}, {"mode", entry.mode}, {"category", entry.category}};
        // An empty colour leaves the key out rather than writing an empty string. Of 5000 entries
        // from ManyFixtures, 1250 have the key.
        if (!entry.color.empty()) {
            value["color"] = entry.color;
        }
        entries[name] = value;
    }
    return BuildDictionaryRootJson("fixtures", entries);
}

// The dictionary is built before the loop, so its cost stays out of the timing. Each pass writes
// to the same path, so from the second one on an export file is already there.
void BM_WriteFixturesDictionaryExport(benchmark::State& state) {
    const fs::path folder = ScratchFolder("write");
    const FixtureDictionary dictionary = ManyFixtures(state.range(0));
    const std::string path = PathToUtf8String(folder / "export.json");
    for (auto _ : state) {
        // A new report for each pass, so that none starts with what an earlier one recorded.
        DictionaryExportReport report;
        benchmark::DoNotOptimize(WriteFixturesDictionaryExportFile(path, dictionary, false, nullptr, {}, report));
    }
    fs::remove_all(folder);
}
// The count must stay equal to that of BM_BaselineDumpIndentFour, or the two times no longer
// describe the same amount of data.
BENCHMARK(BM_WriteFixturesDictionaryExport)->Arg(5000)->Unit(benchmark::kMillisecond);

// Only the dump is timed: the object is built beforehand and no file is written, so the gap to the
// export benchmark is the cost of building the entries and writing them out.
void BM_BaselineDumpIndentFour(benchmark::State& state) {
    const nlohmann::json root = ExportObject(ManyFixtures(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(root.dump(4));
    }
}
BENCHMARK(BM_BaselineDumpIndentFour)->Arg(5000)->Unit(benchmark::kMillisecond);

// 200 referenced files, each with a namesake of other content in the export folder.
struct ConflictFolder {
    // Set by a default initialiser, so the folder exists before the constructor body runs. The
    // struct owns it and removes it in its destructor.
    fs::path folder = ScratchFolder("conflicts");
    std::vector<std::string> sources;
    // Holds both copies of each name, while sources holds only those under "in": 200 names give
    // 200 sources and 400 paths here.
    std::vector<fs::path> all;
    explicit ConflictFolder(int64_t count) {
        fs::create_directories(folder / "in");
        fs::create_directories(folder / "out");
        // The two files of a name share this 64 KiB start and have the same length. For name 7 the
        // endings are "new7" and "old7", so both files are 65,540 bytes and only their last bytes
        // tell them apart; comparing sizes would find no difference.
        const std::string body(64 * 1024, 'g');
        for (int64_t i = 0; i < count; ++i) {
            const std::string name = "type_" + std::to_string(i) + ".gdtf";
            WriteBytes(folder / "in" / name, body + "new" + std::to_string(i));
            WriteBytes(folder / "out" / name, body + "old" + std::to_string(i));
            sources.push_back(PathToUtf8String(folder / "in" / name));
            all.push_back(folder / "in" / name);
            all.push_back(folder / "out" / name);
        }
    }
    ~ConflictFolder() { fs::remove_all(folder); }
};

// The files are created before the loop and removed when the struct goes out of scope, both
// outside the timing.
void BM_FindExportConflicts(benchmark::State& state) {
    const ConflictFolder files(state.range(0));
    // No export.json is written here; the path matters for its folder, "out", where the namesakes
    // lie.
    const std::string exportPath = PathToUtf8String(files.folder / "out/export.json");
    for (auto _ : state) {
        // Built anew in each pass, so its cost is part of the measurement and nothing the plan may
        // keep carries over to the next one.
        const ExportFilePlan plan(files.sources, DictionaryPage::Fixtures);
        benchmark::DoNotOptimize(FindExportConflicts(exportPath, plan));
    }
}
BENCHMARK(BM_FindExportConflicts)->Arg(200)->Unit(benchmark::kMillisecond);

// Hashes all 400 files for an argument of 200, sources and namesakes alike, as a conflict scan has
// to look at both sides of each pair.
void BM_BaselineSha256OfEachFile(benchmark::State& state) {
    const ConflictFolder files(state.range(0));
    for (auto _ : state) {
        for (const fs::path& path : files.all) {
            benchmark::DoNotOptimize(ComputeFileSha256(path));
        }
    }
}
BENCHMARK(BM_BaselineSha256OfEachFile)->Arg(200)->Unit(benchmark::kMillisecond);

// An import file of many entries, each naming a file beside it.
struct ImportFolder {
    fs::path folder = ScratchFolder("import");
    std::string importPath;
    std::vector<fs::path> references;
    explicit ImportFolder(int64_t count) {
        nlohmann::json entries = nlohmann::json::object();
        for (int64_t i = 0; i < count; ++i) {
            const std::string name = "type_" + std::to_string(i) + ".gdtf";
            // One byte is enough, as these files only need to exist; their content plays no part
            // in the baseline.
            WriteBytes(folder / name, "x");
            // The entry names the file without a folder, so it has to be resolved against the
            // folder of the import file. The references list keeps the full path for the baseline.
            entries["Type " + std::to_string(i)] = {{"file", name}, {"mode", "Mode 1"}};
            references.push_back(folder / name);
        }
        importPath = PathToUtf8String(folder / "import.json");
        WriteBytes(folder / "import.json", BuildDictionaryRootJson("fixtures", entries).dump(4));
    }
    ~ImportFolder() { fs::remove_all(folder); }
};

// Covers reading the import file as well as looking up its references, so it is best read beside
// both the reading benchmark and the exists baseline below. ImportFolder creates no "library"
// folder; only its path is passed.
void BM_CheckFixturesImportReferences(benchmark::State& state) {
    const ImportFolder files(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckImportReferences(files.importPath, "fixtures", files.folder / "library"));
    }
}
BENCHMARK(BM_CheckFixturesImportReferences)->Arg(5000)->Unit(benchmark::kMillisecond);

// The reading of the check alone: the file streamed past, its references
// picked out.
void BM_ReadImportEntryReferences(benchmark::State& state) {
    const ImportFolder files(state.range(0));
    std::vector<ImportEntryReference> references;
    std::string error;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadImportEntryReferences(files.importPath, "fixtures", references, error));
    }
}
BENCHMARK(BM_ReadImportEntryReferences)->Arg(5000)->Unit(benchmark::kMillisecond);

// Each entry names its own file, so 5000 entries mean 5000 separate queries with no repeats to
// save on.
void BM_BaselineExistsPerReference(benchmark::State& state) {
    const ImportFolder files(state.range(0));
    for (auto _ : state) {
        for (const fs::path& path : files.references) {
            benchmark::DoNotOptimize(fs::exists(path));
        }
    }
}
// Uses the same count as the two import benchmarks above, so the three times can be compared
// directly.
BENCHMARK(BM_BaselineExistsPerReference)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
