#pragma once
// The rows of the hoist table as texts, without any window: the nineteen
// columns, the one formatter that filling the table and writing it back
// share, and the capacity status each row shows.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/base/units.h"
#include "core/scene/scene_types.h"
#include "core/tables/hoist_rules.h"
#include "core/tables/table_row_source.h"

struct DummyHoistProfile;

namespace hoist_table {

enum Column : int {
    kHoistId = 0,
    kName = 1,
    kType = 2,
    kFunction = 3,
    kMotor = 4,
    kDummyPreset = 5,
    kDataSource = 6,
    kLayer = 7,
    kHangPos = 8,
    kPosX = 9,
    kPosY = 10,
    kPosZ = 11,
    kRoll = 12,
    kPitch = 13,
    kYaw = 14,
    kChainLength = 15,
    kCapacity = 16,
    kWeight = 17,
    kLoad = 18,
};
inline constexpr int kColumnCount = 19;

// Columns 9 to 18: typed as numbers ("++", "--" and ranges).
inline bool IsNumericColumn(int column) { return column >= kPosX && column <= kLoad; }
inline bool IsAngleColumn(int column) { return column >= kRoll && column <= kYaw; }
// The id and the number columns: the table sorts them by value.
inline bool SortsAsNumber(int column) { return column == kHoistId || IsNumericColumn(column); }

}  // namespace hoist_table

// The titles, lengths in metres or feet and weights in kilograms or pounds
// ("Pos X (m)", "Capacity (lb)"); the chain length is always metres.
std::vector<std::string> BuildHoistColumnNames(UnitSystem distance, UnitSystem weight);

// What one row shows: the nineteen cell texts and the capacity status of the
// hoist's own load against its effective capacity.
struct HoistRowTexts {
    std::array<std::string, hoist_table::kColumnCount> cells;
    int capacityStatus = 0;
};

namespace core {

// One row of the hoist table: the support and what its row showed when it
// was filled (its capacity status with it).
struct HoistTableRow : TableRowBase {
    HoistRowTexts shown;

    HoistTableRow() = default;
    HoistTableRow(std::string uuid, HoistRowTexts texts) : TableRowBase{std::move(uuid)}, shown(std::move(texts)) {}
    // After a write-back: the row names no files of its own.
    void WrittenBack() {}
};

}  // namespace core

// The display form of a support with the running number `hoistId`: the
// effective function, motor, capacity and weight, the preset's display name
// (else the stored preset name), "No Layer" shown empty, positions and
// weights in the unit systems, angles with one decimal and "°".
HoistRowTexts FormatHoistRow(const MvrScene& scene, const Support& support, int hoistId, UnitSystem distance,
                             UnitSystem weight, const std::vector<DummyHoistProfile>& profiles);

// A numeric cell text for a value typed in display units: "%.3f" for the
// positions, "%.1f°" for the angles, "%.2f" for the rest.
std::string FormatHoistNumericCell(int column, double value);
