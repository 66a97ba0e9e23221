/*
 * Scans the scene's fixtures once per call and copies the matching keys into a new list, which is
 * empty when nothing matches.
 */
#include "viewer2d/viewer2d_types.h"

#include "core/scene/scene_types.h"

std::vector<std::string> CollectFixtureUuidsByType(const MvrScene& scene, const std::string& typeName) {
    std::vector<std::string> uuids;
    for (const auto& [uuid, fixture] : scene.fixtures) {
        if (typeName.empty() || fixture.typeName == typeName) {
            uuids.push_back(uuid);
        }
    }
    return uuids;
}

std::vector<std::string> CollectFixtureUuidsByPosition(const MvrScene& scene, const std::string& positionName,
                                                       bool withoutPosition) {
    std::vector<std::string> uuids;
    for (const auto& [uuid, fixture] : scene.fixtures) {
        // withoutPosition wins and positionName is then ignored, because an empty name alone
        // already means every fixture.
        const bool matches = withoutPosition ? fixture.positionName.empty()
                                             : positionName.empty() || fixture.positionName == positionName;
        if (matches) {
            uuids.push_back(uuid);
        }
    }
    return uuids;
}
