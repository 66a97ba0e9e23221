#pragma once
// A table's rows as the write-back reads them: the store's cell texts, what
// each row showed when it was filled, and whether a cell of the row was
// written since.

#include <vector>

#include "core/tables/table_row_source.h"
#include "gui/tables/colorful_store.h"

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
