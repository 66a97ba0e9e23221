/*
 * Turns one support into the texts of its table row and builds the column titles. Formatting
 * resolves the effective values from the given profiles and the linked fixture, then writes each
 * cell at its column index, so a row shows inherited values as if they were the hoist's own. The
 * write-back relies on this, since an untouched cell there stands for the effective value.
 */
#include "core/tables/hoist_table_rows.h"

#include "core/dictionaries/dummy_hoist_profiles.h"
#include "core/scene/euler_angles.h"
#include "core/scene/rigging.h"
#include "core/tables/fixture_table_rows.h"
#include "core/tables/table_write_back.h"

using namespace hoist_table;

std::vector<std::string> BuildHoistColumnNames(UnitSystem distance, UnitSystem weight) {
    const std::string length = LengthUnitLabel(distance);
    const std::string mass = WeightUnitLabel(weight);
    // The order must follow the Column enum, because cells are addressed by those indices; a title
    // added here alone would shift the headings after it.
    return {"Hoist ID",
            "Name",
            "Type",
            "Function",
            "Motor",
            "Dummy Preset",
            "Data Source",
            "Layer",
            "Hang Pos",
            LabelWithUnit("Pos X", length),
            LabelWithUnit("Pos Y", length),
            LabelWithUnit("Pos Z", length),
            "Roll (X)",
            "Pitch (Y)",
            "Yaw (Z)",
            "Chain Length (m)",
            LabelWithUnit("Capacity", mass),
            LabelWithUnit("Weight", mass),
            LabelWithUnit("Load", mass)};
}

HoistRowTexts FormatHoistRow(const MvrScene& scene, const Support& support, int hoistId, UnitSystem distance,
                             UnitSystem weight, const std::vector<DummyHoistProfile>& profiles) {
    HoistRowTexts row;
    auto& c = row.cells;
    const DummyHoistProfile* profile = FindDummyProfileOf(support, profiles);
    const HoistEffectiveProperties effective = ResolveHoistEffectiveProperties(
        support, profile ? std::optional<HoistPropertySource>(MakeDummyPresetSource(*profile)) : std::nullopt,
        FindMotorFixtureSource(scene, support));
    c[kHoistId] = std::to_string(hoistId);
    c[kName] = support.name;
    c[kType] = support.function;
    c[kFunction] = effective.hoistFunction;
    c[kMotor] = effective.motorName;
    // The name of the profile the id finds, else the stored name.
    const DummyHoistProfile* byId = nullptr;
    // Looks by id only, so a profile whose display name has changed shows its present name. One
    // found by name needs no step here, as its display name equals the stored text.
    if (!support.dummyProfileId.empty()) {
        for (const DummyHoistProfile& candidate : profiles) {
            if (candidate.id == support.dummyProfileId) {
                byId = &candidate;
                break;
            }
        }
    }
    c[kDummyPreset] = byId ? byId->displayName : support.dummyPreset;
    c[kDataSource] = NormalizeValueSource(support.valueSource);
    c[kLayer] = support.layer == "No Layer" ? std::string() : support.layer;
    c[kHangPos] = ShownPositionName(support.position, support.positionName);
    for (int axis = 0; axis < 3; ++axis) {
        c[kPosX + axis] = FormatLength(support.transform.o[axis], distance, UnitPrecision::Standard);
    }
    const EulerDegrees angles = PlacementEulerDegrees(support.transform);
    c[kRoll] = FormatAngleCell(angles.roll);
    c[kPitch] = FormatAngleCell(angles.pitch);
    c[kYaw] = FormatAngleCell(angles.yaw);
    c[kChainLength] = FormatFixed(support.chainLength, 2);
    c[kCapacity] = FormatWeight(effective.capacityKg, weight, UnitPrecision::Standard);
    c[kWeight] = FormatWeight(effective.weightKg, weight, UnitPrecision::Standard);
    c[kLoad] = FormatWeight(support.loadKg, weight, UnitPrecision::Standard);
    // Measured against the effective capacity: a load of 450 with a stored capacity of 0 and a
    // preset of 500 gives 1, where the stored 0 would give 0.
    row.capacityStatus = HoistCapacityStatus(support.loadKg, effective.capacityKg);
    return row;
}

// The value is already in display units, so nothing is converted: 35.5 in the weight column
// becomes "35.50".
std::string FormatHoistNumericCell(int column, double value) {
    if (column >= kPosX && column <= kYaw)
        return FormatPlacementValueCell(IsAngleColumn(column), value);
    return FormatFixed(value, 2);
}
