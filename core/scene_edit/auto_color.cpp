#include "core/scene_edit/auto_color.h"

#include <algorithm>
#include <random>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/config/config_manager.h"
#include "core/scene/color_text.h"

namespace {

bool IsTrussLayerName(const std::string& name) {
    if (name.size() < 5) {
        return false;
    }
    static constexpr char kTruss[] = "truss";
    for (std::size_t i = 0; i < 5; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kTruss[i]) {
            return false;
        }
    }
    return true;
}

std::set<std::string> CollectLayerNames(const MvrScene& scene) {
    std::set<std::string> names{"No Layer"};
    for (const auto& [uuid, layer] : scene.layers) names.insert(layer.name);
    for (const auto& [uuid, fixture] : scene.fixtures) names.insert(fixture.layer);
    for (const auto& [uuid, truss] : scene.trusses) names.insert(truss.layer);
    for (const auto& [uuid, object] : scene.sceneObjects) names.insert(object.layer);
    return names;
}

// The fixtures with their keys, in key order.
std::vector<std::pair<const std::string*, Fixture*>> FixturesInKeyOrder(MvrScene& scene) {
    std::vector<std::pair<const std::string*, Fixture*>> entries;
    entries.reserve(scene.fixtures.size());
    for (auto& [uuid, fixture] : scene.fixtures) {
        entries.emplace_back(&uuid, &fixture);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    return entries;
}

}  // namespace

void AutoColorScene(ConfigManager& config, const DictionaryColorLookup& dictionaryColor,
                    const LayerColorListener& layerColored) {
    config.PushUndoState("auto color");
    std::random_device seed;
    std::mt19937 generator(seed());
    MvrScene& scene = config.GetScene();

    for (const std::string& name : CollectLayerNames(scene)) {
        const std::optional<std::string> existing = config.GetLayerColor(name);
        if (existing && !existing->empty()) {
            continue;
        }
        const std::string color = IsTrussLayerName(name) ? std::string(kTrussLayerColor) : RandomColorHex(generator);
        config.SetLayerColor(name, color);
        if (layerColored) {
            layerColored(name, color);
        }
    }

    const std::vector<std::string>& selectedList = config.GetSelectedFixtures();
    const std::unordered_set<std::string> selected(selectedList.begin(), selectedList.end());
    std::unordered_map<std::string, std::string> typeColors;
    const bool onlySelected = !selected.empty();
    for (const auto& [uuid, fixture] : FixturesInKeyOrder(scene)) {
        if (onlySelected && !selected.count(*uuid)) {
            continue;
        }
        if (fixture->gdtfSpec.empty()) {
            if (onlySelected || fixture->color.empty() || IsWhiteColorText(fixture->color)) {
                fixture->color = RandomColorHex(generator);
            }
            continue;
        }
        const std::string key = FixtureTypeColorKey(*fixture);
        auto known = typeColors.find(key);
        if (known == typeColors.end()) {
            std::string color;
            if (!onlySelected) {
                if (!fixture->color.empty() && !IsWhiteColorText(fixture->color)) {
                    color = fixture->color;
                }
            } else if (dictionaryColor) {
                color = dictionaryColor(fixture->typeName, fixture->gdtfSpec, fixture->gdtfMode).value_or("");
            }
            if (color.empty()) {
                color = RandomColorHex(generator);
            }
            known = typeColors.emplace(key, color).first;
        }
        fixture->color = known->second;
    }
}
