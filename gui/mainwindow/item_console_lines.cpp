/*
 * Builds the console text by comparing two snapshots of the scene. Collect copies each item's
 * shown name into one map per kind, under the scene's own key; Difference lists the keys that one
 * snapshot has and the other lacks, and CountedNames turns each kind's names into text. Only keys
 * are compared, so an item that was merely renamed appears in neither line.
 */
#include "gui/mainwindow/item_console_lines.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/base/natural_order.h"

namespace item_lines {
namespace {

// Names shown for one kind; more are counted.
constexpr std::size_t kNamesShown = 8;

struct KindWords {
    const char* one;
    const char* many;
};
// Indexed by the same number as SceneItems::names, so the order must match the slots that Collect
// fills: fixtures, trusses, supports, scene objects.
constexpr KindWords kKinds[] = {
    {"fixture", "fixtures"}, {"truss", "trusses"}, {"hoist", "hoists"}, {"scene object", "scene objects"}};

std::string ShownName(const std::string& name) { return name.empty() ? std::string("unnamed") : name; }

template <typename Map>
void CollectNames(const Map& items, std::map<std::string, std::string>& names) {
    for (const auto& [key, item] : items) {
        names.emplace(key, ShownName(item.name));
    }
}

// "2 fixtures: A (1), B (2)" for the names, in natural order (Wash (9)
// before Wash (10)).
std::string CountedNames(std::vector<std::string> names, const KindWords& words) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    std::string text = std::to_string(names.size()) + " " + (names.size() == 1 ? words.one : words.many) + ": ";
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
        text += (i > 0 ? ", " : "") + names[i];
    }
    // Ten names give the count 10, the first eight in sorted order and " and 2 more"; exactly
    // eight names get no such ending.
    if (names.size() > kNamesShown) {
        text += " and " + std::to_string(names.size() - kNamesShown) + " more";
    }
    return text;
}

// The items of `from` that `other` lacks, kind by kind, after `verb`.
std::string Difference(const char* verb, const SceneItems& from, const SceneItems& other) {
    std::string line;
    for (std::size_t kind = 0; kind < from.names.size(); ++kind) {
        std::vector<std::string> names;
        for (const auto& [key, name] : from.names[kind]) {
            if (other.names[kind].find(key) == other.names[kind].end()) {
                names.push_back(name);
            }
        }
        if (!names.empty()) {
            // The verb stands once, before the first kind that has names; later kinds follow after
            // a semicolon.
            line += (line.empty() ? std::string(verb) + " " : std::string("; ")) + CountedNames(names, kKinds[kind]);
        }
    }
    return line;
}

}  // namespace

SceneItems Collect(const MvrScene& scene) {
    SceneItems items;
    for (const auto& [key, fixture] : scene.fixtures) {
        // The id follows the fallback name, so a nameless fixture 13 reads "unnamed (13)".
        items.names[0].emplace(key, ShownName(fixture.name) + " (" + std::to_string(fixture.fixtureId) + ")");
    }
    CollectNames(scene.trusses, items.names[1]);
    CollectNames(scene.supports, items.names[2]);
    CollectNames(scene.sceneObjects, items.names[3]);
    return items;
}

std::string AddedLine(const SceneItems& before, const SceneItems& after) { return Difference("Added", after, before); }

std::string DeletedLine(const SceneItems& before, const SceneItems& after) {
    return Difference("Deleted", before, after);
}

}  // namespace item_lines
