// The plain fills of a 3D frame drawn together from world-space buffers
// against the same frame with every fill drawn on its own with its back
// faces (as before): the same pixels in every render style, with hover,
// selection and a mirrored placement, while the hover moves and an item
// moves; a plan's deferred fixture draws merged once they repeat; and which
// meshes may leave their back faces out.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/scene/primitive_mesh.h"
#include "gdtf_test_archives.h"
#include "gl_test_fixture.h"
#include "tests/viewer3d/resources/resource_test_tree.h"
#include "test_support.h"
#include "viewer3d/renderer/merged_fills.h"
#include "viewer3d/renderer/mesh_gpu.h"
#include "viewer3d/renderer/render_frame.h"
#include "viewer3d/renderer/scene_geometry_renderer.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

MvrScene& Scene() { return ConfigManager::Get().GetScene(); }

Matrix At(float x, float y, float z) {
    Matrix m;
    m.o = {x, y, z};
    return m;
}

Matrix Rotated(float degreesZ, float degreesX, const Matrix& base) {
    Matrix m = base;
    const float z = degreesZ * 3.14159265358979f / 180.0f, x = degreesX * 3.14159265358979f / 180.0f;
    // Rz * Rx
    m.u = {std::cos(z), std::sin(z), 0.0f};
    m.v = {-std::sin(z) * std::cos(x), std::cos(z) * std::cos(x), std::sin(x)};
    m.w = {std::sin(z) * std::sin(x), -std::cos(z) * std::sin(x), std::cos(x)};
    return m;
}

// A rig of fixtures whose parts are a closed box, a closed cylinder, a
// sphere (drawn unlit, as a lens) and an open tray (a box without a side),
// one of them mirrored, a fixture without a file (its cube), a row of 36
// more behind and two scene objects (their cubes) in the same planes.
class SmallRig {
public:
    SmallRig() : scene_(Scene()), style_(ConfigManager::Get().GetValue("viewer3d_render_style").value_or("standard")) {
        gdtftest::WriteZip(tree_.BasePath() / "parts.gdtf", {{"description.xml", "x"}});
        Scene().Clear();
        Scene().basePath = PathToUtf8String(tree_.BasePath());
        controller_.SetResourceReaders({}, [](const std::string&, std::vector<GdtfModelPart>& parts, std::string&) {
            parts.clear();
            Mesh tray = BuildBoxMesh(260, 180, 60);
            tray.indices.resize(tray.indices.size() - 6);  // one side open
            const Mesh meshes[] = {BuildBoxMesh(300, 200, 120), BuildCylinderMesh(90, 250, 14),
                                   BuildSphereMesh(80, 6, 10), tray};
            for (int i = 0; i < 4; ++i) {
                GdtfModelPart part;
                *part.mesh = meshes[i];
                part.worldMatrix = Rotated(25.0f * i, 20.0f * i, At(0.07f * i, 0.05f * i, 0.06f * i - 0.1f));
                part.isLens = i == 2;
                parts.push_back(part);
            }
            return true;
        });
        Matrix mirrored = At(-700, 500, 3500);
        mirrored.u = {-1.0f, 0.0f, 0.0f};
        Add("a", "parts.gdtf", Rotated(30.0f, 0.0f, At(0, 0, 4000)), "1.001");
        Add("b", "parts.gdtf", Rotated(-50.0f, 40.0f, At(700, 300, 4100)), "2.001");
        Add("c", "parts.gdtf", Rotated(10.0f, -35.0f, At(-500, -600, 3900)), "3.001");
        Add("d", "parts.gdtf", mirrored, "4.001");
        Add("e", "absent.gdtf", At(600, -500, 4200), "5.001");
        // A row behind, so that one item is a small part of the frame.
        for (int i = 0; i < 36; ++i) {
            Add("g" + std::to_string(i), "parts.gdtf",
                Rotated(10.0f * i, 5.0f * i, At(-2600 + 150 * i, 1800 + 40 * (i % 5), 3000 + 25 * i)), "");
        }
        SceneObject roof;
        roof.uuid = "o";
        roof.name = "Roof";
        roof.transform = At(-200, 900, 4600);
        Scene().sceneObjects[roof.uuid] = roof;
        // Overlapping it in its planes: in a plan the later one's outline
        // shows over the earlier one's fill.
        roof.uuid = "p";
        roof.transform = At(-80, 980, 4600);
        Scene().sceneObjects[roof.uuid] = roof;
        console_sink::ScopedHandler quiet([](const std::string&) {});
        controller_.UpdateResourcesIfDirty();
    }
    ~SmallRig() {
        controller_.ReleaseGpuObjects();
        Scene() = scene_;
        ConfigManager::Get().SetValue("viewer3d_render_style", style_);
    }

    Viewer3DController& Controller() { return controller_; }
    SceneGeometryRenderer& Geometry() { return controller_.GetGeometryRenderer(); }
    const MergedFills& Merged() { return controller_.GetGeometryRenderer().GetMergedFills(); }

    // One 3D frame of the style from above and aside, read back.
    testsupport::RgbaImage Frame(testsupport::GlTestContext& gl, const std::string& style, bool merged) {
        ConfigManager::Get().SetValue("viewer3d_render_style", style);
        Geometry().SetMergedFillsEnabled(merged);
        gl.Clear(0.1f, 0.1f, 0.1f);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, double(gl.width()) / gl.height(), 0.05, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(2.2, -2.6, 6.8, 0.0, 0.0, 4.0, 0, 0, 1);
        glEnable(GL_DEPTH_TEST);
        const Viewer3DRenderStyle s = RenderStyleFromText(style);
        controller_.RenderScene(s == Viewer3DRenderStyle::Wireframe, RenderModeForStyle(s), Viewer2DView::Top, true, 0,
                                0.35f, 0.35f, 0.35f, false, false, false);
        return gl.ReadPixels();
    }

    // One top plan of the mode, 2.4 m across, read back.
    testsupport::RgbaImage Plan(testsupport::GlTestContext& gl, Viewer2DRenderMode mode, bool merged) {
        Geometry().SetMergedFillsEnabled(merged);
        gl.Clear(0.1f, 0.1f, 0.1f);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1.6, 1.6, -1.2, 1.2, -100.0, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
        glEnable(GL_DEPTH_TEST);  // as the plan panel draws
        controller_.RenderScene(true, mode, Viewer2DView::Top, false, 0, 0.35f, 0.35f, 0.35f, false, true, false);
        const testsupport::RgbaImage image = gl.ReadPixels();
        glDisable(GL_DEPTH_TEST);
        return image;
    }

    void Move(const std::string& uuid, const Matrix& m) { Scene().fixtures[uuid].transform = m; }

private:
    void Add(const std::string& uuid, const std::string& spec, const Matrix& m, const std::string& address) {
        Fixture fixture;
        fixture.uuid = uuid;
        fixture.typeName = spec;
        fixture.gdtfSpec = spec;
        fixture.layer = uuid.substr(0, 1);
        fixture.address = address;
        fixture.transform = m;
        Scene().fixtures[uuid] = fixture;
    }

    MvrScene scene_;
    std::string style_;
    resourcetest::ResourceTree tree_;
    Viewer3DController controller_;
};

// At most one pixel in a thousand further than 24 levels apart in a channel:
// the same picture but for pixels where a triangle edge falls a rounding
// step the other way, and for the edges of a lit highlight in the flat
// styles, where the polygon offset of a fill pulled a steep back face over
// the front ones before its back faces were left out.
constexpr int kTolerance = 24;
constexpr double kShare = 0.001;

TEST(MergedFillsGl, EveryStyleDrawsThePixelsOfTheFillsOneByOne) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 300);
    for (const bool buffers : {true, false}) {
        SetGpuBufferSupportOverride(buffers ? std::nullopt : std::optional<bool>(false));
        SmallRig rig;
        rig.Controller().SetHoveredUuid("b");
        rig.Controller().SetSelectedUuids({"c", "e"});
        for (const char* style : {"standard", "white", "white_model", "textured", "wireframe", "by_device_type",
                                  "by_layer", "by_universe"}) {
            SCOPED_TRACE(std::string(style) + (buffers ? ", buffers" : ", immediate"));
            const testsupport::RgbaImage before = rig.Frame(gl, style, false);
            EXPECT_GT(before.CountOffColor({26, 26, 26, 255}, 0), 3000u);
            rig.Frame(gl, style, true);  // notes the fills
            rig.Frame(gl, style, true);  // builds the buffers
            const std::uint64_t merged = rig.Merged().MergedDrawCount();
            const testsupport::RgbaImage after = rig.Frame(gl, style, true);
            EXPECT_LE(after.ShareDifferentFrom(before, kTolerance), kShare);
            const bool fills = std::string(style) != "wireframe";
            EXPECT_EQ(rig.Merged().MergedDrawCount() > merged, buffers && fills);
        }
    }
    SetGpuBufferSupportOverride(std::nullopt);
}

// With nothing built (a new scene, new meshes) the first frame builds the
// buffers from its own fills (a selected item's colour too) and draws every
// fill from them, with the pixels of the fills drawn one by one; a frame
// after new meshes builds again at once.
TEST(MergedFillsGl, TheFirstFrameOfNewMeshesDrawsFromBuffersBuiltAtOnce) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 300);
    SmallRig rig;
    rig.Controller().SetSelectedUuids({"c"});
    const testsupport::RgbaImage own = rig.Frame(gl, "standard", false);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first frame" : "after new meshes");
        const std::uint64_t builds = rig.Merged().BuildCount();
        const std::uint64_t merged = rig.Merged().MergedDrawCount();
        const std::uint64_t direct = rig.Merged().DirectDrawCount();
        const testsupport::RgbaImage first = rig.Frame(gl, "standard", true);
        EXPECT_EQ(rig.Merged().BuildCount(), builds + 1);
        EXPECT_GT(rig.Merged().MergedDrawCount(), merged);
        EXPECT_EQ(rig.Merged().DirectDrawCount(), direct) << "no fill on its own";
        EXPECT_LE(first.ShareDifferentFrom(own, kTolerance), kShare);
        rig.Geometry().InvalidateMergedFills();
    }
}

TEST(MergedFillsGl, HoverAndMovesDrawOnTheirOwnWithoutBuildingAgain) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 300);
    SmallRig rig;
    rig.Frame(gl, "standard", true);
    rig.Frame(gl, "standard", true);
    const std::uint64_t builds = rig.Merged().BuildCount();
    ASSERT_EQ(builds, 1u);

    struct Step {
        const char* what;
        std::string hovered;
        std::vector<std::string> selected;
        bool move;
        std::uint64_t ownDraws;  // fills drawn on their own in the frame
    };
    const Step steps[] = {
        {"hover a", "a", {}, false, 4},
        {"hover the mirrored d", "d", {}, false, 4},
        {"select a and b", "", {"a", "b"}, false, 8},
        {"move c", "", {}, true, 4},
        {"nothing", "", {}, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        rig.Controller().SetHoveredUuid(step.hovered);
        rig.Controller().SetSelectedUuids({step.selected.begin(), step.selected.end()});
        if (step.move)
            rig.Move("c", Rotated(80.0f, 10.0f, At(-300, -700, 3950)));
        const testsupport::RgbaImage before = rig.Frame(gl, "standard", false);
        const std::uint64_t own = rig.Merged().DirectDrawCount();
        const testsupport::RgbaImage after = rig.Frame(gl, "standard", true);
        EXPECT_EQ(rig.Merged().DirectDrawCount() - own, step.ownDraws);
        EXPECT_LE(after.ShareDifferentFrom(before, kTolerance), kShare);
        if (step.move) {
            rig.Move("c", Rotated(10.0f, -35.0f, At(-500, -600, 3900)));
        }
    }
    EXPECT_EQ(rig.Merged().BuildCount(), builds);
}

TEST(MergedFillsGl, PlanDrawsMergedWhenAFlushRepeatsWithTheSamePixels) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 300);
    SmallRig rig;
    rig.Controller().SetSelectionHighlightEnabled(true);
    rig.Controller().SetHoveredUuid("b");
    rig.Controller().SetSelectedUuids({"c", "e"});
    SceneGeometryRenderer& geometry = rig.Geometry();
    for (const Viewer2DRenderMode mode : {Viewer2DRenderMode::White, Viewer2DRenderMode::ByDeviceType,
                                          Viewer2DRenderMode::ByLayer, Viewer2DRenderMode::Wireframe}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const testsupport::RgbaImage before = rig.Plan(gl, mode, false);
        EXPECT_GT(before.CountOffColor({26, 26, 26, 255}, 0), 3000u);
        const std::uint64_t merged = geometry.GetMergedPlanFlushCount();
        const testsupport::RgbaImage first = rig.Plan(gl, mode, true);  // seen once: item by item
        EXPECT_EQ(geometry.GetMergedPlanFlushCount(), merged);
        EXPECT_EQ(first.ShareDifferentFrom(before, 0), 0.0);
        rig.Plan(gl, mode, true);  // seen again: built
        const testsupport::RgbaImage after = rig.Plan(gl, mode, true);
        EXPECT_EQ(geometry.GetMergedPlanFlushCount(), merged + 2);
        EXPECT_LE(after.ShareDifferentFrom(before, kTolerance), kShare);
    }
    // A change in one item (the hover moves) draws item by item again.
    rig.Controller().SetHoveredUuid("a");
    const std::uint64_t merged = geometry.GetMergedPlanFlushCount();
    const testsupport::RgbaImage moved = rig.Plan(gl, Viewer2DRenderMode::Wireframe, true);
    EXPECT_EQ(geometry.GetMergedPlanFlushCount(), merged);
    EXPECT_EQ(moved.ShareDifferentFrom(rig.Plan(gl, Viewer2DRenderMode::Wireframe, false), 0), 0.0);
}

TEST(MergedFills, ClosedOutwardMeshes) {
    // The box as the upload leaves it (its faces turned outward).
    const Mesh box = [] {
        Mesh m = BuildBoxMesh(300, 200, 120);
        FixMeshWinding(m);
        return m;
    }();
    const auto flipped = [](Mesh m) {
        for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3)
            std::swap(m.indices[t + 1], m.indices[t + 2]);
        return m;
    };
    const auto without = [](Mesh m, std::size_t triangles) {
        m.indices.resize(m.indices.size() - triangles * 3);
        return m;
    };
    const auto doubled = [](Mesh m) {
        m.indices.insert(m.indices.end(), m.indices.begin(), m.indices.begin() + 3);
        return m;
    };
    // Every triangle's own corners: closed only once equal positions are one.
    const auto split = [](const Mesh& m) {
        Mesh out;
        for (const std::uint32_t i : m.indices) {
            out.indices.push_back(std::uint32_t(out.vertices.size() / 3));
            out.vertices.insert(out.vertices.end(), m.vertices.begin() + i * 3, m.vertices.begin() + i * 3 + 3);
        }
        return out;
    };
    Mesh plane;
    plane.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    plane.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};  // both sides: closed but flat
    const struct {
        const char* what;
        Mesh mesh;
        bool closed;
    } cases[] = {
        {"box", box, true},
        {"cylinder", BuildCylinderMesh(90, 250, 14), true},
        {"box split at every corner", split(box), true},
        {"inside-out box", flipped(box), false},
        {"box without a side", without(box, 2), false},
        {"box with a triangle twice", doubled(box), false},
        {"two-sided plane", plane, false},
        {"nothing", Mesh{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsClosedOutwardMesh(c.mesh), c.closed) << c.what;
}

// The buffers hold each corner's normal in 16-bit steps: a lit fill drawn
// from them keeps the very shade levels of the fill drawn on its own (a
// coarser normal moves whole lit faces by a level), but for the pixels where
// an edge falls a rounding step the other way.
TEST(MergedFillsGl, LitFillsFromTheBuffersKeepEveryShadeLevel) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 300);
    SmallRig rig;
    for (const char* style : {"standard", "white", "textured"}) {
        SCOPED_TRACE(style);
        const testsupport::RgbaImage own = rig.Frame(gl, style, false);
        rig.Frame(gl, style, true);  // notes the fills
        rig.Frame(gl, style, true);  // builds the buffers
        const std::uint64_t merged = rig.Merged().MergedDrawCount();
        const testsupport::RgbaImage fromBuffers = rig.Frame(gl, style, true);
        EXPECT_GT(rig.Merged().MergedDrawCount(), merged);
        EXPECT_LE(fromBuffers.ShareDifferentFrom(own, 0), 0.002);
    }
}

}  // namespace
