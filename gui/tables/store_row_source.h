#pragma once
// A table's rows as the write-back reads them: the panel's record of each
// row (its item, what it showed when it was filled, the files it names), the
// store's cell texts, and whether a cell of the row was written since.

#include <algorithm>
#include <string>
#include <vector>

#include "core/tables/table_row_source.h"
#include "gui/tables/colorful_store.h"

// After a write-back: each written row's shown texts become what its cells
// show now, every record takes what it names as shown, and the store forgets
// the writes.
template <class Row>
void TakeWrittenTextsAsShown(ColorfulDataViewListStore& store, std::vector<Row>& rows) {
    for (unsigned int row = 0; row < rows.size(); ++row) {
        rows[row].WrittenBack();
        if (row >= store.GetItemCount() || !store.IsRowWritten(row))
            continue;
        auto& cells = rows[row].shown.cells;
        for (std::size_t column = 0; column < cells.size(); ++column) {
            cells[column] = store.GetCellText(row, static_cast<unsigned int>(column));
        }
    }
    store.ClearWrittenRows();
}

template <class Row>
class StoreRowSource : public TableRowSource<Row> {
public:
    StoreRowSource(const ColorfulDataViewListStore& store, const std::vector<Row>& rows) : store_(store), rows_(rows) {}
    std::size_t RowCount() const override { return std::min<std::size_t>(store_.GetItemCount(), rows_.size()); }
    const Row& RowAt(std::size_t row) const override { return rows_[row]; }
    std::string CellText(std::size_t row, int column) const override {
        return store_.GetCellText(static_cast<unsigned int>(row), static_cast<unsigned int>(column));
    }
    bool RowMayDiffer(std::size_t row) const override { return store_.IsRowWritten(static_cast<unsigned int>(row)); }

private:
    const ColorfulDataViewListStore& store_;
    const std::vector<Row>& rows_;
};
