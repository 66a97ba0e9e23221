/*
 * Turns edited table cells back into fixture data. ApplyRows walks the rows, applies the typed
 * cells to a copy of each fixture, and stores the copy only if it differs from the original. The
 * first real change pushes the single undo step; hanging positions are resolved in a second pass
 * once every row is stored. Scene, undo, units and dictionary are reached through ISceneAdapter,
 * which ConfigManagerSceneAdapter implements over the settings store. A file-wide counter, raised
 * by ScopedNoDictionaryCategory, holds back the dictionary writes.
 */
#include "core/tables/fixture_table_edit.h"

#include <cmath>
#include <optional>

#include "core/base/text_utils.h"
#include "core/base/units.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/console/console_sink.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/gdtf/fixture_classification.h"
#include "core/scene/dmx_address.h"
#include "core/scene/euler_angles.h"
#include "core/scene/rigging.h"
#include "core/tables/table_write_back.h"

namespace {

using namespace fixture_table;

// Callers on the GUI thread only; nested scopes count.
int noDictionaryCategoryScopes = 0;

}  // namespace

// A counter rather than a flag, so that when an inner scope ends the outer one still holds
// dictionary writes back.
FixtureTableEditService::ScopedNoDictionaryCategory::ScopedNoDictionaryCategory() { ++noDictionaryCategoryScopes; }

FixtureTableEditService::ScopedNoDictionaryCategory::~ScopedNoDictionaryCategory() { --noDictionaryCategoryScopes; }

void FixtureTableEditService::ISceneAdapter::RecordFixtureCategory(const std::string& typeName,
                                                                   const std::string& gdtfSpec,
                                                                   const std::string& category) {
    SetFixtureDictionaryCategory(typeName, gdtfSpec, category);
}

core::TableWriteBackResult FixtureTableEditService::ApplyRows(ISceneAdapter& adapter, const IRowSource& rows,
                                                              bool logToConsole) {
    core::TableWriteBackResult result;
    MvrScene& scene = adapter.GetScene();
    const UnitSystem distance = UnitSystemFromCode(adapter.GetDistanceUnitSystem());
    const UnitSystem weightUnits = UnitSystemFromCode(adapter.GetWeightUnitSystem());

    size_t changedCount = 0;
    std::string firstName;
    std::string firstUuid;
    std::vector<std::string> renamedPositions;

    const size_t count = rows.RowCount();
    for (size_t row = 0; row < count; ++row) {
        const core::FixtureTableRow& record = rows.RowAt(row);
        const std::string& uuid = record.uuid;
        // A row whose fixture is no longer in the scene is skipped, not recreated.
        const auto found = scene.fixtures.find(uuid);
        if (found == scene.fixtures.end()) {
            continue;
        }
        const Fixture& old = found->second;
        // A category chosen by hand or a newly picked file must be handled even when no cell text
        // differs, so both are tested before RowMayDiffer is allowed to skip the row.
        const bool edited = record.categoryByHand;
        const bool pathChanged = record.gdtfPath != record.shown.gdtfPath;
        if (!edited && !pathChanged && !rows.RowMayDiffer(row)) {
            continue;
        }

        // Only cells whose text differs from what the row showed are taken.
        const auto typed = TypedCells<kColumnCount>(rows, row);
        // Edits go to a copy, while `old` stays a reference to the stored fixture; the comparisons
        // below need both.
        Fixture fixture = old;
        if (pathChanged) {
            fixture.gdtfSpec = record.gdtfPath;
        }
        if (typed[kName])
            fixture.name = *typed[kName];
        if (typed[kFixtureId]) {
            int id = 0;
            // Text that is no integer leaves the id as it was.
            if (TryParseInt(*typed[kFixtureId], id) && id != old.fixtureId) {
                fixture.fixtureId = id;
                // The MVR writer prefers the number as read; keep it in step.
                if (fixture.fixtureIdNumeric >= 1) {
                    fixture.fixtureIdNumeric = id;
                }
            }
        }
        if (typed[kLayer])
            fixture.layer = *typed[kLayer];
        if (typed[kHangPos])
            fixture.positionName = *typed[kHangPos];
        if (typed[kType])
            fixture.typeName = *typed[kType];
        if (typed[kMode])
            fixture.gdtfMode = *typed[kMode];
        // Universe and channel share one stored address, so both cells are read even if only one
        // was typed: typing universe 3 beside a channel cell of 25 patches 3 and 25. If either
        // cell does not parse, the old address stays.
        if (typed[kUniverse] || typed[kChannel]) {
            int universe = 0;
            int channel = 0;
            if (TryParseInt(rows.CellText(row, kUniverse), universe) &&
                TryParseInt(rows.CellText(row, kChannel), channel)) {
                fixture.address = core::dmx::FormatPatch(universe, channel);
            }
        }

        // Placement: typed cells against the exact stored values.
        ApplyTypedPlacement(fixture.transform, typed, kPosX, kRoll, distance);

        if (typed[kPower]) {
            // Text that does not parse as a decimal keeps the stored power.
            if (const auto watts = ParseDecimal(*typed[kPower])) {
                fixture.powerConsumptionW = static_cast<float>(*watts);
            }
        }
        bool weightChanged = false;
        if (typed[kWeight]) {
            if (const auto kg = ParseWeight(*typed[kWeight], weightUnits)) {
                // Cell text is rounded, so a weight that lands within the tolerance of the stored
                // one is treated as unchanged. The exact value survives and the position is not
                // reported as changed.
                if (std::fabs(*kg - old.weightKg) > kWriteBackWeightToleranceKg) {
                    fixture.weightKg = static_cast<float>(*kg);
                    weightChanged = true;
                }
            }
        }
        bool categorySet = false;
        if (typed[kCategory] || edited) {
            const std::string category = NormalizeFixtureCategory(rows.CellText(row, kCategory));
            fixture.category = category;
            // Picking a category by hand marks it "Manual" even when the text equals the stored
            // one, which turns an automatic category into a confirmed one. Clearing the category
            // stores the empty text but leaves the source and reason alone.
            if (!category.empty() && (edited || category != old.category)) {
                fixture.categorySource = "Manual";
                fixture.categoryReason.clear();
                categorySet = true;
            }
        }
        if (typed[kColor])
            fixture.color = *typed[kColor];

        // Rows whose typed cells led to no different value stop here, before they can push an undo
        // step or count as changed.
        if (fixture == old) {
            continue;
        }
        // Pushed at the first changed row and before anything is stored, so the step precedes
        // every write of this call; later rows share it.
        if (!result.changed) {
            adapter.PushUndoState("edit fixture");
            result.changed = true;
        }
        // A fixture that changes weight and position in one edit affects the totals of both
        // places, so both names are reported. A move with no weight change reports neither.
        if (weightChanged) {
            result.changedPositions.insert(PositionNameOrUnassigned(old.positionName));
            result.changedPositions.insert(PositionNameOrUnassigned(fixture.positionName));
        }
        if (fixture.positionName != old.positionName) {
            renamedPositions.push_back(uuid);
        }
        // A type or category without text makes no dictionary entry, and neither does any row
        // while a ScopedNoDictionaryCategory lives.
        const bool writeCategory =
            categorySet && !fixture.typeName.empty() && !fixture.category.empty() && noDictionaryCategoryScopes == 0;
        // `old` refers to this same stored fixture, so from here on it reads as the new values.
        // Every comparison with `old` has to stay above this line.
        found->second = fixture;
        if (writeCategory) {
            adapter.RecordFixtureCategory(fixture.typeName, fixture.gdtfSpec, fixture.category);
        }
        // Name and UUID are kept for the first changed fixture only, since the summary names a
        // fixture just when it is the sole one.
        if (++changedCount == 1) {
            firstName = fixture.name;
            firstUuid = uuid;
        }
    }

    // Positions after all rows, so fixtures renamed together move together.
    for (const std::string& uuid : renamedPositions) {
        if (auto it = scene.fixtures.find(uuid); it != scene.fixtures.end()) {
            ResolveTypedPositionRecord(scene, uuid, it->second.position, it->second.positionName);
        }
    }

    if (changedCount > 0 && logToConsole && console_sink::HasHandler()) {
        if (changedCount == 1) {
            console_sink::Append("Updated fixture " + firstName + " (UUID " + firstUuid + ")");
        } else {
            console_sink::Append("Updated " + std::to_string(changedCount) + " fixtures");
        }
    }
    return result;
}

ConfigManagerSceneAdapter::ConfigManagerSceneAdapter()
    : config_(ConfigManagerGuiConfigServices::Instance().GetConfigManager()) {}

void ConfigManagerSceneAdapter::PushUndoState(const std::string& action) { config_.PushUndoState(action); }

MvrScene& ConfigManagerSceneAdapter::GetScene() { return config_.GetScene(); }

// The enum travels as an int through the adapter; ApplyRows turns it back with UnitSystemFromCode.
int ConfigManagerSceneAdapter::GetDistanceUnitSystem() { return static_cast<int>(DistanceUnits(config_)); }

int ConfigManagerSceneAdapter::GetWeightUnitSystem() { return static_cast<int>(WeightUnits(config_)); }

// The setting is read at each call and not kept, so a changed unit system counts from the next
// ApplyRows on.
UnitSystem ConfigManagerSceneAdapter::DistanceUnits(const ConfigManager& config) {
    return IsImperialUnits(config.GetValue("ui_distance_unit_system"));
}

UnitSystem ConfigManagerSceneAdapter::WeightUnits(const ConfigManager& config) {
    return IsImperialUnits(config.GetValue("ui_weight_unit_system"));
}
