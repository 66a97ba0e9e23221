/*
 * Lists, adds, deletes and renames the layers of a scene. Items name their layer in a string,
 * while layer records sit in a map of their own, so an edit has to treat both. The templates
 * handle one item map each, and the public functions run them over the maps concerned. The editing
 * functions take a name as given without calling IsDefaultLayerName, so a caller that must spare
 * the pseudo layer asks first.
 */
#include "core/panes/layer_edits.h"

#include <chrono>
#include <set>

#include "core/scene/layer_state.h"
#include "core/scene/scene_types.h"

namespace {

template <typename Map>
void EraseOnLayer(Map& items, const std::string& name) {
    for (auto it = items.begin(); it != items.end();) {
        if (it->second.layer == name) {
            // erase returns the next valid iterator; advancing the erased one would be undefined
            // behaviour.
            it = items.erase(it);
        } else {
            ++it;
        }
    }
}

template <typename Map>
void MoveToLayer(Map& items, const std::string& oldName, const std::string& newName) {
    for (auto& [uuid, item] : items) {
        if (item.layer == oldName) {
            item.layer = newName;
        }
    }
}

template <typename Map>
bool AnyOnLayer(const Map& items, const std::string& name) {
    for (const auto& [uuid, item] : items) {
        if (item.layer == name) {
            return true;
        }
    }
    return false;
}

template <typename Map>
void CollectItemLayers(const Map& items, std::set<std::string>& names) {
    for (const auto& [uuid, item] : items) {
        // Items with an empty layer belong to the pseudo layer, which gets its row separately.
        if (!item.layer.empty()) {
            names.insert(item.layer);
        }
    }
}

}  // namespace

bool IsDefaultLayerName(const std::string& name) { return name.empty() || name == kNoLayerName; }

std::vector<std::string> CollectLayerPaneNames(const MvrScene& scene) {
    std::set<std::string> names;
    for (const auto& [uuid, layer] : scene.layers) {
        names.insert(layer.name);
    }
    CollectItemLayers(scene.fixtures, names);
    CollectItemLayers(scene.trusses, names);
    CollectItemLayers(scene.sceneObjects, names);
    // Removed from the sorted names because it is put in front below, so it appears exactly once:
    // "Truss", "Audio" and "No Layer" become "No Layer", "Audio", "Truss".
    names.erase(kNoLayerName);
    std::vector<std::string> rows;
    rows.reserve(names.size() + 1);
    rows.emplace_back(kNoLayerName);
    rows.insert(rows.end(), names.begin(), names.end());
    return rows;
}

bool HasLayerRecord(const MvrScene& scene, const std::string& name) {
    for (const auto& [uuid, layer] : scene.layers) {
        if (layer.name == name) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> FindLayerRecordUuid(const MvrScene& scene, const std::string& name) {
    for (const auto& [uuid, layer] : scene.layers) {
        if (layer.name == name) {
            return uuid;
        }
    }
    return std::nullopt;
}

std::string AddLayerRecord(MvrScene& scene, const std::string& name) {
    long long stamp = static_cast<long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    std::string uuid = "layer_" + std::to_string(stamp);
    // Two calls can read the same clock value. If "layer_500" is taken, "layer_501" is tried next,
    // so an existing record is never overwritten.
    while (scene.layers.count(uuid)) {
        uuid = "layer_" + std::to_string(++stamp);
    }
    Layer layer;
    layer.uuid = uuid;
    layer.name = name;
    scene.layers[uuid] = layer;
    return uuid;
}

// Supports and groups count here although they add no name to the pane, so a layer known only from
// them has elements but no row.
bool LayerHasElements(const MvrScene& scene, const std::string& name) {
    return AnyOnLayer(scene.fixtures, name) || AnyOnLayer(scene.trusses, name) ||
           AnyOnLayer(scene.sceneObjects, name) || AnyOnLayer(scene.supports, name) ||
           AnyOnLayer(scene.groupObjects, name);
}

void DeleteLayerAndElements(MvrScene& scene, const std::string& name) {
    const std::optional<std::string> record = FindLayerRecordUuid(scene, name);
    EraseOnLayer(scene.fixtures, name);
    EraseOnLayer(scene.trusses, name);
    EraseOnLayer(scene.sceneObjects, name);
    EraseOnLayer(scene.supports, name);
    EraseOnLayer(scene.groupObjects, name);
    // Items can name a layer that has no record; then erasing the items is all there is to do. If
    // two records share the name, the second stays and keeps the name listed.
    if (record) {
        scene.layers.erase(*record);
    }
}

void RenameLayerAndElements(MvrScene& scene, const std::string& oldName, const std::string& newName) {
    // A name found only on items is moved too, but no record is created for it. The record keeps
    // its key, so only its name changes.
    if (const std::optional<std::string> record = FindLayerRecordUuid(scene, oldName)) {
        scene.layers[*record].name = newName;
    }
    MoveToLayer(scene.fixtures, oldName, newName);
    MoveToLayer(scene.trusses, oldName, newName);
    MoveToLayer(scene.sceneObjects, oldName, newName);
    MoveToLayer(scene.supports, oldName, newName);
    MoveToLayer(scene.groupObjects, oldName, newName);
}
