#pragma once
// The rows of the rigging pane: per hanging position the counts and weights
// of its fixtures, trusses and hoists, the extra weight the user typed in,
// the total and the rounded total with a five percent margin, and what of it
// needs attention (missing weights, an automatic extra weight not yet
// validated). Weights are kilograms in single precision.

#include <optional>
#include <string>
#include <vector>

#include "core/scene/rigging.h"

struct MvrScene;

struct PositionWeightRow {
    std::string position;  // the position name, "Unassigned" for none
    // The position as the pane shows it: its name, blank where the file
    // gives the position no name (ShownPositionName of every item there).
    std::string shownName;
    int fixtureCount = 0;
    int trussCount = 0;
    int hoistCount = 0;
    float fixtureKg = 0.0f;
    float trussKg = 0.0f;
    float hoistKg = 0.0f;  // the hoists' own weights
    float extraKg = 0.0f;
    bool fixtureWeightMissing = false;  // a fixture weighs 0 or less
    bool trussWeightMissing = false;
    bool hoistWeightMissing = false;
    bool extraAutoUnvalidated = false;

    // Fixtures, trusses, hoists and extra, added in that order.
    float TotalKg() const;
    // RoundedRiggingTotal of the total.
    float RoundedTotalKg() const;
    // A weight is missing or the extra weight awaits validation.
    bool NeedsAttention() const;
};

// ceil((total * 0.05 + total) / 5) * 5 in single precision (0 gives 0).
float RoundedRiggingTotal(float totalKg);

// One row per position that holds an item, in byte order of the names.
// Extra weights of positions without items make no row.
std::vector<PositionWeightRow> BuildPositionWeightRows(const MvrScene& scene, const PositionExtraWeights& extra);

// The setting text after the user typed `kg` for a position: an entry within
// 0.0001 kg of 0 is removed, any other value becomes a "manual" entry
// (replacing an automatic one). An unreadable setting counts as empty.
std::string ApplyExtraWeightEdit(const std::optional<std::string>& settingText, const std::string& position, float kg);
