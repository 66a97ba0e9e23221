#pragma once
// Small text helpers used by every file reader and table editor. Core texts
// are UTF-8 byte strings; these functions work byte by byte and never decode
// UTF-8. All of them are stateless and safe on any thread.

#include <cstddef>
#include <string>
#include <string_view>

// Copy of `text` without leading and trailing blank, tab, carriage return and
// line feed. Vertical tab and form feed are kept.
std::string Trim(const std::string& text);

// The same text with "A" to "Z" turned into "a" to "z"; every other byte,
// including the bytes of multi-byte UTF-8 sequences, is unchanged.
std::string ToLower(std::string text);

namespace core {
// The byte with "A" to "Z" turned into "a" to "z", every other byte as it is.
char LowerAscii(char c);
}  // namespace core

// True for the six white-space characters: blank, tab, line feed, vertical
// tab, form feed and carriage return (classic locale, whatever the user's).
bool IsAsciiSpace(char c);

// `text` without the six white-space characters at both ends (unlike Trim,
// vertical tab and form feed are removed too). The result views `text`.
std::string_view TrimAsciiWhitespace(std::string_view text);

// Reads the whole text, white space around it allowed, as one float in fixed
// or exponent notation (optional "-", no "+", no hexadecimal form). On
// success stores the value and returns true; otherwise `out` is untouched.
// Never throws and never depends on the process locale.
bool TryParseFloat(const std::string& text, float& out);

// Reads the whole text, white space around it allowed, as one decimal 32-bit
// signed integer (optional "-", no "+"). On success stores the value and
// returns true; otherwise `out` is untouched. Never throws.
bool TryParseInt(std::string_view text, int& out);

// Reads the next number of [p, end) as an input stream in the classic
// locale reads it with operator>>: white space skipped, then the longest
// run of sign, digits, one decimal point and an exponent, which must
// convert whole and in range. On success stores the value, moves p past
// the number and returns true; false where the stream would fail (p then
// stands where the stream stopped). Never depends on the process locale.
bool ReadClassicNumber(const char*& p, const char* end, float& value);
bool ReadClassicNumber(const char*& p, const char* end, double& value);

// The value of one hexadecimal digit (either case), -1 for any other byte.
int HexDigitValue(char c);

// The count in decimal with a comma between groups of three digits, as
// messages write large counts ("9,999", "20,000").
std::string FormatCountWithSeparators(std::size_t count);

namespace core {

// The value of the decimal prefix of `text`: leading white space, an optional
// sign, the leading digits (0 when there are none, or for a null text;
// clamped to the 32-bit range); the rest is ignored.
int ReadDecimalPrefix(const char* text);

}  // namespace core
