#pragma once
// The write-back rule every item table shares: only cells whose text differs
// from what the row showed when it was filled are read; an untouched cell
// stands for the exact stored value. Typed positions count only beyond
// 0.5 mm, typed angles only beyond 0.05 degrees; a changed angle rebuilds the
// rotation while each axis keeps its length (its scale).

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/units.h"
#include "core/scene/scene_types.h"
#include "core/tables/table_row_source.h"

inline constexpr double kWriteBackPositionToleranceMm = 0.5;
inline constexpr double kWriteBackAngleToleranceDeg = 0.05;
inline constexpr double kWriteBackWeightToleranceKg = 0.001;

// 1 is the imperial system, anything else metric.
inline UnitSystem UnitSystemFromCode(int code) { return code == 1 ? UnitSystem::Imperial : UnitSystem::Metric; }

// The text without its degree signs.
std::string WithoutDegreeSigns(std::string text);
// An angle cell read as degrees; nothing when it is no number.
std::optional<double> ParseAngleCell(const std::string& text);

namespace core {

// What writing the rows of a table back into the scene did; the same for
// every table.
struct TableWriteBackResult {
    // An item changed (the call pushed its one undo step).
    bool changed = false;
    // Hanging positions whose rigging weight changed ("Unassigned" for none).
    std::set<std::string> changedPositions;
    // Rows that took values from another row of their type: their cells must
    // show the new values.
    std::vector<std::size_t> propagatedRows;
};

}  // namespace core

// The cells of a row that were typed: every cell whose text differs from
// what the row showed. The record holds the shown texts in `shown.cells`.
template <std::size_t N, class Row>
std::array<std::optional<std::string>, N> TypedCells(const TableRowSource<Row>& rows, std::size_t row) {
    const auto& shown = rows.RowAt(row).shown.cells;
    std::array<std::optional<std::string>, N> typed;
    for (std::size_t column = 0; column < N; ++column) {
        std::string text = rows.CellText(row, static_cast<int>(column));
        if (text != shown[column]) {
            typed[column] = std::move(text);
        }
    }
    return typed;
}

// True when any cell was typed.
template <std::size_t N>
bool AnyTyped(const std::array<std::optional<std::string>, N>& typed) {
    for (const auto& cell : typed) {
        if (cell)
            return true;
    }
    return false;
}

// What a typed placement changed.
struct PlacementWriteBack {
    bool moved = false;
    bool turned = false;
    bool Changed() const { return moved || turned; }
};

// Applies the typed Pos X, Pos Y, Pos Z cells (display units, `position`
// in that order) and Roll, Pitch, Yaw cells (`angles` in that order) to a
// placement. Cells that were not typed, or do not read, keep the stored
// value.
PlacementWriteBack ApplyTypedPlacement(Matrix& placement,
                                       const std::array<const std::optional<std::string>*, 3>& position,
                                       const std::array<const std::optional<std::string>*, 3>& angles,
                                       UnitSystem distance);

template <std::size_t N>
PlacementWriteBack ApplyTypedPlacement(Matrix& placement, const std::array<std::optional<std::string>, N>& typed,
                                       int posXColumn, int rollColumn, UnitSystem distance) {
    return ApplyTypedPlacement(placement, {&typed[posXColumn], &typed[posXColumn + 1], &typed[posXColumn + 2]},
                               {&typed[rollColumn], &typed[rollColumn + 1], &typed[rollColumn + 2]}, distance);
}

// A typed length cell (display units) as millimetres when it reads and
// differs from `stored` by more than 0.5 mm; else nothing.
std::optional<float> TypedLengthChange(const std::optional<std::string>& typed, float stored, UnitSystem distance);
// A typed weight cell as kilograms when it reads and differs from `stored`
// by more than 0.001 kg; else nothing.
std::optional<float> TypedWeightChange(const std::optional<std::string>& typed, float stored, UnitSystem weight);

// The Layer cell of a stored layer: "No Layer" is shown empty.
inline std::string ShownLayerName(const std::string& layer) { return layer == "No Layer" ? std::string() : layer; }
// The same as a view into `layer`.
inline std::string_view ShownLayerView(const std::string& layer) {
    return layer == "No Layer" ? std::string_view() : std::string_view(layer);
}

// A value typed for a position or angle cell as the edits write it: "%.3f"
// for positions (display units), "%.1f" and "°" for angles.
std::string FormatPlacementValueCell(bool isAngle, double value);

// A hanging position name typed for one item (`itemUuid`, hanging from the
// record `position`, now carrying `name`): the shared record is renamed only
// when every item on it now carries the new name; otherwise the item moves to
// the first record of that name (in uuid order), or to a new one. An empty
// name takes the item off its record. Call it after every row of an edit is
// written, so items renamed together move together.
void ResolveTypedPositionRecord(MvrScene& scene, const std::string& itemUuid, std::string& position,
                                const std::string& name);
