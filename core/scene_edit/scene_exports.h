#pragma once
// What the export commands offer and take from the scene: the fixture type
// names, truss names and scene object names to choose from, the item that
// stands for a chosen name, and the file an item's reference names.

#include <string>
#include <vector>

#include "core/scene/scene_types.h"

// Distinct non-empty fixture type names, ascending by byte value.
std::vector<std::string> FixtureTypeNamesForExport(const MvrScene& scene);
// Distinct truss names, ascending; an empty name is offered like any other.
std::vector<std::string> TrussNamesForExport(const MvrScene& scene);
// Distinct non-empty scene object names, ascending.
std::vector<std::string> SceneObjectNamesForExport(const MvrScene& scene);

// The item that stands for a chosen name: of several, the one with the
// lowest key, so that the choice does not depend on the map's order. Null
// when none has the name.
const Fixture* FindFixtureOfTypeForExport(const MvrScene& scene, const std::string& typeName);
const Truss* FindTrussForExport(const MvrScene& scene, const std::string& name);
const SceneObject* FindSceneObjectForExport(const MvrScene& scene, const std::string& name);

// A stored reference as a path: an absolute reference, or any reference
// while the scene has no base folder, as it stands; otherwise below the base
// folder (an empty reference then names the base folder itself).
std::string ResolveSceneFileForExport(const std::string& basePath, const std::string& reference);
