// Boxes of visible items in world metres, placeholders for items without a
// model, the rebuild conditions, and the plan projections and fits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scene/primitive_mesh.h"
#include "viewer3d/resources/model_path_resolver.h"
#include "viewer3d/resources/scene_bounds.h"

namespace {

// Feeds RebuildVisibilityCache with hand-made scene maps and resource caches, so no model file is
// read, and compares the boxes it leaves in SceneBoundsState. Scene positions and mesh vertices
// are in millimetres, the boxes in metres. The state persists between rebuilds, and a rebuild does
// its work when the scene revision or the hidden layers changed, so a test that edits its input
// has to signal the change first. The last tests check the plan fits and projections by
// themselves.
void ExpectBox(const BoundingBox& box, std::array<float, 6> expected, const std::string& what) {
    const float actual[6] = {box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " #" << i;
    }
}

// The local x axis becomes world y and the local y axis becomes -x. The position is in
// millimetres.
Matrix Turned90AroundZ(float x, float y, float z) {
    Matrix m;
    m.u = {0, 1, 0};
    m.v = {-1, 0, 0};
    m.o = {x, y, z};
    return m;
}

// Owns what RebuildVisibilityCache takes by reference, so a second Rebuild meets the state the
// first one left.
struct BoundsScene {
    std::unordered_map<std::string, Truss> trusses;
    std::unordered_map<std::string, SceneObject> objects;
    std::unordered_map<std::string, Fixture> fixtures;
    SceneResourceState resources;
    SceneBoundsState bounds;
    std::vector<std::string> logged;

    void Rebuild(const std::unordered_set<std::string>& hidden = {}) {
        // The type filter and the sorted-list hook stay empty, which means that no fixture type is
        // hidden.
        VisibilityRebuildHooks hooks;
        hooks.logInfo = [this](const std::string& line) { logged.push_back(line); };
        RebuildVisibilityCache(hidden, trusses, objects, fixtures, resources, bounds, hooks);
    }
    // The resource update's signal that something changed.
    void Changed() {
        ++bounds.sceneRevision;
        bounds.sceneChangedFlag = true;
    }
};

TEST(SceneBounds, ItemsWithoutAModelGetPlaceholderBoxes) {
    BoundsScene s;
    Fixture fixture;
    fixture.transform = Turned90AroundZ(1000, 2000, 3000);
    // The position from the helper is kept, but both axes are replaced by a turn of 45 degrees, at
    // which a cube's box grows the most.
    fixture.transform.u = {0.70710678f, 0.70710678f, 0};
    fixture.transform.v = {-0.70710678f, 0.70710678f, 0};
    fixture.gdtfSpec = "missing.gdtf";
    s.fixtures["f"] = fixture;

    struct TrussCase {
        const char* uuid;
        float length, width, height;
        std::array<float, 6> box;
    };
    // The box runs from 0 to the length in x, is centred on y and stands on z = 0. A size that is
    // zero, negative or not a number falls back to 0.3 m for the length and 0.4 m for width and
    // height, each on its own: "short" keeps its width of 0.29 m while length and height are
    // replaced.
    const std::vector<TrussCase> trussCases = {
        {"nominal", 2000, 290, 290, {0, -0.145f, 0, 2, 0.145f, 0.29f}},
        {"flat", 2000, 0, 0, {0, -0.2f, 0, 2, 0.2f, 0.4f}},
        {"short", 0, 290, -5, {0, -0.145f, 0, 0.3f, 0.145f, 0.4f}},
        {"nan", 1000, std::numeric_limits<float>::quiet_NaN(), 100, {0, -0.2f, 0, 1, 0.2f, 0.1f}},
    };
    for (const TrussCase& c : trussCases) {
        Truss truss;
        truss.lengthMm = c.length;
        truss.widthMm = c.width;
        truss.heightMm = c.height;
        // No cache knows this reference, so naming a model is not enough to avoid the placeholder.
        truss.symbolFile = "unresolved.glb";
        s.trusses[c.uuid] = truss;
    }
    SceneObject object;
    object.transform.o = {0, 0, 1000};
    s.objects["o"] = object;
    s.Rebuild();

    const float d = 0.1f * 1.41421356f;  // half diagonal of the turned 0.2 m cube
    // The turn widens x and y to 0.1414 m on either side, while z keeps 3 m plus and minus 0.1 m.
    ExpectBox(s.bounds.fixtureBounds.at("f"), {1 - d, 2 - d, 2.9f, 1 + d, 2 + d, 3.1f}, "fixture");
    for (const TrussCase& c : trussCases) {
        ExpectBox(s.bounds.trussBounds.at(c.uuid), c.box, c.uuid);
    }
    // Objects use a cube of 0.3 m centred on their origin, so z is 1 m plus and minus 0.15 m.
    ExpectBox(s.bounds.sceneObjectBounds.at("o"), {-0.15f, -0.15f, 0.85f, 0.15f, 0.15f, 1.15f}, "object");
    const auto size = TrussPlaceholderSize(Truss{});
    EXPECT_EQ(size, (std::array<float, 3>{0.3f, 0.4f, 0.4f}));
}

// A fixture that the scene's part cap leaves out draws its box: its box is
// the placeholder's, and its model is not measured for it; a fixture of the
// same type within the cap keeps its model's box.
TEST(SceneBounds, FixturesPastThePartCapTakeThePlaceholderBox) {
    BoundsScene s;
    GdtfModelPart part;
    // Two opposite corners are enough for a box: 2 m wide and deep, 3 m high.
    part.mesh->vertices = {-1000, -1000, 0, 1000, 1000, 3000};
    // Both caches are needed: the reference leads to a path, and the path leads to the parts.
    s.resources.gdtfPartsCache["/show/huge.gdtf"] = {part};
    s.resources.gdtfPathCache[MakeModelPathKey("huge.gdtf")] = {"/show/huge.gdtf", true};
    for (const char* uuid : {"drawn", "past"}) {
        Fixture fixture;
        fixture.gdtfSpec = "huge.gdtf";
        // The first letter separates the two: "drawn" stands at the origin, "past" at 5 m.
        fixture.transform.o = {uuid[0] == 'd' ? 0.0f : 5000.0f, 0, 0};
        s.fixtures[uuid] = fixture;
    }
    // The set holds fixture uuids, not types, so two fixtures of one type can be treated
    // differently.
    s.resources.fixturesPastPartCap = {"past"};
    s.Rebuild();
    ExpectBox(s.bounds.fixtureBounds.at("drawn"), {-1, -1, 0, 1, 1, 3}, "drawn");
    ExpectBox(s.bounds.fixtureBounds.at("past"), {4.9f, -0.1f, -0.1f, 5.1f, 0.1f, 0.1f}, "past the cap");

    // All of a type's fixtures past the cap: the type is never measured.
    s.resources.fixturesPastPartCap = {"drawn", "past"};
    // The first rebuild measured the type for "drawn". Clearing that makes the count at the end
    // show what this rebuild does.
    s.bounds.modelBounds.clear();
    // Without this signal the rebuild would keep the old boxes.
    s.Changed();
    s.Rebuild();
    ExpectBox(s.bounds.fixtureBounds.at("drawn"), {-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f}, "drawn, now past");
    EXPECT_EQ(s.bounds.modelBounds.count("/show/huge.gdtf"), 0u);
}

TEST(SceneBounds, ModelsGiveTheBoxesOfTheirVertices) {
    BoundsScene s;
    Mesh mesh;
    mesh.vertices = {-500, 0, 0, 1500, 100, 200};
    s.resources.modelCache["/show/truss.glb"] = mesh;
    s.resources.modelPathCache[MakeModelPathKey("truss.glb")] = {"/show/truss.glb", true};
    // A path was found but modelCache has no mesh for it, as after a failed load.
    s.resources.modelPathCache[MakeModelPathKey("failed.glb")] = {"/show/failed.glb", true};
    GdtfModelPart part;
    part.mesh->vertices = {-100, -100, 0, 100, 100, 300};
    part.worldMatrix.o = {0, 0, -0.5f};  // metres inside the fixture
    s.resources.gdtfPartsCache["/show/spot.gdtf"] = {part};
    s.resources.gdtfPathCache[MakeModelPathKey("spot.gdtf")] = {"/show/spot.gdtf", true};

    Truss truss;
    truss.symbolFile = "truss.glb";
    truss.lengthMm = 9999;  // the model wins over the nominal size
    truss.transform.o = {1000, 0, 0};
    s.trusses["t"] = truss;
    Fixture fixture;
    // The blank and the quotes disappear in the key, so this still finds the "spot.gdtf" entry.
    fixture.gdtfSpec = " \"spot.gdtf\"";
    fixture.transform.o = {0, 0, 5000};
    s.fixtures["f"] = fixture;
    SceneObject parts;
    parts.transform.o = {0, 2000, 0};
    // The geometry without a mesh adds nothing to the box, and it does not force the placeholder
    // while the cube gives one.
    parts.geometries = {{"primitive:cube", Matrix{}}, {"failed.glb", Matrix{}}};
    s.objects["parts"] = parts;
    SceneObject ownModel;
    ownModel.modelFile = "truss.glb";
    s.objects["own"] = ownModel;
    SceneObject ownPrimitive;
    ownPrimitive.modelFile = "primitive:cube";  // the own model file is no primitive
    s.objects["ownPrimitive"] = ownPrimitive;
    s.Rebuild();

    // The vertices span -0.5 to 1.5 m; moved by 1 m they give 0.5 to 2.5 m, not the nominal 9.999
    // m.
    ExpectBox(s.bounds.trussBounds.at("t"), {0.5f, 0, 0, 2.5f, 0.1f, 0.2f}, "truss");
    // In z the part covers 0 to 0.3 m, its own matrix lowers that by 0.5 m and the fixture raises
    // it by 5 m: 4.5 to 4.8 m.
    ExpectBox(s.bounds.fixtureBounds.at("f"), {-0.1f, -0.1f, 4.5f, 0.1f, 0.1f, 4.8f}, "fixture");
    ExpectBox(s.bounds.sceneObjectBounds.at("parts"), {-0.5f, 1.5f, -0.5f, 0.5f, 2.5f, 0.5f}, "parts");
    ExpectBox(s.bounds.sceneObjectBounds.at("own"), {-0.5f, 0, 0, 1.5f, 0.1f, 0.2f}, "own model");
    // This is the 0.3 m placeholder; the cube primitive would reach 0.5 m on either side.
    ExpectBox(s.bounds.sceneObjectBounds.at("ownPrimitive"), {-0.15f, -0.15f, -0.15f, 0.15f, 0.15f, 0.15f},
              "own primitive");
    // Measured model boxes are kept by file path, so the truss and the object "own" share one
    // entry. The model without a mesh leaves none.
    EXPECT_EQ(s.bounds.modelBounds.count("/show/truss.glb"), 1u);
    EXPECT_EQ(s.bounds.modelBounds.count("/show/failed.glb"), 0u);

    BoundingBox primitive;
    EXPECT_TRUE(GetPrimitiveBounds("primitive:sphere", primitive));
    ExpectBox(primitive, {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}, "sphere");
    // An empty shape name, a missing colon, an unknown shape and an ordinary file are all refused.
    for (const char* reference : {"primitive:", "primitive", "primitive:teapot", "model.glb"}) {
        EXPECT_FALSE(GetPrimitiveBounds(reference, primitive)) << reference;
    }
}

TEST(SceneBounds, HidingNoLayerDropsUnlayeredItemsAndRebuildsOnlyWhenNeeded) {
    BoundsScene s;
    Fixture unlayered;
    s.fixtures["f0"] = unlayered;
    Fixture layered;
    layered.layer = "LX1";
    layered.typeName = "Hidden type";
    s.fixtures["f1"] = layered;
    layered.typeName = "Spot";
    s.fixtures["f2"] = layered;
    s.trusses["t0"] = Truss{};
    s.objects["o0"] = SceneObject{};
    VisibilityRebuildHooks hooks;
    int marks = 0;
    hooks.isFixtureTypeVisible = [](const std::string& type) { return type != "Hidden type"; };
    hooks.logInfo = [&](const std::string& line) { s.logged.push_back(line); };
    hooks.markSortedListsDirty = [&] { ++marks; };
    RebuildVisibilityCache({}, s.trusses, s.objects, s.fixtures, s.resources, s.bounds, hooks);
    // The two boxes belong to f0 and f2.
    EXPECT_EQ(s.bounds.fixtureBounds.size(), 2u);  // the hidden type has no box
    EXPECT_EQ(s.bounds.trussBounds.size(), 1u);
    EXPECT_TRUE(s.logged.empty());
    EXPECT_EQ(marks, 1);  // the first build counts as a visibility change

    // Nothing changed: the caches stay as they are, even when the scene map
    // already differs.
    s.fixtures.erase("f2");
    // The erase above was not signalled, so f2 keeps its box.
    RebuildVisibilityCache({}, s.trusses, s.objects, s.fixtures, s.resources, s.bounds, hooks);
    EXPECT_EQ(s.bounds.fixtureBounds.size(), 2u);

    // "No Layer" is the name under which items with an empty layer are hidden.
    const std::unordered_set<std::string> hidden{"No Layer"};
    RebuildVisibilityCache(hidden, s.trusses, s.objects, s.fixtures, s.resources, s.bounds, hooks);
    RebuildVisibilityCache(hidden, s.trusses, s.objects, s.fixtures, s.resources, s.bounds, hooks);
    // Two calls with the same hidden set give one line: the second finds the set already stored.
    EXPECT_EQ(s.logged, (std::vector<std::string>{"visibility dirty reason: hidden layers changed vs bounds cache"}));
    EXPECT_EQ(marks, 2);
    EXPECT_TRUE(s.bounds.fixtureBounds.empty());  // f0 unlayered, f1 hidden type, f2 gone
    EXPECT_TRUE(s.bounds.trussBounds.empty());
    EXPECT_TRUE(s.bounds.sceneObjectBounds.empty());
    EXPECT_EQ(s.bounds.boundsHiddenLayers, hidden);

    // A change of the scene's content is signalled by revision and flag, while the hidden layers
    // stay the same.
    s.Changed();
    s.fixtures["f3"] = Fixture{};
    s.fixtures["f3"].layer = "LX2";
    RebuildVisibilityCache(hidden, s.trusses, s.objects, s.fixtures, s.resources, s.bounds, hooks);
    EXPECT_EQ(s.bounds.fixtureBounds.count("f3"), 1u);
    // The rebuild takes over the scene's revision, which lets the next call see that nothing is
    // new.
    EXPECT_EQ(s.bounds.boundsRevision, s.bounds.sceneRevision);
    // Still 2, from the first build and the hidden-layer change: new content alone does not mark
    // the sorted lists.
    EXPECT_EQ(marks, 2);

    EXPECT_TRUE(IsLayerVisibleInSet({"LX1"}, ""));
    EXPECT_FALSE(IsLayerVisibleInSet({"No Layer"}, ""));
    EXPECT_FALSE(IsLayerVisibleInSet({"LX1"}, "LX1"));
}

TEST(PlanGeometry, FitsCentreAndScaleThePlan) {
    auto box = [](float x0, float y0, float z0, float x1, float y1, float z1) {
        BoundingBox b;
        b.Add(x0, y0, z0);
        b.Add(x1, y1, z1);
        return b;
    };
    const BoundingBox a = box(-1, 1, 0, 1, 2, 0.5f);
    const BoundingBox b = box(0, 2, 0, 0.5f, 3, 1);
    float offsetX = 0, offsetY = 0, zoom = 0;
    // Side uses -y as horizontal, so y from 1 to 3 over both boxes becomes -3 to -1, with its
    // centre at -2.
    ASSERT_TRUE(FitPlanToBoxes({&a, &b}, Viewer2DView::Side, 800, 600, offsetX, offsetY, zoom));
    EXPECT_FLOAT_EQ(offsetX, 50.0f);  // horizontal -3 .. -1
    // The heights cover 0 to 1, and the centre 0.5 times -25 is -12.5.
    EXPECT_FLOAT_EQ(offsetY, -12.5f);
    // The width decides: 800 / (2 * 1.15 * 25) is about 13.9, while the height would allow 600 /
    // (1 * 1.15 * 25), about 20.9. The smaller zoom keeps both inside.
    EXPECT_FLOAT_EQ(zoom, 800.0f / (2.0f * 0.5f * 1.15f * 50.0f));

    const BoundingBox point = box(4, 4, 4, 4, 4, 4);
    ASSERT_TRUE(FitPlanToBoxes({&point}, Viewer2DView::Top, 1920, 1080, offsetX, offsetY, zoom));
    // A box without extent must not divide by zero. The value equals 1080 / (0.25 * 1.15 * 25), so
    // the extent counts as 0.25.
    EXPECT_NEAR(zoom, 150.26f, 0.01f);
    EXPECT_FLOAT_EQ(offsetX, -100.0f);

    const BoundingBox huge = box(-1e5f, 0, 0, 1e5f, 1, 1);
    ASSERT_TRUE(FitPlanToBoxes({&huge}, Viewer2DView::Front, 100, 100, offsetX, offsetY, zoom));
    // An extent of 200000 would need a zoom far below this, so the result stops at the lower limit
    // of 0.1.
    EXPECT_FLOAT_EQ(zoom, 0.1f);

    EXPECT_FALSE(FitPlanToBoxes({&a}, Viewer2DView::Top, 800, 0, offsetX, offsetY, zoom));
    // With no box there is nothing to fit, and the caller learns it from the return value.
    EXPECT_FALSE(FitPlanToBoxes({}, Viewer2DView::Top, 800, 600, offsetX, offsetY, zoom));
}

TEST(PlanGeometry, PlacementsTransformsAndTheirOpenGlForm) {
    // Twelve different numbers, so an expected value shows which component it came from.
    Matrix m;
    m.u = {1, 2, 3};
    m.v = {4, 5, 6};
    m.w = {7, 8, 9};
    m.o = {10, 11, 12};
    struct Case {
        Viewer2DView view;
        std::array<float, 6> expected;
    };
    // Top and Bottom take x and y of u, v and o. Front takes x and z of u, w and o. Side takes -y
    // and z of v, w and o, so v = {4, 5, 6} gives -5, 6. An unknown view gives the identity.
    for (const Case& c : std::vector<Case>{{Viewer2DView::Top, {1, 2, 4, 5, 10, 11}},
                                           {Viewer2DView::Bottom, {1, 2, 4, 5, 10, 11}},
                                           {Viewer2DView::Front, {1, 3, 7, 9, 10, 12}},
                                           {Viewer2DView::Side, {-5, 6, -8, 9, -11, 12}},
                                           {static_cast<Viewer2DView>(7), {1, 0, 0, 1, 0, 0}}}) {
        const Affine2D a = PlacementForView(m, c.view);
        EXPECT_EQ((std::array<float, 6>{a.a, a.b, a.c, a.d, a.tx, a.ty}), c.expected) << static_cast<int>(c.view);
    }
    // The sum u + w + o, in x 1 + 7 + 10 = 18. The origin is added as it stands, without a change
    // of units.
    EXPECT_EQ(TransformPoint(m, 1, 0, 1), (std::array<float, 3>{18, 21, 24}));
    // OpenGL reads matrices column by column: the axes and the origin are the columns, and the
    // fourth values are 0, 0, 0, 1.
    EXPECT_EQ(MatrixToGlMatrix(m), (std::array<float, 16>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1}));
    // An empty box has no corners to transform and must stay empty, or it would widen the boxes it
    // is merged into.
    EXPECT_TRUE(TransformBounds(BoundingBox{}, m).IsEmpty());
}

}  // namespace
