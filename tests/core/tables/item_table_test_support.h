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

template <class Shown, int N>
class TypedRows : public TableRowSource<Shown> {
public:
    std::vector<Shown> shown;
    std::vector<std::array<std::string, N>> cells;
    std::vector<std::string> uuids;

    size_t RowOf(const std::string& uuid) const {
        return static_cast<size_t>(std::find(uuids.begin(), uuids.end(), uuid) - uuids.begin());
    }
    void Type(const std::string& uuid, int column, const std::string& text) { cells[RowOf(uuid)][column] = text; }
    const std::string& Cell(const std::string& uuid, int column) const { return cells[RowOf(uuid)][column]; }

    size_t RowCount() const override { return cells.size(); }
    std::string CellText(size_t row, int column) const override { return cells[row][column]; }
    const Shown* ShownRow(size_t row) const override { return row < shown.size() ? &shown[row] : nullptr; }

protected:
    void Add(const std::string& uuid, Shown row) {
        cells.push_back(row.cells);
        shown.push_back(std::move(row));
        uuids.push_back(uuid);
    }
    void Reset() {
        shown.clear();
        cells.clear();
        uuids.clear();
    }
};

// A fixed preview path per primitive, so no cache is touched.
inline std::string FakePreviewPath(const std::string& spec, const std::string& uuid, const std::string&) {
    return "/cache/" + std::to_string(std::hash<std::string>()(spec)) + "/" + SlugifyKey(uuid) + ".glb";
}

class ObjectRows : public TypedRows<SceneObjectRowTexts, object_table::kColumnCount> {
public:
    std::vector<std::string> paths;
    void Fill(const MvrScene& scene, UnitSystem distance) {
        Reset();
        paths.clear();
        std::vector<const SceneObject*> objects;
        for (const auto& entry : scene.sceneObjects) objects.push_back(&entry.second);
        std::sort(objects.begin(), objects.end(), [](const SceneObject* a, const SceneObject* b) {
            if (SceneObjectRowLess(*a, *b)) return true;
            if (SceneObjectRowLess(*b, *a)) return false;
            return a->uuid < b->uuid;
        });
        for (const SceneObject* object : objects) {
            SceneObjectRowTexts row = FormatSceneObjectRow(*object, scene.basePath, distance, FakePreviewPath);
            paths.push_back(row.modelPath);
            Add(object->uuid, std::move(row));
        }
    }
};

class TrussRows : public TypedRows<TrussRowTexts, truss_table::kColumnCount> {
public:
    std::vector<std::string> modelPaths;
    std::vector<std::string> symbolPaths;
    void Fill(const MvrScene& scene, UnitSystem distance, UnitSystem weight) {
        Reset();
        modelPaths.clear();
        symbolPaths.clear();
        std::vector<const Truss*> trusses;
        for (const auto& entry : scene.trusses) trusses.push_back(&entry.second);
        std::sort(trusses.begin(), trusses.end(), [](const Truss* a, const Truss* b) {
            if (TrussRowLess(*a, *b)) return true;
            if (TrussRowLess(*b, *a)) return false;
            return a->uuid < b->uuid;
        });
        for (const Truss* truss : trusses) {
            TrussRowTexts row = FormatTrussRow(*truss, scene.basePath, distance, weight);
            modelPaths.push_back(row.modelPath);
            symbolPaths.push_back(row.symbolPath);
            Add(truss->uuid, std::move(row));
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
    Truss truss;
    truss.uuid = uuid;
    truss.name = name;
    truss.manufacturer = manufacturer;
    truss.model = model;
    truss.lengthMm = lengthMm;
    return truss;
}

}  // namespace itemtest
