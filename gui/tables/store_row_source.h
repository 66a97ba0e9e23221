#pragma once
// A table's rows as the write-back reads them: the store's cell texts, what
// each row showed when it was filled, and whether a cell of the row was
// written since.

#include <array>
#include <string>
#include <vector>

#include "core/tables/table_row_source.h"
#include "gui/tables/colorful_store.h"

// After a write-back: each written row's shown texts become what its cells
// show now, and the store forgets the writes.
template <class Shown>
void TakeWrittenTextsAsShown(ColorfulDataViewListStore& store, std::vector<Shown>& shown) {
    for (unsigned int row = 0; row < store.GetItemCount() && row < shown.size(); ++row) {
        if (!store.IsRowWritten(row)) continue;
        for (std::size_t column = 0; column < shown[row].cells.size(); ++column) {
            shown[row].cells[column] = store.GetCellText(row, static_cast<unsigned int>(column));
        }
    }
    store.ClearWrittenRows();
}

// The values of a row of text cells.
template <std::size_t N>
wxVector<wxVariant> TextRowValues(const std::array<std::string, N>& cells) {
    wxVector<wxVariant> values;
    values.reserve(N);
    for (const std::string& cell : cells) values.push_back(wxVariant(wxString::FromUTF8(cell.data(), cell.size())));
    return values;
}

template <class Shown>
class StoreRowSource : public TableRowSource<Shown> {
public:
    StoreRowSource(const ColorfulDataViewListStore& store, const std::vector<Shown>& shown)
        : store_(store), shown_(shown) {}
    std::size_t RowCount() const override { return store_.GetItemCount(); }
    std::string CellText(std::size_t row, int column) const override {
        return store_.GetCellText(static_cast<unsigned int>(row), static_cast<unsigned int>(column));
    }
    const Shown* ShownRow(std::size_t row) const override { return row < shown_.size() ? &shown_[row] : nullptr; }
    bool RowMayDiffer(std::size_t row) const override { return store_.IsRowWritten(static_cast<unsigned int>(row)); }

private:
    const ColorfulDataViewListStore& store_;
    const std::vector<Shown>& shown_;
};
