#pragma once
// Colours derived from texts: every fixture type, layer or other key gets a
// stable, fairly bright colour of its own (the same in every run), and
// "#RRGGBB" colour texts are read and written: the one reader of colour texts
// (with the rules in which the places that read them differ) and the one
// writer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Red, green and blue, each 0 to 1.
using RgbColor = std::array<float, 3>;

// The colour of a key text: hue, saturation and value from the 32-bit FNV-1a
// hash of its bytes; an empty key counts as "default".
RgbColor ColorFromKey(std::string_view key);

// The colour a fixture of this type gets when it has none of its own.
std::string DefaultFixtureTypeColorHex(std::string_view typeName);

namespace core {

// Red, green and blue, each 0 to 255.
using RgbBytes = std::array<std::uint8_t, 3>;

// How the six characters after the "#" are read.
enum class HexDigits {
    // Six hexadecimal digits in either case, nothing else.
    kSix,
    // One hexadecimal number as an input stream reads it: white space, a
    // sign and a "0x" that a digit follows may stand before the digits, which
    // end at the first other character; at least one digit.
    kStreamNumber,
    // The hexadecimal digits up to the first other character, none needed:
    // a text without any reads as black.
    kLeadingDigits,
    // Each two characters on their own, read as `std::strtol` reads a
    // hexadecimal number: white space and a sign may stand before the digits,
    // which end at the first other character; at least one digit per pair. A
    // negative pair reads as 0.
    kPairs,
};

// What a colour text may look like besides "#" and six hexadecimal digits.
struct HexColorRule {
    HexDigits digits = HexDigits::kSix;
    // The six ASCII white-space characters are dropped wherever they stand
    // before the text is read.
    bool blanksDropped = false;
    // The "#" may be left out (one "#" at most).
    bool hashOptional = false;
};

// Exactly "#" and six hexadecimal digits (legend swatches, support symbols).
inline constexpr HexColorRule kExactHexColor{};
// A colour as a person types it: blanks anywhere, the "#" optional, six
// hexadecimal digits (dictionary files, legend rows and their printout).
inline constexpr HexColorRule kTypedHexColor{HexDigits::kSix, true, true};
// Seven bytes beginning with "#", the rest read as one number by an input
// stream (the viewers' layer and type colours, the windows' colour texts).
inline constexpr HexColorRule kStreamHexColor{HexDigits::kStreamNumber};
// Seven bytes beginning with "#", its leading hexadecimal digits (the colours
// the MVR writer turns into CIE values).
inline constexpr HexColorRule kLeadingDigitsHexColor{HexDigits::kLeadingDigits};
// Seven bytes beginning with "#", each pair of the rest read on its own (the
// fill colours of SVG symbols).
inline constexpr HexColorRule kPairwiseHexColor{HexDigits::kPairs};

// The colour a text names by the rule; nothing when it names none. A
// negative number is taken modulo 2^24, as an unsigned read takes it.
std::optional<RgbBytes> ParseHexColor(std::string_view text, HexColorRule rule = kExactHexColor);

// "#RRGGBB" with upper-case digits.
std::string FormatHexColor(const RgbBytes& rgb);

// The written "#RRGGBB" form of a colour text read by the rule; nothing when
// it names none.
std::optional<std::string> NormalizeHexColor(std::string_view text, HexColorRule rule);

// Each channel divided by 255.
RgbColor ToRgbColor(const RgbBytes& rgb);
// Each channel clamped to 0..1 and rounded to the nearest of 0..255 (halves
// away from zero).
RgbBytes ToRgbBytes(const RgbColor& rgb);

}  // namespace core
