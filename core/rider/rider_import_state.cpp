// The working state of one rider import: its object limit, its layers, the
// position depth and height from the settings and the trackers, the spans
// found when the objects are placed, and the warning of a skipped line.

#include "core/rider/rider_import_state.h"

#include <algorithm>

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

namespace {

// Positions the settings or the placing rules give a place: the floor, the
// six bridges, the screen, the backdrop and the positions laid out beside
// the bridges.
bool HasPlaceOfItsOwn(const std::string& position) {
    return position.empty() || position == "FLOOR" || BridgeNumber(position) > 0 || position == "SCREEN" ||
           position == "BACKDROP" || position == "LX SIDES" || position == "PA" || position == "P.A." ||
           position == "SIDEFILL";
}

bool IsFrontOfHouse(const std::string& position) {
    return position.find("FOH") != std::string::npos || position.find("FRONT") != std::string::npos;
}

// The place of a position that has none of its own: front-of-house
// positions hang in front of the first bridge, the others one behind the
// other upstage of everything placed so far, all at the bridges' trim.
const std::pair<float, float>& AssignedPlace(const RiderImportState& state, const std::string& position) {
    if (const auto found = state.assignedPlaces.find(position); found != state.assignedPlaces.end())
        return found->second;
    const ConfigManager& settings = ConfigManager::Get();
    const float firstDepth = GetPositionDepth(settings, state.lastLxDepth, state.lastLxOrScreenDepth, "LX1");
    const float height =
        state.lastLxHeight.value_or(GetPositionHeight(settings, state.lastLxHeight, state.lastLxOrScreenHeight, "LX1"));
    float depth = 0.0f;
    if (IsFrontOfHouse(position)) {
        float front = firstDepth;
        for (const auto& [name, place] : state.assignedPlaces) {
            if (IsFrontOfHouse(name))
                front = std::min(front, place.first);
        }
        depth = front - 8000.0f;
    } else {
        float back = firstDepth;
        for (const std::string& uuid : state.newTrussUuids) {
            if (const auto truss = state.scene.trusses.find(uuid); truss != state.scene.trusses.end())
                back = std::max(back, truss->second.transform.o[1]);
        }
        for (const auto& [name, place] : state.assignedPlaces) {
            if (!IsFrontOfHouse(name))
                back = std::max(back, place.first);
        }
        depth = back + 2000.0f;
    }
    return state.assignedPlaces.emplace(position, std::make_pair(depth, height)).first->second;
}

}  // namespace

float ImportPositionDepth(const RiderImportState& state, const std::string& position) {
    if (!HasPlaceOfItsOwn(position))
        return AssignedPlace(state, position).first;
    return GetPositionDepth(ConfigManager::Get(), state.lastLxDepth, state.lastLxOrScreenDepth, position);
}

float ImportPositionHeight(const RiderImportState& state, const std::string& position) {
    if (!HasPlaceOfItsOwn(position))
        return AssignedPlace(state, position).second;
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
