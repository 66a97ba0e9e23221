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
std::optional<PositionCoordinates> MergePositionCoordinates(
    const std::unordered_map<std::string, PositionCoordinates>& stored,
    const std::optional<PositionCoordinates>& line, const std::string& position);

// The base with every axis the line carries put over it.
PositionCoordinates OverlayCoordinates(const std::optional<PositionCoordinates>& base,
                                       const PositionCoordinates& line);

// Builders of pipes and items; their bodies come with the fixture, pipe and
// hoist builders.
void PlacePipeRun(RiderImportState& state, float lengthMm, const std::string& position,
                  const std::optional<PositionCoordinates>& coordinates);
void PlaceDefaultPipeRun(RiderImportState& state, float lengthMm, float diameterMm, float scaleDivisor,
                         const std::string& position, const std::optional<PositionCoordinates>& coordinates);
void BuildFixtureLine(RiderImportState& state, int count, const std::string& itemText);

// Stages 4 and 5 of the import.
void PlaceImportedObjects(RiderImportState& state);
void AssignFixtureIdentities(RiderImportState& state);

}  // namespace rider
