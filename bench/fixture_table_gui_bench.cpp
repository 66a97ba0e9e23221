// The fixtures table with 5,000 fixtures: a full reload (formatting every
// row, the colour swatches, the marks) next to appending the same rows as
// ready strings to a bare list store, and to a bare list control, in the
// same run; and applying the untouched table. The reload should stay within
// 2 times the bare store and the apply within one reload. Runs under an X
// server (xvfb-run).

#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/notebook.h>

#include "bench_gui_main.h"
#include "bench_private_folders.h"
#include "core/config/config_manager.h"
#include "core/scene/euler_angles.h"
#include "core/tables/fixture_table_rows.h"
#include "gui/tables/fixture_table_panel.h"

namespace {

// Fills the global scene with generated fixtures, shows them in a real window and times four ways
// of handling the rows. The scene and the window are built once, on the first call of Shown(), and
// shared by the benchmarks. Each benchmark calls Shown() before its loop, which keeps that cost
// out of the timing and ensures ReadyRows() finds a filled scene. Main creates the private folders
// first and hands over a cleanup step that destroys the window.
constexpr int kFixtures = 5000;

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders;
    return folders;
}

void FillScene() {
    MvrScene& scene = ConfigManager::Get().GetScene();
    scene.Clear();
    const char* colours[] = {"#FF0000", "#00FF00", "#0000FF", "#FFFF00", ""};
    for (int i = 0; i < kFixtures; ++i) {
        Fixture f;
        // The offset keeps the last group at exactly 12 digits for every index, from 100000000000
        // to 100000004999.
        f.uuid = "00000000-0000-4000-8000-" + std::to_string(100000000000LL + i);
        f.name = "Spot " + std::to_string(i + 1);
        f.fixtureId = i + 1;
        f.gdtfSpec = "Spot Type " + std::to_string(i % 7) + ".gdtf";
        f.gdtfMode = "Standard";
        f.layer = "Layer " + std::to_string(i % 5);
        f.positionName = "LX" + std::to_string(i % 12);
        // Packs 32 fixtures of 16 channels into each universe of 512. Fixture 33 gets "2.17", and
        // the last one in a universe starts at 497 and ends at 512.
        f.address = std::to_string(1 + i / 32) + "." + std::to_string(1 + (i % 32) * 16);
        f.transform = MatrixFromEulerDegrees(static_cast<float>(i % 360), 0.0f, 15.0f);
        // Set after the rotation, because assigning the whole matrix would overwrite the position.
        f.transform.o = {i * 10.0f, 2500.0f, 6000.0f};
        f.powerConsumptionW = 575.0f;
        f.weightKg = 21.5f;
        f.category = "Spot";
        // Uses the same modulus as the layer, so all fixtures of "Layer 4" have an empty colour.
        f.color = colours[i % 5];
        scene.fixtures[f.uuid] = f;
    }
}

struct Table {
    wxFrame* frame = nullptr;
    FixtureTablePanel* panel = nullptr;
    wxDataViewListCtrl* bare = nullptr;
};

Table& Shown() {
    static Table table = [] {
        Table t;
        FillScene();
        t.frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1400, 800));
        auto* book = new wxNotebook(t.frame, wxID_ANY);
        t.panel = new FixtureTablePanel(book, nullptr);
        // The panel is the selected page, so it is the visible one while the bare list stays
        // behind it.
        book->AddPage(t.panel, "Fixtures", true);
        t.bare = new wxDataViewListCtrl(book, wxID_ANY);
        // Takes the columns from the same list of names as the fixtures table, so a ready row has
        // a cell for each.
        for (const std::string& name : BuildFixtureColumnNames()) {
            t.bare->AppendTextColumn(wxString::FromUTF8(name));
        }
        book->AddPage(t.bare, "Bare", false);
        t.frame->Show();
        // Handles the events that showing the window has queued, so they do not land in the first
        // timed loop.
        wxTheApp->Yield(true);
        return t;
    }();
    return table;
}

// The rows the table shows, as ready strings.
std::vector<wxVector<wxVariant>> ReadyRows() {
    std::vector<wxVector<wxVariant>> rows;
    const MvrScene& scene = ConfigManager::Get().GetScene();
    for (const auto& [uuid, fixture] : scene.fixtures) {
        // The channel count is a constant 16, matching the address spacing in FillScene(), so no
        // GDTF file is read for it.
        const FixtureRowTexts texts = FormatFixtureRow(fixture, "", UnitSystem::Metric, UnitSystem::Metric,
                                                       [](const std::string&, const std::string&) { return 16; });
        wxVector<wxVariant> values;
        for (const std::string& cell : texts.cells) {
            values.push_back(wxVariant(wxString::FromUTF8(cell)));
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

void BM_BareStoreAppend(benchmark::State& state) {
    Shown();
    const auto rows = ReadyRows();
    for (auto _ : state) {
        // The pointer takes over the store's first reference, so the store is freed at the end of
        // each pass. Creating the columns and freeing the rows are therefore part of the measured
        // time.
        wxObjectDataPtr<wxDataViewListStore> store(new wxDataViewListStore());
        // The count must match the number of cells in a ready row, since AppendItem takes one
        // value per column.
        for (int c = 0; c < 20; ++c)
            store->AppendColumn("string");
        for (const auto& values : rows) {
            store->AppendItem(values);
        }
        benchmark::DoNotOptimize(store->GetItemCount());
    }
}

void BM_BareListControlAppend(benchmark::State& state) {
    Table& table = Shown();
    const auto rows = ReadyRows();
    for (auto _ : state) {
        // Empties the control inside the loop, or the rows would pile up by 5,000 a pass. The time
        // includes this clearing.
        table.bare->DeleteAllItems();
        for (const auto& values : rows) {
            table.bare->AppendItem(values);
        }
        benchmark::DoNotOptimize(table.bare->GetItemCount());
    }
}

void BM_ReloadData(benchmark::State& state) {
    Table& table = Shown();
    for (auto _ : state) {
        table.panel->ReloadData();
        benchmark::DoNotOptimize(table.panel->GetRowUuids().size());
    }
}

void BM_ApplyUntouched(benchmark::State& state) {
    Table& table = Shown();
    // Brings the table in line with the scene first, so the apply has no edits to find.
    table.panel->ReloadData();
    for (auto _ : state) {
        table.panel->ApplyEdits(false);
    }
    // FillScene() writes to the scene directly, so an undo step here is taken as a sign that the
    // apply recorded a change.
    if (ConfigManager::Get().CanUndo()) {
        state.SkipWithError("an untouched apply changed the scene");
    }
}

BENCHMARK(BM_BareStoreAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListControlAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyUntouched)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the benchmarks, which reach ConfigManager through Shown().
    Folders();
    return bench::RunGuiBenchmarks(argc, argv, {}, [] {
        if (Shown().frame) {
            // Destroy() only schedules a top-level window for deletion. The idle pass below
            // carries it out, along with the notebook and both pages, while the application still
            // exists.
            Shown().frame->Destroy();
            wxTheApp->ProcessIdle();
        }
    });
}
