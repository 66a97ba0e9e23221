#pragma once
// The items listed under a hang position: fixtures with numbered names,
// types from the fixtures dictionary and their GDTF files, and, at "SCREEN",
// screen requests.

#include <string>

namespace rider {

struct RiderImportState;

// One item line: its "+" parts, each a count (else `defaultCount`) and a
// description, made into fixtures or screen requests at the current position.
void BuildFixtureLine(RiderImportState& state, int defaultCount, const std::string& itemText);

// "6 x 3,5 m" as metres: width and height in mm, both above 0; false (and
// both untouched) otherwise.
bool ParseScreenSize(const std::string& text, float& widthMm, float& heightMm);

}  // namespace rider
