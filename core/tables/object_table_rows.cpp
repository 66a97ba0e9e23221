/*
 * Turns scene objects into the cell texts and model path of a row, and orders them by shown layer
 * and name. FormatSceneObjectRowInto chooses the model text first, then sends primitives to a
 * resolver and other references through ResolveSceneFile, whose per-thread cache spares repeated
 * path work. Both ordering functions take their texts from SceneObjectOrderTexts, so they rank by
 * the same fields.
 */
#include "core/tables/object_table_rows.h"

#include <unordered_map>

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
    // With geometry parts present the first part's file is returned even when it is empty;
    // modelFile is not consulted then. The reference points into the object and lives no longer
    // than it.
    return object.geometries.empty() ? object.modelFile : object.geometries.front().fileName;
}

// rfind from position 0 can match only at the start. The prefix has 10 characters, so a bare
// "primitive:" already counts.
bool IsPrimitiveModelText(const std::string& text) { return text.size() >= 10 && text.rfind("primitive:", 0) == 0; }

std::string ResolveSceneFilePath(const std::string& basePath, const std::string& reference) {
    if (reference.empty())
        return {};
    std::filesystem::path path = PathFromUtf8(reference);
    // The path operator drops the base when the reference is absolute. Normalizing is purely
    // textual and needs no existing file: "/show" with "models/../a.glb" gives "/show/a.glb".
    if (!basePath.empty())
        path = PathFromUtf8(basePath) / path;
    return PathToUtf8String(path.lexically_normal());
}

const SceneFilePath& ResolveSceneFile(const std::string& basePath, const std::string& reference) {
    struct Cache {
        std::string basePath;
        std::unordered_map<std::string, SceneFilePath> byReference;
    };
    thread_local Cache cache;
    // Entries are keyed by reference alone, so a new scene folder must empty the map or old paths
    // would be returned. The size limit is tested before the lookup, which means an entry handed
    // out by this call is not cleared until a later one. Being thread_local, the cache needs no
    // lock.
    if (cache.basePath != basePath || cache.byReference.size() > 4096) {
        cache.byReference.clear();
        cache.basePath = basePath;
    }
    if (auto it = cache.byReference.find(reference); it != cache.byReference.end()) {
        return it->second;
    }
    SceneFilePath resolved;
    resolved.path = ResolveSceneFilePath(basePath, reference);
    if (!resolved.path.empty())
        resolved.fileName = PathToUtf8String(PathFromUtf8(resolved.path).filename());
    return cache.byReference.emplace(reference, std::move(resolved)).first->second;
}

// `row` may still hold another object's texts, so each branch below sets or clears both modelPath
// and the Model File cell; a branch that left one out would show stale text.
void FormatSceneObjectRowInto(SceneObjectRowTexts& row, const SceneObject& object, const std::string& basePath,
                              UnitSystem distance, const PrimitivePathResolver& resolver) {
    auto& c = row.cells;
    c[kName] = object.name;
    const std::string_view layer = ShownLayerView(object.layer);
    c[kLayer].assign(layer.data(), layer.size());
    const std::string& text = SceneObjectModelText(object);
    if (IsPrimitiveModelText(text)) {
        row.modelPath =
            resolver ? resolver(text, object.uuid, basePath) : ResolvePrimitiveModelPath(text, object.uuid, basePath);
        if (!row.modelPath.empty()) {
            c[kModelFile] = PathToUtf8String(PathFromUtf8(row.modelPath).filename());
        } else {
            // A primitive without a preview path still shows its display name or, failing that,
            // the raw specification, while modelPath stays empty.
            const std::string name = SceneObjectModelDisplayName(text, object.uuid);
            c[kModelFile] = name.empty() ? text : name;
        }
    } else if (!text.empty()) {
        const SceneFilePath& file = ResolveSceneFile(basePath, text);
        row.modelPath = file.path;
        c[kModelFile] = file.fileName;
    } else {
        row.modelPath.clear();
        c[kModelFile].clear();
    }
    const Matrix& m = object.transform;
    for (int axis = 0; axis < 3; ++axis) {
        // Relies on kPosX, kPosY and kPosZ being consecutive and in the order of the offsets in
        // `m.o`.
        FormatLengthInto(c[kPosX + axis], m.o[axis], distance, UnitPrecision::Standard);
    }
    const EulerDegrees angles = PlacementEulerDegrees(m);
    FormatAngleCellInto(c[kRoll], angles.roll);
    FormatAngleCellInto(c[kPitch], angles.pitch);
    FormatAngleCellInto(c[kYaw], angles.yaw);
}

SceneObjectRowTexts FormatSceneObjectRow(const SceneObject& object, const std::string& basePath, UnitSystem distance,
                                         const PrimitivePathResolver& resolver) {
    SceneObjectRowTexts row;
    FormatSceneObjectRowInto(row, object, basePath, distance, resolver);
    return row;
}

namespace {

// The views point into the object's own strings, so the object must outlive them.
std::array<std::string_view, 2> SceneObjectOrderTexts(const SceneObject& object) {
    return {ShownLayerView(object.layer), object.name};
}

}  // namespace

bool SceneObjectRowLess(const SceneObject& a, const SceneObject& b) {
    // Keys are built anew for both objects on each call, which is costly inside a large sort.
    // Objects with equal texts are not less either way round; the UUID plays no part here.
    return CompareNaturalKeys(MakeNaturalKeys(SceneObjectOrderTexts(a)), MakeNaturalKeys(SceneObjectOrderTexts(b))) < 0;
}

void SortSceneObjectRows(std::vector<const SceneObject*>& objects) {
    SortRowsByNaturalTexts<const SceneObject*, 2>(
        objects, [](const SceneObject* o) { return SceneObjectOrderTexts(*o); },
        [](const SceneObject* o) -> const std::string& { return o->uuid; });
}
