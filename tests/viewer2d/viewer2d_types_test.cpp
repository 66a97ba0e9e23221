// Fixture collections by type and by hanging position.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/scene/scene_types.h"
#include "viewer2d/viewer2d_types.h"

namespace {

// Sets up three fixtures whose names almost match and checks which UUIDs the two collect functions
// pick. "Spot" and "spot" differ in case, "LX1 " has a trailing space, and one position is empty.
// The first test compares sorted lists and so ignores order; the second leaves them unsorted to
// check it.
MvrScene ThreeFixtures() {
    MvrScene scene;
    auto add = [&](const std::string& uuid, const std::string& type, const std::string& position) {
        Fixture fixture;
        fixture.uuid = uuid;
        fixture.typeName = type;
        fixture.positionName = position;
        scene.fixtures[uuid] = fixture;
    };
    add("a", "Spot", "LX1");
    add("b", "spot", "");
    add("c", "Wash", "LX1 ");
    return scene;
}

std::vector<std::string> Sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

TEST(Viewer2DFixtureCollections, MatchExactlyAndEmptyMeansEvery) {
    const MvrScene scene = ThreeFixtures();
    struct Case {
        const char* type;
        std::vector<std::string> expected;
    };
    // An unknown type gives an empty list, while an empty type gives all three fixtures.
    for (const Case& c : std::vector<Case>{{"Spot", {"a"}}, {"spot", {"b"}}, {"", {"a", "b", "c"}}, {"Beam", {}}}) {
        EXPECT_EQ(Sorted(CollectFixtureUuidsByType(scene, c.type)), c.expected) << c.type;
    }

    struct PositionCase {
        const char* position;
        bool withoutPosition;
        std::vector<std::string> expected;
    };
    // Once withoutPosition is true the position text has no effect: "LX1" with true still finds
    // only b.
    for (const PositionCase& c : std::vector<PositionCase>{
             {"LX1", false, {"a"}}, {"", false, {"a", "b", "c"}}, {"", true, {"b"}}, {"LX1", true, {"b"}}}) {
        EXPECT_EQ(Sorted(CollectFixtureUuidsByPosition(scene, c.position, c.withoutPosition)), c.expected)
            << c.position << " " << c.withoutPosition;
    }
}

TEST(Viewer2DFixtureCollections, FollowTheSceneOrder) {
    const MvrScene scene = ThreeFixtures();
    std::vector<std::string> order;
    // The expected order is read from the container itself, so the test assumes none of its own.
    for (const auto& entry : scene.fixtures) {
        order.push_back(entry.first);
    }
    EXPECT_EQ(CollectFixtureUuidsByType(scene, ""), order);
    EXPECT_EQ(CollectFixtureUuidsByPosition(scene, "", false), order);
}

}  // namespace
