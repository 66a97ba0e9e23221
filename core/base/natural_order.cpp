#include "core/base/natural_order.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <optional>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Digit runs compared by value without overflow: leading zeros dropped, the
// shorter run is the smaller number, equal lengths compare digit by digit.
int CompareDigitRuns(std::string_view a, std::string_view b) {
    while (!a.empty() && a.front() == '0')
        a.remove_prefix(1);
    while (!b.empty() && b.front() == '0')
        b.remove_prefix(1);
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return Sign(a.compare(b));
}

// The name split at its last blank when the rest is a whole integer
// (optional sign); `sign` is -1 or 1 and `digits` the digit run.
struct NameNumber {
    std::string_view prefix;
    bool hasNumber = false;
    int sign = 1;
    std::string_view digits;
};

NameNumber SplitNameNumber(std::string_view text) {
    NameNumber out;
    out.prefix = text;
    const size_t space = text.rfind(' ');
    if (space == std::string_view::npos) {
        return out;
    }
    std::string_view rest = text.substr(space + 1);
    int sign = 1;
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        sign = rest.front() == '-' ? -1 : 1;
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        return out;
    }
    for (char c : rest) {
        if (!IsDigit(c)) {
            return out;
        }
    }
    out.prefix = text.substr(0, space);
    out.hasNumber = true;
    out.sign = sign;
    out.digits = rest;
    return out;
}

int CompareSignedRuns(const NameNumber& a, const NameNumber& b) {
    auto isZero = [](std::string_view d) { return d.find_first_not_of('0') == std::string_view::npos; };
    const int signA = isZero(a.digits) ? 0 : a.sign;
    const int signB = isZero(b.digits) ? 0 : b.sign;
    if (signA != signB) {
        return signA < signB ? -1 : 1;
    }
    const int magnitude = CompareDigitRuns(a.digits, b.digits);
    return signA < 0 ? -magnitude : magnitude;
}

}  // namespace

TrailingNumber SplitTrailingNumber(std::string_view text) {
    size_t start = text.size();
    while (start > 0 && IsDigit(text[start - 1])) {
        --start;
    }
    TrailingNumber out;
    out.prefix = text.substr(0, start);
    out.digits = text.substr(start);
    for (char c : out.digits) {
        const int digit = c - '0';
        if (out.number > (LLONG_MAX - digit) / 10) {
            out.number = LLONG_MAX;
            break;
        }
        out.number = out.number * 10 + digit;
    }
    return out;
}

NaturalKey MakeNaturalKey(std::string_view text) {
    size_t start = text.size();
    while (start > 0 && IsDigit(text[start - 1])) {
        --start;
    }
    NaturalKey key;
    key.text = text;
    key.prefix = text.substr(0, start);
    std::string_view digits = text.substr(start);
    while (!digits.empty() && digits.front() == '0')
        digits.remove_prefix(1);
    key.significantDigits = digits;
    return key;
}

int CompareNaturalKeys(const NaturalKey& a, const NaturalKey& b) {
    // string_view compares bytes as unsigned char.
    if (const int prefix = a.prefix.compare(b.prefix); prefix != 0) {
        return Sign(prefix);
    }
    if (const int number = CompareDigitRuns(a.significantDigits, b.significantDigits); number != 0) {
        return number;
    }
    if (a.text.size() != b.text.size()) {
        return a.text.size() < b.text.size() ? -1 : 1;
    }
    return Sign(a.text.compare(b.text));
}

bool NaturalLess(std::string_view a, std::string_view b) {
    return CompareNaturalKeys(MakeNaturalKey(a), MakeNaturalKey(b)) < 0;
}

int CompareNaturalNames(std::string_view a, std::string_view b) {
    const NameNumber na = SplitNameNumber(a);
    const NameNumber nb = SplitNameNumber(b);
    if (const int prefix = na.prefix.compare(nb.prefix); prefix != 0) {
        return Sign(prefix);
    }
    if (na.hasNumber != nb.hasNumber) {
        return na.hasNumber ? 1 : -1;
    }
    if (na.hasNumber) {
        if (const int number = CompareSignedRuns(na, nb); number != 0) {
            return number;
        }
    }
    return Sign(a.compare(b));
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The number a cell starts with, after blanks; nothing for a cell that does
// not start with a finite decimal number.
std::optional<double> LeadingNumber(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Only digits or a point and a digit start a number ("inf" and "nan"
    // are words here).
    if (text.empty() || !(IsDigit(text.front()) || (text.front() == '.' && text.size() > 1 && IsDigit(text[1])))) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: far from 0, or too close to it to
        // tell apart (a negative exponent).
        const std::string_view read(text.data(), static_cast<size_t>(result.ptr - text.data()));
        const size_t exponent = read.find_first_of("eE");
        value = exponent != std::string_view::npos && exponent + 1 < read.size() && read[exponent + 1] == '-'
                    ? 0.0
                    : HUGE_VAL;
    } else if (result.ec != std::errc() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

bool IsBlankText(std::string_view text) {
    for (char c : text) {
        if (!IsBlank(c))
            return false;
    }
    return true;
}

}  // namespace

int CompareNumberCells(std::string_view a, std::string_view b, bool ascending) {
    const bool blankA = IsBlankText(a);
    const bool blankB = IsBlankText(b);
    if (blankA || blankB) {
        return blankA == blankB ? 0 : (blankA ? 1 : -1);
    }
    const std::optional<double> na = LeadingNumber(a);
    const std::optional<double> nb = LeadingNumber(b);
    int order = 0;
    if (na.has_value() != nb.has_value()) {
        // Numbers before words, whatever the direction.
        return na ? -1 : 1;
    }
    if (na) {
        order = *na < *nb ? -1 : (*na > *nb ? 1 : 0);
    } else {
        order = Sign(a.compare(b));
    }
    return ascending ? order : -order;
}
