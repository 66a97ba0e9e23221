#pragma once
// Writing the rows of the fixtures table back into the scene. Only cells
// whose text differs from what the row showed are read; every other field
// keeps its exact stored value, so an apply of an untouched table changes
// nothing. All changes of one call are one undo step "edit fixture".

#include <string>

#include "core/scene/scene_types.h"
#include "core/tables/fixture_table_rows.h"
#include "core/tables/table_row_source.h"
#include "core/tables/table_write_back.h"

class ConfigManager;

class FixtureTableEditService {
public:
    // Scene, undo history, unit systems and the fixtures dictionary.
    class ISceneAdapter {
    public:
        virtual ~ISceneAdapter() = default;
        virtual void PushUndoState(const std::string& action) = 0;
        virtual MvrScene& GetScene() = 0;
        // 1 imperial (feet, pounds), anything else metric.
        virtual int GetDistanceUnitSystem() = 0;
        virtual int GetWeightUnitSystem() = 0;
        // Records the category of a fixture type in the fixtures dictionary
        // (the user's library unless overridden).
        virtual void RecordFixtureCategory(const std::string& typeName, const std::string& gdtfSpec,
                                           const std::string& category);
    };

    // The rows of the table: their records and cell texts.
    using IRowSource = TableRowSource<core::FixtureTableRow>;

    // Writes the rows back. A row's GDTF path that differs from the one it
    // showed replaces the fixture's GDTF spec; a row whose category was
    // chosen by hand records it as "Manual" (and in the dictionary for the
    // type). The result names the hanging positions whose weight changed.
    // With `logToConsole` a summary line goes to the console.
    static core::TableWriteBackResult ApplyRows(ISceneAdapter& adapter, const IRowSource& rows, bool logToConsole);

    // While one lives, ApplyRows records no category in the fixtures
    // dictionary: for a caller that records the type's entry itself and
    // must leave every other entry as it is (the fixture edit dialog).
    class ScopedNoDictionaryCategory {
    public:
        ScopedNoDictionaryCategory();
        ~ScopedNoDictionaryCategory();
        ScopedNoDictionaryCategory(const ScopedNoDictionaryCategory&) = delete;
        ScopedNoDictionaryCategory& operator=(const ScopedNoDictionaryCategory&) = delete;
    };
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
