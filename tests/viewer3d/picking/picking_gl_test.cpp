// Hit tests on frames drawn into a framebuffer object: hover over drawn
// surfaces and over the background, nested boxes, trusses, rubber bands,
// culling by projected size and boxes behind the eye.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/config/config_manager.h"
#include "gl_test_fixture.h"
#include "tests/viewer3d/picking/label_pick_test_scene.h"
#include "viewer3d/picking/pick_geometry.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

using labeltest::AddFixture;
using labeltest::Box;
using labeltest::ConfigGuard;

// Overload that also gives the fixture a box, in metres, in the controller's bounds cache. The
// tests can then pick without loading a model. Both maps must use the same uuid.
void AddFixture(Viewer3DController& controller, const std::string& uuid, const std::string& name, int id,
                const std::string& address, const BoundingBox& box) {
    AddFixture(uuid, name, id, address);
    controller.GetFixtureBoundsCache()[uuid] = box;
}

// Looking straight down from 10 m above the origin.
void TopCamera(int width, int height) {
    // Must run before ProjectCentre and the picks, which work with the matrices set here. At 400 x
    // 300 a metre is about 36 pixels at z = 0 and 40 at z = 1.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, double(width) / height, 0.5, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Up is +y because the view runs along z; an up vector along z would be parallel to it and
    // give no valid matrix.
    gluLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
    // With the depth test off OpenGL writes no depth either, so drawn boxes would leave the depth
    // buffer at its cleared value.
    glEnable(GL_DEPTH_TEST);
}

// Draws six quads: two sides on each of three axes. Both sides of an axis are walked in the same
// direction, so one of them winds clockwise seen from outside, and face culling has to be off for
// all six to appear.
void DrawSolidBox(const BoundingBox& b) {
    const float x[2] = {b.minX, b.maxX}, y[2] = {b.minY, b.maxY}, z[2] = {b.minZ, b.maxZ};
    glColor3f(0.8f, 0.4f, 0.2f);
    glBegin(GL_QUADS);
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            for (int corner = 0; corner < 4; ++corner) {
                // Corners 0 to 3 give (a, c) = (0,0), (1,0), (1,1), (0,1), a walk around the edge;
                // plain counting order would make the quad cross itself.
                const int a = corner == 1 || corner == 2, c = corner >= 2;
                float p[3];
                p[axis] = axis == 0 ? x[side] : axis == 1 ? y[side] : z[side];
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                p[u] = u == 0 ? x[a] : u == 1 ? y[a] : z[a];
                p[v] = v == 0 ? x[c] : v == 1 ? y[c] : z[c];
                glVertex3fv(p);
            }
        }
    }
    glEnd();
}

// Window pixel of the middle of the box's top face (maxZ), which is the surface TopCamera sees,
// not of the box's middle. For x 1.5 to 2.5 and top z = 1 in a 400 x 300 window this is x = 280,
// halfway down.
std::array<int, 2> ProjectCentre(const BoundingBox& b, int height) {
    GLdouble mv[16], pr[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    double wx = 0, wy = 0, wz = 0;
    gluProject((b.minX + b.maxX) / 2.0, (b.minY + b.maxY) / 2.0, b.maxZ, mv, pr, vp, &wx, &wy, &wz);
    // OpenGL counts window rows from the bottom and the pick calls from the top, hence the flip.
    return {static_cast<int>(wx), height - static_cast<int>(wy)};
}

struct Hit {
    bool hit = false;
    std::string label;
    std::string uuid;
};

// Starts from empty strings, so a label or uuid in the result was written by this call. The label
// position is dropped.
Hit HoverFixture(Viewer3DController& controller, int x, int y, int width, int height) {
    Hit result;
    std::array<int, 2> position{-1, -1};
    result.hit = controller.PickHoveredFixture(x, y, width, height, result.label, position, result.uuid);
    return result;
}

TEST(PickRay, SlabTestEntriesAndFaces) {
    const BoundingBox box = Box(0, 0, 0, 1, 1, 1);
    struct Case {
        const char* name;
        std::array<double, 3> origin, direction;
        bool hit;
        double entry;
    };
    // The ray from z = 5 meets the top face z = 1 after 4 units. An origin inside enters at 0, not
    // at a negative distance, and a ray running along the face x = 1 still counts as a hit while x
    // = 1.01 misses.
    const Case cases[] = {
        {"from outside", {0.5, 0.5, 5}, {0, 0, -1}, true, 4.0},
        {"origin inside", {0.5, 0.5, 0.5}, {0, 0, -1}, true, 0.0},
        {"parallel on a face", {1.0, 0.5, 5}, {0, 0, -1}, true, 4.0},
        {"parallel beside", {1.01, 0.5, 5}, {0, 0, -1}, false, 0.0},
        {"pointing away", {0.5, 0.5, 5}, {0, 0, 1}, false, 0.0},
    };
    for (const Case& c : cases) {
        PickRay ray;
        ray.origin = c.origin;
        ray.direction = c.direction;
        double entry = -1;
        EXPECT_EQ(ray.IntersectBox(box, entry), c.hit) << c.name;
        // The entry value of the missing cases is a filler and is not compared.
        if (c.hit)
            EXPECT_DOUBLE_EQ(entry, c.entry) << c.name;
    }
}

TEST(PickingGl, HoverOverSurfacesAndOverTheBackground) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 300);
    // Declared ahead of the controllers, so they are destroyed before the old scene goes back.
    ConfigGuard guard;
    const int w = gl.width(), h = gl.height();

    {  // Box B's projected centre gives B with its label.
        Viewer3DController controller;
        const BoundingBox a = Box(-2.5f, -0.5f, 0, -1.5f, 0.5f, 1), b = Box(1.5f, -0.5f, 0, 2.5f, 0.5f, 1);
        AddFixture(controller, "uuid-a", "A", 4, "1.001", a);
        AddFixture(controller, "uuid-b", "B", 5, "2.101", b);
        gl.Clear(0, 0, 0);
        TopCamera(w, h);
        DrawSolidBox(a);
        DrawSolidBox(b);
        const auto centre = ProjectCentre(b, h);
        const Hit hit = HoverFixture(controller, centre[0], centre[1], w, h);
        EXPECT_TRUE(hit.hit);
        EXPECT_EQ(hit.uuid, "uuid-b");
        EXPECT_EQ(hit.label, "B\nID: 5\n2.101");
        // 130 pixels above the centre is about 3.6 m along y at z = 0, while both boxes end at y =
        // 0.5.
        EXPECT_FALSE(HoverFixture(controller, 200, 20, w, h).hit) << "nothing there";

        // Labels off: still hit, label empty.
        for (const char* key : {"label_show_name", "label_show_id", "label_show_dmx"}) {
            ConfigManager::Get().SetFloat(key, 0.0f);
        }
        const Hit unlabelled = HoverFixture(controller, centre[0], centre[1], w, h);
        EXPECT_TRUE(unlabelled.hit);
        EXPECT_EQ(unlabelled.uuid, "uuid-b");
        EXPECT_EQ(unlabelled.label, "");
        for (const char* key : {"label_show_name", "label_show_id", "label_show_dmx"}) {
            // Switched on again here because the guard removes these keys only at the end of the
            // test.
            ConfigManager::Get().SetFloat(key, 1.0f);
        }
        // Hidden by its layer: not picked.
        ConfigManager::Get().SetHiddenLayers({"No Layer"});
        // AddFixture sets no layer, so the fixture is hidden under the name "No Layer".
        EXPECT_FALSE(HoverFixture(controller, centre[0], centre[1], w, h).hit);
        ConfigManager::Get().SetHiddenLayers({});
    }
    {  // Over the background the nearest ray entry wins, drawn or not.
        // The scene still holds uuid-a and uuid-b, but their boxes were entered only in the
        // previous controller's cache.
        Viewer3DController controller;
        AddFixture(controller, "low", "Low", 1, "", Box(-0.5f, -0.5f, 0, 0.5f, 0.5f, 1));
        AddFixture(controller, "high", "High", 2, "", Box(-0.3f, -0.3f, 2, 0.3f, 0.3f, 3));
        gl.Clear(0, 0, 0);
        TopCamera(w, h);
        // No box is drawn, so the pixel shows background. From the eye at z = 10 the ray enters
        // "high" after 7 m and "low" after 9 m.
        const Hit hit = HoverFixture(controller, w / 2, h / 2, w, h);
        EXPECT_TRUE(hit.hit);
        EXPECT_EQ(hit.uuid, "high");
    }
    {  // Of two nested boxes the one whose centre is nearer the surface point.
        Viewer3DController controller;
        const BoundingBox outer = Box(-1, -1, -1, 1, 1, 1);
        AddFixture(controller, "outer", "Outer", 1, "", outer);
        AddFixture(controller, "inner", "Inner", 2, "", Box(-0.2f, -0.2f, 0.5f, 0.2f, 0.2f, 1));
        gl.Clear(0, 0, 0);
        TopCamera(w, h);
        DrawSolidBox(outer);
        // The surface point is about (0, 0, 1): 0.25 from the inner centre at z = 0.75 and 1 from
        // the outer centre.
        EXPECT_EQ(HoverFixture(controller, w / 2, h / 2, w, h).uuid, "inner");
        // A box without size makes ProjectCentre project a single point, here on the outer top
        // face and outside the inner box, which ends at 0.2.
        const auto corner = ProjectCentre(Box(0.7f, 0.7f, 1, 0.7f, 0.7f, 1), h);
        EXPECT_EQ(HoverFixture(controller, corner[0], corner[1], w, h).uuid, "outer");
    }
}

TEST(PickingGl, TrussesShowTheirHeightAndObjectsTheirName) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 300);
    ConfigGuard guard;
    Viewer3DController controller;
    Truss truss;
    truss.uuid = "uuid-t";
    truss.name = "T";
    // Scene transforms are in millimetres and bounds in metres. The label gives the underside:
    // 5250 - 300 / 2 = 5100 mm, or 5.10 m.
    truss.transform.o = {0, 0, 5250};
    truss.heightMm = 300;
    ConfigManager::Get().GetScene().trusses[truss.uuid] = truss;
    controller.GetTrussBoundsCache()[truss.uuid] = Box(-1, -0.2f, 5.1f, 1, 0.2f, 5.4f);
    SceneObject object;
    // The name is left empty, so the label falls back to the uuid.
    object.uuid = "uuid-o";
    ConfigManager::Get().GetScene().sceneObjects[object.uuid] = object;
    controller.GetSceneObjectBoundsCache()[object.uuid] = Box(-1, -1, -1, 1, 1, 0);
    gl.Clear(0, 0, 0);
    TopCamera(gl.width(), gl.height());
    std::string label, uuid;
    std::array<int, 2> position{};
    ASSERT_TRUE(controller.PickHoveredTruss(200, 150, 400, 300, label, position, uuid));
    EXPECT_EQ(label, "T\nh = 5.10 m");
    EXPECT_NEAR(position[0], 200, 1);
    EXPECT_NEAR(position[1], 150, 1);
    // The truss lies above the object under the same pixel, yet does not hide it: each pick looks
    // at its own kind of item.
    ASSERT_TRUE(controller.PickHoveredSceneObject(200, 150, 400, 300, label, position, uuid));
    EXPECT_EQ(label, "uuid-o");
    EXPECT_FALSE(controller.PickHoveredFixture(200, 150, 400, 300, label, position, uuid));
}

TEST(PickingGl, RubberBandsAreOrderFreeAndClampedAndNothingBehindTheEyeIsPicked) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 300);
    ConfigGuard guard;
    Viewer3DController controller;
    AddFixture(controller, "left", "L", 1, "", Box(-2.5f, -0.5f, 0, -1.5f, 0.5f, 1));
    AddFixture(controller, "right", "R", 2, "", Box(1.5f, -0.5f, 0, 2.5f, 0.5f, 1));
    // The eye is at z = 10 looking down, so this box is behind it. Dividing by its negative w
    // would still put it near the window's centre.
    AddFixture(controller, "behind", "B", 3, "", Box(-0.5f, -0.5f, 20, 0.5f, 0.5f, 21));
    gl.Clear(0, 0, 0);
    TopCamera(gl.width(), gl.height());
    const auto right = ProjectCentre(Box(2, 0, 1, 2, 0, 1), gl.height());
    // The band runs 60 pixels to each side and 40 up and down, enough to hold the right box, which
    // spans about x 254 to 301, and to miss the left one.
    const auto forward =
        controller.PickFixturesInRect(right[0] - 60, right[1] - 40, right[0] + 60, right[1] + 40, 400, 300);
    const auto backward =
        controller.PickFixturesInRect(right[0] + 60, right[1] + 40, right[0] - 60, right[1] - 40, 400, 300);
    EXPECT_EQ(forward, std::vector<std::string>{"right"});
    EXPECT_EQ(backward, forward);
    std::vector<std::string> all = controller.PickFixturesInRect(-500, -500, 5000, 5000, 400, 300);
    // Sorted because the test does not depend on the order of the result.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"left", "right"}));
    // Clamped: a band wholly outside the window keeps nothing.
    EXPECT_TRUE(controller.PickFixturesInRect(500, 10, 900, 200, 400, 300).empty());
    // A point band inside a projected box keeps it.
    EXPECT_EQ(controller.PickFixturesInRect(right[0], right[1], right[0], right[1], 400, 300),
              std::vector<std::string>{"right"});

    // With a minimum size of 0 pixels, smallness cannot be what removes the box.
    const Viewer3DVisibleSet& culled = controller.BuildVisibleSet(ToViewMatrices(CaptureGLMatrices()), {}, true, 0.0f);
    EXPECT_EQ(std::count(culled.fixtures.begin(), culled.fixtures.end(), "behind"), 0);
}

TEST(PickingGl, CullingKeepsItemsSmallInOneDirectionOnly) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 300);
    ConfigGuard guard;
    Viewer3DController controller;
    // At one pixel per unit "dot" is 1.5 x 1.5 pixels, "bar" 1.5 x 40, and "off" starts at x =
    // 900, beyond the 400 pixel window.
    AddFixture(controller, "dot", "Dot", 1, "", Box(100, 100, 0, 101.5f, 101.5f, 1));
    AddFixture(controller, "bar", "Bar", 2, "", Box(200, 50, 0, 201.5f, 90, 1));
    AddFixture(controller, "off", "Off", 3, "", Box(900, 50, 0, 950, 90, 1));
    // One world unit is one pixel.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 400, 0, 300, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Captured once, so the calls below differ only in their other arguments and can repeat a
    // cache key.
    const ViewMatrices view = ToViewMatrices(CaptureGLMatrices());
    const auto sorted = [](std::vector<std::string> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    // Limit 2: the bar stays for its 40 pixel side, the dot is below the limit both ways. At limit
    // 1 the dot's 1.5 pixels are enough.
    EXPECT_EQ(sorted(controller.BuildVisibleSet(view, {}, true, 2.0f).fixtures), std::vector<std::string>{"bar"});
    EXPECT_EQ(sorted(controller.BuildVisibleSet(view, {}, true, 1.0f).fixtures),
              (std::vector<std::string>{"bar", "dot"}));
    // With culling off neither the size limit nor the window edge removes anything.
    EXPECT_EQ(sorted(controller.BuildVisibleSet(view, {}, false, 2.0f).fixtures),
              (std::vector<std::string>{"bar", "dot", "off"}));

    // Repeated keys are served from the cache; three keys in turn do not
    // push each other out.
    const std::uint64_t culls = controller.GetVisibleSetCullCount();
    // Each of these three keys was built once above, so all nine calls must leave the cull counter
    // alone.
    for (int i = 0; i < 3; ++i) {
        controller.BuildVisibleSet(view, {}, true, 2.0f);
        controller.BuildVisibleSet(view, {}, true, 1.0f);
        controller.BuildVisibleSet(view, {}, false, 2.0f);
    }
    EXPECT_EQ(controller.GetVisibleSetCullCount(), culls);
    // A hidden layer rebuilds the layer lists.
    EXPECT_TRUE(controller.BuildVisibleSet(view, {"No Layer"}, true, 2.0f).fixtures.empty());
}

}  // namespace
