/*
 * Tallies one kind of scene item per call into a map whose ordering gives the results their byte
 * order. Fixtures are grouped by their shown type name, and the colour getter and setter match by
 * that same name, so the type name of a summary row selects the fixtures counted in it. Nothing is
 * kept between calls, so counts and colours have to be gathered again after the scene changes.
 */
#include "core/panes/summary_counts.h"

#include <functional>
#include <string_view>

#include "core/scene/scene_types.h"
#include "core/scene/fixture_type_name.h"

std::vector<FixtureTypeSummaryRow> SummarizeFixtureTypes(const MvrScene& scene,
                                                         const std::unordered_set<std::string>& hiddenTypes) {
    // The transparent comparator lets find() take a string_view, so a key string is built only for
    // a new type.
    std::map<std::string, FixtureTypeSummaryRow, std::less<>> entries;
    // Fixtures of one type tend to follow each other: the entry of the last
    // type is reused without a lookup.
    std::string_view lastType;
    FixtureTypeSummaryRow* lastEntry = nullptr;
    for (const auto& [uuid, fixture] : scene.fixtures) {
        const std::string_view type = FixtureShownTypeName(fixture);
        // The null check is needed because lastType starts out empty and would equal an empty type
        // name before an entry exists.
        if (!lastEntry || lastType != type) {
            auto it = entries.find(type);
            if (it == entries.end())
                it = entries.emplace(std::string(type), FixtureTypeSummaryRow{}).first;
            lastEntry = &it->second;
            lastType = type;
        }
        FixtureTypeSummaryRow& entry = *lastEntry;
        ++entry.count;
        if (entry.color.empty() && !fixture.color.empty()) {
            entry.color = fixture.color;
        }
    }
    std::vector<FixtureTypeSummaryRow> rows;
    rows.reserve(entries.size());
    for (auto& [type, entry] : entries) {
        entry.typeName = type;
        entry.visible = hiddenTypes.count(type) == 0;
        rows.push_back(std::move(entry));
    }
    return rows;
}

std::map<std::string, int> CountHoistTypes(const MvrScene& scene) {
    std::map<std::string, int> counts;
    for (const auto& [uuid, support] : scene.supports) {
        // A support whose text is literally "Hoist" shares its count with those whose text is
        // empty.
        ++counts[support.function.empty() ? std::string("Hoist") : support.function];
    }
    return counts;
}

std::map<std::string, int> CountTrussModels(const MvrScene& scene) {
    std::map<std::string, int> counts;
    for (const auto& [uuid, truss] : scene.trusses) {
        ++counts[truss.model];
    }
    return counts;
}

std::map<std::string, int> CountSceneObjectNames(const MvrScene& scene) {
    std::map<std::string, int> counts;
    for (const auto& [uuid, object] : scene.sceneObjects) {
        ++counts[object.name];
    }
    return counts;
}

std::string FirstFixtureTypeColor(const MvrScene& scene, const std::string& typeName) {
    for (const auto& [uuid, fixture] : scene.fixtures) {
        if (FixtureShownTypeName(fixture) == typeName && !fixture.color.empty()) {
            return fixture.color;
        }
    }
    return {};
}

int SetFixtureTypeColor(MvrScene& scene, const std::string& typeName, const std::string& color) {
    int changed = 0;
    for (auto& [uuid, fixture] : scene.fixtures) {
        if (FixtureShownTypeName(fixture) == typeName) {
            fixture.color = color;
            // Counts each match, even a fixture that already had this colour.
            ++changed;
        }
    }
    return changed;
}
