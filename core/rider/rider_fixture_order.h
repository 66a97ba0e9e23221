#pragma once
// The order of the fixtures of one hang position and their spread along it.

#include <functional>
#include <string>
#include <vector>

struct Fixture;

namespace rider {

struct RiderImportState;

// The same fixtures with the sequence of their type names reading alike from
// both ends inwards (4 spots and 2 washes hang S W S S W S); fixtures of one
// type keep their order.
std::vector<Fixture*> SymmetricTypeOrder(const std::vector<Fixture*>& fixtures);

// By the import's creation number (a uuid without one counts last), then by
// uuid text.
bool ListingOrderLess(const RiderImportState& state, const std::string& a, const std::string& b);
std::vector<Fixture*> SortByListingOrder(const RiderImportState& state, const std::vector<Fixture*>& fixtures);

// Sets a fixture's placement from (fixture, x, y, z, depth) in mm.
using FixturePlacer = std::function<void(Fixture*, float, float, float, float)>;

// Orders the fixtures (listing order where the rider repeated a description,
// else symmetric) and hands each an evenly spaced point between the margins
// of the position's span, or 500 mm apart around x 0 without one.
void PlaceFixturesAlongPosition(const RiderImportState& state, const std::string& position,
                                const std::vector<Fixture*>& fixtures, const FixturePlacer& placer);

}  // namespace rider
