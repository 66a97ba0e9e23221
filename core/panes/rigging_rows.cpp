/*
 * Folds the scene's fixtures, trusses and hoists into one row per position name, one pass per kind
 * of item over a name-sorted map, then joins the extra weights to the finished rows by the same
 * name. Totals are computed from a row's parts on demand, so they follow later changes to those
 * parts. An edit works on the setting text and not on rows, so rows built earlier keep their old
 * extra weight until they are built again.
 */
#include "core/panes/rigging_rows.h"

#include <cmath>
#include <map>

#include "core/scene/scene_types.h"

float PositionWeightRow::TotalKg() const { return fixtureKg + trussKg + hoistKg + extraKg; }

float PositionWeightRow::RoundedTotalKg() const { return RoundedRiggingTotal(TotalKg()); }

bool PositionWeightRow::NeedsAttention() const {
    return fixtureWeightMissing || trussWeightMissing || hoistWeightMissing || extraAutoUnvalidated;
}

// The margin is added before rounding up: 101 kg becomes 106.05, which is 21.21 steps, so 22 steps
// or 110 kg.
float RoundedRiggingTotal(float totalKg) {
    constexpr float kMargin = 0.05f;
    constexpr float kStep = 5.0f;
    return std::ceil((totalKg * kMargin + totalKg) / kStep) * kStep;
}

std::vector<PositionWeightRow> BuildPositionWeightRows(const MvrScene& scene, const PositionExtraWeights& extra) {
    struct Entry {
        PositionWeightRow row;
        // An item names the position by a name of its own (not its UUID).
        bool named = false;
    };
    std::map<std::string, Entry> rows;
    // The position's own name is the key (no copy per item).
    static const std::string kUnassigned = PositionNameOrUnassigned({});
    // Items of one position tend to follow each other: the row of the last
    // name is reused without a lookup.
    const std::string* lastName = nullptr;
    // Map entries do not move when others are inserted, so this pointer stays valid while new rows
    // are added.
    Entry* lastEntry = nullptr;
    auto rowOf = [&](const std::string& position, const std::string& positionName) -> PositionWeightRow& {
        if (!lastName || *lastName != positionName) {
            lastEntry = &rows[positionName.empty() ? kUnassigned : positionName];
            lastName = &positionName;
        }
        // One item is enough to mark the row, and the mark stays. Items without a position name
        // set it too, so their shared row shows the unassigned text.
        if (!lastEntry->named && (positionName.empty() || !ShownPositionName(position, positionName).empty())) {
            lastEntry->named = true;
        }
        return lastEntry->row;
    };
    for (const auto& [uuid, fixture] : scene.fixtures) {
        PositionWeightRow& row = rowOf(fixture.position, fixture.positionName);
        ++row.fixtureCount;
        row.fixtureKg += fixture.weightKg;
        // The negated comparison also flags a NaN weight, which a test for 0 or less would let
        // pass.
        if (!(fixture.weightKg > 0.0f)) {
            row.fixtureWeightMissing = true;
        }
    }
    for (const auto& [uuid, truss] : scene.trusses) {
        PositionWeightRow& row = rowOf(truss.position, truss.positionName);
        ++row.trussCount;
        row.trussKg += truss.weightKg;
        if (!(truss.weightKg > 0.0f)) {
            row.trussWeightMissing = true;
        }
    }
    for (const auto& [uuid, support] : scene.supports) {
        PositionWeightRow& row = rowOf(support.position, support.positionName);
        ++row.hoistCount;
        row.hoistKg += support.weightKg;
        if (!(support.weightKg > 0.0f)) {
            row.hoistWeightMissing = true;
        }
    }
    std::vector<PositionWeightRow> result;
    result.reserve(rows.size());
    for (auto& [position, entry] : rows) {
        PositionWeightRow& row = entry.row;
        row.position = position;
        if (entry.named) {
            row.shownName = position;
        }
        // A position without an entry keeps the row's defaults, 0 kg and no validation pending.
        if (const auto it = extra.find(position); it != extra.end()) {
            row.extraKg = it->second.weightKg;
            row.extraAutoUnvalidated = it->second.source == PositionExtraWeightSource::AutoUnvalidated;
        }
        result.push_back(std::move(row));
    }
    return result;
}

std::string ApplyExtraWeightEdit(const std::optional<std::string>& settingText, const std::string& position, float kg) {
    PositionExtraWeights weights = ParsePositionExtraWeights(settingText);
    if (std::fabs(kg) <= 0.0001f) {
        weights.erase(position);
    } else {
        weights[position] = PositionExtraWeight{kg, PositionExtraWeightSource::Manual};
    }
    return SerializePositionExtraWeights(weights);
}
