/*
 * Turns selected fixtures into hoists, finds hoists by hang position and shares out the weight at
 * each position. Both functions that edit the scene push an undo state before the first change, so
 * undo returns to the scene as it was. Positions are grouped and matched by the result of
 * PositionNameOrUnassigned, so a name from CollectHoistPositions can be passed to
 * HoistsAtChosenPosition as the choice. DistributeHoistLoads returns one record per position,
 * which DescribeHoistDistribution puts into words.
 */
#include "core/scene_edit/hoist_commands.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/base/units.h"
#include "core/config/config_manager.h"
#include "core/scene/rigging.h"
#include "core/scene_edit/scene_add.h"

Support HoistFromFixture(const Fixture& fixture, const std::string& uuid) {
    Support hoist;
    hoist.uuid = uuid;
    hoist.name = fixture.name;
    hoist.gdtfSpec = fixture.gdtfSpec;
    hoist.gdtfMode = fixture.gdtfMode;
    hoist.function = fixture.function.empty() ? std::string("Hoist") : fixture.function;
    hoist.chainLength = 0.0f;
    hoist.position = fixture.position;
    hoist.positionName = fixture.positionName;
    hoist.layer = fixture.layer;
    hoist.capacityKg = 0.0f;
    hoist.weightKg = 0.0f;
    // The fixture's weight becomes the load the hoist carries, while the hoist's own weight and
    // capacity start at zero.
    hoist.loadKg = fixture.weightKg;
    hoist.motorName = fixture.name.empty() ? fixture.typeName : fixture.name;
    hoist.motorModel = fixture.gdtfMode;
    hoist.motorFixtureUuid = fixture.uuid;
    hoist.valueSource = "Manual";
    // Reads the hoist's function, not the fixture's, so the "Hoist" fallback set above is what
    // gets normalized when the fixture has none.
    hoist.hoistFunction = NormalizeHoistFunction(hoist.function);
    hoist.transform = fixture.transform;
    return hoist;
}

std::size_t ConvertSelectedFixturesToHoists(ConfigManager& config, std::int64_t clock) {
    const std::vector<std::string> selected = config.GetSelectedFixtures();
    if (selected.empty()) {
        return 0;
    }
    config.PushUndoState("convert fixtures to hoists");
    MvrScene& scene = config.GetScene();
    std::vector<std::string> hoists;
    for (const std::string& uuid : selected) {
        const auto fixture = scene.fixtures.find(uuid);
        if (fixture == scene.fixtures.end()) {
            continue;
        }
        Fixture source = fixture->second;
        // The scene's key wins over the UUID stored in the record, so motorFixtureUuid names the
        // key the fixture was found under.
        source.uuid = uuid;
        // The index counts hoists made, not fixtures visited: with the second of three selected
        // UUIDs unknown, the others get indexes 0 and 1.
        const std::string key = IndexedItemKey(clock, static_cast<int>(hoists.size()));
        scene.supports[key] = HoistFromFixture(source, key);
        hoists.push_back(key);
    }
    for (const std::string& uuid : selected) {
        scene.fixtures.erase(uuid);
    }
    config.SetSelectedSupports(hoists);
    config.SetSelectedFixtures({});
    return hoists.size();
}

std::vector<std::string> CollectHoistPositions(const MvrScene& scene) {
    // The set drops repeated names and returns them sorted.
    std::set<std::string> positions;
    for (const auto& [uuid, support] : scene.supports) {
        positions.insert(PositionNameOrUnassigned(support.positionName));
    }
    return {positions.begin(), positions.end()};
}

std::vector<std::string> HoistsAtChosenPosition(const MvrScene& scene, const std::string& choice) {
    std::vector<std::string> chosen;
    for (const auto& [uuid, support] : scene.supports) {
        if (choice == kAllHangPositions || PositionNameOrUnassigned(support.positionName) == choice) {
            chosen.push_back(uuid);
        }
    }
    // Sorted by UUID, so the result does not depend on the order in which the map is walked.
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

std::vector<HoistDistribution> DistributeHoistLoads(ConfigManager& config, const std::vector<std::string>& hoistUuids) {
    config.PushUndoState("distribute hoist weights");
    const PositionKgMap extraKg =
        PositionExtraWeightsToKg(ParsePositionExtraWeights(config.GetValue(kRiggingExtraWeightsSetting).value_or("")));
    MvrScene& scene = config.GetScene();
    const PositionKgMap totals = ComputeRoundedPositionTotals(scene, extraKg);
    // Positions of the given hoists, each once and in name order; UUIDs that are not in the scene
    // are skipped.
    std::set<std::string> positions;
    for (const std::string& uuid : hoistUuids) {
        if (const auto it = scene.supports.find(uuid); it != scene.supports.end()) {
            positions.insert(PositionNameOrUnassigned(it->second.positionName));
        }
    }
    // Loads are noted before the shares are computed, since that step works on the scene's own
    // hoists. Every hoist at an affected position is noted, not just the given ones, because the
    // records below cover them all.
    std::map<const Support*, float> before;
    for (const std::string& position : positions) {
        for (const Support* hoist : CollectHoistsAtPosition(scene, position)) {
            before[hoist] = hoist->loadKg;
        }
    }
    ComputeHoistLoadShares(scene, hoistUuids, totals);
    std::vector<HoistDistribution> done;
    for (const std::string& position : positions) {
        HoistDistribution record;
        record.position = position;
        // A missing, zero or negative total leaves totalKg at its initial value.
        if (const auto total = totals.find(position); total != totals.end() && total->second > 0.0f) {
            record.totalKg = total->second;
        }
        for (const Support* hoist : CollectHoistsAtPosition(scene, position)) {
            ++record.hoists;
            record.loadsKg += hoist->loadKg;
            // Stays true once one hoist's load differs from the noted one; the comparison is
            // exact, with no tolerance.
            record.changed = record.changed || before[hoist] != hoist->loadKg;
        }
        done.push_back(std::move(record));
    }
    return done;
}

std::string DescribeHoistDistribution(const HoistDistribution& distribution) {
    const std::string hoists = std::to_string(distribution.hoists) + (distribution.hoists == 1 ? " hoist" : " hoists");
    // With nothing to share, one hoist at "A" reads "A: no weight to share, 1 hoist keeps its
    // load", and two read "2 hoists keep their loads".
    if (distribution.totalKg <= 0.0f) {
        return distribution.position + ": no weight to share, " + hoists +
               (distribution.hoists == 1 ? " keeps its load" : " keep their loads");
    }
    return distribution.position + ": " + hoists + " share " + FormatFixed(distribution.totalKg, 2) + " kg (loads " +
           FormatFixed(distribution.loadsKg, 2) + " kg)";
}
