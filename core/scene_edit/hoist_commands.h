#pragma once
// The hoist commands without their windows: selected fixtures turned into
// hoists (supports) that keep their place and record the fixture as their
// motor, and hoist loads computed from the rigging totals of their hanging
// positions.

#include <cstdint>
#include <string>
#include <vector>

#include "core/scene/scene_types.h"

class ConfigManager;

inline constexpr const char* kAllHangPositions = "All positions";

// The hoist made from a fixture under `uuid`: name, GDTF file and mode, hanging
// position, layer and matrix of the fixture; function the fixture's ("Hoist"
// when empty); load the fixture's weight; the fixture as motor (name, else
// type name; model the GDTF mode; its UUID); data source "Manual".
Support HoistFromFixture(const Fixture& fixture, const std::string& uuid);

// Pushes "convert fixtures to hoists" and replaces each selected fixture
// that exists by a hoist keyed "uuid_<clock>_<n>"; removes the selected
// fixtures, selects exactly the new hoists and no fixture. Returns the
// number of hoists made. Does nothing, and returns 0, without selected
// fixtures (the caller asks first).
std::size_t ConvertSelectedFixturesToHoists(ConfigManager& config, std::int64_t clock);

// The hanging positions of the scene's hoists ("Unassigned" for none),
// without duplicates, in byte order.
std::vector<std::string> CollectHoistPositions(const MvrScene& scene);
// The hoists of the chosen position, or every hoist for "All positions", in
// UUID order.
std::vector<std::string> HoistsAtChosenPosition(const MvrScene& scene, const std::string& choice);
// What a distribution did at one hanging position.
struct HoistDistribution {
    std::string position;  // the position key ("Unassigned" for none)
    std::size_t hoists = 0;
    float totalKg = 0.0f;  // the rounded position total shared out (0: none)
    float loadsKg = 0.0f;  // the hoists' loads after it, added up
    bool changed = false;  // a load differs from what it was
};

// Pushes "distribute hoist weights" and sets the loads of every hoist at the
// positions of the listed ones: the rounded position totals (with the extra
// weights of the setting "rigging_position_extra_weights_v1") shared out.
// One record per position, in byte order; a position whose total is 0
// keeps its loads.
std::vector<HoistDistribution> DistributeHoistLoads(ConfigManager& config, const std::vector<std::string>& hoistUuids);

// The console line of one position's distribution, weights in kilograms:
// "LX1: 4 hoists share 105.00 kg (loads 110.00 kg)" or, without a weight,
// "LX1: no weight to share, 4 hoists keep their loads".
std::string DescribeHoistDistribution(const HoistDistribution& distribution);
