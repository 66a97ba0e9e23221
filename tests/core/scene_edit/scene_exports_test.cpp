// What the export commands offer from a scene and which item stands for a
// chosen name.

#include <gtest/gtest.h>

#include "core/scene_edit/scene_exports.h"

namespace {

// The keys go in out of order, F3 before F1 and F2, and T2 before T1, so a lookup that took the
// first item inserted would give another answer than one that takes the lowest key. Each of the
// three maps also holds one item with an empty name.
MvrScene SceneOfNames() {
    MvrScene scene;
    scene.fixtures["F3"].typeName = "Spot A";
    scene.fixtures["F1"].typeName = "Spot B";
    scene.fixtures["F2"].typeName = "Spot A";
    scene.fixtures["F0"].typeName = "";
    scene.trusses["T2"].name = "Box";
    scene.trusses["T1"].name = "Box";
    scene.trusses["T3"].name = "";
    scene.sceneObjects["O1"].name = "Stage";
    scene.sceneObjects["O2"].name = "";
    return scene;
}

TEST(SceneExports, OfferDistinctSortedNames) {
    const MvrScene scene = SceneOfNames();
    // Spot A of F2 and F3 comes back once, and the empty type name of F0 is left out.
    EXPECT_EQ(FixtureTypeNamesForExport(scene), (std::vector<std::string>{"Spot A", "Spot B"}));
    // An unnamed truss is offered like any other; unnamed objects are not.
    EXPECT_EQ(TrussNamesForExport(scene), (std::vector<std::string>{"", "Box"}));
    EXPECT_EQ(SceneObjectNamesForExport(scene), (std::vector<std::string>{"Stage"}));
    EXPECT_TRUE(FixtureTypeNamesForExport(MvrScene{}).empty());
}

TEST(SceneExports, TheLowestKeyStandsForAName) {
    const MvrScene scene = SceneOfNames();
    // Addresses are compared, so the result has to point into the scene itself and is good only as
    // long as the scene lives.
    EXPECT_EQ(FindFixtureOfTypeForExport(scene, "Spot A"), &scene.fixtures.at("F2"));
    EXPECT_EQ(FindTrussForExport(scene, "Box"), &scene.trusses.at("T1"));
    EXPECT_EQ(FindTrussForExport(scene, ""), &scene.trusses.at("T3"));
    EXPECT_EQ(FindSceneObjectForExport(scene, "Stage"), &scene.sceneObjects.at("O1"));
    EXPECT_EQ(FindFixtureOfTypeForExport(scene, "Wash"), nullptr);
}

TEST(SceneExports, ReferencesResolveAgainstTheBaseFolder) {
    struct Case {
        const char* base;
        const char* reference;
        const char* expected;
    };
    for (const Case& c :
         {Case{"/scene", "Spot.gdtf", "/scene/Spot.gdtf"}, Case{"/scene", "/lib/Spot.gdtf", "/lib/Spot.gdtf"},
          Case{"", "Spot.gdtf", "Spot.gdtf"}, Case{"/scene", "models/a.3ds", "/scene/models/a.3ds"},
          // An empty reference names the base folder itself.
          Case{"/scene", "", "/scene/"}, Case{"", "", ""}}) {
        // A relative reference is joined to the base with a slash, an absolute one such as
        // /lib/Spot.gdtf replaces it, and an empty base leaves the reference as it is.
        EXPECT_EQ(ResolveSceneFileForExport(c.base, c.reference), c.expected) << c.base << " + " << c.reference;
    }
}

}  // namespace
