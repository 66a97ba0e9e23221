#pragma once
// The console lines of the commands that add and delete scene items: what
// came or went, by kind and name ("Added 3 fixtures: Wash (13), Wash (14),
// Wash (15)", "Deleted 1 truss: Truss A; 2 hoists: M1, M2"). A command takes
// the scene's items before it runs and compares the scene afterwards.

#include <array>
#include <map>
#include <string>

#include "core/scene/scene_types.h"

namespace item_lines {

// The name of every item of the four kinds (fixtures, trusses, hoists, scene
// objects), by key. A fixture's name carries its fixture id: "Wash (13)".
struct SceneItems {
    std::array<std::map<std::string, std::string>, 4> names;
};

SceneItems Collect(const MvrScene& scene);

// "Added ..." for the items that `after` holds and `before` did not; empty
// when there are none.
std::string AddedLine(const SceneItems& before, const SceneItems& after);
// "Deleted ..." for the items of `before` that `after` no longer holds;
// empty when there are none.
std::string DeletedLine(const SceneItems& before, const SceneItems& after);

}  // namespace item_lines
