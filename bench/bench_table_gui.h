#pragma once
// The measurements the table benchmarks share: appending ready rows to a
// bare list store (the baseline of a reload), reading every cell text of a
// table's store (the baseline of an untouched write-back), and the
// untouched write-back itself, which must push no undo step.

#include <vector>

#include <benchmark/benchmark.h>
#include <wx/dataview.h>

#include "core/config/config_manager.h"
#include "gui/tables/colorful_store.h"

namespace bench {

inline void MeasureBareStoreAppend(benchmark::State& state, const std::vector<wxVector<wxVariant>>& rows, int columns) {
    for (auto _ : state) {
        wxObjectDataPtr<wxDataViewListStore> store(new wxDataViewListStore());
        for (int c = 0; c < columns; ++c)
            store->AppendColumn("string");
        for (const auto& values : rows)
            store->AppendItem(values);
        benchmark::DoNotOptimize(store->GetItemCount());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

inline void MeasureReadAllCellTexts(benchmark::State& state, const ColorfulDataViewListStore& store, int columns) {
    for (auto _ : state) {
        size_t bytes = 0;
        for (unsigned int row = 0; row < store.GetItemCount(); ++row) {
            for (unsigned int column = 0; column < static_cast<unsigned int>(columns); ++column) {
                bytes += store.GetCellText(row, column).size();
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}

template <class Panel>
void MeasureReload(benchmark::State& state, Panel& panel) {
    for (auto _ : state) {
        panel.ReloadData();
        benchmark::DoNotOptimize(panel.GetRowUuids().size());
    }
}

template <class Panel>
void MeasureApplyUntouched(benchmark::State& state, Panel& panel) {
    panel.ReloadData();
    ConfigManager::Get().ClearHistory();
    for (auto _ : state) {
        panel.ApplyEdits(false);
    }
    if (ConfigManager::Get().CanUndo()) {
        state.SkipWithError("an untouched apply changed the scene");
    }
}

}  // namespace bench
