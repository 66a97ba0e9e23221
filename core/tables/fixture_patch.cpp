#include "core/tables/fixture_patch.h"

#include "core/config/config_manager.h"
#include "core/gdtf/dmx_patch.h"

std::string FormatPatchAddress(int universe, int channel) {
    if (universe < 1 || channel < 1) {
        return {};
    }
    const DmxSlot slot = WrapDmxAddress(universe, channel);
    return std::to_string(slot.universe) + "." + std::to_string(slot.address);
}

bool ApplyFixturePatch(ConfigManager& config, const std::string& uuid, int fixtureId, int universe, int channel) {
    MvrScene& scene = config.GetScene();
    const auto it = scene.fixtures.find(uuid);
    if (it == scene.fixtures.end()) {
        return false;
    }
    const std::string address = FormatPatchAddress(universe, channel);
    if (it->second.fixtureId == fixtureId && it->second.address == address) {
        return false;
    }
    config.PushUndoState("edit fixture");
    Fixture& fixture = scene.fixtures.at(uuid);
    if (fixture.fixtureId != fixtureId) {
        fixture.fixtureId = fixtureId;
        // The MVR writer prefers the number as read; keep it in step.
        if (fixture.fixtureIdNumeric >= 1) {
            fixture.fixtureIdNumeric = fixtureId;
        }
    }
    fixture.address = address;
    return true;
}
