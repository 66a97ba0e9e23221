// What the plan viewer's pointer and keys decide, without a window: plan
// and world points per view, drag steps and their axis lock, wheel and
// arrow keys, support picks against a projection built here, moving items
// and the context menu's ids.
#include "viewer2d/plan/plan_interaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/scene/scene_types.h"

namespace {

// The tests feed pointer positions, key presses and small hand-built scenes to free functions and
// check the returned points, picks, moves and menu choices. Pointer positions become view-plane
// metres and then world axes, while supports take the opposite way, from world millimetres to
// window pixels. State that lasts over several calls, such as the axis lock, the pan offsets or
// the set of UUIDs already seen, belongs to the caller and is passed in by reference. Functions
// that may have no answer return an optional, which is a different result from an empty list.
TEST(PlanPoints, CursorAndDragFollowThePointerInEveryView) {
    Viewer2DViewState state;
    // One metre is 25 pixels at zoom 1, so this window shows 8 m by 4 m with its centre at pixel
    // (100, 50). The point (75, 0) gives h = (75 - 100) / 25 = -1 and v = (50 - 0) / 25 = 2; v is
    // turned round because window y runs downwards.
    state.viewportWidth = 200;
    state.viewportHeight = 100;
    state.zoom = 1.0f;
    // 25 pixels left of and 50 above the centre: h = -1, v = 2.
    const auto plane = PlanViewPlanePoint(state, 75.0, 0.0);
    ASSERT_TRUE(plane);
    EXPECT_DOUBLE_EQ((*plane)[0], -1.0);
    EXPECT_DOUBLE_EQ((*plane)[1], 2.0);

    const struct {
        Viewer2DView view;
        std::array<float, 3> cursor;  // of (h, v) = (-1, 2)
        std::array<float, 3> drag;    // of 25 px right, 50 px down at zoom 2
    } cases[] = {
        {Viewer2DView::Top, {-1, 2, 0}, {0.5f, -1, 0}},
        {Viewer2DView::Front, {-1, 0, 2}, {0.5f, 0, -1}},
        // A point left of the centre has a positive y; a drag right lowers y.
        {Viewer2DView::Side, {0, 1, 2}, {0, -0.5f, -1}},
        {Viewer2DView::Bottom, {1, 2, 0}, {-0.5f, -1, 0}},
    };
    for (const auto& c : cases) {
        const std::array<float, 3> world = PlanWorldPoint(c.view, (*plane)[0], (*plane)[1]);
        // A drag is a difference, so it needs the zoom but neither the window size nor the pan. At
        // zoom 2 a metre is 50 pixels: 25 right is 0.5 m and 50 down is -1 m, which the view then
        // assigns to world axes. The axis that points into the screen stays 0.
        const auto delta = PlanDragDelta(c.view, 2.0f, 25, 50);
        ASSERT_TRUE(delta);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(world[i], c.cursor[i]) << static_cast<int>(c.view) << " axis " << i;
            EXPECT_FLOAT_EQ((*delta)[i], c.drag[i]) << static_cast<int>(c.view) << " axis " << i;
        }
    }

    // The pan offsets move the plan: offset 25 px puts h = 0 one metre left.
    state.offsetX = 25.0f;
    EXPECT_DOUBLE_EQ((*PlanViewPlanePoint(state, 100.0, 50.0))[0], -1.0);

    // Without a window or with a zoom of 0 there is no scale to divide by, so the functions return
    // no point instead of an infinite one. The width is restored before the zoom is cleared, so
    // that each condition is tested alone.
    state.viewportWidth = 0;
    EXPECT_FALSE(PlanViewPlanePoint(state, 1.0, 1.0));
    state.viewportWidth = 200;
    state.zoom = 0.0f;
    EXPECT_FALSE(PlanViewPlanePoint(state, 1.0, 1.0));
    EXPECT_FALSE(PlanDragDelta(Viewer2DView::Top, 0.0f, 1, 1));
}

// A step decides the axis once its longer side reaches 3 pixels, with a tie going to horizontal.
// Until then steps pass unchanged. Steps are judged singly and not added up: {2, 2} and {-2, 1}
// together make 3 pixels down, yet the lock stays undecided.
TEST(PlanAxisLockTest, FirstLongStepDecidesTheAxis) {
    const struct {
        const char* name;
        std::vector<std::array<int, 2>> steps;
        std::vector<std::array<int, 2>> moved;
        PlanAxisLock lock;
    } cases[] = {
        {"small steps move freely, then down locks vertically",
         {{2, 0}, {0, 10}, {50, 0}, {4, 4}},
         {{2, 0}, {0, 10}, {0, 0}, {0, 4}},
         PlanAxisLock::Vertical},
        {"a diagonal step of equal length locks horizontally",
         {{3, 3}, {0, 9}},
         {{3, 0}, {0, 0}},
         PlanAxisLock::Horizontal},
        {"two pixels never decide", {{2, 2}, {-2, 1}}, {{2, 2}, {-2, 1}}, PlanAxisLock::Undecided},
        {"leftward counts by length", {{-5, 4}, {1, 1}}, {{-5, 0}, {1, 0}}, PlanAxisLock::Horizontal},
    };
    for (const auto& c : cases) {
        // The lock lives for one whole drag and has to start undecided for the next, or the new
        // drag would inherit the old axis.
        PlanAxisLock lock = PlanAxisLock::Undecided;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            int dx = c.steps[i][0];
            int dy = c.steps[i][1];
            // The call rewrites dx and dy in place, clearing the component across the locked axis.
            // In the first case {0, 10} locks vertically, after which {50, 0} becomes {0, 0} and
            // {4, 4} becomes {0, 4}.
            ApplyPlanAxisLock(lock, dx, dy);
            EXPECT_EQ((std::array<int, 2>{dx, dy}), c.moved[i]) << c.name << " step " << i;
        }
        EXPECT_EQ(lock, c.lock) << c.name;
    }
}

TEST(PlanZoomAndKeys, WheelAndArrowsKeepTheLeastZoom) {
    // The factor is 1.1 to the power of rotation over notch size: 240 / 120 is two notches, so 1.1
    // * 1.1 = 1.21.
    EXPECT_NEAR(PlanWheelZoom(1.0f, 240, 120), 1.21f, 1e-5f);
    EXPECT_NEAR(PlanWheelZoom(1.0f, -120, 120), 1.0f / 1.1f, 1e-5f);
    // A notch size of 0 would divide by zero, so the zoom is returned unchanged.
    EXPECT_FLOAT_EQ(PlanWheelZoom(2.0f, 120, 0), 2.0f);
    // One notch down gives 0.105 / 1.1 = 0.095, which is raised to the least zoom of 0.1.
    EXPECT_FLOAT_EQ(PlanWheelZoom(0.105f, -120, 120), 0.1f);
    EXPECT_FLOAT_EQ(PlanWheelZoom(0.1f, -1200, 120), 0.1f);

    const struct {
        PlanArrowKey key;
        bool alt;
        float zoom;
        float offsetX, offsetY, zoomAfter;
    } cases[] = {
        {PlanArrowKey::Left, false, 2.0f, 5.0f, 0.0f, 2.0f},
        {PlanArrowKey::Right, false, 2.0f, -5.0f, 0.0f, 2.0f},
        {PlanArrowKey::Up, false, 0.5f, 0.0f, -20.0f, 0.5f},
        {PlanArrowKey::Down, false, 0.5f, 0.0f, 20.0f, 0.5f},
        {PlanArrowKey::Left, true, 1.0f, 0.0f, 0.0f, 1.1f},
        {PlanArrowKey::Up, true, 1.0f, 0.0f, 0.0f, 1.1f},
        {PlanArrowKey::Right, true, 1.1f, 0.0f, 0.0f, 1.0f},
        {PlanArrowKey::Down, true, 0.105f, 0.0f, 0.0f, 0.1f},
        // A zoom below the least (a layout's own) is raised by any arrow.
        {PlanArrowKey::Left, false, 0.05f, 200.0f, 0.0f, 0.1f},
    };
    for (const auto& c : cases) {
        float offsetX = 0.0f;
        float offsetY = 0.0f;
        float zoom = c.zoom;
        // An arrow pans by 10 pixels divided by the zoom, so the step looks equally long at every
        // scale: 5 units at zoom 2, 20 at zoom 0.5. With alt it changes the zoom by a factor of
        // 1.1 and leaves the offsets alone. The order matters in the last case: the pan uses the
        // zoom as it was, 10 / 0.05 = 200, and only then is the zoom raised to 0.1. The other
        // order would give 100.
        ApplyPlanArrowKey(c.key, c.alt, offsetX, offsetY, zoom);
        EXPECT_FLOAT_EQ(offsetX, c.offsetX) << static_cast<int>(c.key) << c.alt;
        EXPECT_FLOAT_EQ(offsetY, c.offsetY) << static_cast<int>(c.key) << c.alt;
        EXPECT_NEAR(zoom, c.zoomAfter, 1e-6f) << static_cast<int>(c.key) << c.alt;
    }

    float offsetX = 0.0f;
    float offsetY = 0.0f;
    // Ten pixels at zoom 2 are 5 units. The y part changes sign because window y grows downwards
    // and the plan's offset grows upwards.
    ApplyPlanPanStep(10, 10, 2.0f, offsetX, offsetY);
    EXPECT_FLOAT_EQ(offsetX, 5.0f);
    EXPECT_FLOAT_EQ(offsetY, -5.0f);
}

// One metre is one pixel: world (x, y) is window (x, 100 - y).
PlanProjection PixelProjection() {
    PlanProjection m;
    // Matrices are stored column by column, as OpenGL does, so the translation stands in the last
    // four numbers. World x = 50 becomes 50 * 2 / 200 - 1 = -0.5 in clip space, and the viewport
    // turns that into pixel 50.
    m.modelview = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // glOrtho(0, 200, 0, 100, -1, 1)
    m.projection = {2.0 / 200, 0, 0, 0, 0, 2.0 / 100, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    m.viewport = {0, 0, 200, 100};
    return m;
}

Support SupportAt(const std::string& uuid, double x, double y, const std::string& layer = "") {
    Support support;
    support.uuid = uuid;
    support.layer = layer;
    // The callers give metres, but a transform's origin is in millimetres; without the factor
    // every support would land within a pixel of the corner.
    support.transform.o = {static_cast<float>(x * 1000.0), static_cast<float>(y * 1000.0), 0.0f};
    return support;
}

TEST(SupportPicks, NearestWithinFourteenPixelsFirstInSceneOrder) {
    const PlanProjection m = PixelProjection();
    std::array<int, 2> window{0, 0};
    // The half metres put each support in the middle of a pixel, so that rounding noise can't move
    // it to the neighbour. The fraction is dropped: 20.5 becomes 20, and 100 - 30.5 = 69.5 becomes
    // 69.
    ASSERT_TRUE(ProjectSupportToWindow(SupportAt("s", 20.5, 30.5), m, 100, window));
    EXPECT_EQ(window, (std::array<int, 2>{20, 69}));

    MvrScene scene;
    // Pointer at (50, 50): 14 px right is a hit, 15 px left is not.
    scene.supports["near"] = SupportAt("near", 64.5, 50.5);
    scene.supports["far"] = SupportAt("far", 35.5, 50.5);
    // The pointer's y is 49 because world y = 50.5 lands on window row 49, so the distance is
    // purely horizontal: 64 - 50 = 14 for one support and 50 - 35 = 15 for the other.
    auto hit = HitTestSupportAtPoint(50, 49, 100, scene, {}, m);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->uuid, "near");
    EXPECT_EQ(hit->window, (std::array<int, 2>{64, 49}));
    scene.supports.erase("near");
    EXPECT_FALSE(HitTestSupportAtPoint(50, 49, 100, scene, {}, m));

    // Two at the same distance: the first the scene yields wins, whichever
    // it is; a nearer one wins over both.
    scene.supports.clear();
    scene.supports["a"] = SupportAt("a", 40.5, 50.5);
    scene.supports["b"] = SupportAt("b", 60.5, 50.5);
    // Both lie 10 pixels away, at 40 and 60. The expectation asks the container for its first
    // entry instead of naming one, so the test doesn't depend on the container's order.
    EXPECT_EQ(HitTestSupportAtPoint(50, 49, 100, scene, {}, m)->uuid, scene.supports.begin()->first);
    scene.supports["c"] = SupportAt("c", 55.5, 50.5);
    EXPECT_EQ(HitTestSupportAtPoint(50, 49, 100, scene, {}, m)->uuid, "c");

    // Hidden layers, "No Layer" for none.
    EXPECT_FALSE(IsSupportLayerVisible(SupportAt("x", 0, 0), {"No Layer"}));
    EXPECT_TRUE(IsSupportLayerVisible(SupportAt("x", 0, 0, "Rig"), {"No Layer"}));
    // With the nearest support hidden, the pick must pass on to one of the two at 10 pixels. Those
    // are on no layer and still in reach, so the result can be read without a check.
    scene.supports["c"].layer = "Rig";
    EXPECT_NE(HitTestSupportAtPoint(50, 49, 100, scene, {"Rig"}, m)->uuid, "c");
}

// The supports sit on a rectangle's edge, inside it, beside it, on the window's far corner and on
// a hidden layer. The hidden one lies inside the first rectangle at (12, 11), so only its layer
// can keep it out.
TEST(SupportPicks, RectangleIsClippedAndIncludesItsEdges) {
    const PlanProjection m = PixelProjection();
    MvrScene scene;
    scene.supports["edge"] = SupportAt("edge", 10.5, 90.5);      // window (10, 9)
    scene.supports["inside"] = SupportAt("inside", 15.5, 85.5);  // (15, 14)
    scene.supports["out"] = SupportAt("out", 30.5, 85.5);        // (30, 14)
    scene.supports["corner"] = SupportAt("corner", 200.0, 0.0);  // (200, 100)
    scene.supports["hidden"] = SupportAt("hidden", 12.5, 88.5, "Off");
    // The order of the result isn't part of what is tested, so both sides are compared sorted.
    const auto sorted = [](std::vector<std::string> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    // Corners in either order.
    EXPECT_EQ(sorted(CollectSupportsInRect(20, 20, 10, 9, 200, 100, scene, {"Off"}, m)),
              (std::vector<std::string>{"edge", "inside"}));
    // A rectangle beyond the client area is cut at its border, which counts.
    EXPECT_EQ(sorted(CollectSupportsInRect(150, 50, 400, 300, 200, 100, scene, {"Off"}, m)),
              (std::vector<std::string>{"corner"}));
    EXPECT_TRUE(CollectSupportsInRect(40, 40, 40, 40, 200, 100, scene, {}, m).empty());
}

TEST(PlanMove, MovesEveryListedItemAndSkipsThoseGone) {
    MvrScene scene;
    scene.fixtures["f"].transform.o = {1, 2, 3};
    scene.trusses["t"].transform.o = {0, 0, 0};
    scene.supports["s"].transform.o = {10, 0, 0};
    scene.sceneObjects["o"].transform.o = {0, 0, 5};
    scene.sceneObjects["still"].transform.o = {7, 7, 7};
    PlanMoveLists lists;
    // The UUID that isn't in the scene stands for an item deleted after the selection was made. It
    // is passed over and not counted, hence 4 moved items from 5 listed.
    lists.fixtures = {"f", "gone"};
    lists.trusses = {"t"};
    lists.supports = {"s"};
    lists.sceneObjects = {"o"};
    EXPECT_EQ(MovePlanItemsBy(scene, lists, {100, -50, 0}), 4u);
    EXPECT_EQ(scene.fixtures["f"].transform.o, (std::array<float, 3>{101, -48, 3}));
    EXPECT_EQ(scene.trusses["t"].transform.o, (std::array<float, 3>{100, -50, 0}));
    EXPECT_EQ(scene.supports["s"].transform.o, (std::array<float, 3>{110, -50, 0}));
    EXPECT_EQ(scene.sceneObjects["o"].transform.o, (std::array<float, 3>{100, -50, 5}));
    EXPECT_EQ(scene.sceneObjects["still"].transform.o, (std::array<float, 3>{7, 7, 7}));
    // Moving has to look items up without creating them; indexing the map with a missing UUID
    // would add an empty fixture to the scene.
    EXPECT_EQ(scene.fixtures.count("gone"), 0u);
    EXPECT_EQ(PlanItemOffset(scene, PlanItemKind::Support, "s"), (std::array<float, 3>{110, -50, 0}));
    // A UUID is looked up only among the items of the given kind, so a support's UUID asked for as
    // a truss has no offset.
    EXPECT_FALSE(PlanItemOffset(scene, PlanItemKind::Truss, "s"));
}

TEST(PlanSelection, ListsAppendedInOrderKeepEachUuidAtItsFirstPlace) {
    // Fixtures, trusses, supports and objects of one selection: a UUID
    // listed twice (within one list or across two) stands once.
    std::vector<std::string> all;
    // The set remembers what earlier calls appended, so the same one has to go with the same
    // output list through all calls. A fresh set per call would let "shared" and "t1" in a second
    // time.
    std::unordered_set<std::string> seen;
    AppendUniqueUuids({"f1", "shared", "f1"}, all, seen);
    AppendUniqueUuids({}, all, seen);
    AppendUniqueUuids({"t1", "shared"}, all, seen);
    AppendUniqueUuids({"o1", "t1", "o2"}, all, seen);
    EXPECT_EQ(all, (std::vector<std::string>{"f1", "shared", "t1", "o1", "o2"}));
    EXPECT_EQ(seen.size(), all.size());
}

// The pairs of counts lie around the point where the usual numbering runs out. Type ids start at
// 6601, so 199 types end at 6799, while a 200th would take 6800, the usual id of the "no position"
// entry. From there on the position ids have to give way.
TEST(PlanMenu, IdsStayDistinctWhateverTheCounts) {
    for (const auto& [types, positions] :
         {std::pair<std::size_t, std::size_t>{3, 2}, {199, 1}, {200, 3}, {201, 4}, {450, 300}}) {
        const PlanMenuIds ids(types, positions);
        // One set collects the ids of all entries. An insert that reports false means two menu
        // entries share an id, and a click on one would run the other.
        std::set<int> seen{ids.AllFixtures(), ids.NoPosition()};
        EXPECT_EQ(ids.Decode(ids.AllFixtures()).action, PlanMenuAction::AllFixtures);
        EXPECT_EQ(ids.Decode(ids.NoPosition()).action, PlanMenuAction::NoPosition);
        for (std::size_t i = 0; i < types; ++i) {
            EXPECT_TRUE(seen.insert(ids.FixtureType(i)).second) << types << " type " << i;
            const PlanMenuChoice choice = ids.Decode(ids.FixtureType(i));
            EXPECT_EQ(choice.action, PlanMenuAction::FixtureType);
            EXPECT_EQ(choice.index, i);
        }
        for (std::size_t i = 0; i < positions; ++i) {
            EXPECT_TRUE(seen.insert(ids.Position(i)).second) << types << " position " << i;
            const PlanMenuChoice choice = ids.Decode(ids.Position(i));
            EXPECT_EQ(choice.action, PlanMenuAction::Position) << types << " position " << i;
            EXPECT_EQ(choice.index, i);
        }
        // One past the last position must decode to nothing, or a stray id would give an index
        // beyond the list of positions.
        EXPECT_EQ(ids.Decode(ids.Position(positions)).action, PlanMenuAction::Nothing);
    }
    // While the types fit, the ids are the familiar ones.
    const PlanMenuIds small(3, 2);
    EXPECT_EQ(small.FixtureType(0), 6601);
    EXPECT_EQ(small.NoPosition(), 6800);
    EXPECT_EQ(small.Position(1), 6802);
}

TEST(PlanMenu, PositionEntriesSelectTheirFixturesBesideManyTypes) {
    MvrScene scene;
    // Each fixture gets its own type, which makes 201 types and goes past the range where the
    // usual ids fit. Numbering the names from 1000 gives them all four digits, so text order
    // equals number order and type index 200 belongs to "f200". The remainder by 3 gives no
    // position, LX1 and LX2 67 fixtures each.
    for (int i = 0; i < 201; ++i) {
        Fixture fixture;
        fixture.uuid = "f" + std::to_string(i);
        fixture.typeName = "Type " + std::to_string(1000 + i);
        fixture.positionName = i % 3 == 0 ? "" : (i % 3 == 1 ? "LX1" : "LX2");
        scene.fixtures[fixture.uuid] = fixture;
    }
    const PlanFixtureMenu menu = BuildPlanFixtureMenu(scene);
    ASSERT_EQ(menu.types.size(), 201u);
    EXPECT_EQ(menu.positions, (std::vector<std::string>{"LX1", "LX2"}));
    EXPECT_TRUE(menu.someWithoutPosition);
    // The expected set comes from a plain scan of the scene, independent of the menu's own lists
    // and ids.
    const auto all = [&](const std::string& position) {
        std::set<std::string> expected;
        for (const auto& [uuid, fixture] : scene.fixtures) {
            if (fixture.positionName == position)
                expected.insert(uuid);
        }
        return expected;
    };
    // The marker "(none)" keeps an id that means nothing to the menu apart from a valid choice
    // that selects no fixtures; both would otherwise look like an empty set.
    const auto chosen = [&](int id) {
        const auto list = PlanFixtureMenuSelection(scene, menu, id);
        return list ? std::set<std::string>(list->begin(), list->end()) : std::set<std::string>{"(none)"};
    };
    EXPECT_EQ(chosen(menu.ids.NoPosition()), all(""));
    EXPECT_EQ(chosen(menu.ids.Position(0)), all("LX1"));
    EXPECT_EQ(chosen(menu.ids.Position(1)), all("LX2"));
    EXPECT_EQ(chosen(menu.ids.FixtureType(200)), (std::set<std::string>{"f200"}));
    EXPECT_EQ(chosen(menu.ids.AllFixtures()).size(), 201u);
    EXPECT_EQ(chosen(1), (std::set<std::string>{"(none)"}));

    // Every fixture placed: "No position" still empties the selection.
    for (auto& [uuid, fixture] : scene.fixtures)
        fixture.positionName = "LX1";
    const PlanFixtureMenu placed = BuildPlanFixtureMenu(scene);
    EXPECT_FALSE(placed.someWithoutPosition);
    const auto none = PlanFixtureMenuSelection(scene, placed, placed.ids.NoPosition());
    // The answer has to exist and be empty. No answer at all would mean the id wasn't recognised,
    // and a caller could then leave the old selection standing.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

}  // namespace
