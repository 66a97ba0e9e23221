#pragma once
// The texts typed into the tables' "Edit value:" dialogs: ranges such as
// "1 thru 5", "1t5", "10 thru" or "1 5", and increments "++0.5" / "--90",
// turned into one value per target row. Shared by the hoist, truss and
// scene-object tables, with the fixture table's own split beside; no window.

#include <string>
#include <vector>

// A text split at range words: the non-empty parts between separators,
// whether a range word (or a separating letter t) occurred, and whether
// nothing but blanks follows the last one.
struct ThruRange {
    std::vector<std::string> parts;
    bool hasThru = false;
    bool endsWithThru = false;
};

// Lower-cases the text; "thru" separates, and so does a lone letter t or a t
// next to a digit, "+", "-" or "."; the rest splits at blanks (a backslash
// keeps the next character). A t inside a word ("test") stays a letter.
ThruRange ParseThruRange(const std::string& text);

// The fixture table's split of a typed value: the same range words and
// flags, but a backslash keeps only a blank after it in the token (before
// any other character the backslash stays).
struct RangeExpression {
    std::vector<std::string> tokens;
    bool hasThru = false;
    bool endsWithThru = false;
};
RangeExpression ParseRangeExpression(const std::string& text);

// What an "Edit value:" text asks of the targets.
struct EditValueRequest {
    enum class Error { None, InvalidNumericValue, InvalidValue };
    Error error = Error::None;
    // "++d" / "--d": each target adds `increment` to its own value.
    bool isIncrement = false;
    double increment = 0.0;
    // Otherwise one value per target, in target order.
    std::vector<double> values;
};

// Reads the trimmed text for `targetCount` targets: an increment when it
// starts with "++" or "--" and the rest is a number; else one or two parts
// (two parts spread evenly over the targets, one part ending in a range
// word counts up by one). No part, three parts or a range word before a
// single number give InvalidNumericValue; a part that is no number gives
// InvalidValue.
EditValueRequest ParseEditValueRequest(const std::string& text, size_t targetCount);

// "Invalid numeric value", "Invalid value" or empty.
std::string EditValueErrorText(EditValueRequest::Error error);
