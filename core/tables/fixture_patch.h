#pragma once
// The one way a viewer stores what the patch dialog returned: fixture id and
// DMX start address of one fixture.

#include <string>

class ConfigManager;

// Gives the fixture of this UUID the id and the address "universe.channel",
// the channel wrapped by the one channel rule (channel 600 of universe 1 becomes 2.1);
// a universe or channel below 1 clears the address. Pushes one "edit
// fixture" step (which marks the project modified) only when the id or the
// address changes, and tells the console what the fixture now has. False
// when nothing changed or there is no such fixture.
bool ApplyFixturePatch(ConfigManager& config, const std::string& uuid, int fixtureId, int universe, int channel);
