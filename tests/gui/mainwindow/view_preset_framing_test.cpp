// The top, front and side presets of the real main window on the festival
// rig imported through Import MVR at 1366 x 768: each frames the rig's
// bounds as seen from its side, every corner of the box of all items inside
// the 45 degree view and the outermost close to the view's edge (a small
// margin, not a speck and not a crop).
#include "tests/gui/mainwindow/main_window_fixture.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "viewer3d/contexts/viewer3d_contexts.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

constexpr const char* kFestival = "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr";

using Vec = std::array<double, 3>;

double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The largest of |x| / half width and |y| / half height over the corners of
// the box of every item (1 = on the view's edge), and the nearest corner's
// depth in front of the eye.
struct Reach {
    double reach = 0.0;
    double nearestDepth = DBL_MAX;
};

Reach ReachOfScene(Viewer3DPanel& panel) {
    const OrbitCamera& camera = panel.GetCamera();
    float ex = 0.0f, ey = 0.0f, ez = 0.0f;
    camera.GetEye(ex, ey, ez);
    const Vec eye{ex, ey, ez};
    Vec f{camera.currentTargetX - ex, camera.currentTargetY - ey, camera.currentTargetZ - ez};
    const double fl = std::sqrt(Dot(f, f));
    f = {f[0] / fl, f[1] / fl, f[2] / fl};
    Vec r{f[1], -f[0], 0.0};
    const double rl = std::sqrt(Dot(r, r));
    r = rl > 1e-9 ? Vec{r[0] / rl, r[1] / rl, 0.0}
                  : Vec{std::cos(camera.currentYaw * std::acos(-1.0) / 180.0),
                        std::sin(camera.currentYaw * std::acos(-1.0) / 180.0), 0.0};
    const Vec u{r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    const wxSize size = panel.GetClientSize();
    const double tv = std::tan(22.5 * std::acos(-1.0) / 180.0);
    const double th = tv * size.GetWidth() / size.GetHeight();
    BoundingBox all;
    for (const BoundsCache* map :
         {&panel.GetController().GetSceneObjectBounds(), &panel.GetController().GetFixtureBounds(),
          &panel.GetController().GetTrussBounds()}) {
        for (const auto& [uuid, box] : *map) {
            all.minX = std::min(all.minX, box.minX);
            all.minY = std::min(all.minY, box.minY);
            all.minZ = std::min(all.minZ, box.minZ);
            all.maxX = std::max(all.maxX, box.maxX);
            all.maxY = std::max(all.maxY, box.maxY);
            all.maxZ = std::max(all.maxZ, box.maxZ);
        }
    }
    Reach result;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec v{((corner & 1) ? all.maxX : all.minX) - eye[0], ((corner & 2) ? all.maxY : all.minY) - eye[1],
                    ((corner & 4) ? all.maxZ : all.minZ) - eye[2]};
        const double depth = Dot(v, f);
        result.nearestDepth = std::min(result.nearestDepth, depth);
        result.reach =
            std::max({result.reach, std::fabs(Dot(v, r)) / (depth * th), std::fabs(Dot(v, u)) / (depth * tv)});
    }
    return result;
}

class ViewPresetFraming : public mwtest::RealProjectIoFixture {};

TEST_F(ViewPresetFraming, EachPresetShowsTheWholeFestivalRigWithASmallMargin) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, kFestival);
    frame->SetSize(0, 0, 1366, 768);
    files.Answer(PathToUtf8String(file));
    Command(cmd::ImportMvr);
    ASSERT_EQ(config.GetScene().fixtures.size(), 146u);
    Viewer3DPanel* viewport = frame->GetViewport3D();
    ASSERT_NE(viewport, nullptr);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !scene_views::IsPending() && viewport->IsShownOnScreen(); }, 500));
    shelltest::Pump(5);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !viewport->GetController().GetFixtureBounds().empty(); }, 500));

    struct Preset {
        int command;
        const char* name;
    };
    for (const Preset& preset :
         {Preset{cmd::ViewTop, "top"}, Preset{cmd::ViewFront, "front"}, Preset{cmd::ViewSide, "side"}}) {
        SCOPED_TRACE(preset.name);
        // From wherever the camera was.
        viewport->GetCamera().SetTarget(-80.0f, 40.0f, 0.0f);
        viewport->GetCamera().SetDistance(3.0f);
        Command(preset.command);
        shelltest::Pump(2);
        const Reach reach = ReachOfScene(*viewport);
        std::printf("%s preset: outermost corner at %.3f of the half view, nearest %.2f m in front\n", preset.name,
                    reach.reach, reach.nearestDepth);
        EXPECT_GT(reach.nearestDepth, 0.0);
        EXPECT_LE(reach.reach, 1.0);
        EXPECT_GT(reach.reach, 0.9);
    }
}

}  // namespace
