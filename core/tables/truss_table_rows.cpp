/*
 * Builds the truss table's texts and its row order from the scene's trusses. FormatTrussRow fills
 * the cells by column index and takes the type cells from FormatTrussTypeCells as one block, so
 * titles, cells and the Column enum must keep the same order. Sorting compares layer, position and
 * name in natural order, and TrussDimensionKey gives the text by which a write-back finds trusses
 * of one type.
 */
#include "core/tables/truss_table_rows.h"

#include "core/base/natural_order.h"
#include "core/base/path_utils.h"
#include "core/scene/euler_angles.h"
#include "core/scene/rigging.h"
#include "core/tables/fixture_table_rows.h"
#include "core/tables/object_table_rows.h"
#include "core/tables/table_write_back.h"

using namespace truss_table;

std::vector<std::string> BuildTrussColumnNames(UnitSystem distance, UnitSystem weight) {
    const std::string length = LengthUnitLabel(distance);
    // The position in this list is the column index: a title moved here without its Column value
    // would stand above the wrong cells.
    return {"Name",
            "Layer",
            "Model File",
            "Hang Pos",
            LabelWithUnit("Pos X", length),
            LabelWithUnit("Pos Y", length),
            LabelWithUnit("Pos Z", length),
            "Roll (X)",
            "Pitch (Y)",
            "Yaw (Z)",
            "Manufacturer",
            "Model",
            LabelWithUnit("Length", length),
            LabelWithUnit("Width", length),
            LabelWithUnit("Height", length),
            LabelWithUnit("Weight", WeightUnitLabel(weight))};
}

std::array<std::string, 6> FormatTrussTypeCells(const Truss& truss, UnitSystem distance, UnitSystem weight) {
    // An unset width or height shows as an empty cell instead of a zero; length and weight are
    // written even at 0.
    auto sizeOrEmpty = [distance](float mm) {
        return mm > 0.0f ? FormatLength(mm, distance, UnitPrecision::Standard) : std::string();
    };
    return {truss.manufacturer,
            truss.model,
            FormatLength(truss.lengthMm, distance, UnitPrecision::Standard),
            sizeOrEmpty(truss.widthMm),
            sizeOrEmpty(truss.heightMm),
            FormatWeight(truss.weightKg, weight, UnitPrecision::Standard)};
}

TrussRowTexts FormatTrussRow(const Truss& truss, const std::string& basePath, UnitSystem distance, UnitSystem weight) {
    TrussRowTexts row;
    auto& c = row.cells;
    row.symbolPath = ResolveSceneFile(basePath, truss.symbolFile).path;
    // A truss with just a symbol file shows that file in the Model File cell. Both paths are then
    // equal, and since a write-back compares paths with the shown ones, modelFile stays empty
    // until another file is picked.
    const SceneFilePath& model =
        ResolveSceneFile(basePath, truss.modelFile.empty() ? truss.symbolFile : truss.modelFile);
    row.modelPath = model.path;
    c[kModelFile] = model.fileName;
    c[kName] = truss.name;
    c[kLayer] = ShownLayerName(truss.layer);
    c[kHangPos] = ShownPositionName(truss.position, truss.positionName);
    const Matrix& m = truss.transform;
    for (int axis = 0; axis < 3; ++axis) {
        c[kPosX + axis] = FormatLength(m.o[axis], distance, UnitPrecision::Standard);
    }
    const EulerDegrees angles = PlacementEulerDegrees(m);
    c[kRoll] = FormatAngleCell(angles.roll);
    c[kPitch] = FormatAngleCell(angles.pitch);
    c[kYaw] = FormatAngleCell(angles.yaw);
    const auto type = FormatTrussTypeCells(truss, distance, weight);
    // Relies on kManufacturer to kWeight being six consecutive columns in the order
    // FormatTrussTypeCells returns.
    for (int i = 0; i < 6; ++i)
        c[kManufacturer + i] = type[i];
    return row;
}

namespace {

// The views of position and name point into the truss, so it must outlive them and stay unmodified
// while they are in use.
std::array<std::string_view, 3> TrussOrderTexts(const Truss& truss) {
    return {ShownLayerView(truss.layer), truss.positionName, truss.name};
}

}  // namespace

bool TrussRowLess(const Truss& a, const Truss& b) {
    // Trusses with equal texts are less in neither direction; the UUID tie-break belongs to
    // SortTrussRows alone.
    return CompareNaturalKeys(MakeNaturalKeys(TrussOrderTexts(a)), MakeNaturalKeys(TrussOrderTexts(b))) < 0;
}

void SortTrussRows(std::vector<const Truss*>& trusses) {
    SortRowsByNaturalTexts<const Truss*, 3>(
        trusses, [](const Truss* t) { return TrussOrderTexts(*t); },
        [](const Truss* t) -> const std::string& { return t->uuid; });
}

std::string TrussDimensionKey(const std::string& name, const std::string& manufacturer, const std::string& model) {
    std::string key = name;
    // The separator keeps the parts apart: without it "AB" with "C" and "A" with "BC" would give
    // the same key.
    key += '\x1f';
    key += manufacturer;
    key += '\x1f';
    key += model;
    return key;
}
