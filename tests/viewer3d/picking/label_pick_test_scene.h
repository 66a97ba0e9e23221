#pragma once
// The scene of the pick and label tests: a guard that empties the
// configuration's scene and puts it, the hidden layers and the label
// settings back afterwards, boxes in metres and fixtures by their fields.

#include <array>
#include <string>
#include <unordered_set>

#include "core/config/config_manager.h"
#include "viewer3d/resources/scene_bounds.h"

namespace labeltest {

class ConfigGuard {
public:
    ConfigGuard() : scene_(ConfigManager::Get().GetScene()), hidden_(ConfigManager::Get().GetHiddenLayers()) {
        ConfigManager::Get().GetScene().Clear();
    }
    ~ConfigGuard() {
        ConfigManager& config = ConfigManager::Get();
        config.GetScene() = scene_;
        config.SetHiddenLayers(hidden_);
        for (const char* key : {"ui_distance_unit_system", "ui_weight_unit_system", "label_max_fixtures",
                                "label_show_name_top", "label_show_id_top", "label_show_dmx_top", "label_show_name",
                                "label_show_id", "label_show_dmx", "label_fixture_overrides"}) {
            config.RemoveValue(key);
        }
    }

private:
    MvrScene scene_;
    std::unordered_set<std::string> hidden_;
};

inline BoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    BoundingBox box;
    box.minX = x0, box.minY = y0, box.minZ = z0, box.maxX = x1, box.maxY = y1, box.maxZ = z1;
    return box;
}

inline Fixture& AddFixture(const std::string& uuid, const std::string& name, int id, const std::string& address,
                           std::array<float, 3> offsetMm = {0, 0, 0}) {
    Fixture fixture;
    fixture.uuid = uuid;
    fixture.name = name;
    fixture.fixtureId = id;
    fixture.address = address;
    fixture.transform.o = offsetMm;
    return ConfigManager::Get().GetScene().fixtures[uuid] = fixture;
}

}  // namespace labeltest
