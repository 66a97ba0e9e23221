#pragma once
// The rows of an item table as texts, as the write-back of each table reads
// them: the current text of every cell and what the row showed when it was
// filled, so that only cells the user changed are parsed and every other
// field keeps its exact stored (or effective) value.

#include <cstddef>
#include <string>

template <class Shown>
class TableRowSource {
public:
    virtual ~TableRowSource() = default;
    virtual std::size_t RowCount() const = 0;
    // The current text of a cell (integer cells as decimal texts).
    virtual std::string CellText(std::size_t row, int column) const = 0;
    // What the row showed when it was filled; null when not known, in which
    // case every cell counts as typed.
    virtual const Shown* ShownRow(std::size_t row) const = 0;
    // False when no cell of the row was written since it was filled (the row
    // then shows what it showed).
    virtual bool RowMayDiffer(std::size_t /*row*/) const { return true; }
};
