#include "core/scene_edit/hoist_commands.h"

#include <algorithm>
#include <set>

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
    hoist.loadKg = fixture.weightKg;
    hoist.motorName = fixture.name.empty() ? fixture.typeName : fixture.name;
    hoist.motorModel = fixture.gdtfMode;
    hoist.motorFixtureUuid = fixture.uuid;
    hoist.valueSource = "Manual";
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
        source.uuid = uuid;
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
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

void DistributeHoistLoads(ConfigManager& config, const std::vector<std::string>& hoistUuids) {
    config.PushUndoState("distribute hoist weights");
    const PositionKgMap extraKg =
        PositionExtraWeightsToKg(ParsePositionExtraWeights(config.GetValue(kRiggingExtraWeightsSetting).value_or("")));
    MvrScene& scene = config.GetScene();
    const PositionKgMap totals = ComputeRoundedPositionTotals(scene, extraKg);
    ComputeHoistLoadShares(scene, hoistUuids, totals);
}
