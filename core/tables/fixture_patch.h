#pragma once
// The one way a viewer stores what the patch dialog returned: fixture id and
// DMX start address of one fixture.

#include <optional>
#include <string>

#include "core/scene/dmx_address.h"

class ConfigManager;
struct Fixture;
struct MvrScene;

// Gives the fixture of this UUID the id and the address "universe.channel",
// the channel wrapped by the one channel rule (channel 600 of universe 1 becomes 2.1);
// a universe or channel below 1 clears the address. Pushes one "edit
// fixture" step (which marks the project modified) only when the id or the
// address changes, and tells the console what the fixture now has. False
// when nothing changed or there is no such fixture.
bool ApplyFixturePatch(ConfigManager& config, const std::string& uuid, int fixtureId, int universe, int channel);

// A typed start address at which a fixture's channels would run past
// channel 512 of the universe.
struct PatchOverrun {
    core::dmx::Slot start;  // the typed address after the channel rule
    int footprint = 0;
    int lastChannel = 0;   // start.address + footprint - 1, above 512
    core::dmx::Slot next;  // address 1 of the next universe, where the universe
                           // boundary rule starts such a fixture
};
// The overrun of a fixture of `footprint` channels typed at universe and
// channel (the channel rule applied first); nothing when it fits, when the
// typed values clear the address (below 1) or when the footprint is not
// known (below 1).
std::optional<PatchOverrun> FindPatchOverrun(int universe, int channel, int footprint);
// The question put to the user about an overrun: "<name> needs 27 channels:
// at 12.505 it would run to channel 531, past the end of universe 12.
// Patch it at 13.1 instead? ..."
std::string PatchOverrunQuestion(const std::string& fixtureName, const PatchOverrun& overrun);
// The caption of that question.
inline constexpr const char* kPatchOverrunCaption = "DMX patch";

// The channel count of the fixture's mode in its GDTF file (beside the
// scene folder); -1 when it is not known.
int FixtureFootprint(const MvrScene& scene, const Fixture& fixture);
