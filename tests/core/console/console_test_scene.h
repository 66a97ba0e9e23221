#pragma once
// A configuration store with a small numbered scene, recording views and a
// reply recorder, shared by the console command tests.

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/config/config_manager.h"
#include "core/console/console_commands.h"
#include "core/scene/scene_view_refresh.h"

namespace consoletest {

// Records the scene notices the commands give (delivered at once: there is
// no event loop here).
struct RecordingViews : scene_views::SceneViewListener {
    std::vector<scene_views::SceneChanges> notices;
    bool throwOnNotice = false;
    void OnSceneChanged(const scene_views::SceneNotice& notice) override {
        if (throwOnNotice) {
            throw std::runtime_error("table went away");
        }
        notices.push_back(notice.changes);
    }
};

// Fixture ids 1 to 10 (keys "fix1" ... "fix10", plus "fix5b" with id 5
// again), trusses with unit numbers 1 to 8 ("truss1" ...), two supports and
// two scene objects.
class ConsoleScene {
public:
    ConsoleScene() : config(std::make_unique<ConfigManager>()), subscription(&views, scene_views::ViewOrder::Table) {
        MvrScene& scene = config->GetScene();
        for (int id = 1; id <= 10; ++id) {
            AddFixture("fix" + std::to_string(id), id);
        }
        AddFixture("fix5b", 5);
        for (int unit = 1; unit <= 8; ++unit) {
            Truss truss;
            truss.uuid = "truss" + std::to_string(unit);
            truss.unitNumber = unit;
            scene.trusses[truss.uuid] = truss;
        }
        for (const char* uuid : {"sup1", "sup2"}) {
            Support support;
            support.uuid = uuid;
            scene.supports[uuid] = support;
        }
        for (const char* uuid : {"obj1", "obj2"}) {
            SceneObject object;
            object.uuid = uuid;
            scene.sceneObjects[uuid] = object;
        }
    }

    void AddFixture(const std::string& uuid, int id) {
        Fixture fixture;
        fixture.uuid = uuid;
        fixture.fixtureId = id;
        config->GetScene().fixtures[uuid] = fixture;
    }

    std::vector<std::string> Run(const std::string& line) {
        std::vector<std::string> replies;
        ExecuteConsoleCommandLine(*config, line, [&](const std::string& l) { replies.push_back(l); });
        return replies;
    }

    // The ids of a selection list, in its order (-1 for a missing item).
    std::vector<int> SelectedFixtureIds() {
        return IdsOf(config->GetSelectedFixtures(), config->GetScene().fixtures,
                     [](const Fixture& f) { return f.fixtureId; });
    }
    std::vector<int> SelectedTrussIds() {
        return IdsOf(config->GetSelectedTrusses(), config->GetScene().trusses,
                     [](const Truss& t) { return t.unitNumber; });
    }

    Matrix& FixtureMatrix(const std::string& uuid) { return config->GetScene().fixtures.at(uuid).transform; }

    scene_views::ScopedNoticeState noticeState;
    std::unique_ptr<ConfigManager> config;
    RecordingViews views;

private:
    template <typename Map, typename Id>
    static std::vector<int> IdsOf(const std::vector<std::string>& uuids, const Map& map, Id id) {
        std::vector<int> ids;
        for (const auto& uuid : uuids) {
            const auto it = map.find(uuid);
            ids.push_back(it == map.end() ? -1 : id(it->second));
        }
        return ids;
    }

    scene_views::ScopedSubscription subscription;
};

inline std::vector<std::string> Keys(std::initializer_list<int> ids, const char* prefix) {
    std::vector<std::string> keys;
    for (int id : ids) {
        keys.push_back(prefix + std::to_string(id));
    }
    return keys;
}

}  // namespace consoletest
