/*
 * Prepares and carries out the add commands on the scene. The choice builders reduce a map of
 * items to one file per name. An adder checks its count, pushes the undo step, makes the file
 * reference relative to the scene folder, sees to the current layer's record and then inserts the
 * items. One clock reading, passed in by the caller, keys both a new layer record and the items of
 * a command.
 */
#include "core/scene_edit/scene_add.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"

namespace {

// The items of a map in the order of their keys.
template <typename Item>
std::vector<const Item*> InKeyOrder(const std::unordered_map<std::string, Item>& items) {
    // Hash map order is unspecified, so the entries are sorted by key to make the outcome
    // repeatable. The pointers lead into the map itself and hold only while its items stay.
    std::vector<const std::pair<const std::string, Item>*> entries;
    entries.reserve(items.size());
    for (const auto& entry : items) {
        entries.push_back(&entry);
    }
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    std::vector<const Item*> ordered;
    ordered.reserve(entries.size());
    for (const auto* entry : entries) {
        ordered.push_back(&entry->second);
    }
    return ordered;
}

// An item without a file is passed over, so a later one of the same name can still supply it: with
// keys "a" (Spot, no file), "b" (Spot, x) and "c" (Spot, y) the entry is Spot with x. The std::map
// also puts the names in order.
template <typename Item, typename NameOf, typename FileOf>
std::vector<SceneTypeChoice> BuildChoices(const std::unordered_map<std::string, Item>& items, NameOf nameOf,
                                          FileOf fileOf) {
    std::map<std::string, std::string> byName;
    for (const Item* item : InKeyOrder(items)) {
        const std::string& name = nameOf(*item);
        const std::string& file = fileOf(*item);
        if (!name.empty() && !file.empty()) {
            byName.emplace(name, file);  // the first item met keeps its file
        }
    }
    std::vector<SceneTypeChoice> choices;
    choices.reserve(byName.size());
    for (auto& [name, file] : byName) {
        choices.push_back({name, file});
    }
    return choices;
}

// The components of an absolute, normalised path, without the empty one a
// trailing separator leaves.
std::vector<std::filesystem::path> AbsoluteComponents(const std::string& utf8Path) {
    std::error_code ec;
    // A relative path is resolved against the process's current folder. The normalising below
    // works on the text alone: ".." is folded and symbolic links are not followed.
    std::filesystem::path path = std::filesystem::absolute(PathFromUtf8(utf8Path), ec);
    if (ec) {
        return {};
    }
    std::vector<std::filesystem::path> parts;
    for (const std::filesystem::path& part : path.lexically_normal()) {
        // Left in, the empty component of a base such as "/s/show/" would match no component of a
        // file inside it.
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

std::filesystem::path JoinComponents(const std::vector<std::filesystem::path>& parts) {
    std::filesystem::path joined;
    for (const std::filesystem::path& part : parts) {
        joined /= part;
    }
    return joined;
}

std::string FormatKey(const char* format, std::int64_t clock, int index) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), format, static_cast<long long>(clock), index);
    return buffer;
}

// A uuid in the canonical form: the clock's 16 hexadecimal digits, then the
// index's 16.
std::string ClockUuid(std::int64_t clock, std::uint64_t index) {
    const auto high = static_cast<std::uint64_t>(clock);
    char buffer[40];
    // Shifts and masks cut the two numbers into groups of 8, 4, 4, 4 and 12 digits. Clock
    // 0x123456789ABC with index 1 gives "00001234-5678-9abc-0000-000000000001", 36 characters,
    // which fits the buffer with its terminator.
    std::snprintf(buffer, sizeof(buffer), "%08" PRIx64 "-%04" PRIx64 "-%04" PRIx64 "-%04" PRIx64 "-%012" PRIx64,
                  high >> 32, (high >> 16) & 0xFFFFu, high & 0xFFFFu, index >> 48,
                  index & std::uint64_t{0xFFFFFFFFFFFF});
    return buffer;
}

}  // namespace

std::vector<SceneTypeChoice> BuildFixtureTypeChoices(const MvrScene& scene) {
    return BuildChoices(
        scene.fixtures, [](const Fixture& f) -> const std::string& { return f.typeName; },
        [](const Fixture& f) -> const std::string& { return f.gdtfSpec; });
}

std::vector<SceneTypeChoice> BuildSceneObjectChoices(const MvrScene& scene) {
    return BuildChoices(
        scene.sceneObjects, [](const SceneObject& o) -> const std::string& { return o.name; },
        [](const SceneObject& o) -> const std::string& { return o.modelFile; });
}

std::vector<SceneTypeChoice> BuildTrussChoices(const MvrScene& scene) {
    return BuildChoices(
        scene.trusses, [](const Truss& t) -> const std::string& { return t.name; },
        [](const Truss& t) -> const std::string& { return t.symbolFile; });
}

std::vector<std::string> ChoiceNames(const std::vector<SceneTypeChoice>& choices) {
    std::vector<std::string> names;
    names.reserve(choices.size());
    for (const SceneTypeChoice& choice : choices) {
        names.push_back(choice.name);
    }
    return names;
}

std::string SceneRelativeReference(const std::string& baseFolder, const std::string& chosenPath) {
    if (baseFolder.empty()) {
        return chosenPath;
    }
    const std::vector<std::filesystem::path> base = AbsoluteComponents(baseFolder);
    const std::vector<std::filesystem::path> file = AbsoluteComponents(chosenPath);
    // The size test comes before std::equal, which would otherwise read past the end of a shorter
    // file path; it also keeps the base folder itself from becoming a reference. For base
    // "/s/show", "/s/show/models/a.glb" passes and becomes "models/a.glb".
    if (base.empty() || file.size() <= base.size() || !std::equal(base.begin(), base.end(), file.begin())) {
        return chosenPath;
    }
    return PathToUtf8String(JoinComponents(file).lexically_relative(JoinComponents(base)));
}

std::string ResolveStoredReference(const std::string& baseFolder, const std::string& reference) {
    const std::filesystem::path stored = PathFromUtf8(reference);
    // An empty reference stays empty; joined, it would turn into the base folder.
    if (baseFolder.empty() || reference.empty() || stored.is_absolute()) {
        return reference;
    }
    return PathToUtf8String(PathFromUtf8(baseFolder) / stored);
}

// The steady clock does not run backwards, but its starting point is unspecified, so the number
// serves for keys and not as a date.
std::int64_t ReadCommandClock() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string IndexedItemKey(std::int64_t clock, int index) {
    // The index marked apart from SequentialItemKey's, whose keys hold 0.
    return ClockUuid(clock, (std::uint64_t{1} << 63) | static_cast<std::uint32_t>(index));
}

// Adds in unsigned arithmetic, which wraps where signed addition would overflow. The index moves
// the clock digits, so a run of n items uses the keys of n consecutive clock values, and another
// run needs a reading outside them.
std::string SequentialItemKey(std::int64_t clock, int index) {
    return ClockUuid(static_cast<std::int64_t>(static_cast<std::uint64_t>(clock) + static_cast<std::uint64_t>(index)),
                     0);
}

// Layers are keyed by uuid, so the name has to be searched for. The new key holds the clock alone:
// two new names added with the same reading would share it, and the second would replace the
// first.
void EnsureLayerRecord(MvrScene& scene, const std::string& layerName, std::int64_t clock) {
    for (const auto& [uuid, layer] : scene.layers) {
        if (layer.name == layerName) {
            return;
        }
    }
    Layer layer;
    layer.uuid = FormatKey("layer_%lld", clock, 0);
    layer.name = layerName;
    scene.layers[layer.uuid] = layer;
}

std::string CopyName(const std::string& name, int quantity, int index) {
    return quantity == 1 ? name : name + " " + std::to_string(index + 1);
}

std::int64_t ProposedFirstFixtureId(const MvrScene& scene, std::int64_t requestedId) {
    if (requestedId >= 1) {
        return requestedId;
    }
    // Starting at 0 gives the first id 1 in an empty scene and ignores negative ids; 64 bits leave
    // room for 2147483647 + 1.
    std::int64_t largest = 0;
    for (const auto& [uuid, fixture] : scene.fixtures) {
        largest = std::max<std::int64_t>(largest, fixture.fixtureId);
    }
    return largest + 1;
}

std::optional<std::int64_t> FirstFixtureId(const MvrScene& scene, std::int64_t requestedId, int unitCount) {
    const std::int64_t first = ProposedFirstFixtureId(scene, requestedId);
    // The unit count is taken from the limit so that nothing is added to a huge requested id. For
    // 3 units the highest first id is 2147483645, which ends at 2147483647.
    if (unitCount < 1 || first > std::numeric_limits<std::int32_t>::max() - (unitCount - 1)) {
        return std::nullopt;
    }
    return first;
}

std::string FixtureIdOverflowMessage(std::int64_t firstId, int unitCount) {
    char buffer[160];
    std::snprintf(buffer, sizeof(buffer),
                  "Cannot add %d fixture(s) from fixture ID %lld: fixture IDs end at 2147483647.", unitCount,
                  static_cast<long long>(firstId));
    return buffer;
}

AddResult AddFixtures(ConfigManager& config, const NewFixtures& request, std::int64_t clock) {
    AddResult result;
    if (request.unitCount < 1) {
        return result;
    }
    MvrScene& scene = config.GetScene();
    // Ids are settled before the undo step is pushed, so a refused request leaves neither a step
    // nor a layer behind.
    const std::optional<std::int64_t> first = FirstFixtureId(scene, request.requestedId, request.unitCount);
    if (!first) {
        result.error = FixtureIdOverflowMessage(ProposedFirstFixtureId(scene, request.requestedId), request.unitCount);
        return result;
    }
    config.PushUndoState("add fixture");
    const std::string reference = SceneRelativeReference(scene.basePath, request.gdtfPath);
    const std::string layer = config.GetCurrentLayer();
    EnsureLayerRecord(scene, layer, clock);
    for (int i = 0; i < request.unitCount; ++i) {
        Fixture fixture;
        fixture.uuid = IndexedItemKey(clock, i);
        // The units share one name, unlike scene objects and trusses, which CopyName numbers;
        // their ids tell them apart.
        fixture.name = request.name;
        fixture.typeName = request.typeName;
        fixture.gdtfSpec = reference;
        fixture.gdtfMode = request.mode;
        fixture.layer = layer;
        // The cast loses nothing, since FirstFixtureId has checked that the last id fits 32 bits.
        fixture.fixtureId = static_cast<int>(*first + i);
        fixture.powerConsumptionW = request.powerW;
        fixture.weightKg = request.weightKg;
        fixture.color = request.color;
        result.uuids.push_back(fixture.uuid);
        scene.fixtures[fixture.uuid] = std::move(fixture);
    }
    return result;
}

AddResult AddSceneObjects(ConfigManager& config, const std::string& name, const std::string& modelPath, int quantity,
                          std::int64_t clock) {
    AddResult result;
    if (quantity < 1) {
        return result;
    }
    config.PushUndoState("add scene object");
    MvrScene& scene = config.GetScene();
    const std::string reference = SceneRelativeReference(scene.basePath, modelPath);
    const std::string layer = config.GetCurrentLayer();
    EnsureLayerRecord(scene, layer, clock);
    for (int i = 0; i < quantity; ++i) {
        SceneObject object;
        object.uuid = SequentialItemKey(clock, i);
        object.name = CopyName(name, quantity, i);
        object.layer = layer;
        object.modelFile = reference;
        result.uuids.push_back(object.uuid);
        scene.sceneObjects[object.uuid] = std::move(object);
    }
    return result;
}

AddResult AddTrusses(ConfigManager& config, const Truss& loaded, const std::string& name, int quantity,
                     std::int64_t clock) {
    AddResult result;
    if (quantity < 1) {
        return result;
    }
    config.PushUndoState("add truss");
    MvrScene& scene = config.GetScene();
    // File references are converted once on this copy. Each new truss starts from it, so whatever
    // is not set in the loop comes from the loaded truss.
    Truss prototype = loaded;
    prototype.symbolFile = SceneRelativeReference(scene.basePath, prototype.symbolFile);
    if (!prototype.modelFile.empty()) {
        prototype.modelFile = SceneRelativeReference(scene.basePath, prototype.modelFile);
    }
    const std::string layer = config.GetCurrentLayer();
    EnsureLayerRecord(scene, layer, clock);
    for (int i = 0; i < quantity; ++i) {
        Truss truss = prototype;
        truss.uuid = SequentialItemKey(clock, i);
        truss.name = CopyName(name, quantity, i);
        truss.layer = layer;
        result.uuids.push_back(truss.uuid);
        scene.trusses[truss.uuid] = std::move(truss);
    }
    return result;
}
