#pragma once
// Colours derived from texts: every fixture type, layer or other key gets a
// stable, fairly bright colour of its own (the same in every run), and
// "#RRGGBB" colour texts are read and written.

#include <array>
#include <string>
#include <string_view>

// Red, green and blue, each 0 to 1.
using RgbColor = std::array<float, 3>;

// The colour of a key text: hue, saturation and value from the 32-bit FNV-1a
// hash of its bytes; an empty key counts as "default".
RgbColor ColorFromKey(std::string_view key);

// Reads "#RRGGBB" (exactly 7 characters beginning with "#"; the digits are
// read as one hexadecimal number up to the first non-hex character). Returns
// false and leaves `rgb` alone when no number can be read.
bool ParseHexColor(std::string_view text, RgbColor& rgb);

// "#RRGGBB" with upper-case digits; channels are clamped to 0..1 and rounded
// to the nearest of 0..255 (halves away from zero).
std::string FormatHexColor(const RgbColor& rgb);

// The colour a fixture of this type gets when it has none of its own.
std::string DefaultFixtureTypeColorHex(std::string_view typeName);
