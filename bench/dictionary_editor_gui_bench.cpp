// Speed of the dictionary editor against bare baselines in the same run:
// - BM_LoadFixturesTable against BM_LoadAndBareAppend (reading the
//   dictionary and appending the same rows to a plain list store);
// - BM_OkOnUnchangedPages against BM_TwoSignatureLists (the row signatures
//   of both pages computed from rows already at hand);
// - BM_SaveFiftyLibraryFiles (a page whose 50 files of 10 MB are in the
//   library) against BM_HashFiftyFiles (one SHA-256 of each).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>
#include <wx/dataview.h>

#include "bench_gui_main.h"
#include "core/base/file_hash.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/config/project_utils.h"
#include "core/dictionaries/dictionary_edit_rows.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "gui/dictionary_editor/dictionary_edit_dialog.h"
#include "gui/tables/colorful_store.h"

namespace fs = std::filesystem;

namespace {

// Each entry becomes one table row, so the load and OK benchmarks work on 5000 fixture rows.
constexpr int kEntries = 5000;
constexpr int kBigFiles = 50;
// 10u << 20 is 10,485,760 bytes, so the 50 big files take 500 MiB on disk.
constexpr std::size_t kBigFileBytes = 10u << 20;

fs::path g_root;
// Built at the end of SetUpLibrary and shared by the benchmarks that drive the real dialog. It
// stays null outside the span between set-up and tear-down, so a benchmark may use it only when
// run through main below.
DictionaryEditDialog* g_dialog = nullptr;

// Creates the parent folders first, since an ofstream opens a file but makes no folder for it.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string DictionaryText(const std::string& type, const nlohmann::json& entries) {
    return DumpDictionaryJson(BuildDictionaryRootJson(type, entries));
}

// Worked out from g_root on each call, so the result is meaningful only after SetUpLibrary has set
// g_root.
fs::path Writable() { return g_root / "writable"; }

void SetUpLibrary() {
    // The process id in the folder name keeps two runs at the same time from writing into, or
    // removing, each other's files.
    g_root = fs::temp_directory_path() / ("cv_bench_dictionary_editor_" + std::to_string(::getpid()));
    fs::create_directories(g_root / "home");
    fs::create_directories(g_root / "installed/bin");
    ::setenv("HOME", (g_root / "home").c_str(), 1);
    ::setenv("CORVALUME_LIBRARY_PATH", Writable().c_str(), 1);
    // The installed library gets two empty dictionaries; the entries to be measured go only into
    // the writable library that CORVALUME_LIBRARY_PATH names.
    WriteBytes(g_root / "installed/library/fixtures/gdtf_dictionary.json",
               DictionaryText("fixtures", nlohmann::json::object()));
    WriteBytes(g_root / "installed/library/trusses/truss_dictionary.json",
               DictionaryText("trusses", nlohmann::json::object()));
    // This override holds for the whole process, so TearDownLibrary resets it with an empty path.
    ProjectUtils::SetExecutableDirForTesting(g_root / "installed/bin");
    nlohmann::json entries = nlohmann::json::object();
    // The count must match the i % 50 below, so that each entry refers to a file that exists. With
    // 5000 entries, 100 of them share each one-byte file.
    for (int i = 0; i < 50; ++i) {
        WriteBytes(Writable() / "fixtures" / ("type_" + std::to_string(i) + ".gdtf"), "x");
    }
    for (int i = 0; i < kEntries; ++i) {
        // The remainders spread the values over the rows: entry 57 gets type_7.gdtf, "Mode 0" and,
        // as 57 % 4 is 1, "#00FF00". One entry in four is red.
        entries["Type " + std::to_string(i)] = {{"file", "type_" + std::to_string(i % 50) + ".gdtf"},
                                                {"mode", "Mode " + std::to_string(i % 3)},
                                                {"category", "Spot"},
                                                {"color", i % 4 == 0 ? "#FF0000" : "#00FF00"}};
    }
    WriteBytes(Writable() / "fixtures/gdtf_dictionary.json", DictionaryText("fixtures", entries));
    WriteBytes(Writable() / "trusses/truss_dictionary.json", DictionaryText("trusses", nlohmann::json::object()));
    // Comes last, when the environment, the executable folder and the dictionary files are all in
    // place.
    g_dialog = new DictionaryEditDialog(nullptr);
}

// Runs in the reverse order of set-up: the dialog goes before the folders it was working on.
// Destroy is the wxWidgets way to end a window, and the pointer is cleared at once because the
// object may be deleted later.
void TearDownLibrary() {
    if (g_dialog) {
        g_dialog->Destroy();
        g_dialog = nullptr;
    }
    ProjectUtils::SetExecutableDirForTesting({});
    std::error_code ec;
    // The error_code overload keeps a folder that cannot be removed from ending the run with an
    // exception.
    fs::remove_all(g_root, ec);
}

// The columns are added once, outside the timed loop; each pass then reads the dictionary, builds
// its rows and appends them with nothing else attached to the store.
void BM_LoadAndBareAppend(benchmark::State& state) {
    wxObjectDataPtr<wxDataViewListStore> store(new wxDataViewListStore());
    for (int i = 0; i < 5; ++i) {
        store->AppendColumn("string");
    }
    for (auto _ : state) {
        // Dereferenced on the next line without a test, so this relies on the dictionary that
        // SetUpLibrary wrote being readable.
        const std::optional<FixtureDictionary> dictionary = LoadFixturesDictionary();
        const FixtureTableLoad load = BuildFixtureTableRows(*dictionary);
        // Removes the rows but keeps the columns. Without it the store would grow by 5000 rows a
        // pass, and later passes would measure a larger table.
        store->DeleteAllItems();
        for (const FixtureTableRow& row : load.rows) {
            wxVector<wxVariant> values;
            // The values must follow the order of the columns and be as many as them, here five,
            // because the list store takes a row as one value per column.
            values.push_back(wxVariant(wxString::FromUTF8(row.name)));
            values.push_back(wxVariant(wxString::FromUTF8(FileReferenceName(row.path))));
            values.push_back(wxVariant(wxString::FromUTF8(row.mode)));
            values.push_back(wxVariant(wxString::FromUTF8(row.category)));
            values.push_back(wxVariant(wxString::FromUTF8(row.colour)));
            store->AppendItem(values);
        }
        benchmark::DoNotOptimize(store->GetItemCount());
    }
}

void BM_LoadFixturesTable(benchmark::State& state) {
    for (auto _ : state) {
        g_dialog->LoadFixturesTable();
        benchmark::DoNotOptimize(g_dialog->GetFixturesStore()->GetItemCount());
    }
}

// The rows are loaded before the loop, so only the signature work is timed. The empty truss list
// matches the empty truss dictionary written in the set-up.
void BM_TwoSignatureLists(benchmark::State& state) {
    const FixtureTableLoad fixtures = BuildFixtureTableRows(*LoadFixturesDictionary());
    const std::vector<TrussTableRow> trusses;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CollectFixtureRowSignatures(fixtures.rows));
        benchmark::DoNotOptimize(CollectTrussRowSignatures(trusses));
    }
}

// Both tables are loaded first, so the pages hold what the dictionaries hold. The handler is then
// called directly with a wxID_OK event, without showing the dialog or running a modal loop.
void BM_OkOnUnchangedPages(benchmark::State& state) {
    g_dialog->LoadFixturesTable();
    g_dialog->LoadTrussesTable();
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    for (auto _ : state) {
        g_dialog->OnOk(ok);
    }
}

// 50 files of 10 MB inside the library's "fixtures" folder.
std::vector<FixtureTableRow> BigLibraryRows() {
    // The files are written only on the first call; the second big-file benchmark finds them in
    // place and gets the same rows. Both calls run before the timed loops.
    std::vector<FixtureTableRow> rows;
    std::string bytes(kBigFileBytes, '\0');
    for (int i = 0; i < kBigFiles; ++i) {
        const fs::path path = Writable() / "fixtures" / ("big_" + std::to_string(i) + ".gdtf");
        if (!fs::exists(path)) {
            // Changes one byte in every 4096, which is enough to give each file its own content.
            // As k is a multiple of 4096, the cast keeps only i: file 3 has the value 3 at each of
            // its 2560 stamped places. The buffer is reused, and each file overwrites all the
            // stamps of the one before.
            for (std::size_t k = 0; k < bytes.size(); k += 4096) {
                bytes[k] = static_cast<char>(i + k);
            }
            WriteBytes(path, bytes);
        }
        rows.push_back({"Big " + std::to_string(i), PathToUtf8String(path), "", "", ""});
    }
    return rows;
}

void BM_HashFiftyFiles(benchmark::State& state) {
    const std::vector<FixtureTableRow> rows = BigLibraryRows();
    for (auto _ : state) {
        for (const FixtureTableRow& row : rows) {
            benchmark::DoNotOptimize(ComputeFileSha256(PathFromUtf8(row.path)));
        }
    }
}

void BM_SaveFiftyLibraryFiles(benchmark::State& state) {
    const std::vector<FixtureTableRow> rows = BigLibraryRows();
    // One empty optional per row, kept at the same length as rows, so no row comes with a stored
    // entry.
    const std::vector<std::optional<StoredFixtureEntry>> stored(rows.size());
    for (auto _ : state) {
        const FixtureSavePlan plan = PlanFixturesSave(rows, stored, {}, {});
        benchmark::DoNotOptimize(plan.dictionary.size());
    }
}

}  // namespace

BENCHMARK(BM_LoadAndBareAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFixturesTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoSignatureLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OkOnUnchangedPages)->Unit(benchmark::kMillisecond);
// The pass count is fixed at three because one pass already reads 500 MiB; the save benchmark uses
// the same count.
BENCHMARK(BM_HashFiftyFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveFiftyLibraryFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// A dialog can only be built once wxWidgets is running, so set-up and tear-down are handed over as
// functions instead of being called here.
int main(int argc, char** argv) { return bench::RunGuiBenchmarks(argc, argv, SetUpLibrary, TearDownLibrary); }
