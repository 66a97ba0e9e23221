/*
 * Checks the mesh structure's starting values and move, and the normals ComputeNormals derives
 * from positions and indices. The normals tests build a small mesh, run ComputeNormals and mostly
 * compare single vertices through ExpectNormal, within 1e-5. The expected values fix the rule: the
 * face vectors of a vertex's triangles are summed by index and the sum is scaled to length one, or
 * left zero where nothing adds up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/scene/mesh.h"

namespace {

Mesh MakeMesh(std::vector<float> vertices, std::vector<std::uint32_t> indices) {
    Mesh m;
    m.vertices = std::move(vertices);
    m.indices = std::move(indices);
    return m;
}

// The size check keeps the reads in bounds: vertex 3 needs 12 floats. A failed ASSERT leaves only
// this helper, not the calling test.
void ExpectNormal(const Mesh& m, std::size_t k, float x, float y, float z) {
    ASSERT_GE(m.normals.size(), k * 3 + 3);
    EXPECT_NEAR(m.normals[k * 3], x, 1e-5f) << "vertex " << k;
    EXPECT_NEAR(m.normals[k * 3 + 1], y, 1e-5f) << "vertex " << k;
    EXPECT_NEAR(m.normals[k * 3 + 2], z, 1e-5f) << "vertex " << k;
}

}  // namespace

TEST(Mesh, Defaults) {
    Mesh m;
    EXPECT_TRUE(m.vertices.empty());
    EXPECT_TRUE(m.indices.empty());
    EXPECT_EQ(m.color[0], 1.0f);
    EXPECT_EQ(m.color[1], 1.0f);
    EXPECT_EQ(m.color[2], 1.0f);
    EXPECT_FALSE(m.hasColor);
    EXPECT_FALSE(m.gpuReady);
    EXPECT_FALSE(m.windingChecked);
    EXPECT_EQ(m.textureWidth, 0);
    EXPECT_EQ(m.vao, 0u);
}

// The values set here differ from the defaults, so a move that dropped one of these members would
// leave a default in b and fail.
TEST(Mesh, MoveKeepsMirroredIndicesAndScalars) {
    Mesh a = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    a.mirroredIndices = {0, 2, 1};
    a.vao = 7;
    a.hasColor = true;
    a.color[1] = 0.25f;
    Mesh b;
    b = std::move(a);
    EXPECT_EQ(b.mirroredIndices, (std::vector<std::uint32_t>{0, 2, 1}));
    EXPECT_EQ(b.vao, 7u);
    EXPECT_TRUE(b.hasColor);
    EXPECT_EQ(b.color[1], 0.25f);
}

TEST(ComputeNormals, CounterClockwiseTrianglePointsUp) {
    Mesh m = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5}, {0, 1, 2});
    ComputeNormals(m);
    ASSERT_EQ(m.normals.size(), 12u);
    for (std::size_t k = 0; k < 3; ++k)
        ExpectNormal(m, k, 0, 0, 1);
    ExpectNormal(m, 3, 0, 0, 0);  // unused vertex
}

TEST(ComputeNormals, AreaWeightedAndNothingWelded) {
    // Vertex 0 is shared by a large triangle facing +z and a small one facing
    // +x; vertex 5 sits where vertex 0 is but belongs to no triangle.
    Mesh m = MakeMesh({0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {0, 1, 2, 0, 3, 4});
    ComputeNormals(m);
    // Face vectors (0, 0, 16) and (1, 0, 0).
    const float len = std::sqrt(16.0f * 16.0f + 1.0f);
    // Here len is sqrt(257), about 16.03, so the normal is about (0.062, 0, 0.998). Averaging unit
    // face normals would give (0.707, 0, 0.707) instead.
    ExpectNormal(m, 0, 1.0f / len, 0, 16.0f / len);
    ExpectNormal(m, 5, 0, 0, 0);
}

TEST(ComputeNormals, EdgeCases) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> indices;
        std::vector<float> expectedVertex0;
    };
    const std::vector<float> verts = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
    // Vertex 3 repeats the position of vertex 0, so triangle 0, 3, 1 has a zero edge and adds
    // nothing.
    const std::vector<Case> cases = {
        {"no indices", {}, {0, 0, 0}},
        {"index out of range skipped", {0, 1, 9}, {0, 0, 0}},
        {"degenerate triangle", {0, 3, 1}, {0, 0, 0}},
        {"opposite windings cancel", {0, 1, 2, 0, 2, 1}, {0, 0, 0}},
        {"trailing incomplete group ignored", {0, 1, 2, 2, 1, 0, 0}, {0, 0, 0}},
        {"seven indices use two triangles", {0, 1, 2, 0, 1, 2, 1}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m = MakeMesh(verts, c.indices);
        ComputeNormals(m);
        ASSERT_EQ(m.normals.size(), 12u);
        ExpectNormal(m, 0, c.expectedVertex0[0], c.expectedVertex0[1], c.expectedVertex0[2]);
    }
}

TEST(ComputeNormals, RunningTwiceGivesSameResult) {
    Mesh m = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    ComputeNormals(m);
    const auto first = m.normals;
    ComputeNormals(m);
    EXPECT_EQ(m.normals, first);
}

TEST(ComputeNormals, IndicesAbove65535AreUsedWhole) {
    // 70,000 vertices; a triangle at the end must name its own vertices, not
    // ones 65,536 lower.
    Mesh m;
    m.vertices.assign(70000 * 3, 0.0f);
    const std::uint32_t a = 69997, b = 69998, c = 69999;
    m.vertices[b * 3] = 1.0f;
    m.vertices[c * 3 + 1] = 1.0f;
    m.indices = {a, b, c};
    ComputeNormals(m);
    ExpectNormal(m, a, 0, 0, 1);
    // Cut to 16 bits, 69997 would become 4461, so a normal there would show truncated indices.
    ExpectNormal(m, a - 65536, 0, 0, 0);
}
