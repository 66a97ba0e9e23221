/*
 * Writes typed hoist cells back into the scene, row by row. Each row is compared against the
 * effective values resolved from the stored support, edited on a copy, and stored only if the copy
 * really differs. Typed values that differ from the effective ones become "Manual", while
 * untouched inherited ones keep their stored value, so they go on following the fixture or preset.
 * The first real change pushes the undo state before anything in the scene is altered. Typed
 * position names are resolved to position records in a second pass, once the rows are stored.
 */
#include "core/tables/hoist_table_edit.h"

#include <array>
#include <cmath>
#include <optional>

#include "core/base/units.h"
#include "core/dictionaries/dummy_hoist_profiles.h"
#include "core/scene/euler_angles.h"
#include "core/scene/rigging.h"
#include "core/tables/fixture_table_rows.h"
#include "core/tables/table_write_back.h"

namespace {

using namespace hoist_table;

constexpr double kWeightToleranceKg = kWriteBackWeightToleranceKg;
// Decides whether a typed weight or capacity differs from the effective one and so becomes the
// hoist's own; the tolerance above decides whether the stored record changed.
constexpr double kEffectiveToleranceKg = 0.0001;

// A typed number cell without its degree signs; 0 when it is no number.
double NumberOrZero(const std::string& text) { return ParseAngleCell(text).value_or(0.0); }

std::string SourceOrDataSource(const std::string& own, const std::string& dataSource) {
    return NormalizeValueSource(own.empty() ? dataSource : own);
}

// Compares normalised texts, so a mere difference in case or blanks is not a change that would
// cost an undo step.
bool SourcesDiffer(const Support& a, const Support& b) {
    return NormalizeValueSource(a.motorNameSource) != NormalizeValueSource(b.motorNameSource) ||
           NormalizeValueSource(a.motorManufacturerSource) != NormalizeValueSource(b.motorManufacturerSource) ||
           NormalizeValueSource(a.motorModelSource) != NormalizeValueSource(b.motorModelSource) ||
           NormalizeValueSource(a.capacitySource) != NormalizeValueSource(b.capacitySource) ||
           NormalizeValueSource(a.weightSource) != NormalizeValueSource(b.weightSource) ||
           NormalizeValueSource(a.functionSource) != NormalizeValueSource(b.functionSource);
}

}  // namespace

core::TableWriteBackResult HoistTableEditService::ApplyRows(ISceneAdapter& adapter, const IRowSource& rows,
                                                            bool /*logToConsole*/) {
    core::TableWriteBackResult result;
    MvrScene& scene = adapter.GetScene();
    const UnitSystem distance = UnitSystemFromCode(adapter.GetDistanceUnitSystem());
    const UnitSystem weightUnits = UnitSystemFromCode(adapter.GetWeightUnitSystem());
    std::optional<std::vector<DummyHoistProfile>> profiles;  // read once, when a row needs them
    std::vector<std::string> renamedPositions;               // hoists whose Hang Pos was typed

    const size_t count = rows.RowCount();
    for (size_t row = 0; row < count; ++row) {
        const auto found = scene.supports.find(rows.RowAt(row).uuid);
        if (found == scene.supports.end()) {
            continue;
        }
        if (!rows.RowMayDiffer(row)) {
            continue;
        }
        auto typed = TypedCells<kColumnCount>(rows, row);
        // The running number is not stored.
        typed[kHoistId].reset();
        // Leaving here also avoids loading the profiles for a table in which nothing was typed.
        if (!AnyTyped(typed)) {
            continue;
        }

        // The edit starts from a full copy, so fields without a column survive the write-back.
        const Support old = found->second;
        Support edited = old;
        if (!profiles)
            profiles = LoadDummyHoistProfiles();
        // Resolved from the support before the edits, because this is what untouched cells stand
        // for; resolving after them would make a new preset look like typed values.
        const HoistEffectiveProperties effective = ResolveHoistEffectivePropertiesInScene(scene, old, *profiles);

        if (typed[kName])
            edited.name = *typed[kName];
        if (typed[kType])
            edited.function = *typed[kType];
        const std::string function =
            typed[kFunction] ? NormalizeHoistFunction(*typed[kFunction]) : effective.hoistFunction;
        // Provisional, as is the motor name below: the source checks further down put the stored
        // value back when the field is still inherited. Without that step an inherited value would
        // be frozen into the record.
        edited.hoistFunction = function;
        const std::string motor = typed[kMotor] ? *typed[kMotor] : effective.motorName;
        edited.motorName = motor;
        if (typed[kDummyPreset]) {
            edited.dummyPreset = *typed[kDummyPreset];
            // The id has to go because the profile lookup tries it before the name, and an old id
            // would win over the typed preset. A name that matches no profile is kept without an
            // id.
            edited.dummyProfileId.clear();
            if (!edited.dummyPreset.empty()) {
                for (const DummyHoistProfile& profile : *profiles) {
                    if (profile.displayName == edited.dummyPreset) {
                        edited.dummyProfileId = profile.id;
                        break;
                    }
                }
            }
        }
        if (typed[kDataSource]) {
            edited.valueSource = NormalizeValueSource(*typed[kDataSource]);
            // "Manual" claims all six fields. Going from another source back to an inherited one
            // releases them all, but if the data source was "Inherited" already, single fields the
            // user had made "Manual" stay so.
            if (edited.valueSource == "Manual") {
                SetAllFieldValueSources(edited, "Manual");
            } else if (NormalizeValueSource(old.valueSource) != "Inherited") {
                SetAllFieldValueSources(edited, "Inherited");
            }
        }
        if (typed[kLayer])
            edited.layer = *typed[kLayer];
        if (typed[kHangPos])
            edited.positionName = *typed[kHangPos];

        // Placement: an untouched cell is the exact stored value.
        const PlacementWriteBack placement = ApplyTypedPlacement(edited.transform, typed, kPosX, kRoll, distance);
        const bool moved = placement.moved;
        const bool turned = placement.turned;

        // The chain length is in metres in every unit system, so it is not converted.
        if (typed[kChainLength])
            edited.chainLength = static_cast<float>(NumberOrZero(*typed[kChainLength]));
        // A weight cell that does not read counts as untouched.
        auto readWeight = [&](int column, double untouched) {
            if (const auto& text = typed[column]) {
                if (const auto kg = ParseWeight(*text, weightUnits))
                    return *kg;
            }
            return untouched;
        };
        // Untouched cells return the effective value itself, so the differences below are exactly
        // 0 and the rounding of the shown text cannot pass for an edit.
        const double capacity = readWeight(kCapacity, effective.capacityKg);
        const double weight = readWeight(kWeight, effective.weightKg);
        edited.loadKg = static_cast<float>(readWeight(kLoad, old.loadKg));

        // Has to follow the data source edit above, since empty field sources take the new data
        // source. Manufacturer and model are left out because no column edits them.
        edited.motorNameSource = SourceOrDataSource(edited.motorNameSource, edited.valueSource);
        edited.capacitySource = SourceOrDataSource(edited.capacitySource, edited.valueSource);
        edited.weightSource = SourceOrDataSource(edited.weightSource, edited.valueSource);
        edited.functionSource = SourceOrDataSource(edited.functionSource, edited.valueSource);

        // A changed motor becomes the hoist's own, an unchanged inherited one returns to the
        // stored text, and an unchanged manual one keeps the shown name.
        if (motor != effective.motorName) {
            edited.motorNameSource = "Manual";
        } else if (!IsManualValueSource(edited.motorNameSource)) {
            edited.motorName = old.motorName;
        }
        // Take a stored capacity of 0 and a preset giving 500. Typing 1000 stores 1000 as
        // "Manual"; leaving the cell alone keeps the stored 0, so the preset still applies;
        // setting only the data source to "Manual" reaches the last branch and stores the shown
        // 500 as the hoist's own.
        if (std::fabs(capacity - effective.capacityKg) >= kEffectiveToleranceKg) {
            edited.capacitySource = "Manual";
            edited.capacityKg = static_cast<float>(capacity);
        } else if (!IsManualValueSource(edited.capacitySource)) {
            edited.capacityKg = old.capacityKg;
        } else {
            edited.capacityKg = static_cast<float>(capacity);
        }
        if (std::fabs(weight - effective.weightKg) >= kEffectiveToleranceKg) {
            edited.weightSource = "Manual";
            edited.weightKg = static_cast<float>(weight);
        } else if (!IsManualValueSource(edited.weightSource)) {
            edited.weightKg = old.weightKg;
        } else {
            edited.weightKg = static_cast<float>(weight);
        }
        // Same rule as for the motor, and here too an inherited function returns to its stored
        // text.
        if (function != effective.hoistFunction) {
            edited.functionSource = "Manual";
        } else if (!IsManualValueSource(edited.functionSource)) {
            edited.hoistFunction = old.hoistFunction;
        }

        const bool changed = old.name != edited.name || old.function != edited.function ||
                             old.hoistFunction != edited.hoistFunction || old.motorName != edited.motorName ||
                             old.motorManufacturer != edited.motorManufacturer || old.motorModel != edited.motorModel ||
                             old.dummyProfileId != edited.dummyProfileId || old.dummyPreset != edited.dummyPreset ||
                             NormalizeValueSource(old.valueSource) != NormalizeValueSource(edited.valueSource) ||
                             old.layer != edited.layer || old.positionName != edited.positionName || moved || turned ||
                             old.chainLength != edited.chainLength ||
                             !NearlyEqual(old.capacityKg, edited.capacityKg, kWeightToleranceKg) ||
                             !NearlyEqual(old.weightKg, edited.weightKg, kWeightToleranceKg) ||
                             !NearlyEqual(old.loadKg, edited.loadKg, kWeightToleranceKg) || SourcesDiffer(old, edited);
        if (!changed) {
            continue;
        }
        // Pushed once, at the first row that differs and before it is stored, so one undo brings
        // back the whole table and an unchanged table adds no step.
        if (!result.changed) {
            adapter.PushUndoState("edit support");
            result.changed = true;
        }
        // A hoist that changes weight and position in one edit alters the totals of both places,
        // so the old and the new name are reported.
        if (!NearlyEqual(old.weightKg, edited.weightKg, kWeightToleranceKg)) {
            result.changedPositions.insert(PositionNameOrUnassigned(old.positionName));
            result.changedPositions.insert(PositionNameOrUnassigned(edited.positionName));
        }
        if (old.positionName != edited.positionName) {
            renamedPositions.push_back(found->first);
        }
        // Stays last in the loop, as the moved-from copy can no longer be compared.
        found->second = std::move(edited);
    }
    // Positions after all rows, so hoists renamed together move together.
    for (const std::string& uuid : renamedPositions) {
        if (auto it = scene.supports.find(uuid); it != scene.supports.end()) {
            ResolveTypedPositionRecord(scene, uuid, it->second.position, it->second.positionName);
        }
    }
    return result;
}
