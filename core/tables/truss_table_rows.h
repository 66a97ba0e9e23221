#pragma once
// The rows of the truss table as texts, without any window: the sixteen
// columns, the one formatter that filling the table and writing it back
// share (sizes in metres or feet, weight in kilograms or pounds), the model
// and symbol paths a row resolves, the row order and the type key that
// trusses of one type share.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/base/units.h"
#include "core/scene/scene_types.h"
#include "core/tables/table_row_source.h"

namespace truss_table {

enum Column : int {
    kName = 0,
    kLayer = 1,
    kModelFile = 2,
    kHangPos = 3,
    kPosX = 4,
    kPosY = 5,
    kPosZ = 6,
    kRoll = 7,
    kPitch = 8,
    kYaw = 9,
    kManufacturer = 10,
    kModel = 11,
    kLength = 12,
    kWidth = 13,
    kHeight = 14,
    kWeight = 15,
};
inline constexpr int kColumnCount = 16;

// Positions and angles: typed as numbers ("++", "--" and ranges); sizes and
// weight are free texts read back in display units.
inline bool IsNumericColumn(int column) { return column >= kPosX && column <= kYaw; }
inline bool IsAngleColumn(int column) { return column >= kRoll && column <= kYaw; }
// Positions, angles, sizes and weight: the table sorts them by value.
inline bool SortsAsNumber(int column) { return IsNumericColumn(column) || (column >= kLength && column <= kWeight); }

}  // namespace truss_table

// The sixteen titles with the units ("Pos X (m)", "Length (ft)", "Weight (kg)").
std::vector<std::string> BuildTrussColumnNames(UnitSystem distance, UnitSystem weight);

// The type cells of a truss (Manufacturer to Weight, six texts): length in
// three decimals, width and height only when above 0, weight in two.
std::array<std::string, 6> FormatTrussTypeCells(const Truss& truss, UnitSystem distance, UnitSystem weight);

// What one row shows: the sixteen cell texts and the resolved paths of the
// model file (else the symbol file) and of the symbol file.
struct TrussRowTexts {
    std::array<std::string, truss_table::kColumnCount> cells;
    std::string modelPath;
    std::string symbolPath;
};

namespace core {

// One row of the truss table: the truss, what its row showed when it was
// filled and the model and symbol files it names now (files picked since
// differ from the ones it showed).
struct TrussTableRow : TableRowBase {
    TrussRowTexts shown;
    std::string modelPath;
    std::string symbolPath;

    TrussTableRow() = default;
    TrussTableRow(std::string uuid, TrussRowTexts texts)
        : TableRowBase{std::move(uuid)}, shown(std::move(texts)), modelPath(shown.modelPath),
          symbolPath(shown.symbolPath) {}
    // After a write-back the row shows the files it names.
    void WrittenBack() {
        shown.modelPath = modelPath;
        shown.symbolPath = symbolPath;
    }
};

}  // namespace core

TrussRowTexts FormatTrussRow(const Truss& truss, const std::string& basePath, UnitSystem distance, UnitSystem weight);

// Row order: layer as shown, then hanging position, then name, each in
// natural order.
bool TrussRowLess(const Truss& a, const Truss& b);
// Puts the rows in that order, equal rows by UUID (each text split once).
void SortTrussRows(std::vector<const Truss*>& trusses);

// Name, manufacturer and model joined by U+001F: trusses with equal keys are
// one type.
std::string TrussDimensionKey(const std::string& name, const std::string& manufacturer, const std::string& model);
