/*
 * Sorts the scene's fixtures by id, gathers them into groups by type name and turns each group
 * into one legend row. Every fixture adds to its group's count and may offer a channel count, a
 * GDTF key and a colour. The first value of each is kept; a later, different channel count or
 * colour raises a flag that leaves that value out of the row. The grouping name and the GDTF key
 * are worked out separately, so a row can have a plain type name and still point to a file.
 */
#include "gui/layouts/layout_legend_items.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/scene/scene_types.h"
#include "viewer3d/resources/model_path_resolver.h"

namespace {

// The file a fixture's channel count is read from: the reference below the
// scene's folder (or alone); empty when there is none.
std::string GdtfPathOf(const Fixture& fixture, const MvrScene& scene) {
    if (fixture.gdtfSpec.empty()) {
        return {};
    }
    try {
        if (scene.basePath.empty()) {
            return fixture.gdtfSpec;
        }
        // An absolute gdtfSpec replaces basePath here, as the path operator / does, so such a
        // reference is used as given.
        return PathToUtf8String(PathFromUtf8(scene.basePath) / PathFromUtf8(fixture.gdtfSpec));
    } catch (const std::exception&) {
        return {};
    }
}

// Without a typeName the file's name stands in, extension included: "lib/Spot.gdtf" is grouped
// under "Spot.gdtf". Fixtures with neither share one row.
std::string TypeNameOf(const Fixture& fixture, const std::string& gdtfPath) {
    if (!fixture.typeName.empty()) {
        return fixture.typeName;
    }
    if (!gdtfPath.empty()) {
        std::string file = PathToUtf8String(PathFromUtf8(gdtfPath).filename());
        if (!file.empty()) {
            return file;
        }
    }
    return "Unknown";
}

// The conflict flags stay set once raised. The values keep what was seen first, so the flags are
// the only trace of a disagreement.
struct Group {
    int count = 0;
    std::optional<int> channels;
    bool channelsConflict = false;
    std::string gdtfKey;
    std::optional<std::string> color;
    bool colorConflict = false;
};

}  // namespace

std::optional<std::string> NormalizeHexColor(const std::string& text) {
    std::string digits;
    for (char c : text) {
        // The cast matters: isspace is undefined for negative values, which UTF-8 bytes become
        // where char is signed.
        if (!std::isspace(static_cast<unsigned char>(c))) {
            digits += c;
        }
    }
    // Only one "#" goes: "##12AB3" still has six characters after this, but fails the hex test
    // below.
    if (!digits.empty() && digits.front() == '#') {
        digits.erase(0, 1);
    }
    if (digits.size() != 6) {
        return std::nullopt;
    }
    for (char& c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return "#" + digits;
}

std::string ResolveFixtureGdtfKey(const Fixture& fixture, const MvrScene& scene) {
    if (!fixture.gdtfSpec.empty()) {
        const std::string found = ResolveModelPath(scene.basePath, fixture.gdtfSpec, true);
        if (!found.empty()) {
            return NormalizePathString(found);
        }
        std::string key = MakeModelPathKey(fixture.gdtfSpec);
        if (!key.empty()) {
            return key;
        }
    }
    if (!fixture.typeName.empty()) {
        return fixture.typeName;
    }
    return "unknown";
}

std::vector<SharedLayoutLegendItem> BuildSharedLayoutLegendItems(const MvrScene& scene) {
    // Fixtures in the order of their ids, so that "the first" of a group is
    // the same in every run.
    std::vector<const Fixture*> fixtures;
    fixtures.reserve(scene.fixtures.size());
    for (const auto& [uuid, fixture] : scene.fixtures) {
        fixtures.push_back(&fixture);
    }
    std::sort(fixtures.begin(), fixtures.end(), [](const Fixture* a, const Fixture* b) { return a->uuid < b->uuid; });

    std::map<std::string, Group> groups;  // byte order of the type names
    for (const Fixture* fixture : fixtures) {
        const std::string path = GdtfPathOf(*fixture, scene);
        Group& group = groups[TypeNameOf(*fixture, path)];
        ++group.count;
        // A negative count means unknown and neither sets nor contradicts the group's value: 16,
        // -1, 16 gives 16, while 16, -1, 20 gives a conflict.
        const int channels = path.empty() ? -1 : GetGdtfModeChannelCount(path, fixture->gdtfMode);
        if (channels >= 0) {
            if (!group.channels) {
                group.channels = channels;
            } else if (*group.channels != channels) {
                group.channelsConflict = true;
            }
        }
        if (group.gdtfKey.empty()) {
            group.gdtfKey = ResolveFixtureGdtfKey(*fixture, scene);
        }
        // Compared in normal form, so "#ff0000" and "FF 00 00" agree; an invalid colour has no
        // say.
        if (const std::optional<std::string> color = NormalizeHexColor(fixture->color)) {
            if (!group.color) {
                group.color = color;
            } else if (*group.color != *color) {
                group.colorConflict = true;
            }
        }
    }

    std::vector<SharedLayoutLegendItem> items;
    // At least one place, for the "No fixtures" row.
    items.reserve(std::max<std::size_t>(groups.size(), 1));
    for (auto& [typeName, group] : groups) {
        SharedLayoutLegendItem item;
        item.typeName = typeName;
        item.count = group.count;
        if (!group.channelsConflict) {
            item.channelCount = group.channels;
        }
        item.gdtfKey = std::move(group.gdtfKey);
        if (!group.colorConflict) {
            item.color = std::move(group.color);
        }
        items.push_back(std::move(item));
    }
    if (items.empty()) {
        SharedLayoutLegendItem none;
        none.typeName = "No fixtures";
        items.push_back(std::move(none));
    }
    return items;
}

std::vector<SharedLayoutLegendItem> BuildSharedLayoutLegendItems() {
    return BuildSharedLayoutLegendItems(ConfigManager::Get().GetScene());
}
