#pragma once
// The counts of the summary pane: fixtures per fixture type (with the first
// colour found for the type and whether the type is hidden), hoists per type
// text, trusses per model and scene objects per name. Keys are compared
// byte-wise.

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

struct MvrScene;

struct FixtureTypeSummaryRow {
    std::string typeName;
    int count = 0;
    std::string color;  // the first non-empty colour of a fixture of the type
    bool visible = true;
};

// One row per fixture type (FixtureShownTypeName: a fixture whose GDTF is
// missing counts under its GDTF file's name; an empty type too) in byte
// order; a type is visible when it is not in `hiddenTypes`.
std::vector<FixtureTypeSummaryRow> SummarizeFixtureTypes(const MvrScene& scene,
                                                         const std::unordered_set<std::string>& hiddenTypes);

// Hoists by their type text ("Hoist" when it is empty).
std::map<std::string, int> CountHoistTypes(const MvrScene& scene);
// Trusses by model (an empty model under the empty key).
std::map<std::string, int> CountTrussModels(const MvrScene& scene);
// Scene objects by name.
std::map<std::string, int> CountSceneObjectNames(const MvrScene& scene);

// The colour of the first fixture of the type (FixtureShownTypeName, in the
// scene's order) that has one; empty when none has.
std::string FirstFixtureTypeColor(const MvrScene& scene, const std::string& typeName);

// Gives every fixture of the type (FixtureShownTypeName) the colour; the
// number changed.
int SetFixtureTypeColor(MvrScene& scene, const std::string& typeName, const std::string& color);
