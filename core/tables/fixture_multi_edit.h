#pragma once
// What a right-click edit of the fixtures table writes into the rows of the
// working set, without any window: the range expressions of the text prompt
// ("5 thru 10", "5t10", "5 10"), running numbers, relative increments,
// numbered names and the order in which the user selected the rows.

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct RangeExpression {
    std::vector<std::string> tokens;
    bool hasThru = false;       // a range keyword occurred
    bool endsWithThru = false;  // nothing but blanks followed the last keyword
};

// Splits a typed value at blanks and the range keywords "thru" and "t" (a
// lone "t", or one touching a digit, "+", "-" or "."); the text is taken in
// lower case. A backslash before a blank keeps the blank in its token.
RangeExpression ParseRangeExpression(const std::string& text);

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
