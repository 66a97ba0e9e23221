#pragma once
// Colour texts of the automatic colouring: "#RRGGBB" in upper case, the
// white test and the key that gives all fixtures of one type one colour.

#include <random>
#include <string>

struct Fixture;

// Three draws of [0, 255] from the generator, written as "#RRGGBB"
// (`core::FormatHexColor`); the third draw is used first.
std::string RandomColorText(std::mt19937& generator);

// True for "fff", "ffffff" and "white", ASCII case ignored, after one
// leading '#'; false for the empty text.
bool IsWhiteColorText(const std::string& text);

// The fixture's GDTF file, a line feed and its GDTF mode.
std::string FixtureTypeColorKey(const Fixture& fixture);
