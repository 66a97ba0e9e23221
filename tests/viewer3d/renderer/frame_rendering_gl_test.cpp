// Frames drawn through the renderer core into a framebuffer object: styles,
// the immediate-mode fallback, mirrored placements, uploads, recorded
// supports, boxes and grids, frame rules and a replaced scene.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/config/config_manager.h"
#include "core/scene/primitive_mesh.h"
#include "gl_test_fixture.h"
#include "viewer2d/canvas/command_buffer.h"
#include "viewer3d/renderer/mesh_gpu.h"
#include "viewer3d/renderer/scene_geometry_renderer.h"
#include "viewer3d/renderer/support_symbols.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/resources/scene_bounds.h"

namespace {

// Serves both as the default clear colour and as the value that marks a pixel as background.
// Draw3DFrame divides each channel by 255, so 26 goes in as about 0.102 and reads back as 26.
const testsupport::Rgba kClear{26, 26, 26, 255};

// Keeps the shared ConfigManager from carrying one test's scene, hidden layers or render style
// into the next. Float settings are outside its reach, so a test that changes one sets it back
// itself. Declare it before the controller: locals are destroyed in reverse order, so the
// controller is gone before the scene is swapped back.
class ConfigSceneGuard {
public:
    // Takes full copies, since GetScene hands out the live scene that the tests then clear and
    // edit. A style that was never set is remembered as "standard", and the destructor writes that
    // word back.
    ConfigSceneGuard()
        : scene_(ConfigManager::Get().GetScene()), hidden_(ConfigManager::Get().GetHiddenLayers()),
          style_(ConfigManager::Get().GetValue("viewer3d_render_style").value_or("standard")) {}
    ~ConfigSceneGuard() {
        ConfigManager::Get().GetScene() = scene_;
        ConfigManager::Get().SetHiddenLayers(hidden_);
        ConfigManager::Get().SetValue("viewer3d_render_style", style_);
        // Lifts an answer forced with SetGpuBufferSupportOverride, which would otherwise still
        // hold for whatever runs next in the process.
        SetGpuBufferSupportOverride(std::nullopt);
    }

private:
    MvrScene scene_;
    std::unordered_set<std::string> hidden_;
    std::string style_;
};

// One fixture without geometry (a 0.2 m placeholder box) at the origin.
void SceneWithOneFixture(const Matrix& placement = {}) {
    MvrScene& scene = ConfigManager::Get().GetScene();
    scene.Clear();
    Fixture fixture;
    fixture.uuid = "fixture-1";
    fixture.gdtfSpec = "none.gdtf";
    fixture.transform = placement;
    scene.fixtures[fixture.uuid] = fixture;
}

// The camera sits at distance times (0.6, -0.7, 0.5) with z up, so distance is a scale and not the
// exact range: 0.8 puts the eye at (0.48, -0.56, 0.4), about 0.84 from the origin. The matrix mode
// is left on GL_MODELVIEW, so a caller can multiply a placement straight onto the view.
void LookAtOrigin(int width, int height, double distance = 0.8) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, double(width) / height, 0.05, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(distance * 0.6, -distance * 0.7, distance * 0.5, 0, 0, 0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
}

// Draws one whole 3D frame and returns its pixels. The style goes in twice, through the config
// value and through the arguments worked out from the same text, so the two cannot disagree.
// Clearing and the camera come before RenderScene, because the frame is drawn over the pixels and
// with the matrices it finds.
testsupport::RgbaImage Draw3DFrame(testsupport::GlTestContext& gl, Viewer3DController& controller,
                                   const std::string& style, const testsupport::Rgba& clear = kClear) {
    ConfigManager::Get().SetValue("viewer3d_render_style", style);
    gl.Clear(clear[0] / 255.0f, clear[1] / 255.0f, clear[2] / 255.0f);
    LookAtOrigin(gl.width(), gl.height());
    const Viewer3DRenderStyle s = RenderStyleFromText(style);
    controller.RenderScene(s == Viewer3DRenderStyle::Wireframe, RenderModeForStyle(s), Viewer2DView::Top, false, 0,
                           0.35f, 0.35f, 0.35f, false, false, false);
    return gl.ReadPixels();
}

// Turns the off-colour count round: a 64 by 64 image has 4096 pixels, so 4000 of them off the
// colour leave 96 that match within the tolerance.
std::size_t CountColor(const testsupport::RgbaImage& image, const testsupport::Rgba& color, int tolerance) {
    return image.width * image.height - image.CountOffColor(color, tolerance);
}

TEST(FrameRenderingGl, PlaceholderFixtureStandardWhiteAndTheImmediateFallback) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 256, 256);
    ConfigSceneGuard guard;
    SceneWithOneFixture();
    Viewer3DController controller;
    controller.UpdateResourcesIfDirty();

    const testsupport::RgbaImage standard = Draw3DFrame(gl, controller, "standard");
    EXPECT_NE(standard.At(128, 128), kClear) << "the box covers the centre";
    const std::size_t covered = standard.CountOffColor(kClear);
    // A low floor, about 3 percent of the 65536 pixels, so that small differences in rasterising
    // cannot fail it while an almost empty frame does.
    EXPECT_GT(covered, 2000u);

    const testsupport::Rgba white{255, 255, 255, 255};
    const testsupport::RgbaImage flat = Draw3DFrame(gl, controller, "white", white);
    EXPECT_EQ(flat.At(128, 128), white) << "unlit white fill";
    // Fill and background are both white in this frame, so the centre pixel alone cannot show that
    // a box was drawn. The near-black pixels of its outline do.
    EXPECT_GT(CountColor(flat, {0, 0, 0, 255}, 40), 100u) << "black outline at the box edges";

    // Buffers forced off: immediate mode, the INFO line, the same picture.
    controller.ReleaseGpuObjects();
    // The override comes before the second controller is created and loads its resources, so
    // nothing it draws with was uploaded under the earlier answer.
    SetGpuBufferSupportOverride(false);
    Viewer3DController fallback;
    fallback.UpdateResourcesIfDirty();
    const testsupport::RgbaImage immediate = Draw3DFrame(gl, fallback, "standard");
    // One percent of the picture is 655 pixels, which leaves room for edges that the two drawing
    // paths rasterise slightly differently.
    EXPECT_LE(standard.ShareDifferentFrom(immediate), 0.01);
}

TEST(FrameRenderingGl, UploadedBuffersAnswerInTheirContextAndBadTexturesGetNoObject) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    Mesh box = BuildBoxMesh(100, 100, 100);
    // Two floats for each vertex, which gives the upload a complete set of texture coordinates and
    // so a uvBuffer to check below.
    box.uvs.assign(box.VertexCount() * 2, 0.5f);
    box.textureWidth = 4;
    box.textureHeight = 4;
    // A 4 by 4 image with four bytes a pixel needs 64 bytes and this one has 63. The mesh must
    // still upload, with only the texture left out and textureId staying 0.
    box.texture.assign(4 * 4 * 4 - 1, 255);  // one byte short
    UploadMeshToGpu(box);
    ASSERT_TRUE(box.gpuReady);
    // OpenGL reports a generated name as an object only once it has been bound, so these checks
    // show more than that the fields are non-zero.
    EXPECT_TRUE(glIsVertexArray(box.vao));
    for (const std::uint32_t name :
         {box.vertexBuffer, box.normalBuffer, box.uvBuffer, box.indexBuffer, box.edgeBuffer}) {
        EXPECT_TRUE(glIsBuffer(name)) << name;
    }
    EXPECT_EQ(box.indexCount, box.indices.size());
    // Edges are stored as pairs of indices, so 12 edges take 24 entries. The diagonals that split
    // each face into two triangles are not among them.
    EXPECT_EQ(box.edgeIndexCount, 24u) << "12 outline edges of a box";
    EXPECT_EQ(box.textureId, 0u);

    Mesh textured = BuildBoxMesh(100, 100, 100);
    textured.textureWidth = 2;
    textured.textureHeight = 2;
    // Exactly 2 by 2 pixels of four bytes, the matching case in which the data is complete and a
    // texture object must appear.
    textured.texture.assign(16, 200);
    UploadMeshToGpu(textured);
    EXPECT_NE(textured.textureId, 0u);
    EXPECT_TRUE(glIsTexture(textured.textureId));

    // The placeholder box is wound inward: the upload turns it outward, an
    // inside-out copy ends the same, and a second upload flips nothing back.
    Mesh original = BuildBoxMesh(100, 100, 100);
    Mesh inside = BuildBoxMesh(100, 100, 100);
    // Exchanging the last two corners of a triangle reverses its winding, so (0, 1, 2) becomes (0,
    // 2, 1). Done to every triangle, this turns the inward box outward before its first upload.
    for (std::size_t t = 0; t < inside.indices.size(); t += 3)
        std::swap(inside.indices[t + 1], inside.indices[t + 2]);
    UploadMeshToGpu(original);
    UploadMeshToGpu(inside);
    // Copied between the two uploads, because UploadMeshToGpu edits the mesh's own index list and
    // a wrong second flip would otherwise leave nothing to compare with.
    const std::vector<std::uint32_t> fixed = inside.indices;
    UploadMeshToGpu(inside);
    EXPECT_EQ(inside.indices, fixed);
    EXPECT_NE(original.indices, BuildBoxMesh(100, 100, 100).indices) << "turned outward";
    EXPECT_EQ(inside.indices, original.indices) << "the outward copy is kept as it is";
    ReleaseMeshGpuBuffers(original);

    ReleaseMeshGpuBuffers(box);
    EXPECT_FALSE(box.gpuReady);
    EXPECT_EQ(box.vao, 0u);
    EXPECT_EQ(box.indexBuffer, 0u);
    ReleaseMeshGpuBuffers(textured);
    ReleaseMeshGpuBuffers(inside);
}

// The upload's first share made on another thread (winding, normals and
// edges, no context) and its buffers made here give what one upload gives.
TEST(FrameRenderingGl, AnUploadPreparedOnAnotherThreadMakesTheSameBuffers) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    for (const bool coplanar : {false, true}) {
        SCOPED_TRACE(coplanar ? "with coplanar edges" : "outline edges");
        Mesh whole = BuildBoxMesh(100, 200, 50);
        Mesh shared = BuildBoxMesh(100, 200, 50);
        std::vector<std::uint32_t> edges;
        // An OpenGL context is current on one thread at a time, so the preparation has to manage
        // without any GL call. The immediate join means the worker has finished writing to the
        // mesh and the edge list before this thread reads them.
        std::thread([&] { edges = PrepareMeshForUpload(shared, coplanar); }).join();
        EXPECT_TRUE(shared.windingChecked);
        // Both lists hold three floats for each vertex, so equal sizes mean one normal per vertex.
        EXPECT_EQ(shared.normals.size(), shared.vertices.size());

        MeshUploadOptions plain;
        plain.includeCoplanarEdges = coplanar;
        UploadMeshToGpu(whole, plain);
        MeshUploadOptions prepared = plain;
        // Only the address of the local list is passed, so the list has to live until
        // UploadMeshToGpu returns.
        prepared.outlineEdges = &edges;
        UploadMeshToGpu(shared, prepared);
        ASSERT_TRUE(whole.gpuReady);
        ASSERT_TRUE(shared.gpuReady);
        EXPECT_EQ(shared.indices, whole.indices);
        EXPECT_EQ(shared.normals, whole.normals);
        EXPECT_EQ(shared.indexCount, whole.indexCount);
        EXPECT_EQ(shared.edgeIndexCount, whole.edgeIndexCount);
        // The outline is 12 edges, or 24 indices. Coplanar edges add one diagonal for each of the
        // six faces, making 18 edges and 36 indices.
        EXPECT_EQ(shared.edgeIndexCount, coplanar ? 36u : 24u);
        ReleaseMeshGpuBuffers(whole);
        ReleaseMeshGpuBuffers(shared);
    }
}

TEST(FrameRenderingGl, MirroredPlacementShowsFrontFacesAndBuildsItsListOnce) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 128, 128);
    Viewer3DController controller;
    Mesh box = BuildBoxMesh(200, 200, 200);
    UploadMeshToGpu(box);
    // Scales x by -1. The determinant is negative, so the placement reverses the winding of every
    // triangle as seen on the screen, which is why it needs an index list of its own.
    const float mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The placement is used twice and both uses must agree: glMultMatrixf moves the vertices,
    // while the last argument tells DrawMesh about the placement. A null pointer stands for no
    // placement at all.
    const auto draw = [&](const float* placement) {
        gl.Clear(0.1f, 0.1f, 0.1f);
        LookAtOrigin(gl.width(), gl.height());
        // Set after the camera and before the placement, since OpenGL transforms a light's
        // position by the modelview matrix current at that moment. Lighting set after the
        // placement could be mirrored along with the box.
        ApplySceneLighting(true, 1.0f, false);
        glEnable(GL_CULL_FACE);  // the fill turns culling off for itself
        if (placement)
            glMultMatrixf(placement);
        controller.DrawMesh(box, 0.8f, 0.8f, 0.8f, 0.001f, false, false, false, Viewer2DRenderMode::White, {}, false,
                            placement);
        return gl.ReadPixels();
    };
    const testsupport::RgbaImage plain = draw(nullptr);
    const testsupport::RgbaImage first = draw(mirror);
    // The address of the list's storage, kept to compare after the second mirrored frame. The size
    // check below it holds because mirroring reorders the corners of the triangles and adds or
    // drops none.
    const std::uint32_t* list = box.mirroredIndices.data();
    ASSERT_EQ(box.mirroredIndices.size(), box.indices.size());
    const testsupport::RgbaImage second = draw(mirror);
    EXPECT_EQ(box.mirroredIndices.data(), list) << "built once over two frames";
    EXPECT_EQ(first.pixels, second.pixels);
    // A box mirrored in x covers what the plain one covers, its faces lit
    // from the front (the quads' diagonals swap, so shading differs a little).
    const double plainCover = plain.CountOffColor({26, 26, 26, 255});
    EXPECT_NEAR(first.CountOffColor({26, 26, 26, 255}), plainCover, plainCover * 0.05);
    // Sums the red bytes only, one in every four, which is enough because the box is drawn in
    // equal parts of red, green and blue. A 128 by 128 picture gives 16384 samples. Faces lit from
    // behind would come out darker and pull the sum down.
    const auto brightness = [](const testsupport::RgbaImage& image) {
        double sum = 0;
        for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4)
            sum += image.pixels[i];
        return sum;
    };
    EXPECT_NEAR(brightness(first), brightness(plain), brightness(plain) * 0.05);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    ReleaseMeshGpuBuffers(box);
}

TEST(FrameRenderingGl, FlatFillsDrawFromTheFaceNormalBufferWithTheImmediatePicture) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 128, 128);
    Viewer3DController controller;
    // A cylinder: its smooth vertex normals differ from its face normals,
    // so a fill lit by the wrong normals shows.
    Mesh uploaded = BuildCylinderMesh(150.0f, 300.0f, 12);
    // Copied before the upload, so this mesh holds no GL names and is not gpuReady. That sends it
    // down the immediate path and gives a reference picture for the buffered one.
    Mesh immediate = uploaded;
    UploadMeshToGpu(uploaded);
    ASSERT_TRUE(uploaded.gpuReady);
    EXPECT_EQ(uploaded.faceNormalBuffer, 0u) << "made only when a flat fill needs it";
    ComputeNormals(immediate);
    immediate.indices = uploaded.indices;  // the winding the upload settled on
    immediate.normals = uploaded.normals;
    const auto draw = [&](Mesh& mesh, const float* placement) {
        gl.Clear(0.1f, 0.1f, 0.1f);
        LookAtOrigin(gl.width(), gl.height());
        ApplySceneLighting(true, 1.0f, false);
        // Flat shading is the state under which the fill needs one normal per face. The draws made
        // here are therefore what create faceNormalBuffer, which is still 0 after the upload.
        glShadeModel(GL_FLAT);
        if (placement)
            glMultMatrixf(placement);
        controller.DrawMesh(mesh, 0.8f, 0.6f, 0.4f, 0.001f, false, false, false, Viewer2DRenderMode::White, {}, false,
                            placement);
        return gl.ReadPixels();
    };
    const testsupport::RgbaImage fromBuffer = draw(uploaded, nullptr);
    // The name is kept apart from the mesh because releasing the buffers sets the field to 0, and
    // the last check still has to ask OpenGL about the old object.
    const std::uint32_t name = uploaded.faceNormalBuffer;
    ASSERT_NE(name, 0u);
    EXPECT_TRUE(glIsBuffer(name));
    // One entry for each index and not for each vertex: a vertex shared by several faces cannot
    // carry a different normal for each of them, so the corners are written out triangle by
    // triangle. A box of 12 triangles would need 36.
    EXPECT_EQ(uploaded.faceNormalVertexCount, uploaded.indices.size());
    const testsupport::RgbaImage again = draw(uploaded, nullptr);
    EXPECT_EQ(uploaded.faceNormalBuffer, name) << "made once";
    EXPECT_EQ(again.pixels, fromBuffer.pixels);
    const testsupport::RgbaImage reference = draw(immediate, nullptr);
    EXPECT_GT(reference.CountOffColor({26, 26, 26, 255}), 1000u);
    EXPECT_LE(fromBuffer.ShareDifferentFrom(reference), 0.01);

    // A mirrored placement keeps the immediate path with its own list.
    const float mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const testsupport::RgbaImage mirroredBuffer = draw(uploaded, mirror);
    const testsupport::RgbaImage mirroredImmediate = draw(immediate, mirror);
    // Equality is exact here, unlike the one percent allowed above, because both meshes go through
    // the same immediate drawing with the same indices and normals.
    EXPECT_EQ(mirroredBuffer.pixels, mirroredImmediate.pixels);

    glDisable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
    ReleaseMeshGpuBuffers(uploaded);
    EXPECT_EQ(uploaded.faceNormalBuffer, 0u);
    EXPECT_EQ(uploaded.faceNormalVertexCount, 0u);
    EXPECT_FALSE(glIsBuffer(name));
}

TEST(FrameRenderingGl, WireframeBoxRecordsTwelveEdgesInOrderWithoutTheTop) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    Viewer3DController controller;
    CommandBuffer buffer;
    RecordingCanvas canvas(buffer);
    controller.SetCaptureTarget(&canvas, Viewer2DView::Top, true, false);
    controller.DrawWireframeBox(2.0f, 0.3f, 0.4f, 0.2f, 0.4f, 0.6f, false, false, true, Viewer2DRenderMode::White, {});
    ASSERT_EQ(buffer.commands.size(), 12u);
    // Four x edges, four y edges and four z edges, in that order. The box runs from 0 to 2 in x
    // and 0.2 to either side in y, half of 0.4. Seen from the top, z drops out, so the lower and
    // upper edges repeat each other and the z edges shrink to points.
    const float expected[12][4] = {{0, -0.2f, 2, -0.2f}, {0, 0.2f, 2, 0.2f},  {0, -0.2f, 2, -0.2f},
                                   {0, 0.2f, 2, 0.2f},   {0, -0.2f, 0, 0.2f}, {2, -0.2f, 2, 0.2f},
                                   {0, -0.2f, 0, 0.2f},  {2, -0.2f, 2, 0.2f}, {0, -0.2f, 0, -0.2f},
                                   {2, -0.2f, 2, -0.2f}, {0, 0.2f, 0, 0.2f},  {2, 0.2f, 2, 0.2f}};
    for (std::size_t i = 0; i < 12; ++i) {
        ASSERT_EQ(CommandKindName(buffer.commands[i]), "Line");
        const auto& line = std::get<LineCommand>(buffer.commands[i]);
        EXPECT_NEAR(line.x0, expected[i][0], 1e-6f) << i;
        EXPECT_NEAR(line.y0, expected[i][1], 1e-6f) << i;
        EXPECT_NEAR(line.x1, expected[i][2], 1e-6f) << i;
        EXPECT_NEAR(line.y1, expected[i][3], 1e-6f) << i;
        EXPECT_EQ(line.stroke.color, (CanvasColor{0, 0, 0, 1}));
        EXPECT_FLOAT_EQ(line.stroke.width, 2.0f);
    }
    // The z edges start at z 0 and end at the height: seen from the front.
    buffer.Clear();
    controller.SetCaptureTarget(&canvas, Viewer2DView::Front, true, false);
    controller.DrawWireframeBox(2.0f, 0.3f, 0.4f, 0.2f, 0.4f, 0.6f, false, false, true, Viewer2DRenderMode::White, {});
    // Command 8 is the first of the four z edges. In the front view the recorded y is the world's
    // z, so the point seen from above becomes a line from 0 to 0.3.
    const auto& zEdge = std::get<LineCommand>(buffer.commands[8]);
    EXPECT_FLOAT_EQ(zEdge.y0, 0.0f);
    EXPECT_FLOAT_EQ(zEdge.y1, 0.3f);
    // The controller is declared before the canvas and outlives it, so the pointer is dropped
    // while the canvas still exists.
    controller.SetCaptureTarget(nullptr, Viewer2DView::Top, true, false);
}

// One capacity in kilograms and the number of corners its outline must have. The outline is
// closed, so this is also the number of lines recorded for it.
struct SupportCase {
    float capacity;
    std::size_t outlinePoints;
};

TEST(FrameRenderingGl, SupportsRecordTheirCapacityFiguresOnlyInTheTopPlan) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    ConfigSceneGuard guard;
    // Values on both sides of a limit show which side the limit belongs to: 1500 gives 4 points
    // and 1499.9 gives 40, 187.5 gives 4 and 187.4 gives 5. A capacity of 0 falls in with the
    // smallest loads.
    const std::vector<SupportCase> cases = {{1500.0f, 4}, {1499.9f, 40}, {187.5f, 4},
                                            {187.4f, 5},  {0.0f, 5},     {400.0f, 3}};
    for (const SupportCase& c : cases) {
        MvrScene& scene = ConfigManager::Get().GetScene();
        scene.Clear();
        Support support;
        support.uuid = "s1";
        support.capacityKg = c.capacity;
        support.transform.o = {1000.0f, 2000.0f, 5000.0f};
        scene.supports["s1"] = support;
        Viewer3DController controller;
        CommandBuffer buffer;
        RecordingCanvas canvas(buffer);
        controller.SetCaptureTarget(&canvas, Viewer2DView::Top, false, false);
        controller.RenderScene(true, Viewer2DRenderMode::White, Viewer2DView::Top, false, 0, 0.35f, 0.35f, 0.35f, false,
                               true, false);
        // 3 polygons, the outline's lines, 2 dividing lines.
        ASSERT_EQ(buffer.commands.size(), 3 + c.outlinePoints + 2) << c.capacity;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(CommandKindName(buffer.commands[i]), "Polygon") << c.capacity;
            EXPECT_EQ(buffer.flags[i], std::make_pair(false, true)) << "fill only";
        }
        // The outline's lines come straight after the polygons and the dividing lines last. A
        // capacity of 1500 therefore makes 3 + 4 + 2 = 9 commands, and one of 1499.9 makes 45.
        for (std::size_t i = 3; i < buffer.commands.size(); ++i) {
            EXPECT_EQ(CommandKindName(buffer.commands[i]), "Line") << c.capacity;
        }
        const auto& whole = std::get<PolygonCommand>(buffer.commands[0]);
        // The points are a flat list of x and y values, so four corners take eight numbers.
        EXPECT_EQ(whole.points.size(), c.outlinePoints * 2);
        EXPECT_EQ(whole.fill, (CanvasColor{1, 1, 1, 1}));
        if (c.capacity == 1500.0f) {
            // Three polygons and four outline lines take places 0 to 6, so 7 is the first dividing
            // line. The support's origin of 1000, 2000 millimetres is recorded as 1, 2 in metres,
            // and the line reaches 0.25 to each side of it, from 1.75 to 2.25.
            const auto& vertical = std::get<LineCommand>(buffer.commands[7]);
            EXPECT_FLOAT_EQ(vertical.x0, 1.0f);
            EXPECT_FLOAT_EQ(vertical.y0, 1.75f);
            EXPECT_FLOAT_EQ(vertical.y1, 2.25f);
            EXPECT_FLOAT_EQ(vertical.stroke.width, 1.2f);
        }

        // Front view and 3D: nothing.
        buffer.Clear();
        controller.SetCaptureTarget(&canvas, Viewer2DView::Front, false, false);
        controller.RenderScene(true, Viewer2DRenderMode::White, Viewer2DView::Front, false, 0, 0.35f, 0.35f, 0.35f,
                               false, true, false);
        EXPECT_TRUE(buffer.commands.empty());
        // The buffer needs no clearing first, since the check before this call found it empty. The
        // count that follows therefore belongs to this frame alone.
        controller.RenderScene(false, Viewer2DRenderMode::White, Viewer2DView::Top, false, 0, 0.35f, 0.35f, 0.35f,
                               false, false, false);
        // Only the three axes of the 3D frame.
        EXPECT_EQ(buffer.commands.size(), 3u);
    }
}

TEST(SupportSymbolColors, LayerColourFirstThenTheFunction) {
    // The rows go down the order of choice. A valid layer colour beats the hoist function, as 0x80
    // giving 128/255 shows. With neither of them set, the plain function decides, and with nothing
    // set the result is magenta. A colour name or a hex value that is too short counts as no
    // colour, so the hoist function is used.
    const struct {
        const char* layerColor;
        const char* hoistFunction;
        const char* function;
        std::array<float, 3> expected;
    } cases[] = {
        {"#ff8000", "Lighting", "", {1.0f, 128.0f / 255.0f, 0.0f}},
        {"", "", "audio", {1, 0, 0}},
        {"", "", "", {1, 0, 1}},
        {"orange", "Video", "", {0, 1, 0}},
        {"#ff80", "Scenic", "", {0, 0, 1}},
    };
    for (const auto& c : cases) {
        MvrScene scene;
        Layer layer;
        layer.name = "Rig";
        layer.color = c.layerColor;
        // The map key differs from the layer's name on purpose: the support refers to its layer as
        // "Rig", so the colour is found only if the search goes by name.
        scene.layers["l"] = layer;
        Support support;
        support.layer = "Rig";
        support.hoistFunction = c.hoistFunction;
        support.function = c.function;
        const auto rgb = SupportSymbolColor(support, scene);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(rgb[i], c.expected[i], 1e-3f) << c.layerColor << c.function;
    }
    // Every ordered comparison with a NaN is false, so such a capacity meets no lower limit and
    // still has to end in a definite class.
    EXPECT_EQ(SupportCapacityClass(std::nanf("")), 4);
    EXPECT_EQ(SupportCapacityClass(750.0f), 1);
}

TEST(FrameRenderingGl, GridStylesAndViewsRecordTheirPoints) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    Viewer3DController controller;
    CommandBuffer buffer;
    RecordingCanvas canvas(buffer);
    controller.SetCaptureTarget(&canvas, Viewer2DView::Front, true, false);
    controller.GetGeometryRenderer().DrawGrid(1, 0.35f, 0.35f, 0.35f, Viewer2DView::Front);
    // The grid has 41 positions on each axis, and 41 times 41 is 1681. Style 1 marks each crossing
    // with a point, recorded as a line whose two ends are the same.
    ASSERT_EQ(buffer.commands.size(), 1681u);
    for (const CanvasCommand& command : buffer.commands) {
        const auto& line = std::get<LineCommand>(command);
        ASSERT_EQ(line.x0, line.x1);
        ASSERT_EQ(line.y0, line.y1);
    }
    // Style 0 draws whole lines, 41 each way, or 82. Style 2 puts a cross of two lines on every
    // crossing, or 3362, and the unlisted style 7 gives the same count. The views 4 and -1 match
    // no known view, so nothing is drawn for them.
    const struct {
        int style;
        int view;
        std::size_t lines;
    } cases[] = {{0, 0, 82}, {2, 0, 41 * 41 * 2}, {7, 2, 41 * 41 * 2}, {0, 4, 0}, {1, -1, 0}};
    for (const auto& c : cases) {
        buffer.Clear();
        controller.GetGeometryRenderer().DrawGrid(c.style, 0.35f, 0.35f, 0.35f, static_cast<Viewer2DView>(c.view));
        EXPECT_EQ(buffer.commands.size(), c.lines) << c.style << " " << c.view;
    }
    controller.SetCaptureTarget(nullptr, Viewer2DView::Top, true, false);
}

TEST(FrameRenderingGl, PlanFramesIgnoreTheStyleAndResortByView) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    ConfigSceneGuard guard;
    MvrScene& scene = ConfigManager::Get().GetScene();
    scene.Clear();
    // Heights and depths are chosen so that the two views disagree. By rising z the order is a, b,
    // c; by rising -y, with -3000, -2000 and -1000, it is a, c, b. Items farther from the viewer
    // come first and nearer ones are drawn over them.
    const struct {
        const char* uuid;
        float y, z;
    } items[] = {{"a", 3000, 1000}, {"b", 1000, 2000}, {"c", 2000, 3000}};
    for (const auto& item : items) {
        Fixture fixture;
        fixture.uuid = item.uuid;
        fixture.transform.o = {0.0f, item.y, item.z};
        scene.fixtures[item.uuid] = fixture;
    }
    ConfigManager::Get().SetValue("viewer3d_render_style", "white");
    Viewer3DController controller;
    controller.UpdateResourcesIfDirty();
    const auto planFrame = [&](Viewer2DView view) {
        controller.RenderScene(true, Viewer2DRenderMode::White, view, false, 0, 0.35f, 0.35f, 0.35f, false, true,
                               false);
        return controller.GetLastFrameDrawnItems();
    };
    EXPECT_EQ(planFrame(Viewer2DView::Top), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(controller.IsFlatColorStyle());
    EXPECT_FALSE(controller.IsWhiteStyle());
    EXPECT_FALSE(controller.IsWhiteModelStyle());
    EXPECT_FALSE(controller.IsTexturedStyle());
    EXPECT_EQ(planFrame(Viewer2DView::Front), (std::vector<std::string>{"a", "c", "b"})) << "by -y";

    // While moving fast the old order stays.
    ConfigManager::Get().SetFloat("viewer3d_fast_interaction_mode", 1.0f);
    // The interaction setting is on as well, and together they stop the sorting. The next frame
    // asks for the top view but still gets the front view's order, and the true order returns once
    // the camera rests.
    controller.SetCameraMoving(true);
    EXPECT_EQ(planFrame(Viewer2DView::Top), (std::vector<std::string>{"a", "c", "b"})) << "kept while moving";
    controller.SetCameraMoving(false);
    EXPECT_EQ(planFrame(Viewer2DView::Top), (std::vector<std::string>{"a", "b", "c"}));
    // Lifts a above the others, so rising z now gives 2000, 3000, 9000. The edit goes straight
    // into the live scene, and UpdateResourcesIfDirty has to run before the controller takes it
    // up.
    scene.fixtures["a"].transform.o[2] = 9000.0f;
    controller.UpdateResourcesIfDirty();
    EXPECT_EQ(planFrame(Viewer2DView::Top), (std::vector<std::string>{"b", "c", "a"}));
    ConfigManager::Get().SetFloat("viewer3d_fast_interaction_mode", 0.0f);

    // Culling off hands on zero matrices.
    RenderFrameContext frame;
    frame.culling = false;
    ViewMatrices matrices;
    // Filled with non-zero numbers first, so the zeros expected below can only come from
    // PrepareVisibleSet writing them.
    matrices.viewport = {1, 2, 3, 4};
    controller.PrepareVisibleSet(frame, matrices);
    EXPECT_EQ(matrices.viewport, (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(matrices.modelview, (std::array<double, 16>{}));
}

TEST(FrameRenderingGl, FramesDrawOnlyTheItemsCullingKeeps) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 128, 128);
    ConfigSceneGuard guard;
    // Both culling settings are saved here and written back at the end, because the scene guard
    // does not cover them.
    const float enabled = ConfigManager::Get().GetFloat("render_culling_enabled");
    const float minPixels = ConfigManager::Get().GetFloat("render_culling_min_pixels_3d");
    MvrScene& scene = ConfigManager::Get().GetScene();
    scene.Clear();
    // 0.2 m boxes: in view, behind the camera, beside the view, and one so
    // far away that it projects below a pixel.
    const std::vector<std::pair<std::string, std::array<float, 3>>> places = {{"in-view", {0, 0, 0}},
                                                                              {"behind", {2400, -2800, 2000}},
                                                                              {"beside", {0, 5000, 0}},
                                                                              {"far", {-48000, 56000, -40000}}};
    for (const auto& [uuid, at] : places) {
        Fixture fixture;
        fixture.uuid = uuid;
        fixture.gdtfSpec = "none.gdtf";
        fixture.transform.o = at;
        scene.fixtures[uuid] = fixture;
    }
    Viewer3DController controller;
    controller.UpdateResourcesIfDirty();
    const auto drawn = [&](float culling, float pixels) {
        ConfigManager::Get().SetFloat("render_culling_enabled", culling);
        ConfigManager::Get().SetFloat("render_culling_min_pixels_3d", pixels);
        Draw3DFrame(gl, controller, "standard");
        std::vector<std::string> items = controller.GetLastFrameDrawnItems();
        // The drawn items come in drawing order, which depends on depth. Sorting them makes the
        // comparison about which items were kept and not about their order.
        std::sort(items.begin(), items.end());
        return items;
    };
    EXPECT_EQ(drawn(1.0f, 2.0f), (std::vector<std::string>{"in-view"}));
    EXPECT_EQ(drawn(1.0f, 0.0f), (std::vector<std::string>{"far", "in-view"})) << "no size threshold";
    EXPECT_EQ(drawn(0.0f, 2.0f), (std::vector<std::string>{"behind", "beside", "far", "in-view"}));
    // A plan never culls.
    ConfigManager::Get().SetFloat("render_culling_enabled", 1.0f);
    gl.Clear(0, 0, 0);
    controller.RenderScene(true, Viewer2DRenderMode::White, Viewer2DView::Top, false, 0, 0.35f, 0.35f, 0.35f, false,
                           true, false);
    EXPECT_EQ(controller.GetLastFrameDrawnItems().size(), 4u);
    ConfigManager::Get().SetFloat("render_culling_enabled", enabled);
    ConfigManager::Get().SetFloat("render_culling_min_pixels_3d", minPixels);
}

TEST(FrameRenderingGl, AThrowingPassFinishesTheFrameAndReachesTheCaller) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    ConfigSceneGuard guard;
    Viewer3DController controller;
    CommandBuffer buffer;
    RecordingCanvas canvas(buffer);
    controller.SetCaptureTarget(&canvas, Viewer2DView::Top, false, false);
    // Gives the canvas a source other than "unknown", so that the reset expected after the failed
    // frame can be seen.
    canvas.SetSourceKey("fixture:1");
    ConfigManager::Get().SetFloat("viewer3d_fast_interaction_mode", 1.0f);
    ConfigManager::Get().SetFloat("viewer3d_skip_outlines_when_moving", 1.0f);
    controller.SetCameraMoving(true);
    bool sawSkip = false;
    // Runs inside the frame, where it notes whether outlines are being skipped and then throws, so
    // the frame has to be closed while the exception passes through RenderScene.
    controller.SetBeforePassesHook([&]() {
        sawSkip = controller.ShouldSkipOutlines();
        throw std::runtime_error("pass failed");
    });
    EXPECT_THROW(controller.RenderScene(true, Viewer2DRenderMode::White, Viewer2DView::Top, false, 0, 0.35f, 0.35f,
                                        0.35f, false, true, false),
                 std::runtime_error);
    EXPECT_TRUE(sawSkip);
    // The settings and the moving camera are unchanged at this point, so only the end of the frame
    // can have cleared the flag. It holds for the length of one frame, even one that fails.
    EXPECT_FALSE(controller.ShouldSkipOutlines());
    EXPECT_EQ(buffer.currentSource, "unknown");
    controller.SetCaptureTarget(nullptr, Viewer2DView::Top, false, false);
    ConfigManager::Get().SetFloat("viewer3d_fast_interaction_mode", 0.0f);
    ConfigManager::Get().SetFloat("viewer3d_skip_outlines_when_moving", 0.0f);
}

TEST(FrameRenderingGl, ReplacedSceneCopiesAreReadByUuidInDepthOrder) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    ConfigSceneGuard guard;
    MvrScene& scene = ConfigManager::Get().GetScene();
    scene.Clear();
    for (int i = 0; i < 4; ++i) {
        Fixture fixture;
        fixture.uuid = "f" + std::to_string(i);
        fixture.layer = i % 2 ? "Odd" : "Even";
        // Heights fall as the numbers rise: f0 is at 4000 and f3 at 1000. Drawing by rising height
        // therefore reverses the uuid order, so the expected lists cannot come from simply walking
        // the map.
        fixture.transform.o = {0.0f, 0.0f, float(4 - i) * 1000.0f};
        scene.fixtures[fixture.uuid] = fixture;
    }
    Viewer3DController controller;
    controller.UpdateResourcesIfDirty();
    const auto frame = [&]() {
        controller.RenderScene(true, Viewer2DRenderMode::White, Viewer2DView::Top, false, 0, 0.35f, 0.35f, 0.35f, false,
                               true, false);
        return controller.GetLastFrameDrawnItems();
    };
    EXPECT_EQ(frame(), (std::vector<std::string>{"f3", "f2", "f1", "f0"}));
    // An undo and a redo install whole copies with the same hash; the old
    // maps are freed.
    const MvrScene before = scene;
    // Emptying the scene before the copy goes in frees every old fixture. An address kept from the
    // first frame would now point at freed memory, so the items must be found again by uuid.
    scene = MvrScene{};
    scene = before;
    controller.UpdateResourcesIfDirty();
    ConfigManager::Get().SetFloat("viewer3d_fast_interaction_mode", 1.0f);
    controller.SetCameraMoving(true);
    ConfigManager::Get().SetHiddenLayers({"Odd"});
    // Comes after the new hidden set and before the update, so that the change is noticed in time
    // for the next frame. With the camera moving there is no new sort, and the kept order must
    // still lose f3 and f1.
    controller.CheckHiddenLayersChanged();
    controller.UpdateResourcesIfDirty();
    EXPECT_EQ(frame(), (std::vector<std::string>{"f2", "f0"}));
    controller.SetCameraMoving(false);
    ConfigManager::Get().SetFloat("viewer3d_fast_interaction_mode", 0.0f);
    EXPECT_EQ(frame(), (std::vector<std::string>{"f2", "f0"}));
}

}  // namespace

namespace {

std::size_t CountLines(const CommandBuffer& buffer) {
    return static_cast<std::size_t>(std::count_if(buffer.commands.begin(), buffer.commands.end(),
                                                  [](const auto& c) { return CommandKindName(c) == "Line"; }));
}

// Outline edges of the mesh (top view, no transform) that no recorded line
// covers; edges seen end-on draw nothing and need none.
std::size_t UncoveredOutlineEdges(const Mesh& mesh, const CommandBuffer& buffer) {
    const std::vector<std::uint32_t> edges = ExtractOutlineEdges(mesh.vertices, mesh.indices, false);
    // Tests whether a point lies on a recorded line: t is the distance along it from the start and
    // off the distance away from it. On a line from (0, 0) to (2, 0), the point (1, 0) gives t = 1
    // and off = 0. A line of no length divides 0 by 0, and the resulting NaN fails each
    // comparison, so it covers nothing.
    const auto onLine = [](const LineCommand& line, float x, float y) {
        const float dx = line.x1 - line.x0, dy = line.y1 - line.y0;
        const float length = std::hypot(dx, dy);
        const float t = ((x - line.x0) * dx + (y - line.y0) * dy) / length;
        const float off = std::fabs((x - line.x0) * dy - (y - line.y0) * dx) / length;
        return off < 1e-4f && t > -1e-4f && t < length + 1e-4f;
    };
    std::size_t uncovered = 0;
    for (std::size_t e = 0; e + 1 < edges.size(); e += 2) {
        // Vertices are stored as three floats each, so vertex 5 begins at element 15. Only the
        // first two, x and y, matter when seen from above.
        const float* a = &mesh.vertices[3 * edges[e]];
        const float* b = &mesh.vertices[3 * edges[e + 1]];
        if (std::hypot(b[0] - a[0], b[1] - a[1]) < 1e-5f)
            continue;
        bool covered = false;
        for (const CanvasCommand& command : buffer.commands) {
            const auto* line = std::get_if<LineCommand>(&command);
            // Both ends have to lie on the same recorded line, since then everything between them
            // does too. A longer line may cover several edges, but two separate lines cannot share
            // one edge between them.
            covered = covered || (line && onLine(*line, a[0], a[1]) && onLine(*line, b[0], b[1]));
        }
        uncovered += covered ? 0 : 1;
    }
    return uncovered;
}

}  // namespace

// The capture profile's outline frame of a mesh: the picture is that of the
// plain outline frame (the profile's second pass lands on the same pixels),
// and the recorded plan holds what the screen draws: each outline edge of the
// mesh once, no edge inside a flat face, with or without the profile, for
// every plan mode that fills. Seen from above, the upright cylinder's top and
// bottom rims fall on one another and its side edges are points: the plan
// holds its twelve rim lines, and its area as one polygon.
TEST(FrameRenderingGl, ProfileOutlinesDrawThePlainPictureAndRecordEachOutlineEdgeOnce) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 96, 96);
    Viewer3DController controller;
    Mesh cylinder = BuildCylinderMesh(0.3f, 0.4f, 12);
    controller.UploadMesh(cylinder);
    ASSERT_TRUE(cylinder.gpuReady);
    Matrix tilted;
    const float angle = 35.0f * 3.14159265358979f / 180.0f;
    // Turns the y and z axes by 35 degrees about x, with a cosine of about 0.82 and a sine of
    // about 0.57, so the picture shows the rim and the side together. The recorded lines are
    // compared in the mesh's own coordinates, where the cylinder stands upright.
    tilted.v = {0.0f, std::cos(angle), std::sin(angle)};
    tilted.w = {0.0f, -std::sin(angle), std::cos(angle)};
    const std::array<float, 16> placement = MatrixToGlMatrix(tilted);
    // Draws and records one frame from a fresh state. The canvas lives only as long as the call,
    // so the capture is ended before returning. That also empties the edge cache, and each call
    // must find exactly one entry of its own.
    const auto draw = [&](bool profile, Viewer2DRenderMode mode, CommandBuffer& buffer) {
        controller.SetSymbolCaptureProfileOverride(profile);
        RecordingCanvas canvas(buffer);
        controller.SetCaptureTarget(&canvas, Viewer2DView::Top, true, false);
        gl.Clear(1.0f, 1.0f, 1.0f);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-0.5, 0.5, -0.5, 0.5, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glMultMatrixf(placement.data());
        controller.DrawMesh(cylinder, 0.9f, 0.3f, 0.1f, 1.0f, false, false, true, mode, {}, false, placement.data());
        EXPECT_EQ(controller.GetGeometryRenderer().GetCaptureCacheSize(), 1u) << "edges found once per mesh";
        controller.SetCaptureTarget(nullptr, Viewer2DView::Top, true, false);
        EXPECT_EQ(controller.GetGeometryRenderer().GetCaptureCacheSize(), 0u) << "released with the capture";
        return gl.ReadPixels();
    };
    for (const Viewer2DRenderMode mode : {Viewer2DRenderMode::ByDeviceType, Viewer2DRenderMode::ByLayer}) {
        CommandBuffer plain;
        CommandBuffer profiled;
        const testsupport::RgbaImage plainPicture = draw(false, mode, plain);
        const testsupport::RgbaImage profilePicture = draw(true, mode, profiled);
        // The tolerance and the allowed share are both zero, so a second pass that shifted or
        // recoloured a single pixel would fail.
        EXPECT_EQ(profilePicture.ShareDifferentFrom(plainPicture, 0), 0.0) << static_cast<int>(mode);
        EXPECT_GT(CountColor(profilePicture, {0, 0, 0, 255}, 40), 40u) << "black outline";
        EXPECT_NE(profilePicture.At(48, 48), (testsupport::Rgba{255, 255, 255, 255})) << "filled inside";
        const std::size_t outline = ExtractOutlineEdges(cylinder.vertices, cylinder.indices, false).size() / 2;
        ASSERT_GT(outline, 0u);
        // Each triangle has three indices and three edges, so the size of the index list is the
        // number of edges with shared ones counted each time. The outline has to be smaller than
        // that.
        EXPECT_LT(outline, cylinder.indices.size()) << "fewer than all triangle edges";
        EXPECT_EQ(CountLines(plain), 12u) << static_cast<int>(mode);
        EXPECT_EQ(CountLines(profiled), 12u) << static_cast<int>(mode);
        // The line count alone could be met by twelve wrong lines. Together with no outline edge
        // left uncovered, it shows that the rims are all there and that nothing else was recorded.
        EXPECT_EQ(UncoveredOutlineEdges(cylinder, plain), 0u) << static_cast<int>(mode);
        EXPECT_EQ(UncoveredOutlineEdges(cylinder, profiled), 0u) << static_cast<int>(mode);
        EXPECT_EQ(plain.commands.size(), 13u) << "the rims and one filled polygon";
    }
    controller.SetSymbolCaptureProfileOverride(std::nullopt);
    ReleaseMeshGpuBuffers(cylinder);
}
