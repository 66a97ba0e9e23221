/*
 * Writes primitive shapes as binary glTF files and checks the result byte by byte and through its
 * JSON. Most tests write into a temporary folder and read the file back, where U32At picks out the
 * length fields and JsonOf parses the description of the mesh. The fixed offsets follow the GLB
 * container: a 12-byte header, then the JSON and binary chunks, each behind 8 bytes of length and
 * type. Failed writes must leave neither a new file nor a temporary one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/scene/glb_writer.h"
#include "test_support.h"

namespace {

// Copies the bytes because the offset need not be aligned for a direct read. The value is taken in
// the machine's byte order, which matches GLB's on little-endian machines. The caller must make
// sure that four bytes exist at the offset.
std::uint32_t U32At(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The JSON chunk of a GLB written by the writer.
nlohmann::json JsonOf(const std::string& bytes) {
    // The chunk length at 12 includes the padding blanks, which the parser accepts as white space.
    const std::uint32_t len = U32At(bytes, 12);
    return nlohmann::json::parse(bytes.substr(20, len));
}

}  // namespace

// The size adds up as 12 + 8 + 692 + 8 + 648 = 1368. The 648 bytes are 24 positions and 24 normals
// of 12 bytes each, 288 apiece, then 36 indices of 2 bytes. The leading blank and capitals in the
// name must not matter.
TEST(WritePrimitiveGlb, UnitCubeLayoutIsExactAndRepeatable) {
    testsupport::TempDir dir;
    // The folder "out" does not exist yet, so the writer has to make it.
    const auto path = dir / "out" / "cube.glb";
    ASSERT_TRUE(WritePrimitiveSpecGlb(" Primitive:Cube", path));
    const std::string bytes = testsupport::ReadFileBytes(path);
    // Ends the test on a wrong size, since the reads below use fixed offsets without bounds
    // checks.
    ASSERT_EQ(bytes.size(), 1368u);
    EXPECT_EQ(bytes.substr(0, 4), "glTF");
    EXPECT_EQ(U32At(bytes, 4), 2u);
    EXPECT_EQ(U32At(bytes, 8), 1368u);
    EXPECT_EQ(U32At(bytes, 12), 692u);
    EXPECT_EQ(bytes.substr(16, 4), "JSON");
    const std::string json = bytes.substr(20, 692);
    EXPECT_EQ(json.find_last_not_of(' '), 689u);  // 690 bytes and two blanks
    EXPECT_EQ(json.find('\n'), std::string::npos);
    EXPECT_EQ(U32At(bytes, 712), 648u);
    // The explicit length keeps the zero byte that completes the four-byte chunk type.
    EXPECT_EQ(bytes.substr(716, 4), std::string("BIN\0", 4));

    const nlohmann::json doc = JsonOf(bytes);
    EXPECT_EQ(doc["bufferViews"][1]["byteOffset"], 288);
    EXPECT_EQ(doc["bufferViews"][2]["byteOffset"], 576);
    EXPECT_EQ(doc["bufferViews"][2]["byteLength"], 72);
    EXPECT_EQ(doc["accessors"][0]["min"], nlohmann::json::parse("[-0.5,-0.5,-0.5]"));
    EXPECT_EQ(doc["accessors"][0]["count"], 24);
    EXPECT_EQ(json.substr(0, 59), "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":648}],\"");
    EXPECT_NE(json.find("\"min\":[-0.5,-0.5,-0.5],\"max\":[0.5,0.5,0.5]"), std::string::npos);
    EXPECT_NE(json.find("\"scenes\":[{\"nodes\":[0]}],\"scene\":0}"), std::string::npos);

    // Normals of the first face (z = -0.5) point down, of the second up.
    float n0[3], n4[3];
    // Binary data starts at 720, and the normals follow 288 bytes of positions. Each face has four
    // vertices of its own, so the second face begins at vertex 4.
    std::memcpy(n0, bytes.data() + 720 + 288, 12);
    std::memcpy(n4, bytes.data() + 720 + 288 + 4 * 12, 12);
    EXPECT_FLOAT_EQ(n0[2], -1.0f);
    EXPECT_FLOAT_EQ(n4[2], 1.0f);

    // Writes over the existing file: the other spelling must give identical bytes.
    ASSERT_TRUE(WritePrimitiveSpecGlb("primitive:cube", path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), bytes);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST(WritePrimitiveGlb, CylinderSizesAndAxes) {
    struct Case {
        const char* spec;
        // Index of the axis the height runs along: 0 for x, 1 for y, 2 for z.
        int along;
        float halfHeight, radius;
    };
    // Large sizes are scaled down by 1000: a height of 3000 becomes 3, half of it 1.5, and a
    // radius of 250 becomes 0.25. A height of 20 stays as written and gives 10.
    const Case cases[] = {
        {"primitive:cylinder;top=250;bottom=250;height=3000", 1, 1.5f, 0.25f},
        {"primitive:cylinder;top=0.2;height=20", 1, 10.0f, 0.5f},  // bottom keeps 0.5
        {"primitive:cylinder;axis=x", 0, 0.5f, 0.5f},
        {"primitive:cylinder", 1, 0.5f, 0.5f},
        {"lib/primitive_cylinder_pipe.glb", 2, 0.5f, 0.5f},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const auto path = dir / "c.glb";
        ASSERT_TRUE(WritePrimitiveSpecGlb(c.spec, path));
        const nlohmann::json doc = JsonOf(testsupport::ReadFileBytes(path));
        const auto& acc = doc["accessors"][0];
        EXPECT_EQ(acc["count"], 130);
        EXPECT_NEAR(acc["max"][c.along].get<float>(), c.halfHeight, 1e-6);
        EXPECT_NEAR(acc["min"][c.along].get<float>(), -c.halfHeight, 1e-6);
        // The next axis, wrapping from z to x, lies across the cylinder, so its maximum is the
        // larger of the two radii.
        EXPECT_NEAR(acc["max"][(c.along + 1) % 3].get<float>(), c.radius, 1e-6);
    }
}

TEST(WritePrimitiveGlb, SphereAndMixedNames) {
    testsupport::TempDir dir;
    ASSERT_TRUE(WritePrimitiveSpecGlb("primitive:sphere", dir / "s.glb"));
    EXPECT_EQ(JsonOf(testsupport::ReadFileBytes(dir / "s.glb"))["accessors"][0]["count"], 325);
    // A name that holds both markers is written as a cube.
    ASSERT_TRUE(WritePrimitiveSpecGlb("primitive_sphere_a_primitive_cube_b.glb", dir / "m.glb"));
    // Matches the cube's exact file size from the first test.
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "m.glb").size(), 1368u);
}

TEST(WritePrimitiveGlb, FailuresWriteNothing) {
    testsupport::TempDir dir;
    EXPECT_FALSE(WritePrimitiveSpecGlb("truss.3ds", dir / "t.glb"));
    EXPECT_FALSE(std::filesystem::exists(dir / "t.glb"));
    EXPECT_FALSE(WritePrimitiveGlb(PrimitiveMeshData{}, dir / "e.glb"));
    // One position but no indices: points without triangles are refused like an empty mesh.
    EXPECT_FALSE(WritePrimitiveGlb(PrimitiveMeshData{{0, 0, 0}, {}}, dir / "e.glb"));
    EXPECT_FALSE(std::filesystem::exists(dir / "e.glb"));

    // A parent that is a file: the folder cannot be made, nothing is written.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "file", "x"));
    EXPECT_FALSE(WritePrimitiveSpecGlb("primitive:cube", dir / "file" / "c.glb"));

    // A target that cannot be replaced keeps what it was; no temporary stays.
    std::filesystem::create_directories(dir / "busy.glb" / "inner");
    // A folder that is not empty stands at the target path, so the finished file cannot take its
    // place.
    EXPECT_FALSE(WritePrimitiveSpecGlb("primitive:cube", dir / "busy.glb"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "busy.glb" / "inner"));
    EXPECT_FALSE(std::filesystem::exists(dir / "busy.glb.tmp"));
}

TEST(WritePrimitiveGlb, DegenerateTrianglesGetUpNormals) {
    PrimitiveMeshData d;
    d.positions = {0, 0, 0, 1, 0, 0, 2, 0, 0, 9, 9, 9};
    // The first triangle has its three points on one line and so no direction. The second names
    // vertex 7 of only four, and vertex 3 belongs to no triangle. All four vertices therefore fall
    // back to the normal (0, 0, 1).
    d.indices = {0, 1, 2, 0, 1, 7};
    const std::string bytes = BuildPrimitiveGlbBytes(d);
    ASSERT_FALSE(bytes.empty());
    const std::uint32_t j = U32At(bytes, 12);
    // 28 is the 12-byte header plus the two 8-byte chunk headers; the JSON length varies.
    const std::size_t bin = 28 + j;
    // Positions are 48 bytes, so the normals follow at 48.
    float n[12];
    std::memcpy(n, bytes.data() + bin + 48, sizeof n);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(n[k * 3], 0.0f);
        EXPECT_EQ(n[k * 3 + 2], 1.0f);
    }
    // Six 16-bit indices (12 bytes) at 96; the buffer is padded to 108.
    EXPECT_EQ(U32At(bytes, 20 + j), 108u);
}
