/*
 * Trims, lowers, parses and formats text by fixed ASCII rules, so that the user's locale does not
 * change the results. The TryParse functions want the whole text to be one number and leave the
 * output alone on failure. ReadClassicNumber instead reads from a moving position, for several
 * numbers in a row, and ReadDecimalPrefix takes what digits it finds and ignores the rest.
 */
#include "core/base/text_utils.h"

#include <cerrno>
#include <climits>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <system_error>

std::string Trim(const std::string& text) {
    constexpr const char* kTrimmed = " \t\r\n";
    const auto first = text.find_first_not_of(kTrimmed);
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kTrimmed);
    return text.substr(first, last - first + 1);
}

namespace core {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace core

std::string ToLower(std::string text) {
    for (char& c : text) {
        c = core::LowerAscii(c);
    }
    return text;
}

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The result points into the caller's text and is valid only as long as that is. Unlike Trim, this
// also removes vertical tabs and form feeds.
std::string_view TrimAsciiWhitespace(std::string_view text) {
    while (!text.empty() && IsAsciiSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsAsciiSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool TryParseFloat(const std::string& text, float& out) {
    const std::string_view body = TrimAsciiWhitespace(text);
    if (body.empty()) {
        return false;
    }
    float value = 0.0f;
    const char* end = body.data() + body.size();
    const auto result = std::from_chars(body.data(), end, value, std::chars_format::general);
    // The end check refuses trailing characters: "1.5x" converts to 1.5 but stops before the 'x'.
    if (result.ec != std::errc() || result.ptr != end) {
        return false;
    }
    out = value;
    return true;
}

bool TryParseInt(std::string_view text, int& out) {
    std::string_view body = TrimAsciiWhitespace(text);
    if (body.empty()) {
        return false;
    }
    bool negative = false;
    if (body.front() == '-') {
        negative = true;
        body.remove_prefix(1);
    }
    if (body.empty()) {
        return false;
    }
    // The negative side reaches one further, so "-2147483648" is accepted and "2147483648" is not.
    // The test after each digit keeps the 64-bit value far from overflow.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (const char c : body) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
        if (value > limit) {
            return false;
        }
    }
    out = static_cast<int>(negative ? -value : value);
    return true;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

namespace {

// The run of characters a classic-locale stream gathers for a number: it
// starts at `p` (moved past leading white space) and ends at the result.
const char* ScanClassicNumber(const char*& p, const char* end) {
    while (p != end && IsAsciiSpace(*p))
        ++p;
    const char* q = p;
    if (q != end && (*q == '+' || *q == '-'))
        ++q;
    bool digits = false;
    bool point = false;
    for (; q != end; ++q) {
        if (*q >= '0' && *q <= '9') {
            digits = true;
        } else if (*q == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // An exponent is gathered only after a digit, and even without digits of its own: "1e" is
    // taken whole and refused later by the conversion, not read as 1 with "e" left over.
    if (digits && q != end && (*q == 'e' || *q == 'E')) {
        ++q;
        if (q != end && (*q == '+' || *q == '-'))
            ++q;
        while (q != end && *q >= '0' && *q <= '9')
            ++q;
    }
    return q;
}

locale_t ClassicLocale() {
    // Made once and kept for the rest of the run.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

template <typename Number, typename Convert>
bool ReadClassic(const char*& p, const char* end, Number& value, Convert convert, Number huge) {
    const char* const last = ScanClassicNumber(p, end);
    const char* const first = p;
    // The position moves past the gathered characters even when the conversion then fails. From
    // "1.2.3" the first call takes "1.2" and leaves ".3".
    p = last;
    if (first == last)
        return false;
    // A plain number that converts exactly (from_chars rounds correctly, as
    // the C library does) needs no copy; anything else (a lone sign or
    // point, an exponent without digits, a value out of range) goes the
    // C library's way, as before.
    const char* const start = *first == '+' ? first + 1 : first;
    Number quick{};
    const auto result = std::from_chars(start, last, quick, std::chars_format::general);
    if (result.ec == std::errc() && result.ptr == last && quick != huge && quick != -huge) {
        value = quick;
        return true;
    }
    // The C functions need a terminating zero, which the caller's range need not have.
    const std::string token(first, last);
    char* stop = nullptr;
    const Number parsed = convert(token.c_str(), &stop, ClassicLocale());
    // Refused are a token with no number, one with characters left over, and one too large, which
    // the C library reports as plus or minus huge.
    if (stop == token.c_str() || *stop != '\0' || parsed == huge || parsed == -huge)
        return false;
    value = parsed;
    return true;
}

}  // namespace

bool ReadClassicNumber(const char*& p, const char* end, float& value) {
    return ReadClassic(p, end, value, strtof_l, HUGE_VALF);
}

bool ReadClassicNumber(const char*& p, const char* end, double& value) {
    return ReadClassic(p, end, value, strtod_l, HUGE_VAL);
}

std::string FormatCountWithSeparators(std::size_t count) {
    const std::string digits = std::to_string(count);
    std::string text;
    text.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: in "1234567" before the
        // digits at 1 and 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

namespace core {

int ReadDecimalPrefix(const char* text) {
    if (!text)
        return 0;
    const char* p = text;
    while (*p && IsAsciiSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Held at 2147483648, one above INT_MAX, so that long digit runs cannot overflow and
        // INT_MIN can still be reached.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    // The sign comes before the upper limit: 2147483648 with a minus fits as it is, without one it
    // is lowered to INT_MAX.
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

}  // namespace core
