#pragma once
// Riders laid out as a table: a header row that names the columns
// ("QTY  EQUIPMENT  POSITION  NOTES", or "CANT.  EQUIPO  POSICIÓN  NOTAS")
// and one row per item, the fields apart by two or more blanks or a tab, as
// text editors and PDF text extraction give them.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace rider {

// What a column of a rider table holds.
enum class RiderTableColumn { Quantity, Equipment, Position, Notes };

// The columns of a table, left to right, with the byte offset at which each
// header word starts.
struct RiderTableColumns {
    std::vector<RiderTableColumn> kinds;
    std::vector<std::size_t> starts;
};

// One row's fields by column (empty when the row leaves a column blank).
struct RiderTableRow {
    int count = 0;
    std::string quantity;
    std::string equipment;
    std::string position;
    std::string notes;
};

// The columns when the line is a table header: two or more fields, each made
// only of column words, naming at least the quantity and the equipment.
std::optional<RiderTableColumns> ReadRiderTableHeader(const std::string& line);

// The fields of a row of the table whose header gave `columns`: a row has a
// whole number in its quantity column and some equipment. A row with as many
// fields as the header has columns takes them in order; otherwise each field
// goes to the column under whose header word it starts, and a field that runs
// on past the start of the next column is cut at the blank there.
std::optional<RiderTableRow> ReadRiderTableRow(const RiderTableColumns& columns, const std::string& line);

// The positions a position cell names: "LX1 / LX2 / LX3 / FOH" and
// "LX1, LX2 & LX3" are three and four names, trimmed, none empty.
std::vector<std::string> SplitRiderPositionCell(const std::string& cell);

// A count shared over `parts` places, the first ones taking one more where it
// does not divide: 10 over 4 is 3, 3, 2, 2.
std::vector<int> ShareRiderCount(int count, int parts);

}  // namespace rider
