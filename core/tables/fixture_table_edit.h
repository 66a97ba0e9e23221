#pragma once
// Writing the rows of the fixtures table back into the scene. Only cells
// whose text differs from what the row showed are read; every other field
// keeps its exact stored value, so an apply of an untouched table changes
// nothing. All changes of one call are one undo step "edit fixture".

#include <functional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/scene/scene_types.h"
#include "core/tables/fixture_table_rows.h"
#include "core/tables/table_row_source.h"

class ConfigManager;

class FixtureTableEditService {
public:
    // Scene, undo history and unit systems.
    class ISceneAdapter {
    public:
        virtual ~ISceneAdapter() = default;
        virtual void PushUndoState(const std::string& action) = 0;
        virtual MvrScene& GetScene() = 0;
        // 1 imperial (feet, pounds), anything else metric.
        virtual int GetDistanceUnitSystem() = 0;
        virtual int GetWeightUnitSystem() = 0;
    };

    // The rows of the table as texts.
    using IRowSource = TableRowSource<FixtureRowTexts>;

    // Records the category of a fixture type in the fixtures dictionary.
    using CategoryWriter =
        std::function<void(const std::string& typeName, const std::string& gdtfSpec, const std::string& category)>;

    // Writes the rows back. `rowUuids` and `rowGdtfPaths` follow the rows; a
    // path that differs from the one the row showed replaces the fixture's
    // GDTF spec. `editedUuids` are rows whose category the user set by hand.
    // `changedPositions` (may be null) receives the hanging positions whose
    // weight changed ("Unassigned" for none). With `logToConsole` a summary
    // line goes to the console. Without a writer the fixtures dictionary is
    // updated.
    static void ApplyRows(ISceneAdapter& adapter, const IRowSource* rows, const std::vector<std::string>& rowUuids,
                          const std::vector<std::string>& rowGdtfPaths,
                          const std::unordered_set<std::string>& editedUuids, std::set<std::string>* changedPositions,
                          bool logToConsole, const CategoryWriter& categoryWriter = {});
};

// The adapter over a settings store (by default the process-wide one).
class ConfigManagerSceneAdapter : public FixtureTableEditService::ISceneAdapter {
public:
    ConfigManagerSceneAdapter();
    explicit ConfigManagerSceneAdapter(ConfigManager& config) : config_(config) {}
    void PushUndoState(const std::string& action) override;
    MvrScene& GetScene() override;
    int GetDistanceUnitSystem() override;
    int GetWeightUnitSystem() override;

    // The unit systems of "ui_distance_unit_system" and
    // "ui_weight_unit_system".
    static UnitSystem DistanceUnits(const ConfigManager& config);
    static UnitSystem WeightUnits(const ConfigManager& config);

private:
    ConfigManager& config_;
};
