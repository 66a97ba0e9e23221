#pragma once
// Natural text orders for table rows: texts that share a prefix compare by
// the number that follows it, so "Spot 2" sorts before "Spot 10". Both orders
// are total and transitive, so any sort of any shuffle gives one result.

#include <string>
#include <string_view>

// The trailing run of decimal digits cut off: `prefix` is the text before
// it, `number` that run read as an integer (saturating at the limit), 0 and
// no digits when the text does not end in a digit.
struct TrailingNumber {
    std::string_view prefix;
    std::string_view digits;
    long long number = 0;
};
TrailingNumber SplitTrailingNumber(std::string_view text);

// Order of (prefix bytes, trailing number, text length): "Spot 9" before
// "Spot 10", "Spot 1" before "Spot 01", "Spot 10.gdtf" before "Spot 9.gdtf"
// (no trailing number: plain bytes), "Spot 9" before "Spot 10a".
bool NaturalLess(std::string_view a, std::string_view b);

// Order of names that may end in a blank and a whole integer ("Spot 10"):
// by the part before that blank, a name without such a number first, then
// the number, then plain bytes. Returns -1, 0 or 1.
int CompareNaturalNames(std::string_view a, std::string_view b);
