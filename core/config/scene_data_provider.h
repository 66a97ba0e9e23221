#pragma once
// Read access to the maps of the current scene for the renderers. The maps
// are the live ones of ConfigManager's scene, looked up anew on every call:
// use them on the GUI thread and within one step, since a scene change
// invalidates iterators and references into them.

#include <string>
#include <unordered_map>

#include "core/scene/scene_types.h"

class SceneDataProvider {
public:
    // The process-wide provider; it holds no state.
    static SceneDataProvider& Instance();

    std::unordered_map<std::string, Fixture>& GetFixtures();
    std::unordered_map<std::string, SceneObject>& GetSceneObjects();
    std::unordered_map<std::string, Truss>& GetTrusses();
};
