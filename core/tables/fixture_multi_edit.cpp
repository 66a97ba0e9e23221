#include "core/tables/fixture_multi_edit.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "core/base/units.h"
#include "core/tables/fixture_table_rows.h"

namespace {

using namespace fixture_table;

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool TouchesNumber(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }

std::string Trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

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

std::string FormatDecimalCell(int column, double value) {
    return IsAngleColumn(column) ? FormatFixed(value, 1) + kDegreeSignUtf8 : FormatFixed(value, 3);
}

}  // namespace

RangeExpression ParseRangeExpression(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    RangeExpression result;
    std::string output;
    bool afterThru = false;
    const size_t n = lower.size();
    for (size_t i = 0; i < n;) {
        if (lower.compare(i, 4, "thru") == 0) {
            output += ' ';
            result.hasThru = afterThru = true;
            i += 4;
            continue;
        }
        const char c = lower[i];
        if (c == 't') {
            const bool hasPrev = i > 0;
            const bool hasNext = i + 1 < n;
            const bool alone = (!hasPrev || IsBlank(lower[i - 1])) && (!hasNext || IsBlank(lower[i + 1]));
            const bool touching = (hasPrev && TouchesNumber(lower[i - 1])) || (hasNext && TouchesNumber(lower[i + 1]));
            if (alone || touching) {
                output += ' ';
                result.hasThru = afterThru = true;
                ++i;
                continue;
            }
        }
        output += c;
        afterThru = afterThru && IsBlank(c);
        ++i;
    }
    result.endsWithThru = afterThru;

    std::string piece;
    for (size_t i = 0; i < output.size(); ++i) {
        const char c = output[i];
        if (c == '\\' && i + 1 < output.size() && output[i + 1] == ' ') {
            piece += ' ';
            ++i;
        } else if (IsBlank(c)) {
            if (!piece.empty()) result.tokens.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) result.tokens.push_back(piece);
    return result;
}

std::vector<int> MergeSelectionOrder(const std::vector<int>& currentRows, const std::vector<int>& previousOrder) {
    const std::set<int> current(currentRows.begin(), currentRows.end());
    std::set<int> taken;
    std::vector<int> ordered;
    for (int row : previousOrder) {
        if (current.count(row) && taken.insert(row).second) ordered.push_back(row);
    }
    for (int row : currentRows) {
        if (taken.insert(row).second) ordered.push_back(row);
    }
    return ordered;
}

bool ParseWholeInteger(const std::string& text, long& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    long parsed = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, parsed);
    if (ec != std::errc() || ptr != end) return false;
    value = parsed;
    return true;
}

MultiEditOutcome ComputeTextPromptEdit(int column, const std::string& entered, const std::vector<int>& workingRows,
                                       const std::vector<int>& orderedRows,
                                       const std::function<std::string(int row)>& cellText) {
    MultiEditOutcome outcome;
    const bool endsWithSpace = !entered.empty() && IsBlank(entered.back());
    const std::string text = Trimmed(entered);

    if (IsIncrementColumn(column) && text.size() >= 2 && (text.compare(0, 2, "++") == 0 || text.compare(0, 2, "--") == 0)) {
        if (const std::optional<double> delta = ParseDecimal(std::string_view(text).substr(2))) {
            const double sign = text[0] == '+' ? 1.0 : -1.0;
            for (int row : workingRows) {
                const double current = ParseDecimal(WithoutDegreeSigns(cellText(row))).value_or(0.0);
                outcome.writes.emplace_back(row, FormatDecimalCell(column, current + sign * *delta));
            }
            return outcome;
        }
    }

    if (IsPromptTextColumn(column)) {
        long number = 0;
        const size_t blank = text.find_last_of(" \t");
        if (column == kName && workingRows.size() >= 2 && blank != std::string::npos &&
            ParseWholeInteger(text.substr(blank + 1), number)) {
            const std::string base = text.substr(0, blank);
            for (size_t i = 0; i < orderedRows.size(); ++i) {
                outcome.writes.emplace_back(orderedRows[i], base + " " + std::to_string(number + static_cast<long>(i)));
            }
        } else {
            for (int row : workingRows) outcome.writes.emplace_back(row, text);
        }
        return outcome;
    }

    const bool isInteger = IsPromptIntegerColumn(column);
    if (!isInteger && !IsPromptDecimalColumn(column)) {
        return outcome;
    }
    const RangeExpression range = ParseRangeExpression(text);
    const size_t tokens = range.tokens.size();
    if (tokens == 0 || tokens > 2 || (range.hasThru && !(tokens == 2 || range.endsWithThru))) {
        outcome.error = "Invalid numeric value";
        return outcome;
    }
    const size_t count = workingRows.size();
    const bool interpolate = tokens == 2 && count >= 2;

    if (isInteger) {
        long first = 0;
        long second = 0;
        if (!ParseWholeInteger(range.tokens[0], first) || (tokens == 2 && !ParseWholeInteger(range.tokens[1], second))) {
            outcome.error = "Invalid value";
            return outcome;
        }
        const bool numbered = tokens == 1 && count >= 2 &&
                              ((endsWithSpace && !range.hasThru) || (range.hasThru && range.endsWithThru));
        const size_t n = orderedRows.size();
        for (size_t i = 0; i < n; ++i) {
            long value = first;
            if (interpolate && n >= 2) {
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

    const std::optional<double> first = ParseDecimal(range.tokens[0]);
    const std::optional<double> second = tokens == 2 ? ParseDecimal(range.tokens[1]) : std::optional<double>(0.0);
    if (!first || !second) {
        outcome.error = "Invalid value";
        return outcome;
    }
    const bool numbered = tokens == 1 && range.hasThru && range.endsWithThru && count >= 2;
    for (size_t i = 0; i < count; ++i) {
        double value = *first;
        if (interpolate) {
            value = *first + (*second - *first) * static_cast<double>(i) / static_cast<double>(count - 1);
        } else if (numbered) {
            value = *first + static_cast<double>(i);
        }
        outcome.writes.emplace_back(workingRows[i], FormatDecimalCell(column, value));
    }
    return outcome;
}

bool SpreadsByType(int column) { return column == kPower || column == kWeight || column == kCategory; }

std::vector<std::pair<int, std::string>> SpreadValueByType(const std::vector<int>& workingRows, int rowCount,
                                                           const std::function<std::string(int row)>& typeOf,
                                                           const std::function<std::string(int row)>& valueOf) {
    std::map<std::string, std::string> byType;
    for (int row : workingRows) {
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
