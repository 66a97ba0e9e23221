#pragma once
// The layers as the layer pane shows and edits them: the listed names, new
// layer records, and deleting or renaming a layer together with the items
// on it. Items refer to layers by name; "No Layer" (or an empty name) is the
// pseudo layer of items without one and is never deleted or renamed here.

#include <optional>
#include <string>
#include <vector>

struct MvrScene;

// True for "No Layer" and the empty name, which means it.
bool IsDefaultLayerName(const std::string& name);

// The rows of the pane: "No Layer" first, then, once each in byte order, the
// name of every layer record (an empty one too) and the non-empty layers of
// the fixtures, trusses and scene objects. Hoists and groups add no name.
std::vector<std::string> CollectLayerPaneNames(const MvrScene& scene);

// True when a layer record of the scene has exactly that name.
bool HasLayerRecord(const MvrScene& scene, const std::string& name);

// The key of the first layer record (in the map's order) named so.
std::optional<std::string> FindLayerRecordUuid(const MvrScene& scene, const std::string& name);

// A new layer record with the name, no colour and no children, keyed
// "layer_" and the monotonic clock in nanoseconds (counted up while the key
// is taken); returns the key.
std::string AddLayerRecord(MvrScene& scene, const std::string& name);

// True when a fixture, truss, scene object, support or group is on the layer.
bool LayerHasElements(const MvrScene& scene, const std::string& name);

// Erases every fixture, truss, scene object, support and group on the layer
// and the layer's first record.
void DeleteLayerAndElements(MvrScene& scene, const std::string& name);

// Renames the layer's first record and moves every fixture, truss, scene
// object, support and group from the old name to the new one.
void RenameLayerAndElements(MvrScene& scene, const std::string& oldName, const std::string& newName);
