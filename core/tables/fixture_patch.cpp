#include "core/tables/fixture_patch.h"

#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/scene/dmx_address.h"

bool ApplyFixturePatch(ConfigManager& config, const std::string& uuid, int fixtureId, int universe, int channel) {
    MvrScene& scene = config.GetScene();
    const auto it = scene.fixtures.find(uuid);
    if (it == scene.fixtures.end()) {
        return false;
    }
    const std::string address = core::dmx::FormatPatch(universe, channel);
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
    const std::string name = fixture.name.empty() ? std::string("unnamed") : fixture.name;
    console_sink::Append("Patched fixture " + name + ": fixture id " + std::to_string(fixture.fixtureId) +
                         (address.empty() ? std::string(", address cleared") : ", address " + address));
    return true;
}
