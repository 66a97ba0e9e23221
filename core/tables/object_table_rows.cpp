#include "core/tables/object_table_rows.h"

#include "core/base/natural_order.h"
#include "core/base/path_utils.h"
#include "core/scene/euler_angles.h"
#include "core/scene/primitive_preview.h"
#include "core/tables/fixture_table_rows.h"
#include "core/tables/table_write_back.h"

using namespace object_table;

std::vector<std::string> BuildSceneObjectColumnNames(UnitSystem distance) {
    const std::string length = LengthUnitLabel(distance);
    return {"Name",
            "Layer",
            "Model File",
            LabelWithUnit("Pos X", length),
            LabelWithUnit("Pos Y", length),
            LabelWithUnit("Pos Z", length),
            "Roll (X)",
            "Pitch (Y)",
            "Yaw (Z)"};
}

const std::string& SceneObjectModelText(const SceneObject& object) {
    return object.geometries.empty() ? object.modelFile : object.geometries.front().fileName;
}

bool IsPrimitiveModelText(const std::string& text) { return text.size() >= 10 && text.rfind("primitive:", 0) == 0; }

std::string ResolveSceneFilePath(const std::string& basePath, const std::string& reference) {
    if (reference.empty()) return {};
    std::filesystem::path path = PathFromUtf8(reference);
    if (!basePath.empty()) path = PathFromUtf8(basePath) / path;
    return PathToUtf8String(path.lexically_normal());
}

SceneObjectRowTexts FormatSceneObjectRow(const SceneObject& object, const std::string& basePath,
                                         UnitSystem distance, const PrimitivePathResolver& resolver) {
    SceneObjectRowTexts row;
    auto& c = row.cells;
    c[kName] = object.name;
    c[kLayer] = ShownLayerName(object.layer);
    const std::string& text = SceneObjectModelText(object);
    if (IsPrimitiveModelText(text)) {
        row.modelPath = resolver ? resolver(text, object.uuid, basePath)
                                 : ResolvePrimitivePreviewPath(text, object.uuid, basePath);
        if (!row.modelPath.empty()) {
            c[kModelFile] = PathToUtf8String(PathFromUtf8(row.modelPath).filename());
        } else {
            const std::string name = PrimitivePreviewFileName(text, object.uuid);
            c[kModelFile] = name.empty() ? text : name;
        }
    } else if (!text.empty()) {
        row.modelPath = ResolveSceneFilePath(basePath, text);
        c[kModelFile] = PathToUtf8String(PathFromUtf8(row.modelPath).filename());
    }
    const Matrix& m = object.transform;
    for (int axis = 0; axis < 3; ++axis) {
        c[kPosX + axis] = FormatLength(m.o[axis], distance, UnitPrecision::Standard);
    }
    const EulerDegrees angles = PlacementEulerDegrees(m);
    c[kRoll] = FormatAngleCell(angles.roll);
    c[kPitch] = FormatAngleCell(angles.pitch);
    c[kYaw] = FormatAngleCell(angles.yaw);
    return row;
}

bool SceneObjectRowLess(const SceneObject& a, const SceneObject& b) {
    const std::string layerA = ShownLayerName(a.layer);
    const std::string layerB = ShownLayerName(b.layer);
    if (layerA != layerB) return NaturalLess(layerA, layerB);
    return NaturalLess(a.name, b.name);
}
