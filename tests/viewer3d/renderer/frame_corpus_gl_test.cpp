// Corpus shows drawn through the renderer core: the festival rig framed from
// its bounds, and a 3DS model above 65,536 vertices through its 32-bit
// element buffer.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <map>
#include <string>

#include "core/base/path_utils.h"
#include "core/base/zip_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "gl_test_fixture.h"
#include "mvr/import/mvr_importer.h"
#include "tests/viewer3d/resources/resource_test_tree.h"
#include "test_support.h"
#include "viewer3d/loader_3ds.h"
#include "viewer3d/renderer/merged_fills.h"
#include "viewer3d/renderer/mesh_gpu.h"
#include "viewer3d/renderer/scene_geometry_renderer.h"
#include "viewer3d/renderer/render_frame.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

// Saves the scene and the render style and puts them back on destruction, which also happens when
// a failed ASSERT leaves the test early. It does not empty the scene.
class ConfigSceneGuard {
public:
    // A style that was not set comes back as an explicit "standard".
    ConfigSceneGuard()
        : scene_(ConfigManager::Get().GetScene()),
          style_(ConfigManager::Get().GetValue("viewer3d_render_style").value_or("standard")) {}
    ~ConfigSceneGuard() {
        ConfigManager::Get().GetScene() = scene_;
        ConfigManager::Get().SetValue("viewer3d_render_style", style_);
        SetGpuBufferSupportOverride(std::nullopt);
    }

private:
    MvrScene scene_;
    std::string style_;
};

// Union of the fixture, truss and object bounds. It stays empty while the caches are empty, so
// callers fill them with UpdateResourcesIfDirty first.
BoundingBox SceneBox(const Viewer3DController& controller) {
    BoundingBox box;
    for (const BoundsCache* cache :
         {&controller.GetFixtureBounds(), &controller.GetTrussBounds(), &controller.GetSceneObjectBounds()}) {
        for (const auto& [uuid, item] : *cache)
            box.Add(item);
    }
    return box;
}

// Draws one frame in the given style, seen from a corner direction above the box, and returns its
// pixels. The camera depends only on the box and the window size, so frames of the same box can be
// compared pixel by pixel.
testsupport::RgbaImage DrawFramed(testsupport::GlTestContext& gl, Viewer3DController& controller,
                                  const BoundingBox& box, const std::string& style, const testsupport::Rgba& clear) {
    ConfigManager::Get().SetValue("viewer3d_render_style", style);
    gl.Clear(clear[0] / 255.0f, clear[1] / 255.0f, clear[2] / 255.0f);
    const double cx = (box.minX + box.maxX) / 2, cy = (box.minY + box.maxY) / 2, cz = (box.minZ + box.maxZ) / 2;
    const double dx = box.maxX - box.minX, dy = box.maxY - box.minY, dz = box.maxZ - box.minZ;
    const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The eye offset (d, -d, d) has length d * sqrt(3), so the eye is 1.5 diagonals from the
    // centre: for a diagonal of 10, d is 8.66 and the distance 15. The sphere around the box needs
    // about 1.31 diagonals to fit a 45 degree view, so the rig stays inside the frame.
    const double d = 1.5 * diagonal / std::sqrt(3.0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The farthest point of the box is at most 2 diagonals from the eye, well before the far
    // plane.
    gluPerspective(45.0, double(gl.width()) / gl.height(), 0.05, 10.0 * diagonal + 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(cx + d, cy - d, cz + d, cx, cy, cz, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    const Viewer3DRenderStyle s = RenderStyleFromText(style);
    // The wireframe flag and the render mode come from the same parsed style, so they cannot
    // disagree.
    controller.RenderScene(s == Viewer3DRenderStyle::Wireframe, RenderModeForStyle(s), Viewer2DView::Top, true, 0,
                           0.35f, 0.35f, 0.35f, false, false, false);
    return gl.ReadPixels();
}

TEST(FrameCorpusGl, FestivalRigFillsPartOfTheFrameAndRepeatsItsPixels) {
    CORVALUME_CORPUS_FILE_OR_SKIP(festival, "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 640, 360);
    ConfigSceneGuard guard;
    resourcetest::ResourceTree tree;
    {
        // Messages are silenced for the import alone; the handler ends with this block.
        console_sink::ScopedHandler quiet([](const std::string&) {});
        ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(festival), false, false));
    }
    Viewer3DController controller;
    {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        // Must come before SceneBox, which reads the bounds this call works out.
        controller.UpdateResourcesIfDirty();
    }
    const BoundingBox box = SceneBox(controller);
    ASSERT_FALSE(box.IsEmpty());

    const testsupport::Rgba dark{26, 26, 26, 255};
    const testsupport::RgbaImage first = DrawFramed(gl, controller, box, "standard", dark);
    const double total = 640.0 * 360.0;
    // Of 230,400 pixels between 11,520 and 207,360 must differ from the background: fewer would
    // mean the rig is hardly drawn, more that it fills the view.
    const double share = first.CountOffColor(dark) / total;
    EXPECT_GT(share, 0.05);
    EXPECT_LT(share, 0.90);
    EXPECT_EQ(first.At(0, 0), dark);

    // Vertex array of each model after the first frame, compared below to show that later frames
    // reuse the uploads.
    std::map<std::string, std::uint32_t> vaos;
    for (const auto& [path, mesh] : controller.GetModelCache())
        vaos[path] = mesh.vao;
    // The second frame draws from the merged fills it builds; from then on
    // every frame repeats its pixels.
    const testsupport::RgbaImage second = DrawFramed(gl, controller, box, "standard", dark);
    // The two frames may take different draw paths, so 0.1 per cent of the pixels, about 230, may
    // differ beyond the tolerance of 24. The third frame takes the same path as the second and
    // must match it exactly.
    EXPECT_LE(second.ShareDifferentFrom(first, 24), 0.001);
    const testsupport::RgbaImage third = DrawFramed(gl, controller, box, "standard", dark);
    EXPECT_EQ(second.pixels, third.pixels);
    for (const auto& [path, mesh] : controller.GetModelCache()) {
        // A path that was not there after the first frame reads as 0 here, so a model uploaded
        // later fails too.
        EXPECT_EQ(mesh.vao, vaos[path]) << "not uploaded again: " << path;
    }

    const testsupport::Rgba white{255, 255, 255, 255};
    const testsupport::RgbaImage flat = DrawFramed(gl, controller, box, "white", white);
    EXPECT_EQ(flat.At(0, 0), white);
    // CountOffColor counts the pixels that are not near black; taking them from the total leaves
    // the dark outline pixels.
    EXPECT_GT(640u * 360u - flat.CountOffColor({0, 0, 0, 255}, 30), 50u) << "black outlines";
    // Deleting OpenGL objects needs a current context, so this is done while gl is still alive.
    controller.ReleaseGpuObjects();
}

// The festival with its fills drawn together from world-space buffers, one
// fixture hovered and two selected, against every fill drawn on its own with
// its back faces (as before).
TEST(FrameCorpusGl, FestivalRigMergedFillsDrawTheSamePixels) {
    CORVALUME_CORPUS_FILE_OR_SKIP(festival, "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 640, 360);
    ConfigSceneGuard guard;
    resourcetest::ResourceTree tree;
    {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(festival), false, false));
    }
    Viewer3DController controller;
    {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        controller.UpdateResourcesIfDirty();
    }
    const BoundingBox box = SceneBox(controller);
    std::vector<std::string> fixtures;
    for (const auto& [uuid, fixture] : ConfigManager::Get().GetScene().fixtures)
        fixtures.push_back(uuid);
    // The hover and the selection below use the first three entries, whichever fixtures those are.
    ASSERT_GE(fixtures.size(), 3u);
    controller.SetHoveredUuid(fixtures[0]);
    controller.SetSelectedUuids({fixtures[1], fixtures[2]});
    SceneGeometryRenderer& geometry = controller.GetGeometryRenderer();
    const testsupport::Rgba dark{26, 26, 26, 255};
    for (const char* style : {"standard", "white"}) {
        SCOPED_TRACE(style);
        // The reference frame draws each fill on its own, with the same camera, hover and
        // selection as the merged frame.
        geometry.SetMergedFillsEnabled(false);
        const testsupport::RgbaImage before = DrawFramed(gl, controller, box, style, dark);
        geometry.SetMergedFillsEnabled(true);
        // Two frames whose pixels are dropped give the merged fills time to be built before the
        // frame that is compared.
        DrawFramed(gl, controller, box, style, dark);
        DrawFramed(gl, controller, box, style, dark);
        // Read after the warm-up, so a rise can come only from the next frame. Without this check
        // the images could match because nothing was merged at all.
        const std::uint64_t merged = geometry.GetMergedFills().MergedDrawCount();
        const testsupport::RgbaImage after = DrawFramed(gl, controller, box, style, dark);
        EXPECT_GT(geometry.GetMergedFills().MergedDrawCount(), merged);
        // Guards against a match in which just a few small items were merged.
        EXPECT_GT(geometry.GetMergedFills().BuiltTriangles(), 800000u);
        EXPECT_LE(after.ShareDifferentFrom(before, 24), 0.001);
    }
    geometry.SetMergedFillsEnabled(true);
    controller.SetHoveredUuid("");
    controller.SetSelectedUuids({});
    controller.ReleaseGpuObjects();
}

TEST(FrameCorpusGl, LargeModelDrawsThroughItsElementBufferLikeTheImmediatePath) {
    CORVALUME_CORPUS_FILE_OR_SKIP(show, "mvrdevelopment__spec/proposal/mvr-update-for-gdtf12/basic_gdtf.mvr");
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 256, 256);
    ConfigSceneGuard guard;
    testsupport::TempDir folder;
    std::filesystem::path model;
    {
        zip_utils::ZipReader reader(show);
        ASSERT_TRUE(reader.IsOpen());
        zip_utils::ZipEntryInfo entry;
        while (reader.Next(entry)) {
            // Accepts the file at the archive's root or in a folder. The slash keeps out names
            // that merely end in the same letters.
            if (entry.name == "Geometry2.3ds" || entry.name.ends_with("/Geometry2.3ds")) {
                std::string bytes;
                // Reads at most 64 MiB (64 << 20 bytes), and must do so before Next moves on to
                // another entry.
                ASSERT_TRUE(zip_utils::ReadCurrentEntry(reader, bytes, 64u << 20));
                model = folder.path() / "Geometry2.3ds";
                ASSERT_TRUE(testsupport::WriteFileBytes(model, bytes));
                break;
            }
        }
    }
    ASSERT_FALSE(model.empty()) << "Geometry2.3ds not in the archive";
    Mesh mesh;
    ASSERT_TRUE(Load3DS(PathToUtf8String(model), mesh));
    // 16-bit indices reach 65,536 vertices, so this model needs 32-bit ones. The exact count also
    // shows that the whole file was read.
    ASSERT_EQ(mesh.VertexCount(), 235932u);

    BoundingBox box;
    for (std::size_t i = 0; i + 2 < mesh.vertices.size(); i += 3) {
        // Millimetres to metres, the same 0.001 that DrawMesh gets below; the camera is placed
        // from this box, so the two scales must agree.
        box.Add(mesh.vertices[i] * 0.001f, mesh.vertices[i + 1] * 0.001f, mesh.vertices[i + 2] * 0.001f);
    }
    Viewer3DController controller;
    ConfigManager::Get().SetValue("viewer3d_render_style", "standard");
    controller.RenderScene(false, Viewer2DRenderMode::White, Viewer2DView::Top, false, 0, 0.35f, 0.35f, 0.35f, false,
                           false, false);  // sets the frame's style flags
    // Both meshes go through this one function, so camera, light and colour are equal and the
    // images differ only by the draw path.
    const auto draw = [&](Mesh& m) {
        gl.Clear(0.1f, 0.1f, 0.1f);
        const double cx = (box.minX + box.maxX) / 2, cy = (box.minY + box.maxY) / 2, cz = (box.minZ + box.maxZ) / 2;
        const double size = std::max({box.maxX - box.minX, box.maxY - box.minY, box.maxZ - box.minZ});
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 1.0, 0.01, 100.0 * size + 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(cx + size, cy - size, cz + size, cx, cy, cz, 0, 0, 1);
        glEnable(GL_DEPTH_TEST);
        // Set after the camera because OpenGL transforms a light's position by the modelview
        // matrix in force at that moment.
        ApplySceneLighting(true, 1.0f, false);
        controller.DrawMesh(m, 0.8f, 0.7f, 0.6f, 0.001f, false, false, false, Viewer2DRenderMode::White);
        glDisable(GL_LIGHTING);
        return gl.ReadPixels();
    };
    // Copied before the upload, so this mesh has no GPU buffers and is drawn by the immediate
    // path.
    Mesh immediate = mesh;
    // The winding is settled first, since normals computed from triangles point the way the
    // triangles wind.
    FixMeshWinding(immediate);
    if (immediate.normals.size() < immediate.vertices.size())
        ComputeNormals(immediate);
    const testsupport::RgbaImage reference = draw(immediate);

    controller.UploadMesh(mesh);
    // Without ready buffers the comparison would not test the element buffer.
    ASSERT_TRUE(mesh.gpuReady);
    EXPECT_EQ(mesh.indexCount, mesh.indices.size());
    const testsupport::RgbaImage buffered = draw(mesh);
    // Keeps two empty frames from passing as equal; a clear value of 0.1 is stored as 26.
    EXPECT_GT(buffered.CountOffColor({26, 26, 26, 255}), 1000u);
    // One per cent of 256 x 256 is about 655 pixels.
    EXPECT_LE(buffered.ShareDifferentFrom(reference), 0.01);
    // The mesh is a local one and not in the controller's model cache, so its buffers are released
    // here, while the context is alive.
    ReleaseMeshGpuBuffers(mesh);
}

}  // namespace
