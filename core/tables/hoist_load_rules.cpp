/*
 * Recalculates hoist loads for a set of hanging positions once the user agrees, then warns about
 * hoists near or over capacity. RecalculateHoistLoadsAfterAsking drives it all: it collects the
 * affected hoists, asks, computes the totals and shares, and judges the results. The two text
 * functions only build the messages, and the dialogs themselves sit behind IHoistLoadAsker.
 */
#include "core/tables/hoist_load_rules.h"

#include <algorithm>
#include <vector>

#include "core/config/config_manager.h"
#include "core/scene/rigging.h"
#include "core/tables/hoist_rules.h"

std::string HoistLoadQuestionText(const std::set<std::string>& positions) {
    if (positions.size() == 1) {
        return "Position \"" + *positions.begin() +
               "\" has hoists.\n\nDo you want to recalculate hoist loads using the updated rounded rigging total?";
    }
    return std::to_string(positions.size()) +
           " positions with hoists were updated.\n\nDo you want to recalculate hoist loads using the updated "
           "rounded rigging totals?";
}

// Zero counts are left out of the sentence: 2 over and 0 near mentions capacity only, and two
// zeros give an empty text.
std::string HoistLoadWarningText(std::size_t over, std::size_t near) {
    if (over == 0 && near == 0) {
        return {};
    }
    if (over == 0) {
        return std::to_string(near) + " hoist(s) are within 75 kg of capacity after recalculation.";
    }
    if (near == 0) {
        return std::to_string(over) + " hoist(s) reached or exceeded capacity after recalculation.";
    }
    return std::to_string(over) + " hoist(s) reached or exceeded capacity and " + std::to_string(near) +
           " hoist(s) are within 75 kg of capacity after recalculation.";
}

bool RecalculateHoistLoadsAfterAsking(ConfigManager& config, const std::set<std::string>& positions,
                                      IHoistLoadAsker& asker) {
    if (positions.empty()) {
        return false;
    }
    MvrScene& scene = config.GetScene();
    std::vector<std::string> uuids;
    for (const auto& [uuid, support] : scene.supports) {
        // Hoists without a position are matched under the same substitute name that the fixtures
        // write-back uses in its changed positions.
        if (positions.count(PositionNameOrUnassigned(support.positionName))) {
            uuids.push_back(uuid);
        }
    }
    // Without a hoist at these positions the user is not asked at all.
    if (uuids.empty()) {
        return false;
    }
    if (!asker.AskYesNo(kHoistLoadQuestionTitle, HoistLoadQuestionText(positions))) {
        return false;
    }
    const PositionKgMap extra =
        PositionExtraWeightsToKg(ParsePositionExtraWeights(config.GetValue(kRiggingExtraWeightsSetting)));
    const PositionKgMap totals = ComputeRoundedPositionTotals(scene, extra);
    // Sorted so that the shares are computed in UUID order, whatever order the scene lists its
    // hoists in.
    std::sort(uuids.begin(), uuids.end());
    ComputeHoistLoadShares(scene, uuids, totals);

    // Judged by the capacity the hoist table shows: the hoist's own, else
    // its motor fixture's or its preset's.
    std::size_t near = 0;
    std::size_t over = 0;
    for (const std::string& uuid : uuids) {
        const auto it = scene.supports.find(uuid);
        if (it == scene.supports.end()) {
            continue;
        }
        const HoistEffectiveProperties effective = ResolveHoistEffectivePropertiesInScene(scene, it->second);
        // Runs after ComputeHoistLoadShares, so the new load is judged. Status 1 counts as near
        // and 2 as reached or over; other values are not counted.
        const int status = HoistCapacityStatus(it->second.loadKg, effective.capacityKg);
        if (status == 1)
            ++near;
        if (status == 2)
            ++over;
    }
    if (near || over) {
        asker.Warn(kHoistLoadWarningTitle, HoistLoadWarningText(over, near));
    }
    // True means the recalculation ran, with or without a warning; nothing to do and a No both
    // return false.
    return true;
}
