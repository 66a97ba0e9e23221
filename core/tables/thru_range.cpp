/*
 * Turns a typed range or increment into numbers. Both public splits take the same two steps: range
 * words are replaced by blanks while two flags record whether one occurred and whether one came
 * last, then the text is cut at blanks into pieces. The splits differ only in what a backslash
 * keeps. ParseEditValueRequest tries an increment first and otherwise goes through ParseThruRange,
 * so a text such as "--abc" ends up judged as a range.
 */
#include "core/tables/thru_range.h"

#include <cctype>

#include "core/base/units.h"

namespace {

// The cast matters: std::isspace is undefined for negative values, which a plain char can hold for
// bytes above 0x7F.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool IsNumberNeighbour(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace

namespace {

// The walk both splits share: lower case, range words replaced by blanks,
// and the two flags.
std::string MarkRangeWords(const std::string& input, bool& hasThru, bool& endsWithThru) {
    std::string text = input;
    for (char& c : text) {
        // Folds A to Z alone, so the bytes of other letters stay as typed whatever the locale is.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    hasThru = endsWithThru = false;
    std::string output;
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        // compare stops at the end of the text, so the last three positions need no length check.
        // The word needs no blanks around it: "1thru5" becomes "1 5". Adding 3 plus the loop's own
        // step passes the four letters.
        if (text.compare(i, 4, "thru") == 0) {
            output += ' ';
            i += 3;
            hasThru = endsWithThru = true;
            continue;
        }
        if (c == 't') {
            // The neighbours come from text, not from output, so a t that was already replaced
            // still counts as a letter here. In "1t5" the digits make the t a separator; in "test"
            // neither t qualifies.
            const bool hasLeft = i > 0;
            const bool hasRight = i + 1 < size;
            const bool leftOpen = !hasLeft || IsBlank(text[i - 1]);
            const bool rightOpen = !hasRight || IsBlank(text[i + 1]);
            const bool numberNext =
                (hasLeft && IsNumberNeighbour(text[i - 1])) || (hasRight && IsNumberNeighbour(text[i + 1]));
            if ((leftOpen && rightOpen) || numberNext) {
                output += ' ';
                hasThru = endsWithThru = true;
                continue;
            }
        }
        output += c;
        // Blanks leave the flag alone, so "10 thru  " still ends with a range word, while the 5 in
        // "1 thru 5" clears it.
        if (!IsBlank(c))
            endsWithThru = false;
    }
    return output;
}

// Splits at blanks and drops empty pieces. `escapesAny`: a backslash keeps
// whatever follows it; otherwise only a blank after it is kept (and the
// backslash before any other character stays in the piece).
std::vector<std::string> SplitAtBlanks(const std::string& output, bool escapesAny) {
    std::vector<std::string> pieces;
    std::string piece;
    for (size_t i = 0; i < output.size(); ++i) {
        const char c = output[i];
        // A backslash at the very end has nothing to keep and becomes part of the piece.
        if (c == '\\' && i + 1 < output.size() && (escapesAny || IsBlank(output[i + 1]))) {
            piece += output[++i];
        } else if (IsBlank(c)) {
            if (!piece.empty())
                pieces.push_back(std::move(piece));
            // A moved-from string has an unspecified value; clearing it gives the next piece an
            // empty start.
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

}  // namespace

ThruRange ParseThruRange(const std::string& input) {
    ThruRange range;
    const std::string output = MarkRangeWords(input, range.hasThru, range.endsWithThru);
    range.parts = SplitAtBlanks(output, true);
    return range;
}

RangeExpression ParseRangeExpression(const std::string& input) {
    RangeExpression expression;
    const std::string output = MarkRangeWords(input, expression.hasThru, expression.endsWithThru);
    expression.tokens = SplitAtBlanks(output, false);
    return expression;
}

EditValueRequest ParseEditValueRequest(const std::string& input, size_t targetCount) {
    EditValueRequest request;
    const std::string text = Trim(input);
    if (text.size() >= 2 && (text.compare(0, 2, "++") == 0 || text.compare(0, 2, "--") == 0)) {
        if (const auto delta = ParseDecimal(text.substr(2))) {
            request.isIncrement = true;
            request.increment = text[0] == '+' ? *delta : -*delta;
            return request;
        }
    }
    const ThruRange range = ParseThruRange(text);
    const size_t parts = range.parts.size();
    // Two parts need no range word, so "1 5" passes like "1 thru 5". "10 thru" passes as an open
    // range, "thru 5" does not because it has no start.
    if (parts < 1 || parts > 2 || (range.hasThru && parts == 1 && !range.endsWithThru)) {
        request.error = EditValueRequest::Error::InvalidNumericValue;
        return request;
    }
    const auto first = ParseDecimal(range.parts[0]);
    // With one part the second number mirrors the first, so the check below serves both cases.
    const auto second = parts == 2 ? ParseDecimal(range.parts[1]) : first;
    if (!first || !second) {
        request.error = EditValueRequest::Error::InvalidValue;
        return request;
    }
    request.values.reserve(targetCount);
    for (size_t i = 0; i < targetCount; ++i) {
        double value = *first;
        // Needs two targets, or the divisor targetCount - 1 would be zero; a single target takes
        // the first part. Over three targets "1 thru 5" gives 1, 3, 5 and "10 thru" gives 10, 11,
        // 12, while a plain "7" gives 7, 7, 7.
        if (targetCount >= 2 && parts == 2) {
            value = *first + (*second - *first) * static_cast<double>(i) / static_cast<double>(targetCount - 1);
        } else if (targetCount >= 2 && range.hasThru && range.endsWithThru) {
            value = *first + static_cast<double>(i);
        }
        request.values.push_back(value);
    }
    return request;
}

std::string EditValueErrorText(EditValueRequest::Error error) {
    switch (error) {
    case EditValueRequest::Error::InvalidNumericValue:
        return "Invalid numeric value";
    case EditValueRequest::Error::InvalidValue:
        return "Invalid value";
    default:
        return {};
    }
}
