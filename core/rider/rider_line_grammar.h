#pragma once
// The line grammar of a rider: section words, position headers, hoist, truss
// and pipe lines, fixture lines; and the builders it hands items to.

#include <optional>
#include <string>
#include <unordered_map>

#include "core/base/units.h"
#include "core/rider/rider_import_state.h"

namespace rider {

void ParseRiderLine(RiderImportState& state, const std::string& line);

bool ContainsPipeWord(const std::string& line);
std::optional<PositionCoordinates> ExtractCoordinates(std::string& text, UnitSystem unitSystem);
std::optional<float> ExtractBracketLength(std::string& text, UnitSystem unitSystem);
std::optional<PositionCoordinates>
MergePositionCoordinates(const std::unordered_map<std::string, PositionCoordinates>& stored,
                         const std::optional<PositionCoordinates>& line, const std::string& position);

// The base with every axis the line carries put over it.
PositionCoordinates OverlayCoordinates(const std::optional<PositionCoordinates>& base, const PositionCoordinates& line);

}  // namespace rider
