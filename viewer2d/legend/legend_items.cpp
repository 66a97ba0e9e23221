/*
 * Gathers the scene's fixtures into one legend item per type name, then turns the items into rows
 * in the order and with the choices of a layout's settings. Each fixture, taken in UUID order,
 * adds its count, channels, model key and colour to its type's Group; a channel count or colour on
 * which the fixtures disagree is left out of the item. OrderLegendRows then places the types that
 * the settings name, followed by the rest. The settings index and the string views point into the
 * caller's vectors, which must stay alive and unchanged while they are used.
 */
#include "viewer2d/legend/legend_items.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include <set>
#include <system_error>
#include <utility>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/layouts/layout_types.h"
#include "core/scene/key_color.h"
#include "core/scene/scene_types.h"
#include "viewer2d/legend/legend_lookup.h"

namespace viewer2d {

namespace {

// The file a fixture's channel count is read from: the reference below the
// scene's folder (or alone); empty when there is none.
std::string GdtfPathOf(const Fixture& fixture, const MvrScene& scene) {
    if (fixture.gdtfSpec.empty()) {
        return {};
    }
    // Converting and joining paths can throw; such a fixture is treated as having no file, so that
    // it does not end the whole legend.
    try {
        if (scene.basePath.empty()) {
            return fixture.gdtfSpec;
        }
        // Joining with "/" lets an absolute reference replace the scene's folder instead of being
        // put below it.
        return PathToUtf8String(PathFromUtf8(scene.basePath) / PathFromUtf8(fixture.gdtfSpec));
    } catch (const std::exception&) {
        return {};
    }
}

// Gives the name the fixtures are grouped by. Without a type name, a reference "lamps/spot.gdtf"
// groups under "spot.gdtf", extension included; fixtures with neither name nor file share the
// group "Unknown".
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

// The running state of one type. channels and color keep the first usable value met, and a
// conflict flag is never reset, so a later fixture that agrees with the first does not bring the
// value back.
struct Group {
    int count = 0;
    std::optional<int> channels;
    bool channelsConflict = false;
    std::string modelKey;
    std::optional<std::string> color;
    bool colorConflict = false;
};

// The file a fixture's channel count is read from: the reference joined to
// the scene's folder when a file is there, else the file the legend's
// search finds (a type kept only in the library still shows its channels).
// One look per reference and one count per (file, mode).
class ChannelCounts {
public:
    ChannelCounts(const MvrScene& scene, LegendFileSearch& search) : scene_(scene), search_(search) {}

    // Returns -1 for a fixture without a file, and the caller takes any negative count as unknown.
    // The file is remembered by the reference alone, which suffices because one object serves one
    // scene and so one folder.
    int Of(const Fixture& fixture, const std::string& joinedPath) {
        if (joinedPath.empty()) {
            return -1;
        }
        auto file = files_.find(fixture.gdtfSpec);
        if (file == files_.end()) {
            std::error_code error;
            std::string path = joinedPath;
            // The overload with an error code returns false on failure instead of throwing, so a
            // path that cannot be examined goes on to the search. If that finds nothing, the
            // joined path is kept.
            if (!std::filesystem::exists(PathFromUtf8(joinedPath), error)) {
                std::string found = search_.ResolveFixtureTypeFile(scene_, fixture.gdtfSpec);
                if (!found.empty()) {
                    path = std::move(found);
                }
            }
            file = files_.emplace(fixture.gdtfSpec, std::move(path)).first;
        }
        // The mode belongs to the key because modes of one file can differ in their channels.
        const auto key = std::make_pair(file->second, fixture.gdtfMode);
        auto count = counts_.find(key);
        if (count == counts_.end()) {
            // The result is stored whatever it is, so a negative count is not asked for again
            // either.
            count = counts_.emplace(key, GetGdtfModeChannelCount(file->second, fixture.gdtfMode)).first;
        }
        return count->second;
    }

private:
    // Held by reference: the scene and the search must outlive this object.
    const MvrScene& scene_;
    LegendFileSearch& search_;
    std::map<std::string, std::string> files_;
    std::map<std::pair<std::string, std::string>, int> counts_;
};

}  // namespace

std::vector<SharedLayoutLegendItem> BuildSharedLayoutLegendItems(const MvrScene& scene) {
    // Fixtures in the order of their ids, so that "the first" of a group is
    // the same in every run.
    std::vector<const Fixture*> fixtures;
    fixtures.reserve(scene.fixtures.size());
    for (const auto& [uuid, fixture] : scene.fixtures) {
        fixtures.push_back(&fixture);
    }
    std::sort(fixtures.begin(), fixtures.end(), [](const Fixture* a, const Fixture* b) { return a->uuid < b->uuid; });

    LegendFileSearch search;
    ChannelCounts channelCounts(scene, search);
    std::map<std::string, Group> groups;  // byte order of the type names
    for (const Fixture* fixture : fixtures) {
        const std::string path = GdtfPathOf(*fixture, scene);
        Group& group = groups[TypeNameOf(*fixture, path)];
        ++group.count;
        const int channels = channelCounts.Of(*fixture, path);
        // An unknown count neither sets the value nor conflicts with it: 16, -1, 16 gives 16,
        // while 16, 24 gives a conflict.
        if (channels >= 0) {
            if (!group.channels) {
                group.channels = channels;
            } else if (*group.channels != channels) {
                group.channelsConflict = true;
            }
        }
        // Tried with each fixture until one yields a key, so the first in UUID order that resolves
        // speaks for the whole type. The search object is the one the channel counts use.
        if (group.modelKey.empty()) {
            group.modelKey = ResolveLegendModelKey(*fixture, scene, &search);
        }
        // Colours are compared in normalised form, and text that does not normalise is passed over
        // without causing a conflict.
        if (const std::optional<std::string> color = core::NormalizeHexColor(fixture->color, core::kTypedHexColor)) {
            if (!group.color) {
                group.color = color;
            } else if (*group.color != *color) {
                group.colorConflict = true;
            }
        }
    }

    std::vector<SharedLayoutLegendItem> items;
    // At least one place, for the "No fixtures" item added below when there are no groups.
    items.reserve(std::max<std::size_t>(groups.size(), 1));
    for (auto& [typeName, group] : groups) {
        SharedLayoutLegendItem item;
        item.typeName = typeName;
        item.count = group.count;
        if (!group.channelsConflict) {
            item.channelCount = group.channels;
        }
        item.modelKey = std::move(group.modelKey);
        if (!group.colorConflict) {
            item.colorHex = std::move(group.color);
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

// Works on the scene held by the shared ConfigManager at the time of the call.
std::vector<SharedLayoutLegendItem> BuildSharedLayoutLegendItems() {
    return BuildSharedLayoutLegendItems(ConfigManager::Get().GetScene());
}

// Stores pointers into the vector, so the index is valid only while that vector lives and is not
// resized. Of several settings for one type, the last wins.
LegendSettingsIndex IndexLegendItemSettings(const std::vector<layouts::LayoutLegendItemSettings>& settings) {
    LegendSettingsIndex index;
    for (const layouts::LayoutLegendItemSettings& setting : settings) {
        index[setting.typeName] = &setting;
    }
    return index;
}

// Appends one row, or none when the type is set invisible. A custom name replaces displayName
// alone; typeName stays the grouping name. A type without a setting keeps the row's default symbol
// flags.
void ApplyLegendItemSettings(const SharedLayoutLegendItem& item, const LegendSettingsIndex& settings,
                             std::vector<LegendRow>& rows) {
    LegendRow row;
    row.typeName = item.typeName;
    row.displayName = item.typeName;
    row.count = item.count;
    row.channelCount = item.channelCount;
    row.modelKey = item.modelKey;
    row.colorHex = item.colorHex;
    if (auto it = settings.find(item.typeName); it != settings.end()) {
        const layouts::LayoutLegendItemSettings& setting = *it->second;
        row.showBottomSymbol = setting.showBottomSymbol;
        row.showFrontSymbol = setting.showFrontSymbol;
        row.showSideSymbol = setting.showSideSymbol;
        if (!setting.customName.empty()) {
            row.displayName = setting.customName;
        }
        if (!setting.visible) {
            return;
        }
    }
    rows.push_back(std::move(row));
}

// The settings decide the order first, then the items' own order: items A, B, C with settings C,
// A, C give C, A, B. The row for C stands where C is first named but takes its choices from the
// last entry, since the index keeps that one. Null settings leave the items in their order with
// default choices.
std::vector<LegendRow> OrderLegendRows(const std::vector<SharedLayoutLegendItem>& items,
                                       const std::vector<layouts::LayoutLegendItemSettings>* settings) {
    std::vector<LegendRow> rows;
    rows.reserve(items.size());
    if (settings == nullptr) {
        for (const SharedLayoutLegendItem& item : items) {
            ApplyLegendItemSettings(item, {}, rows);
        }
        return rows;
    }
    const LegendSettingsIndex index = IndexLegendItemSettings(*settings);
    std::map<std::string_view, const SharedLayoutLegendItem*> byType;
    for (const SharedLayoutLegendItem& item : items) {
        byType.emplace(item.typeName, &item);
    }
    // A type named twice in the settings is still one row: counting it twice
    // would make the legend's totals exceed the fixtures.
    std::set<std::string_view> placed;
    for (const layouts::LayoutLegendItemSettings& setting : *settings) {
        auto item = byType.find(setting.typeName);
        // Settings for types that are not among the items are skipped, and insert reports false
        // when a type is named again. A hidden type is marked as placed too, although it yields no
        // row.
        if (item != byType.end() && placed.insert(item->first).second) {
            ApplyLegendItemSettings(*item->second, index, rows);
        }
    }
    for (const SharedLayoutLegendItem& item : items) {
        if (!placed.count(item.typeName)) {
            ApplyLegendItemSettings(item, index, rows);
        }
    }
    return rows;
}

}  // namespace viewer2d
