#pragma once
// The rows of an item table as the write-back of each table reads them: one
// record per row, in row order (the item it shows, what it showed when it
// was filled, the files it names now), and the current text of every cell,
// so that only cells the user changed are parsed and every other field keeps
// its exact stored (or effective) value.

#include <cstddef>
#include <cstdint>
#include <string>

namespace core {

// What every row record of an item table holds besides its kind's texts.
// A record is one value: sorting or deleting rows moves or drops it whole.
struct TableRowBase {
    // The item the row shows.
    std::string uuid;
    // Where the row stands in the order the rows were selected in (later
    // selections are greater); 0 when it is not in that order.
    std::uint64_t selectedAt = 0;
};

}  // namespace core

template <class Row>
class TableRowSource {
public:
    virtual ~TableRowSource() = default;
    virtual std::size_t RowCount() const = 0;
    // The record of a row: its item, what it showed, the files it names.
    virtual const Row& RowAt(std::size_t row) const = 0;
    // The current text of a cell (integer cells as decimal texts).
    virtual std::string CellText(std::size_t row, int column) const = 0;
    // False when no cell of the row was written since it was filled (the row
    // then shows what it showed).
    virtual bool RowMayDiffer(std::size_t /*row*/) const { return true; }
};
