/*
 * Turns text typed for a column of selected table rows into a list of row and cell text pairs; the
 * table itself is not changed here. The column picks one of three paths, for text, decimals or
 * whole numbers, and a column of none of them gives an empty outcome. Input that is refused sets
 * the error and returns before a write is added. Further helpers keep the selection order stable
 * and extend edited values to the rows of the same type.
 */
#include "core/tables/fixture_multi_edit.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "core/base/text_utils.h"
#include "core/base/units.h"
#include "core/tables/fixture_table_rows.h"
#include "core/tables/thru_range.h"

namespace {

using namespace fixture_table;

// The cast is needed because std::isspace is undefined for negative char values other than EOF.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Trimmed(const std::string& text) { return std::string(TrimAsciiWhitespace(text)); }

// These range tests depend on the order of the column numbers: a column inserted between kPosX and
// kWeight becomes a decimal column, and up to kYaw one that takes increments.
bool IsIncrementColumn(int column) { return column >= kPosX && column <= kYaw; }
bool IsAngleColumn(int column) { return column >= kRoll && column <= kYaw; }
bool IsPromptIntegerColumn(int column) { return column == kFixtureId || column == kUniverse; }
bool IsPromptDecimalColumn(int column) { return column >= kPosX && column <= kWeight; }
bool IsPromptTextColumn(int column) {
    return column == kName || column == kType || column == kHangPos || column == kChannelCount;
}

std::string WithoutDegreeSigns(std::string text) {
    const std::string sign = kDegreeSignUtf8;
    for (size_t at = text.find(sign); at != std::string::npos; at = text.find(sign, at)) {
        text.erase(at, sign.size());
    }
    return text;
}

// Angle cells carry a degree sign, so reading one back for an increment has to go through
// WithoutDegreeSigns.
std::string FormatDecimalCell(int column, double value) {
    return IsAngleColumn(column) ? FormatFixed(value, 1) + kDegreeSignUtf8 : FormatFixed(value, 3);
}

}  // namespace

// Rows still selected keep their earlier order and new ones follow: previous 5, 1, 2 and current
// 2, 3, 5 give 5, 2, 3. The set of taken rows also drops duplicates.
std::vector<int> MergeSelectionOrder(const std::vector<int>& currentRows, const std::vector<int>& previousOrder) {
    const std::set<int> current(currentRows.begin(), currentRows.end());
    std::set<int> taken;
    std::vector<int> ordered;
    for (int row : previousOrder) {
        if (current.count(row) && taken.insert(row).second)
            ordered.push_back(row);
    }
    for (int row : currentRows) {
        if (taken.insert(row).second)
            ordered.push_back(row);
    }
    return ordered;
}

bool ParseWholeInteger(const std::string& text, long& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars accepts a minus but no plus, so a leading plus is stepped over here.
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end)
        return false;
    long parsed = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, parsed);
    // Trailing characters, as in "12a", and numbers too large for long are refused, and value then
    // stays as it was.
    if (ec != std::errc() || ptr != end)
        return false;
    value = parsed;
    return true;
}

MultiEditOutcome ComputeTextPromptEdit(int column, const std::string& entered, const std::vector<int>& workingRows,
                                       const std::vector<int>& orderedRows,
                                       const std::function<std::string(int row)>& cellText) {
    MultiEditOutcome outcome;
    // Read from the raw entry, since trimming removes the blank that asks for numbering in the
    // whole number columns.
    const bool endsWithSpace = !entered.empty() && IsBlank(entered.back());
    const std::string text = Trimmed(entered);

    if (IsPromptTextColumn(column)) {
        long number = 0;
        // A name ending in a number counts up in selection order: "Spot 5" over three rows gives
        // "Spot 5", "Spot 6", "Spot 7". With a single row, or without a blank before the number,
        // the text is written as entered.
        const size_t blank = text.find_last_of(" \t");
        if (column == kName && workingRows.size() >= 2 && blank != std::string::npos &&
            ParseWholeInteger(text.substr(blank + 1), number)) {
            const std::string base = text.substr(0, blank);
            for (size_t i = 0; i < orderedRows.size(); ++i) {
                outcome.writes.emplace_back(orderedRows[i], base + " " + std::to_string(number + static_cast<long>(i)));
            }
        } else {
            for (int row : workingRows)
                outcome.writes.emplace_back(row, text);
        }
        return outcome;
    }

    if (IsPromptDecimalColumn(column)) {
        // Positions, angles, power and weight read as the other tables read
        // their numbers, over the rows in the table's order.
        const EditValueRequest request = ParseEditValueRequest(text, workingRows.size());
        // Tested before the parser's own error, so an increment in such a column reports
        // InvalidValue whatever else the request holds.
        if (request.isIncrement && !IsIncrementColumn(column)) {
            // "++" and "--" are no numbers where there are no increments.
            outcome.error = EditValueErrorText(EditValueRequest::Error::InvalidValue);
            return outcome;
        }
        if (request.error != EditValueRequest::Error::None) {
            outcome.error = EditValueErrorText(request.error);
            return outcome;
        }
        for (size_t i = 0; i < workingRows.size(); ++i) {
            double value = 0.0;
            if (request.isIncrement) {
                // A cell that does not parse counts as 0, so the increment itself becomes its
                // value.
                value = ParseDecimal(WithoutDegreeSigns(cellText(workingRows[i]))).value_or(0.0) + request.increment;
            } else if (i < request.values.size()) {
                value = request.values[i];
            }
            outcome.writes.emplace_back(workingRows[i], FormatDecimalCell(column, value));
        }
        return outcome;
    }

    if (!IsPromptIntegerColumn(column)) {
        return outcome;
    }
    // Ids and universes: whole numbers over the rows in selection order; a
    // trailing blank numbers them too, a range is truncated.
    const RangeExpression range = ParseRangeExpression(text);
    const size_t parts = range.tokens.size();
    // One or two tokens are allowed, and a thru needs either two tokens or a place at the end.
    if (parts == 0 || parts > 2 || (range.hasThru && !(parts == 2 || range.endsWithThru))) {
        outcome.error = EditValueErrorText(EditValueRequest::Error::InvalidNumericValue);
        return outcome;
    }
    long first = 0;
    long second = 0;
    if (!ParseWholeInteger(range.tokens[0], first) || (parts == 2 && !ParseWholeInteger(range.tokens[1], second))) {
        outcome.error = EditValueErrorText(EditValueRequest::Error::InvalidValue);
        return outcome;
    }
    const size_t count = workingRows.size();
    const bool interpolate = parts == 2 && count >= 2;
    // "5 " over three rows gives 5, 6, 7, while "5" gives 5 to each. Two numbers over a single row
    // write just the first.
    const bool numbered =
        parts == 1 && count >= 2 && ((endsWithSpace && !range.hasThru) || (range.hasThru && range.endsWithThru));
    const size_t n = orderedRows.size();
    for (size_t i = 0; i < n; ++i) {
        long value = first;
        if (interpolate && n >= 2) {
            // The sum is truncated, not the step: 1 to 10 over three rows gives 1, 5 (from 5.5)
            // and 10. Requiring n of at least 2 keeps the divisor from being zero.
            value = static_cast<long>(static_cast<double>(second - first) * static_cast<double>(i) /
                                          static_cast<double>(n - 1) +
                                      static_cast<double>(first));
        } else if (numbered) {
            value = first + static_cast<long>(i);
        }
        outcome.writes.emplace_back(orderedRows[i], std::to_string(value));
    }
    return outcome;
}

bool SpreadsByType(int column) { return column == kPower || column == kWeight || column == kCategory; }

// Writes cover every row whose type occurs among the working rows, selected or not: with types A,
// B, A and row 0 edited, rows 0 and 2 get its value.
std::vector<std::pair<int, std::string>> SpreadValueByType(const std::vector<int>& workingRows, int rowCount,
                                                           const std::function<std::string(int row)>& typeOf,
                                                           const std::function<std::string(int row)>& valueOf) {
    std::map<std::string, std::string> byType;
    for (int row : workingRows) {
        // When several working rows share a type, the last one in the list decides the value.
        byType[typeOf(row)] = valueOf(row);
    }
    std::vector<std::pair<int, std::string>> writes;
    for (int row = 0; row < rowCount; ++row) {
        if (const auto it = byType.find(typeOf(row)); it != byType.end()) {
            writes.emplace_back(row, it->second);
        }
    }
    return writes;
}
