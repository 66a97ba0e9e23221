/*
 * Turns the objects or trusses of a scene into sorted table rows that a test can edit and hand to
 * the edit services. Each Fill collects pointers to the items, sorts them, then formats one record
 * per item and adds it under its uuid. The rows are a snapshot, so Fill must run again once the
 * scene has changed. The makers build items whose remaining members keep their defaults.
 */
#pragma once
// Scene objects and trusses as the scene-object and truss tables show them:
// rows formatted from a scene in table order, with cells a test may retype
// and paths it may pick, for the edit services without any window.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/scene/primitive_mesh.h"
#include "core/tables/object_table_rows.h"
#include "core/tables/table_row_source.h"
#include "core/tables/table_write_back.h"
#include "core/tables/truss_table_rows.h"
#include "tests/core/tables/fixture_table_test_support.h"

namespace itemtest {

using tabletest::RecordingAdapter;

using tabletest::TypedRows;

// A fixed preview path per primitive, so no cache is touched.
inline std::string FakePreviewPath(const std::string& spec, const std::string& uuid, const std::string&) {
    // The folder comes from std::hash, whose values differ between standard libraries, so tests
    // should check only the file name: uuid "AB-12" gives "ab_12.glb".
    return "/cache/" + std::to_string(std::hash<std::string>()(spec)) + "/" + SlugifyKey(uuid) + ".glb";
}

class ObjectRows : public TypedRows<core::SceneObjectTableRow, object_table::kColumnCount> {
public:
    void Fill(const MvrScene& scene, UnitSystem distance) {
        // Clearing first lets a test refill the same rows after an edit without doubling them.
        lines.clear();
        std::vector<const SceneObject*> objects;
        for (const auto& entry : scene.sceneObjects)
            objects.push_back(&entry.second);
        std::sort(objects.begin(), objects.end(), [](const SceneObject* a, const SceneObject* b) {
            if (SceneObjectRowLess(*a, *b))
                return true;
            if (SceneObjectRowLess(*b, *a))
                return false;
            // Items that compare equal both ways fall back to the uuid, so the order never depends
            // on how std::sort treats ties.
            return a->uuid < b->uuid;
        });
        for (const SceneObject* object : objects) {
            Add({object->uuid, FormatSceneObjectRow(*object, scene.basePath, distance, FakePreviewPath)});
        }
    }
};

class TrussRows : public TypedRows<core::TrussTableRow, truss_table::kColumnCount> {
public:
    void Fill(const MvrScene& scene, UnitSystem distance, UnitSystem weight) {
        lines.clear();
        // The pointers refer to the scene's own trusses, so only the order is rearranged and the
        // const scene stays untouched.
        std::vector<const Truss*> trusses;
        for (const auto& entry : scene.trusses)
            trusses.push_back(&entry.second);
        std::sort(trusses.begin(), trusses.end(), [](const Truss* a, const Truss* b) {
            if (TrussRowLess(*a, *b))
                return true;
            if (TrussRowLess(*b, *a))
                return false;
            return a->uuid < b->uuid;
        });
        for (const Truss* truss : trusses) {
            Add({truss->uuid, FormatTrussRow(*truss, scene.basePath, distance, weight)});
        }
    }
};

inline SceneObject MakeObject(const std::string& uuid, const std::string& name, const std::string& layer = "",
                              const std::string& model = "") {
    SceneObject object;
    object.uuid = uuid;
    object.name = name;
    object.layer = layer;
    object.modelFile = model;
    return object;
}

inline Truss MakeTruss(const std::string& uuid, const std::string& name, const std::string& manufacturer = "",
                       const std::string& model = "", float lengthMm = 0.0f) {
    // The length is in millimetres, and the default of 0 leaves the truss without one.
    Truss truss;
    truss.uuid = uuid;
    truss.name = name;
    truss.manufacturer = manufacturer;
    truss.model = model;
    truss.lengthMm = lengthMm;
    return truss;
}

}  // namespace itemtest
