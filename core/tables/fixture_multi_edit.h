#pragma once
// What a right-click edit of the fixtures table writes into the rows of the
// working set, without any window: the "Edit value:" ranges of the tables
// (core/tables/thru_range.h) over the fixtures' columns, running and
// interpolated ids in selection order, numbered names, and the order in
// which the user selected the rows.

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The current rows in the order they were selected: first the rows of
// `previousOrder` that are current, in that order, then the other current
// rows in their own order.
std::vector<int> MergeSelectionOrder(const std::vector<int>& currentRows, const std::vector<int>& previousOrder);

// A whole decimal integer (optional sign, nothing else); false otherwise or
// when it does not fit a long.
bool ParseWholeInteger(const std::string& text, long& value);

// The outcome of one text-prompt edit: an error message ("Invalid numeric
// value", "Invalid value") with nothing to write, or the new cell text of
// each row written (integer columns as decimal texts).
struct MultiEditOutcome {
    std::string error;
    std::vector<std::pair<int, std::string>> writes;
};

// The text-prompt edit of `column` with the text as the user entered it:
// `workingRows` are the rows in the table's order, `orderedRows` the same
// rows in selection order, `cellText` a row's current text in the column.
MultiEditOutcome ComputeTextPromptEdit(int column, const std::string& entered, const std::vector<int>& workingRows,
                                       const std::vector<int>& orderedRows,
                                       const std::function<std::string(int row)>& cellText);

// Rows a value spreads to by fixture type (Power, Weight, Category): each
// working-set row's type maps to its value in the column (a later row of a
// type wins); every row of the table of a mapped type gets that value.
// `typeOf` and `valueOf` read a row's Type cell and the column's cell.
std::vector<std::pair<int, std::string>> SpreadValueByType(const std::vector<int>& workingRows, int rowCount,
                                                           const std::function<std::string(int row)>& typeOf,
                                                           const std::function<std::string(int row)>& valueOf);

// Whether a column spreads by type.
bool SpreadsByType(int column);
