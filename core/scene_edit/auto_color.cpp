#include "core/scene_edit/auto_color.h"

#include <random>
#include <set>
#include <string_view>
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

bool HasOwnColor(const Fixture& fixture) { return !fixture.color.empty() && !IsWhiteColorText(fixture.color); }

// One walk over the fixtures gathers what both steps need: the layer names
// they use and, per fixture to colour, its type. The scene is large and its
// records are scattered in memory, so it is walked once.
struct FixtureWalk {
    std::unordered_set<std::string_view> layerNames;
    std::vector<Fixture*> loose;  // without a GDTF file
    struct Type {
        const std::string* firstUuid = nullptr;  // in UUID order
        Fixture* first = nullptr;
        std::string color;
    };
    std::unordered_map<std::string, Type> types;  // by type key
    std::vector<std::pair<Fixture*, Type*>> typed;
};

// GDTF file and mode as met, so that the type key is made once per pair
// rather than once per fixture.
struct FileAndMode {
    std::string_view file;
    std::string_view mode;
    bool operator==(const FileAndMode&) const = default;
};
struct FileAndModeHash {
    std::size_t operator()(const FileAndMode& key) const {
        const std::hash<std::string_view> hash;
        return hash(key.file) * 31u ^ hash(key.mode);
    }
};

FixtureWalk WalkFixtures(MvrScene& scene, const std::unordered_set<std::string_view>* selected) {
    FixtureWalk walk;
    walk.typed.reserve(selected ? selected->size() : scene.fixtures.size());
    std::string_view lastLayer;
    std::unordered_map<FileAndMode, FixtureWalk::Type*, FileAndModeHash> typeOfPair;
    for (auto& [uuid, fixture] : scene.fixtures) {
        if (walk.layerNames.empty() || fixture.layer != lastLayer) {
            walk.layerNames.insert(fixture.layer);
            lastLayer = fixture.layer;
        }
        if (selected && !selected->count(uuid)) {
            continue;
        }
        if (fixture.gdtfSpec.empty()) {
            walk.loose.push_back(&fixture);
            continue;
        }
        FixtureWalk::Type*& known = typeOfPair[{fixture.gdtfSpec, fixture.gdtfMode}];
        if (!known) {
            known = &walk.types[FixtureTypeColorKey(fixture)];
        }
        FixtureWalk::Type& type = *known;
        if (!type.firstUuid || uuid < *type.firstUuid) {
            type.firstUuid = &uuid;
            type.first = &fixture;
        }
        walk.typed.emplace_back(&fixture, &type);
    }
    return walk;
}

// The layer names to colour, in byte order: the scene's layer records, the
// layers of its fixtures, trusses and scene objects, and "No Layer".
std::set<std::string> CollectLayerNames(const MvrScene& scene, const FixtureWalk& walk) {
    std::set<std::string> names{"No Layer"};
    for (const auto& [uuid, layer] : scene.layers)
        names.insert(layer.name);
    for (std::string_view name : walk.layerNames)
        names.emplace(name);
    for (const auto& [uuid, truss] : scene.trusses)
        names.insert(truss.layer);
    for (const auto& [uuid, object] : scene.sceneObjects)
        names.insert(object.layer);
    return names;
}

}  // namespace

void AutoColorScene(ConfigManager& config, const DictionaryColorLookup& dictionaryColor,
                    const LayerColorListener& layerColored) {
    config.PushUndoState("auto color");
    std::random_device seed;
    std::mt19937 generator(seed());
    MvrScene& scene = config.GetScene();
    const std::vector<std::string>& selectedList = config.GetSelectedFixtures();
    const bool onlySelected = !selectedList.empty();
    const std::unordered_set<std::string_view> selected(selectedList.begin(), selectedList.end());
    FixtureWalk walk = WalkFixtures(scene, onlySelected ? &selected : nullptr);

    for (const std::string& name : CollectLayerNames(scene, walk)) {
        const std::optional<std::string> existing = config.GetLayerColor(name);
        if (existing && !existing->empty()) {
            continue;
        }
        const std::string color = IsTrussLayerName(name) ? std::string(kTrussLayerColor) : RandomColorText(generator);
        config.SetLayerColor(name, color);
        if (layerColored) {
            layerColored(name, color);
        }
    }

    // Without a selection a fixture without a GDTF file keeps a colour of
    // its own and a type takes its first fixture's; with one, the selected
    // loose fixtures always get a new colour and a type the dictionary's.
    for (Fixture* fixture : walk.loose) {
        if (onlySelected || !HasOwnColor(*fixture)) {
            fixture->color = RandomColorText(generator);
        }
    }
    if (onlySelected && dictionaryColor && !walk.types.empty()) {
        std::vector<FixtureColorQuery> queries;
        queries.reserve(walk.types.size());
        for (const auto& [key, type] : walk.types) {
            queries.push_back({type.first->typeName, type.first->gdtfSpec, type.first->gdtfMode});
        }
        const std::vector<std::optional<std::string>> answers = dictionaryColor(queries);
        std::size_t i = 0;
        for (auto& [key, type] : walk.types) {
            if (i < answers.size() && answers[i]) {
                type.color = *answers[i];
            }
            ++i;
        }
    }
    for (auto& [key, type] : walk.types) {
        if (!onlySelected && HasOwnColor(*type.first)) {
            type.color = type.first->color;
        }
        if (type.color.empty()) {
            type.color = RandomColorText(generator);
        }
    }
    for (const auto& [fixture, type] : walk.typed) {
        fixture->color = type->color;
    }
}
