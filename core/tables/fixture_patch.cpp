/*
 * Stores a fixture's patch, meaning its id and DMX address, and works out whether its channels fit
 * the universe they start in. FixtureFootprint supplies the channel count, FindPatchOverrun tests
 * it against the start address, and PatchOverrunQuestion turns a found overrun into the text for
 * the user. ApplyFixturePatch is the only function here that changes the scene; it does not test
 * for an overrun itself.
 */
#include "core/tables/fixture_patch.h"

#include <climits>

#include "core/config/config_manager.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/console/console_sink.h"
#include "core/scene/dmx_address.h"
#include "core/tables/fixture_table_rows.h"

bool ApplyFixturePatch(ConfigManager& config, const std::string& uuid, int fixtureId, int universe, int channel) {
    MvrScene& scene = config.GetScene();
    const auto it = scene.fixtures.find(uuid);
    if (it == scene.fixtures.end()) {
        return false;
    }
    // Addresses are compared as texts, so a stored address spelled differently from what
    // FormatPatch gives counts as a change.
    const std::string address = core::dmx::FormatPatch(universe, channel);
    if (it->second.fixtureId == fixtureId && it->second.address == address) {
        return false;
    }
    // The undo step comes before the first write, and the fixture is looked up anew after it
    // instead of through the earlier iterator.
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

std::optional<PatchOverrun> FindPatchOverrun(int universe, int channel, int footprint) {
    if (universe < 1 || channel < 1 || footprint < 1) {
        return std::nullopt;
    }
    const core::dmx::Slot start = core::dmx::WrapChannel(universe, channel);
    // The last channel counts the start itself: from channel 500, 13 channels end at 512 and fit,
    // while 14 end at 513 and overrun. The sum is made in long long so a huge footprint cannot
    // overflow int.
    const long long last = static_cast<long long>(start.address) + footprint - 1;
    if (last <= core::dmx::kUniverseSize) {
        return std::nullopt;
    }
    PatchOverrun overrun;
    overrun.start = start;
    overrun.footprint = footprint;
    overrun.lastChannel = static_cast<int>(last);
    // At INT_MAX the universe stays put, because adding 1 would overflow.
    overrun.next.universe = start.universe < INT_MAX ? start.universe + 1 : start.universe;
    overrun.next.address = 1;
    return overrun;
}

std::string PatchOverrunQuestion(const std::string& fixtureName, const PatchOverrun& overrun) {
    const std::string name = fixtureName.empty() ? std::string("The fixture") : fixtureName;
    return name + " needs " + std::to_string(overrun.footprint) + " channels: at " + core::dmx::Format(overrun.start) +
           " it would run to channel " + std::to_string(overrun.lastChannel) + ", past the end of universe " +
           std::to_string(overrun.start.universe) + ".\n\nPatch it at " + core::dmx::Format(overrun.next) +
           " instead? Choose No to change the address.";
}

int FixtureFootprint(const MvrScene& scene, const Fixture& fixture) {
    const std::string path = FixtureRowGdtfPath(scene.basePath, fixture.gdtfSpec);
    // The -1 falls below FindPatchOverrun's minimum footprint, so an unknown mode raises no
    // question.
    if (path.empty() || fixture.gdtfMode.empty()) {
        return -1;
    }
    return GetGdtfModeChannelCount(path, fixture.gdtfMode);
}
