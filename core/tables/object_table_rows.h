#pragma once
// The rows of the scene-object table as texts, without any window: the nine
// columns, the one formatter that filling the table and writing it back
// share, the model file a row shows (primitives through their previews) and
// the row order.

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/units.h"
#include "core/scene/scene_types.h"
#include "core/tables/table_row_source.h"

namespace object_table {

enum Column : int {
    kName = 0,
    kLayer = 1,
    kModelFile = 2,
    kPosX = 3,
    kPosY = 4,
    kPosZ = 5,
    kRoll = 6,
    kPitch = 7,
    kYaw = 8,
};
inline constexpr int kColumnCount = 9;

// Positions and angles: typed as numbers ("++", "--" and ranges).
inline bool IsNumericColumn(int column) { return column >= kPosX && column <= kYaw; }
inline bool IsAngleColumn(int column) { return column >= kRoll && column <= kYaw; }
// Positions and angles: the table sorts them by value.
inline bool SortsAsNumber(int column) { return IsNumericColumn(column); }

}  // namespace object_table

// "Name", "Layer", "Model File", "Pos X (m)" ... "Yaw (Z)".
std::vector<std::string> BuildSceneObjectColumnNames(UnitSystem distance);

// The model text of an object: its first geometry part's file, else its
// model file (a path or a "primitive:" specification).
const std::string& SceneObjectModelText(const SceneObject& object);
// True for a "primitive:" specification.
bool IsPrimitiveModelText(const std::string& text);

// The GLB path that shows a primitive (spec, uuid, scene folder).
using PrimitivePathResolver =
    std::function<std::string(const std::string& spec, const std::string& uuid, const std::string& basePath)>;

// What one row shows: the nine cell texts and the full path of the model
// file (the primitive's preview for a primitive; empty without a model).
struct SceneObjectRowTexts {
    std::array<std::string, object_table::kColumnCount> cells;
    std::string modelPath;
};

namespace core {

// One row of the scene-object table: the object, what its row showed when it
// was filled and the model file it names now (a file picked since differs
// from the one it showed).
struct SceneObjectTableRow : TableRowBase {
    SceneObjectRowTexts shown;
    std::string modelPath;

    SceneObjectTableRow() = default;
    SceneObjectTableRow(std::string uuid, SceneObjectRowTexts texts)
        : TableRowBase{std::move(uuid)}, shown(std::move(texts)), modelPath(shown.modelPath) {}
    // After a write-back the row shows the file it names.
    void WrittenBack() { shown.modelPath = modelPath; }
};

}  // namespace core

// The display form of an object: "No Layer" shown empty, the model's file
// name, positions in the distance unit, angles with one decimal and "°".
// Without a resolver primitives go through ResolvePrimitiveModelPath.
SceneObjectRowTexts FormatSceneObjectRow(const SceneObject& object, const std::string& basePath, UnitSystem distance,
                                         const PrimitivePathResolver& resolver = {});
// The same texts written over `row` (a reload reuses the storage of the
// rows it shows).
void FormatSceneObjectRowInto(SceneObjectRowTexts& row, const SceneObject& object, const std::string& basePath,
                              UnitSystem distance, const PrimitivePathResolver& resolver = {});

// The full path of a model reference: joined to the scene folder when there
// is one (an absolute reference stays), lexically normal.
std::string ResolveSceneFilePath(const std::string& basePath, const std::string& reference);

// A resolved reference and the file name of the result.
struct SceneFilePath {
    std::string path;
    std::string fileName;
};
// ResolveSceneFilePath with the file name, remembered per scene folder and
// reference (a table resolves the same few model files for many rows). The
// reference stays valid until the next call.
const SceneFilePath& ResolveSceneFile(const std::string& basePath, const std::string& reference);

// Row order: by layer as shown (the empty layer first), then by name, both
// in natural order ("Cube 9" before "Cube 10").
bool SceneObjectRowLess(const SceneObject& a, const SceneObject& b);
// Puts the rows in that order, equal rows by UUID (each text split once).
void SortSceneObjectRows(std::vector<const SceneObject*>& objects);
