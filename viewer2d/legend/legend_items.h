#pragma once
// The legend rows of the scene, one per fixture type, that the legend
// element, its edit dialog and layout printing all start from. Reads the
// scene and GDTF files only; no window is needed.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/layouts/legend_rows.h"

struct Fixture;
struct MvrScene;
namespace layouts {
struct LayoutLegendItemSettings;
}

namespace viewer2d {

struct SharedLayoutLegendItem {
    std::string typeName;  // UTF-8; the key of the row
    int count = 0;
    // The DMX footprint the type's fixtures share; none when unknown or when
    // two fixtures of the type disagree.
    std::optional<int> channelCount;
    // The key the type's symbols are found under (ResolveLegendModelKey of
    // its first fixture); empty only in the "No fixtures" row.
    std::string modelKey;
    // "#RRGGBB" (upper case) that the type's fixtures share, their colours
    // read as typed (`core::kTypedHexColor`); none when no fixture has a
    // valid colour or two disagree.
    std::optional<std::string> colorHex;
};

// One row per type name in byte order; the single row "No fixtures" (count
// 0) for a scene without fixtures. Never empty.
std::vector<SharedLayoutLegendItem> BuildSharedLayoutLegendItems(const MvrScene& scene);
// The same of the current scene (the configuration's).
std::vector<SharedLayoutLegendItem> BuildSharedLayoutLegendItems();

// A legend's settings by type name; of two entries for one type the later
// one holds.
using LegendSettingsIndex = std::map<std::string, const layouts::LayoutLegendItemSettings*>;
LegendSettingsIndex IndexLegendItemSettings(const std::vector<layouts::LayoutLegendItemSettings>& settings);

// Appends the row of `item` with its settings (symbol flags, custom name)
// applied, unless they hide the type. Without a setting: bottom and front
// symbols on, side off.
void ApplyLegendItemSettings(const SharedLayoutLegendItem& item, const LegendSettingsIndex& settings,
                             std::vector<LegendRow>& rows);

// The rows a legend shows, in its order: first the types its settings name,
// each once, where it is first named (with the values of its last entry),
// then the other types in the scene's order. Null settings: every type in
// the scene's order, with the default flags.
std::vector<LegendRow> OrderLegendRows(const std::vector<SharedLayoutLegendItem>& items,
                                       const std::vector<layouts::LayoutLegendItemSettings>* settings);

}  // namespace viewer2d
