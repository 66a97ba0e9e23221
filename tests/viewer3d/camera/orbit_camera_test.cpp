// The orbit camera's limits and zoom, the fit of its view to the scene's
// boxes, and the viewport rules that need no window: antialiasing level,
// export angle, horizon height and the context menu's ids.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include <GL/glu.h>

#include "viewer3d/camera/camera_fit.h"
#include "viewer3d/camera/orbit_camera.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/viewport/viewport_rules.h"

namespace {

// Pins camera and viewport arithmetic to worked numbers. Boxes made by Box go into the bounds
// caches of a Viewer3DController, and FitCameraToScene turns them, together with the selection,
// into a target and distance for an OrbitCamera. LookingFrom builds the matrices for a chosen
// pitch, from which HorizonNdc gets a height. The steps of the fit test share one controller and
// one camera and build on each other, so their order matters.
BoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    BoundingBox box;
    box.minX = x0;
    box.minY = y0;
    box.minZ = z0;
    box.maxX = x1;
    box.maxY = y1;
    box.maxZ = z1;
    return box;
}

TEST(OrbitCamera, ZoomScalesWithDistanceAndPassesThroughTheTarget) {
    struct Case {
        float distance;
        float steps;
        float expected;
    };
    // A step in divides by more the farther away the camera is: 30 / 1.115 = 26.906, but 400 / 1.2
    // = 333.333. Three steps out from 400 would pass the upper limit and stop at 500.
    const Case cases[] = {
        {30.0f, -1.0f, 26.906f}, {400.0f, -1.0f, 333.333f}, {30.0f, 0.0f, 30.0f}, {400.0f, 3.0f, 500.0f}};
    for (const Case& c : cases) {
        OrbitCamera camera;
        camera.SetDistance(c.distance);
        camera.Zoom(c.steps);
        EXPECT_NEAR(camera.distance, c.expected, 0.01f) << c.distance << " by " << c.steps;
        // Away from the near limit a zoom changes the distance alone and leaves the look-at point
        // in place.
        EXPECT_FLOAT_EQ(camera.targetY, 0.0f);
    }

    // Closer than the limit: the distance stays and the look-at point moves
    // forward (yaw 0, pitch 0 looks along +y).
    OrbitCamera camera;
    camera.SetOrientation(0.0f, 0.0f);
    // Just above the limit of 0.5, so that a single step in crosses it.
    camera.SetDistance(0.52f);
    camera.Zoom(-1.0f);
    EXPECT_FLOAT_EQ(camera.distance, 0.5f);
    // The step alone would end at about 0.473; the part the distance cannot take, 0.5 - 0.473 =
    // 0.027, moves the target instead.
    EXPECT_NEAR(camera.targetY, 0.027f, 0.001f);
    EXPECT_NEAR(camera.targetX, 0.0f, 1e-6f);
}

TEST(OrbitCamera, LimitsAndUpdate) {
    OrbitCamera camera;
    // The pitch is cut to 89, and the current angles follow at once, without a call to Update.
    camera.SetOrientation(12.0f, 95.0f);
    EXPECT_EQ(camera.pitch, 89.0f);
    EXPECT_EQ(camera.currentPitch, 89.0f);
    EXPECT_EQ(camera.currentYaw, 12.0f);
    camera.SetDistance(0.1f);
    EXPECT_EQ(camera.GetDistance(), 0.5f);
    camera.SetDistance(800.0f);
    EXPECT_EQ(camera.GetDistance(), 500.0f);
    camera.Orbit(400.0f, -200.0f);
    camera.Pan(1.0f, 2.0f);
    // Orbit and Pan change the wanted values; after one short Update the current ones equal them
    // exactly.
    camera.Update(0.016f);
    EXPECT_EQ(camera.currentYaw, camera.yaw);
    EXPECT_EQ(camera.currentPitch, -89.0f);
    EXPECT_EQ(camera.currentTargetX, camera.targetX);
    // Pan's second argument moves the target along z in full, even at this steep pitch.
    EXPECT_EQ(camera.currentTargetZ, 2.0f);
}

TEST(FitCameraToScene, FramesTheSelectionOrEverything) {
    Viewer3DController controller;
    OrbitCamera camera;
    camera.SetOrientation(0.0f, 0.0f);
    camera.SetTarget(3.0f, 4.0f, 5.0f);

    // Nothing to frame: false and the camera untouched.
    EXPECT_FALSE(FitCameraToScene(controller, 1600, 900, camera));
    EXPECT_EQ(camera.targetX, 3.0f);
    // 30 is the distance of a new camera, which the failed fit has not touched.
    EXPECT_EQ(camera.GetDistance(), 30.0f);

    controller.GetFixtureBoundsCache()["cube"] = Box(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
    // The cube is now in the cache, so it is the size of the viewport that makes these two calls
    // fail.
    EXPECT_FALSE(FitCameraToScene(controller, 0, 900, camera));
    EXPECT_FALSE(FitCameraToScene(controller, 1600, -1, camera));
    ASSERT_TRUE(FitCameraToScene(controller, 1600, 900, camera));
    // At a vertical angle of 45 degrees the cube's half height needs 0.5 / tan(22.5) = 1.207 to
    // its near face, plus 0.5 to its centre: 1.707. The expected distance is about 3 percent more,
    // which leaves a margin.
    EXPECT_NEAR(camera.GetDistance(), 1.758f, 0.001f);
    // The current target is checked too: the fit takes effect without an Update.
    EXPECT_NEAR(camera.currentTargetX, 0.0f, 1e-6f);
    EXPECT_NEAR(camera.targetZ, 0.0f, 1e-6f);
    EXPECT_EQ(camera.yaw, 0.0f);
    EXPECT_EQ(camera.pitch, 0.0f);

    // A far truss selected: only its box is framed. A selected UUID without
    // a box frames everything.
    controller.GetTrussBoundsCache()["truss"] = Box(10.0f, 0.0f, 0.0f, 12.0f, 0.0f, 0.0f);
    controller.SetSelectedUuids({"truss"});
    ASSERT_TRUE(FitCameraToScene(controller, 1600, 900, camera));
    // Middle of the truss box alone: (10 + 12) / 2. The box has no extent in y or z, and the fit
    // still succeeds.
    EXPECT_NEAR(camera.targetX, 11.0f, 1e-5f);
    controller.SetSelectedUuids({"gone"});
    ASSERT_TRUE(FitCameraToScene(controller, 1600, 900, camera));
    // Cube and truss together reach from -0.5 to 12 in x, and the middle of that is 5.75.
    EXPECT_NEAR(camera.targetX, 5.75f, 1e-5f);
}

TEST(ViewportRules, AntialiasLevelRoundsAndClamps) {
    // Halves round up, as 1.5 gives 2, and the result stays within 0 to 2. A value that is not a
    // number gives 0.
    const std::pair<float, int> cases[] = {{5.0f, 2}, {-1.0f, 0}, {1.5f, 2}, {0.49f, 0}, {1.0f, 1}, {NAN, 0}};
    for (const auto& [value, level] : cases) {
        EXPECT_EQ(AntialiasLevelFromSetting(value), level) << value;
    }
}

TEST(ViewportRules, ExportAngleKeepsTheHorizontalExtent) {
    // Beyond 16:9 the tangent of half the angle grows with the aspect ratio. 3200 x 900 is twice
    // as wide as 16:9, so 2 * tan(22.5) = 0.828 and the angle is 79.3. Narrower and empty images
    // keep 45 degrees, and 170 is the upper limit.
    const struct {
        int w, h;
        double degrees;
    } cases[] = {{3200, 900, 79.3},  {2560, 1080, 57.8}, {1000, 1000, 45.0},
                 {1920, 1080, 45.0}, {0, 0, 45.0},       {100000, 10, 170.0}};
    for (const auto& c : cases) {
        EXPECT_NEAR(ExportFieldOfViewDegrees(c.w, c.h), c.degrees, 0.05) << c.w << "x" << c.h;
    }
}

// Derives the forward, side and up vectors from the eye position in the way gluLookAt does, and
// stores both matrices column by column. The pitch must stay short of 90 degrees: there the view
// runs parallel to the up axis, the side vector shrinks to nothing and cannot be normalised.
ViewMatrices LookingFrom(double pitchDegrees) {
    ViewMatrices m;
    m.viewport = {0, 0, 800, 600};
    // Projection and look-at built as OpenGL would, without a context.
    const double pi = std::acos(-1.0);
    // Cotangent of half the 45 degree vertical angle; dividing it by the aspect ratio gives the
    // horizontal scale.
    const double f = 1.0 / std::tan(22.5 * pi / 180.0);
    const double aspect = 800.0 / 600.0;
    const double n = 0.05;
    const double far = 2000.0;
    m.projection = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + n) / (n - far), -1, 0, 0, 2 * far * n / (n - far), 0};
    // Eye at distance 30 from the origin, yaw 0: (0, -30 cos p, 30 sin p).
    const double p = pitchDegrees * pi / 180.0;
    const double eye[3] = {0.0, -30.0 * std::cos(p), 30.0 * std::sin(p)};
    double fw[3] = {-eye[0], -eye[1], -eye[2]};
    const double fl = std::sqrt(fw[0] * fw[0] + fw[1] * fw[1] + fw[2] * fw[2]);
    for (double& v : fw)
        v /= fl;
    const double up[3] = {0, 0, 1};
    double s[3] = {fw[1] * up[2] - fw[2] * up[1], fw[2] * up[0] - fw[0] * up[2], fw[0] * up[1] - fw[1] * up[0]};
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& v : s)
        v /= sl;
    const double u[3] = {s[1] * fw[2] - s[2] * fw[1], s[2] * fw[0] - s[0] * fw[2], s[0] * fw[1] - s[1] * fw[0]};
    m.modelview = {s[0], u[0], -fw[0], 0, s[1], u[1], -fw[1], 0, s[2], u[2], -fw[2], 0, 0, 0, 0, 1};
    // The last column moves the eye to the origin, after the rotation. The third entry has no
    // minus sign because its row already holds the negated forward vector: here it comes to -30,
    // so the world origin lies 30 in front of the camera.
    m.modelview[12] = -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]);
    m.modelview[13] = -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]);
    m.modelview[14] = fw[0] * eye[0] + fw[1] * eye[1] + fw[2] * eye[2];
    return m;
}

TEST(ViewportRules, HorizonFollowsThePitch) {
    // Looking down as far as the camera goes no ring point is on screen:
    // the fallback height.
    EXPECT_FLOAT_EQ(HorizonNdc(LookingFrom(89.0)), -0.05f);
    ViewMatrices flat = LookingFrom(0.0);
    EXPECT_NEAR(HorizonNdc(flat), 0.0f, 0.02f);
    // Looking down 10 degrees puts the far ring above the middle.
    const float tilted = HorizonNdc(LookingFrom(10.0));
    // For a ring infinitely far away the height would be tan(10) / tan(22.5) = 0.176 / 0.414,
    // about 0.43, which lies within these bounds.
    EXPECT_GT(tilted, 0.3f);
    EXPECT_LE(tilted, 0.85f);
    // Index 3 is the viewport height; with a height of zero the fallback is returned as well.
    flat.viewport[3] = 0;
    EXPECT_FLOAT_EQ(HorizonNdc(flat), -0.05f);
}

TEST(ViewportRules, MenuIdsStayDistinctForLongLists) {
    // Customary ids for short lists.
    const ViewportMenuIds small(3, 2);
    EXPECT_EQ(small.FixtureType(0), 6901);
    EXPECT_EQ(small.NoPosition(), 7100);
    EXPECT_EQ(small.Position(1), 7102);
    EXPECT_EQ(small.RenderStyle(0), 7200);
    EXPECT_EQ(small.ExportImage(), 7208);

    // With the first type id fixed at 6901, 250 types would run to 7150, past the 7100 that short
    // lists use for NoPosition. The later ids have to move up for long lists.
    const ViewportMenuIds ids(250, 120);
    std::set<int> seen{ids.AllFixtures(), ids.NoPosition(), ids.ExportImage()};
    for (std::size_t i = 0; i < 250; ++i)
        seen.insert(ids.FixtureType(i));
    for (std::size_t i = 0; i < 120; ++i)
        seen.insert(ids.Position(i));
    for (int s = 0; s < 8; ++s)
        seen.insert(ids.RenderStyle(s));
    // A set drops repeated ids, so its size reaches the full 381 only if no two entries share one.
    EXPECT_EQ(seen.size(), 3u + 250u + 120u + 8u);

    // Uses the last type and the last position, where a wrong range limit would show first.
    // Entries without a list behind them decode to index 0, and so does the unknown id 6000.
    const struct {
        int id;
        ViewportMenuAction action;
        std::size_t index;
    } decoded[] = {{ids.FixtureType(249), ViewportMenuAction::FixtureType, 249},
                   {ids.Position(119), ViewportMenuAction::Position, 119},
                   {ids.NoPosition(), ViewportMenuAction::NoPosition, 0},
                   {ids.RenderStyle(3), ViewportMenuAction::RenderStyle, 3},
                   {ids.ExportImage(), ViewportMenuAction::ExportImage, 0},
                   {ids.AllFixtures(), ViewportMenuAction::AllFixtures, 0},
                   {6000, ViewportMenuAction::Nothing, 0}};
    for (const auto& d : decoded) {
        const ViewportMenuChoice choice = ids.Decode(d.id);
        EXPECT_EQ(choice.action, d.action) << d.id;
        EXPECT_EQ(choice.index, d.index) << d.id;
    }
}

}  // namespace
