// The working state of one rider import: its object limit, its layers, the
// position depth and height from the settings and the trackers, the spans
// found when the objects are placed, and the warning of a skipped line.

#include "core/rider/rider_import_state.h"

#include "core/base/logger.h"
#include "core/base/uuid_utils.h"
#include "core/config/config_manager.h"
#include "core/rider/rider_position_geometry.h"
#include "core/scene/scene_types.h"

namespace rider {

bool RiderImportState::MayCreate() {
    if (createdObjects < kMaxRiderCreatedObjects) {
        ++createdObjects;
        return true;
    }
    if (!createdLimitLogged) {
        createdLimitLogged = true;
        WarnRiderLine(*this, "more than " + std::to_string(kMaxRiderCreatedObjects) +
                                 " objects; the rest of the rider adds nothing");
    }
    return false;
}

void AssignItemToImportLayer(RiderImportState& state, const std::string& layerName, const std::string& uuid,
                             const std::string& color) {
    (void)uuid;  // an object names its layer; the layer keeps no member list
    const std::string name = layerName.empty() ? "No Layer" : layerName;
    auto known = state.existingLayers.find(name);
    if (known == state.existingLayers.end()) {
        const std::string key = name == "No Layer" ? "layer_default" : GenerateRandomUuid();
        if (!state.scene.layers.count(key)) {
            Layer layer;
            layer.uuid = key;
            layer.name = name;
            state.scene.layers.emplace(key, std::move(layer));
        }
        known = state.existingLayers.emplace(name, key).first;
    }
    const auto layer = state.scene.layers.find(known->second);
    if (layer != state.scene.layers.end() && !color.empty() && layer->second.color.empty())
        layer->second.color = color;
}

float ImportPositionDepth(const RiderImportState& state, const std::string& position) {
    return GetPositionDepth(ConfigManager::Get(), state.lastLxDepth, state.lastLxOrScreenDepth, position);
}

float ImportPositionHeight(const RiderImportState& state, const std::string& position) {
    return GetPositionHeight(ConfigManager::Get(), state.lastLxHeight, state.lastLxOrScreenHeight, position);
}

const PositionSpan* FindKnownSpan(const RiderImportState& state, const std::string& position) {
    const auto found = state.spans.find(position);
    return found != state.spans.end() && found->second.known ? &found->second : nullptr;
}

void WarnRiderLine(const RiderImportState& state, const std::string& why) {
    state.logger->Log(Logger::WARN, "Rider import: line " + std::to_string(state.lineNumber) + " skipped: " + why);
}

}  // namespace rider
