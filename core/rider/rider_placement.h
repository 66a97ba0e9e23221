#pragma once
// The last two working stages of a rider import: placing the screens, hoists
// and side fixtures once every line is read, then naming the hoists, sharing
// the loads, typing and placing the fixtures and giving them ids, unit
// numbers and names.

#include <functional>
#include <string>
#include <vector>

struct Fixture;

namespace rider {

struct RiderImportState;

// Spans of the positions, the side area, "pos SIDES", screens and hoists.
void PlaceImportedObjects(RiderImportState& state);
// Hoist names and loads, fixture types, places, ids, unit numbers and names.
void AssignFixtureIdentities(RiderImportState& state);

// `count` fixtures (from `fixtureAt`) at x, from startY to endY evenly, or
// 500 mm apart from startY when there is no end.
void PlaceFixturesInRow(int count, float x, const std::function<Fixture*(int)>& fixtureAt, float startY, float endY,
                        bool hasEnd, float z);
// The first half (the odd one included) at leftX in list order, the rest at
// rightX from the end of the list.
void PlaceFixturesOnTwoSides(const std::vector<Fixture*>& fixtures, float leftX, float rightX, float startY, float endY,
                             bool hasEnd, float z);

// The placement rules handed to PlaceFixturesAlongPosition: the point itself;
// washes in front of the truss and the rest behind it; behind and on top.
void PlaceAtPoint(Fixture* fixture, float x, float y, float z, float depth);
void PlaceFrontOrBack(Fixture* fixture, float x, float y, float z, float depth);
void PlaceFrontTop(Fixture* fixture, float x, float y, float z, float depth);

// "Spot 12" -> "Spot"; a name whose last word is not a number stays.
std::string StripTrailingNumber(const std::string& name);
// The whole number after the last blank; 0 without one.
int NumberAfterLastBlank(const std::string& text);

}  // namespace rider
