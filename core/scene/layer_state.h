#pragma once
// The view state of the layers: the names of the layers hidden from the
// viewers and the layer that new items are put on.

#include <string>
#include <unordered_set>

// The pseudo layer of items without a layer; an empty layer name means it.
inline constexpr const char* kNoLayerName = "No Layer";

struct LayerState {
    std::unordered_set<std::string> hiddenLayers;
    std::string currentLayer = kNoLayerName;
};
