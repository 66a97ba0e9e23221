// Mesh preparation before upload: the one-time winding fix, outline edges,
// the render style texts, the frame teardown line and the scene hash.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>

#include "core/scene/primitive_mesh.h"
#include "viewer3d/renderer/mesh_gpu.h"
#include "viewer3d/renderer/render_frame.h"
#include "viewer3d/renderer/render_pipeline.h"
#include "viewer3d/renderer/scene_geometry_renderer.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

// A closed unit cube: 8 corners, 12 outward triangles.
Mesh OutwardCube() {
    // Corner i takes its x, y and z from bits 0, 1 and 2 of i, so corner 5 is (1, 0, 1). The edge
    // tests below name corners by these numbers.
    Mesh mesh;
    for (int i = 0; i < 8; ++i) {
        mesh.vertices.insert(mesh.vertices.end(), {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    }
    // Two triangles for each face, counter-clockwise seen from outside. The first one, 0 2 1, runs
    // (0,0,0), (0,1,0), (1,0,0), and its cross product points to -z, away from the cube.
    mesh.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    ComputeNormals(mesh);
    return mesh;
}

Mesh InsideOutCube() {
    Mesh mesh = OutwardCube();
    // Swapping the second and third corner turns a triangle over while its first corner stays in
    // place.
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3)
        std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
    // The normals must be computed again after the swap, or they would still be those of the
    // outward cube and disagree with the new winding.
    ComputeNormals(mesh);
    return mesh;
}

// Collects a flat list of index pairs into a set, so that edges compare without regard to their
// order in the list. A pair itself is not sorted: (1, 0) and (0, 1) would count as two edges.
// Repeated pairs vanish here, so a test for duplicates has to look at the raw list.
std::set<std::pair<std::uint32_t, std::uint32_t>> EdgeSet(const std::vector<std::uint32_t>& pairs) {
    std::set<std::pair<std::uint32_t, std::uint32_t>> out;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        out.insert({pairs[i], pairs[i + 1]});
    return out;
}

TEST(MeshWinding, InsideOutCubeFlipsOnceAndOutwardOrOpenMeshesStay) {
    Mesh inside = InsideOutCube();
    // Copies, because the fix edits the mesh in place and the loops below compare each triangle
    // and normal with its state before.
    const std::vector<std::uint32_t> before = inside.indices;
    const std::vector<float> normalsBefore = inside.normals;
    FixMeshWinding(inside);
    EXPECT_TRUE(inside.windingChecked);
    for (std::size_t t = 0; t < before.size(); t += 3) {
        EXPECT_EQ(inside.indices[t + 1], before[t + 2]);
        EXPECT_EQ(inside.indices[t + 2], before[t + 1]);
    }
    // The fix has to turn the normals together with the indices; flipping only one of them would
    // leave lighting and winding in disagreement.
    for (std::size_t i = 0; i < normalsBefore.size(); ++i)
        EXPECT_FLOAT_EQ(inside.normals[i], -normalsBefore[i]);
    // Once outward, another check changes nothing.
    const std::vector<std::uint32_t> fixed = inside.indices;
    FixMeshWinding(inside);
    EXPECT_EQ(inside.indices, fixed);

    // A mesh that is already right must keep its index order exactly, not merely end up with an
    // equivalent winding.
    Mesh outward = OutwardCube();
    const std::vector<std::uint32_t> outwardIndices = outward.indices;
    FixMeshWinding(outward);
    EXPECT_EQ(outward.indices, outwardIndices);

    Mesh sheet;  // an open flat quad: nothing to decide
    sheet.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // Both triangles face -z and all corners lie in the plane z = 0, so the sheet encloses no
    // volume and has no inside to turn away from.
    sheet.indices = {0, 2, 1, 0, 3, 2};
    FixMeshWinding(sheet);
    EXPECT_EQ(sheet.indices, (std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2}));
}

TEST(MeshOutlineEdges, CubeGivesTwelveEdgesOrEighteenWithCoplanarOnes) {
    const Mesh cube = OutwardCube();
    // With false, edges between coplanar faces are left out, which leaves the 12 sides of the
    // cube.
    const auto outer = EdgeSet(ExtractOutlineEdges(cube.vertices, cube.indices, false));
    EXPECT_EQ(outer.size(), 12u);
    EXPECT_EQ(outer.count({0, 3}), 0u) << "a face diagonal is no outline";
    EXPECT_EQ(outer.count({0, 1}), 1u);
    // With true, the diagonal that splits each of the six faces comes along too: 12 + 6 = 18
    // edges.
    const auto all = ExtractOutlineEdges(cube.vertices, cube.indices, true);
    EXPECT_EQ(EdgeSet(all).size(), 18u);
    // 18 edges of two indices each. This looks at the raw list because the set would hide an edge
    // listed by both of its triangles.
    EXPECT_EQ(all.size(), 36u) << "each edge once";
    // The smaller index comes first in each pair. The expected sets in these tests are written
    // that way and would not match otherwise.
    for (std::size_t i = 0; i < all.size(); i += 2)
        EXPECT_LT(all[i], all[i + 1]);
}

TEST(MeshOutlineEdges, EdgesOfThreeFacesNeverAndBrokenTrianglesCountAsDegenerate) {
    struct Case {
        const char* name;
        std::vector<float> vertices;
        std::vector<std::uint32_t> indices;
        // Written with the smaller index first, as the extraction returns them. An index without a
        // vertex is not filtered out: the second case expects the pairs 2-9 and 0-9 although it
        // has only vertices 0 to 2.
        std::set<std::pair<std::uint32_t, std::uint32_t>> expected;
    };
    const std::vector<Case> cases = {
        // Three fins on the edge 0-1: its three uses drop it; each fin's two
        // other edges are borders.
        {"three faces",
         {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0},
         {0, 1, 2, 0, 1, 3, 0, 1, 4},
         {{1, 2}, {0, 2}, {1, 3}, {0, 3}, {1, 4}, {0, 4}}},
        // Two coplanar triangles, one naming a missing vertex: zero normal,
        // so the shared edge 0-2 is emitted.
        {"index past the end",
         {0, 0, 0, 1, 0, 0, 1, 1, 0},
         {0, 1, 2, 0, 2, 9},
         {{0, 1}, {1, 2}, {0, 2}, {2, 9}, {0, 9}}},
        // Two coplanar triangles: only the four borders.
        {"flat quad", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}, {{0, 1}, {1, 2}, {2, 3}, {0, 3}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EdgeSet(ExtractOutlineEdges(c.vertices, c.indices, false)), c.expected) << c.name;
    }
}

TEST(MeshOutlineEdges, IndicesAbove65536StayWhole) {
    Mesh mesh;
    // All vertices start at the origin; only b and c are moved below, which gives a right triangle
    // with a real area, so its three edges are plain borders.
    mesh.vertices.assign(70000 * 3, 0.0f);
    // Cut to 16 bits, 69000 would become 3464 (69000 - 65536), and the edges would name other
    // vertices that do exist, so nothing but the numbers themselves would show the loss.
    const std::uint32_t a = 69000, b = 69001, c = 69002;
    mesh.vertices[a * 3] = 0;
    mesh.vertices[b * 3] = 1;
    mesh.vertices[c * 3 + 1] = 1;
    mesh.indices = {a, b, c};
    EXPECT_EQ(EdgeSet(ExtractOutlineEdges(mesh.vertices, mesh.indices, false)),
              (std::set<std::pair<std::uint32_t, std::uint32_t>>{{a, b}, {b, c}, {a, c}}));
}

TEST(FaceNormalCorners, OneNormalPerTriangleTurnedByTheVertexNormals) {
    // Triangle (0,0,0), (2,0,0), (0,3,0): counter-clockwise seen from +z.
    const std::vector<float> triangle = {0, 0, 0, 2, 0, 0, 0, 3, 0};
    // The first list is still all zero here; its copy gets a z of 1 for each vertex further down.
    const std::vector<float> up(9, 0.0f), down = {0, 0, -1, 0, 0, -1, 0, 0, -1};
    // The z values add up to -1 - 1 + 1 = -1, against the +z of the winding, so the face normal is
    // reversed although one vertex normal agrees with it.
    const std::vector<float> halfDown = {0, 0, -1, 0, 0, -1, 0, 0, 1};
    struct Case {
        const char* name;
        std::vector<float> vertices;
        std::vector<std::uint32_t> indices;
        std::vector<float> normals;
        std::vector<std::array<float, 3>> expected;  // one normal per drawn triangle
    };
    std::vector<float> upNormals = up;
    for (std::size_t i = 2; i < upNormals.size(); i += 3)
        upNormals[i] = 1.0f;
    // The face normal comes from the winding, and the vertex normals only decide its sign. With
    // fewer normals than vertices they are ignored, and a triangle without area falls back to (0,
    // 0, 1).
    const std::vector<Case> cases = {
        {"no vertex normals: the winding decides", triangle, {0, 1, 2}, {}, {{0, 0, 1}}},
        {"vertex normals agree", triangle, {0, 1, 2}, upNormals, {{0, 0, 1}}},
        {"vertex normals point against: reversed", triangle, {0, 1, 2}, down, {{0, 0, -1}}},
        {"their sum decides", triangle, {0, 1, 2}, halfDown, {{0, 0, -1}}},
        {"clockwise winding", triangle, {0, 2, 1}, {}, {{0, 0, -1}}},
        {"no length: up", {0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 1, 2}, {}, {{0, 0, 1}}},
        {"index past the vertices and a partial triple are skipped",
         triangle,
         {0, 1, 7, 0, 1, 2, 0, 1},
         {},
         {{0, 0, 1}}},
        {"a short normal list counts as none", triangle, {0, 1, 2}, {0, 0, -1}, {{0, 0, 1}}},
    };
    for (const Case& c : cases) {
        Mesh mesh;
        mesh.vertices = c.vertices;
        mesh.indices = c.indices;
        mesh.normals = c.normals;
        const std::vector<float> corners = BuildFaceNormalCorners(mesh);
        // A drawn triangle takes 18 floats: three corners of position and normal, six floats each.
        // Skipped triangles must leave no gap. The test stops here on a mismatch, since the
        // pointers below would run past the end.
        ASSERT_EQ(corners.size(), c.expected.size() * 18) << c.name;
        for (std::size_t t = 0; t < c.expected.size(); ++t) {
            for (int k = 0; k < 3; ++k) {
                const float* corner = corners.data() + t * 18 + k * 6;
                // Corners keep their order and positions.
                std::size_t whole = 0, found = 0;
                // Finds the source triangle of output triangle t by counting only the whole ones.
                // For the indices 0 1 7 0 1 2 0 1, the first triple fails (7 * 3 = 21 is past the
                // 9 floats), the second is number 0 and gives found = 3, and the last two indices
                // never form a triple.
                for (std::size_t i = 0; i + 2 < c.indices.size(); i += 3) {
                    const bool ok = c.indices[i] * 3 < c.vertices.size() && c.indices[i + 1] * 3 < c.vertices.size() &&
                                    c.indices[i + 2] * 3 < c.vertices.size();
                    // The count goes up only for a valid triangle, because the right side is not
                    // evaluated when ok is false.
                    if (ok && whole++ == t)
                        found = i;
                }
                const float* p = c.vertices.data() + c.indices[found + k] * 3;
                EXPECT_EQ(std::vector<float>(corner, corner + 3), std::vector<float>(p, p + 3)) << c.name;
                for (int a = 0; a < 3; ++a)
                    EXPECT_NEAR(corner[3 + a], c.expected[t][a], 1e-6) << c.name;
            }
        }
    }
}

TEST(MeshUpload, WithoutAContextNothingIsMadeAndTheInfoLineTellsWhy) {
    // No GL context is made in this test, so the buffer functions have not been loaded and the
    // upload has to give up before calling one.
    Mesh cube = OutwardCube();
    std::vector<std::string> lines;
    MeshUploadOptions options;
    // The callback holds a reference to the list, so the list has to outlive the options.
    options.info = [&lines](const std::string& line) { lines.push_back(line); };
    UploadMeshToGpu(cube, options);
    EXPECT_FALSE(cube.gpuReady);
    EXPECT_EQ(cube.vao, 0u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Viewer3DController: OpenGL buffer functions are unavailable; skipping mesh GPU buffer setup.");

    Mesh empty;  // left alone: no line, nothing set
    // The empty mesh returns before the check for buffer functions, otherwise a second line would
    // appear, and also before the winding check.
    UploadMeshToGpu(empty, options);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_FALSE(empty.windingChecked);
}

TEST(RenderStyles, TextsReadExactlyAndEveryOtherTextIsStandard) {
    // The match is case-sensitive: "White" with a capital falls back to standard, just as the
    // empty text does. Only the wireframe and the three by_ styles have a 2D mode of their own;
    // the others share White.
    const struct {
        const char* text;
        Viewer3DRenderStyle style;
        bool light;
        bool textured;
        Viewer2DRenderMode mode;
    } cases[] = {
        {"standard", Viewer3DRenderStyle::Standard, false, false, Viewer2DRenderMode::White},
        {"white", Viewer3DRenderStyle::White, true, false, Viewer2DRenderMode::White},
        {"white_model", Viewer3DRenderStyle::WhiteModel, true, false, Viewer2DRenderMode::White},
        {"textured", Viewer3DRenderStyle::Textured, false, true, Viewer2DRenderMode::White},
        {"wireframe", Viewer3DRenderStyle::Wireframe, false, false, Viewer2DRenderMode::Wireframe},
        {"by_device_type", Viewer3DRenderStyle::ByDeviceType, true, false, Viewer2DRenderMode::ByDeviceType},
        {"by_layer", Viewer3DRenderStyle::ByLayer, true, false, Viewer2DRenderMode::ByLayer},
        {"by_universe", Viewer3DRenderStyle::ByUniverse, true, false, Viewer2DRenderMode::ByUniverse},
        {"White", Viewer3DRenderStyle::Standard, false, false, Viewer2DRenderMode::White},
        {"", Viewer3DRenderStyle::Standard, false, false, Viewer2DRenderMode::White},
    };
    for (const auto& c : cases) {
        const Viewer3DRenderStyle style = RenderStyleFromText(c.text);
        EXPECT_EQ(style, c.style) << c.text;
        EXPECT_EQ(IsLightBackgroundStyle(style), c.light) << c.text;
        EXPECT_EQ(IsTexturedRenderStyle(style), c.textured) << c.text;
        EXPECT_EQ(RenderModeForStyle(style), c.mode) << c.text;
    }
    EXPECT_EQ(RenderStyleName(Viewer3DRenderStyle::ByUniverse), "by_universe");
    // A value outside the enumerators still gets a valid name, one that reads back as the standard
    // style.
    EXPECT_EQ(RenderStyleName(static_cast<Viewer3DRenderStyle>(42)), "standard");
}

TEST(SceneLighting, AmbientFollowsTheClampedStrength) {
    // On the dark background the level falls from 0.14 to 0.03 as the strength goes from 0 to 1:
    // at 0.5 it is 0.14 - 0.055 = 0.085. Strengths of 1.5 and -1 count as 1 and 0; unclamped, 1.5
    // would give a negative level. With the first flag off the strength has no effect.
    const struct {
        bool ao;
        float strength;
        bool light;
        float expected;
    } cases[] = {
        {true, 1.5f, false, 0.03f},  {true, -1.0f, false, 0.14f}, {false, 1.0f, false, 0.14f},
        {true, 0.5f, false, 0.085f}, {true, 1.0f, true, 0.02f},   {false, 1.0f, true, 0.12f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(SceneAmbientLevel(c.ao, c.strength, c.light), c.expected, 1e-6f)
            << c.ao << " " << c.strength << " " << c.light;
    }
    EXPECT_EQ(SymbolViewKindForView(Viewer2DView::Top), 0);
    EXPECT_EQ(SymbolViewKindForView(Viewer2DView::Front), 4);
    EXPECT_EQ(SymbolViewKindForView(Viewer2DView::Side), 2);
    EXPECT_EQ(SymbolViewKindForView(Viewer2DView::Bottom), 1);
}

TEST(RenderPipelineTeardown, LineNamesTheFrameFlags) {
    RenderFrameContext context;
    context.is2DViewer = true;
    context.culling = false;
    context.wireframe = true;
    // The line gives only the number of hidden layers, not their names.
    context.hiddenLayers = {"A", "B"};
    EXPECT_EQ(RenderPipeline::TeardownMessage(false, context),
              "RenderPipeline teardown with pending frame [framePrepared=1, visibleSetPrepared=0, is2DViewer=1, "
              "wireframe=1, useFrustumCulling=0, hiddenLayers=2]");
}

TEST(SketchShading, GreyBandsByTheAngleToTheFixedLight) {
    const auto light = NormalizeOrUp(0.35f, -0.55f, 1.0f);
    EXPECT_FLOAT_EQ(SketchGreyLevel(light), 1.0f);
    // Facing straight away from the light gives the darkest band, not black.
    EXPECT_FLOAT_EQ(SketchGreyLevel({-light[0], -light[1], -light[2]}), 0.62f);
    // A normal at about 0.2 to the light: the middle band.
    const auto side = NormalizeOrUp(0.55f, 0.35f, 0.0f);  // orthogonal in x-y
    // Both vectors have length 1 and are orthogonal, so the sum has length sqrt(1.04) and its
    // cosine to the light is 0.2 / 1.02, about 0.196.
    const std::array<float, 3> grazing =
        NormalizeOrUp(side[0] + 0.2f * light[0], side[1] + 0.2f * light[1], side[2] + 0.2f * light[2]);
    EXPECT_FLOAT_EQ(SketchGreyLevel(grazing), 0.84f);
    // A vector without length has no direction to scale to, so it becomes straight up instead of a
    // division by zero.
    EXPECT_EQ(NormalizeOrUp(0, 0, 0), (std::array<float, 3>{0, 0, 1}));
}

TEST(MirroredIndices, BuiltOnceWhileTheLengthMatches) {
    Mesh mesh = OutwardCube();
    const auto& first = MirroredIndices(mesh);
    ASSERT_EQ(first.size(), mesh.indices.size());
    // The mirrored list swaps the second and third corner of a triangle, which keeps front faces
    // in front when a placement reverses the winding.
    EXPECT_EQ(first[1], mesh.indices[2]);
    // The address of the stored list shows whether the second call reused it; equal contents alone
    // would not.
    const std::uint32_t* data = mesh.mirroredIndices.data();
    MirroredIndices(mesh);
    EXPECT_EQ(mesh.mirroredIndices.data(), data) << "not rebuilt";
    // Negating one axis makes the determinant negative, which is what mirrors. The 5 in the plain
    // matrix is a translation and does not affect handedness. A null matrix counts as not
    // mirroring.
    const float mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float plain[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    EXPECT_TRUE(IsMirroringPlacement(mirror));
    EXPECT_FALSE(IsMirroringPlacement(plain));
    EXPECT_FALSE(IsMirroringPlacement(nullptr));
}

TEST(SceneResourceHash, ColourNameAndLayerColourDoNotCountAMoveDoes) {
    MvrScene scene;
    Fixture fixture;
    fixture.uuid = "f1";
    fixture.gdtfSpec = "Spot.gdtf";
    scene.fixtures["f1"] = fixture;
    Layer layer;
    layer.name = "LX";
    scene.layers["l"] = layer;
    const std::uint64_t base = ComputeSceneResourceHash(scene);
    MvrScene edited = scene;
    edited.fixtures["f1"].color = "#FF0000";
    edited.fixtures["f1"].name = "Renamed";
    edited.layers["l"].color = "#00FF00";
    EXPECT_EQ(ComputeSceneResourceHash(edited), base);
    // The colour and name edits are still in this copy and were just shown to leave the hash
    // alone, so the move by itself accounts for the difference.
    edited.fixtures["f1"].transform.o[0] = 100.0f;
    EXPECT_NE(ComputeSceneResourceHash(edited), base);
}

}  // namespace
