/*
 * Lists the names a scene offers for export, finds the item that stands for a chosen name, and
 * turns stored file references into paths. Lists and lookups share the same name functions, so a
 * listed name finds an item as long as the scene is unchanged.
 */
#include "core/scene_edit/scene_exports.h"

#include <filesystem>
#include <set>

#include "core/base/path_utils.h"

namespace {

// The set drops duplicates and puts the names in byte order.
template <typename Map, typename NameOf>
std::vector<std::string> DistinctNames(const Map& items, NameOf nameOf, bool keepEmpty) {
    std::set<std::string> names;
    for (const auto& [key, item] : items) {
        const std::string& name = nameOf(item);
        if (keepEmpty || !name.empty()) {
            names.insert(name);
        }
    }
    return {names.begin(), names.end()};
}

// Keeps the smallest key seen among the matches, so the result does not depend on the map's order:
// of "b" and "a" with the same name, "a" wins. The pointer leads into the map; null means no
// match.
template <typename Map, typename NameOf>
const typename Map::mapped_type* LowestKeyNamed(const Map& items, const std::string& name, NameOf nameOf) {
    const typename Map::mapped_type* found = nullptr;
    const std::string* foundKey = nullptr;
    for (const auto& [key, item] : items) {
        if (nameOf(item) == name && (!foundKey || key < *foundKey)) {
            found = &item;
            foundKey = &key;
        }
    }
    return found;
}

const std::string& FixtureTypeName(const Fixture& fixture) { return fixture.typeName; }
const std::string& TrussName(const Truss& truss) { return truss.name; }
const std::string& ObjectName(const SceneObject& object) { return object.name; }

}  // namespace

std::vector<std::string> FixtureTypeNamesForExport(const MvrScene& scene) {
    return DistinctNames(scene.fixtures, FixtureTypeName, false);
}

std::vector<std::string> TrussNamesForExport(const MvrScene& scene) {
    // Unnamed trusses are kept as one empty entry, which FindTrussForExport can look up as well.
    return DistinctNames(scene.trusses, TrussName, true);
}

std::vector<std::string> SceneObjectNamesForExport(const MvrScene& scene) {
    return DistinctNames(scene.sceneObjects, ObjectName, false);
}

const Fixture* FindFixtureOfTypeForExport(const MvrScene& scene, const std::string& typeName) {
    return LowestKeyNamed(scene.fixtures, typeName, FixtureTypeName);
}

const Truss* FindTrussForExport(const MvrScene& scene, const std::string& name) {
    return LowestKeyNamed(scene.trusses, name, TrussName);
}

const SceneObject* FindSceneObjectForExport(const MvrScene& scene, const std::string& name) {
    return LowestKeyNamed(scene.sceneObjects, name, ObjectName);
}

std::string ResolveSceneFileForExport(const std::string& basePath, const std::string& reference) {
    const std::filesystem::path stored = PathFromUtf8(reference);
    // An absolute reference ignores the base folder; without a base folder a relative one is
    // returned as stored.
    if (basePath.empty() || stored.is_absolute()) {
        return reference;
    }
    return PathToUtf8String(PathFromUtf8(basePath) / stored);
}
