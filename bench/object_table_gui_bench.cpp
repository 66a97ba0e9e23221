// The scene-object table holding the 2,078 objects of the demo show: a full
// reload next to appending the same rows as ready strings to a bare list
// store, in the same run; and applying the untouched table next to reading
// every cell text of the same store. Each should stay within 2 times its
// baseline. Runs under an X server (xvfb-run).

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/notebook.h>

#include "bench_corpus.h"
#include "bench_gui_main.h"
#include "bench_table_gui.h"
#include "bench_private_folders.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/tables/object_table_rows.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/object_table_panel.h"
#include "mvr/import/mvr_importer.h"

namespace {

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders;
    return folders;
}

struct Table {
    wxFrame* frame = nullptr;
    SceneObjectTablePanel* panel = nullptr;
};

Table& Shown() {
    static Table table = [] {
        Table t;
        if (!MvrImporter::ImportFromFile(PathToUtf8String(bench::DemoShow()), false, false)) {
            std::fprintf(stderr, "cannot import %s\n", PathToUtf8String(bench::DemoShow()).c_str());
        }
        t.frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1400, 800));
        auto* book = new wxNotebook(t.frame, wxID_ANY);
        t.panel = new SceneObjectTablePanel(book, nullptr);
        book->AddPage(t.panel, "Objects", true);
        t.frame->Show();
        wxTheApp->Yield(true);
        return t;
    }();
    return table;
}

std::vector<wxVector<wxVariant>> ReadyRows() {
    std::vector<wxVector<wxVariant>> rows;
    for (const core::SceneObjectTableRow& row : Shown().panel->GetRows()) {
        wxVector<wxVariant> values;
        for (const std::string& cell : row.shown.cells)
            values.push_back(wxVariant(wxString::FromUTF8(cell)));
        rows.push_back(std::move(values));
    }
    return rows;
}

void BM_BareStoreAppend(benchmark::State& state) {
    const auto rows = ReadyRows();
    bench::MeasureBareStoreAppend(state, rows, object_table::kColumnCount);
}

void BM_ReloadData(benchmark::State& state) { bench::MeasureReload(state, *Shown().panel); }

void BM_ReadAllCellTexts(benchmark::State& state) {
    Table& table = Shown();
    table.panel->ReloadData();
    bench::MeasureReadAllCellTexts(state, *table.panel->GetStore(), object_table::kColumnCount);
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
            Shown().frame->Destroy();
            wxTheApp->ProcessIdle();
        }
    });
}
