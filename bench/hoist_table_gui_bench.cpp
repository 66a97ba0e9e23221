// The hoist table with 2,000 supports: a full reload (effective properties,
// capacity statuses, red loads) next to appending the same rows as ready
// strings to a bare list store, in the same run; and applying the untouched
// table next to reading every cell text of the same store. The reload and
// the apply should each stay within 2 times their baseline. Runs under an X
// server (xvfb-run).

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/notebook.h>

#include "bench_gui_main.h"
#include "bench_table_gui.h"
#include "bench_private_folders.h"
#include "core/config/config_manager.h"
#include "core/dictionaries/dummy_hoist_profiles.h"
#include "core/scene/euler_angles.h"
#include "core/tables/hoist_table_rows.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/hoist_table_panel.h"

namespace {

// Fills the global scene with generated supports, shows one hoist panel over it and lets the four
// benchmarks share that panel. Shown() is the entry to this state: its first call fills the scene
// and builds the window, and later calls return the same table. It needs a running wxApp, so it is
// called from the benchmarks and the closing callback, not directly from main.
constexpr int kSupports = 2000;

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders;
    return folders;
}

void FillScene() {
    MvrScene& scene = ConfigManager::Get().GetScene();
    scene.Clear();
    for (int i = 0; i < kSupports; ++i) {
        Support s;
        // The added number keeps the last group at 12 digits and makes each key unique, so no
        // support replaces another in the map.
        s.uuid = "00000000-0000-4000-8000-" + std::to_string(100000000000LL + i);
        s.name = "Hoist " + std::to_string(i + 1);
        s.layer = "Truss " + std::to_string(i % 9);
        s.positionName = "LX" + std::to_string(i % 40);
        // Each third support has no capacity, and loads run from 0 to 599. Support 502 has
        // capacity 500 and load 502, above its capacity; support 501 has capacity 0 and load 501.
        s.capacityKg = (i % 3) ? 500.0f : 0.0f;
        s.loadKg = static_cast<float>(i % 600);
        s.weightKg = 36.0f;
        s.chainLength = 12.345f;
        s.motorName = "Chain hoist";
        s.transform = MatrixFromEulerDegrees(static_cast<float>(i % 360), 0.0f, 0.0f);
        // The origin is set after the rotation, because assigning the matrix replaces the whole
        // transform.
        s.transform.o = {i * 10.0f, 2500.0f, 9000.0f};
        scene.supports[s.uuid] = s;
    }
}

struct Table {
    // The windows belong to wxWidgets: the panel is a child of the notebook and the notebook of
    // the frame, so destroying the frame removes all three.
    wxFrame* frame = nullptr;
    HoistTablePanel* panel = nullptr;
};

Table& Shown() {
    static Table table = [] {
        Table t;
        FillScene();
        t.frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1400, 800));
        auto* book = new wxNotebook(t.frame, wxID_ANY);
        t.panel = new HoistTablePanel(book, nullptr);
        book->AddPage(t.panel, "Hoists", true);
        t.frame->Show();
        // Handles the events that showing the frame has queued, so they don't fall into the first
        // measurement.
        wxTheApp->Yield(true);
        return t;
    }();
    return table;
}

// Formats and converts the cells ahead of the measurement, leaving only the appending to the
// baseline. The scene must be filled already, or there are no rows; ids count from 1 in the order
// of the map.
std::vector<wxVector<wxVariant>> ReadyRows() {
    std::vector<wxVector<wxVariant>> rows;
    const MvrScene& scene = ConfigManager::Get().GetScene();
    const auto profiles = LoadDummyHoistProfiles();
    int id = 1;
    for (const auto& [uuid, support] : scene.supports) {
        const HoistRowTexts texts =
            FormatHoistRow(scene, support, id++, UnitSystem::Metric, UnitSystem::Metric, profiles);
        wxVector<wxVariant> values;
        for (const std::string& cell : texts.cells)
            values.push_back(wxVariant(wxString::FromUTF8(cell)));
        rows.push_back(std::move(values));
    }
    return rows;
}

void BM_BareStoreAppend(benchmark::State& state) {
    // Called for its side effect: ReadyRows reads the scene that this fills.
    Shown();
    const auto rows = ReadyRows();
    bench::MeasureBareStoreAppend(state, rows, hoist_table::kColumnCount);
}

void BM_ReloadData(benchmark::State& state) { bench::MeasureReload(state, *Shown().panel); }

void BM_ReadAllCellTexts(benchmark::State& state) {
    Table& table = Shown();
    // Fills the store from the current scene, whichever benchmark ran before.
    table.panel->ReloadData();
    bench::MeasureReadAllCellTexts(state, *table.panel->GetStore(), hoist_table::kColumnCount);
}

void BM_ApplyUntouched(benchmark::State& state) { bench::MeasureApplyUntouched(state, *Shown().panel); }

BENCHMARK(BM_BareStoreAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllCellTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyUntouched)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Folders();
    return bench::RunGuiBenchmarks(argc, argv, {}, [] {
        if (Shown().frame) {
            // Destroy only schedules a top-level window for deletion, and the idle pass carries it
            // out. The static table keeps its pointers, so nothing may use it afterwards.
            Shown().frame->Destroy();
            wxTheApp->ProcessIdle();
        }
    });
}
