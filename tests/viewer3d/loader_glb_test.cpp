/*
 * Feeds generated GLB files to the loader and checks the mesh, the error text and the console
 * warnings that come back. Most tests start from one valid triangle, change its JSON or its binary
 * part, write the result to a temporary folder and load it again through the real file path. Since
 * the starting document is known to load, a changed outcome can be put down to the one edit. Other
 * tests damage the container bytes directly, write primitives with the project's own GLB writer
 * and read them back, or load sample models from a corpus. Expected positions are in loaded units,
 * a thousand to one glTF unit, with z up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <wx/base64.h>

#include "core/console/console_sink.h"
#include "core/scene/glb_writer.h"
#include "core/base/path_utils.h"
#include "model_fixtures.h"
#include "test_support.h"
#include "viewer3d/loader_glb.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A one-triangle document: positions at BIN offset 0, 16-bit indices after.
struct GlbCase {
    // Kept as a JSON tree rather than text, so that a test can edit or erase single keys before it
    // is serialised.
    json doc;
    std::string bin;
};

// Builds the smallest document that loads: one scene, one node, one mesh, one primitive, and no
// normals, texture coordinates or material. With the default three vertices the positions take
// bytes 0 to 35 and the indices bytes 36 to 41. Tests that append data use the size of bin as the
// offset of their new view.
GlbCase Triangle(const std::vector<float>& xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0}) {
    GlbCase c;
    c.bin = fixtures::Floats(xyz);
    const std::size_t posLen = c.bin.size();
    c.bin += fixtures::U16s({0, 1, 2});
    // Three 16-bit indices take 6 bytes; two zero bytes bring the default buffer to 44, a multiple
    // of four, so the declared byteLength equals the length of the BIN chunk.
    c.bin += std::string(2, '\0');
    c.doc = {
        {"asset", {{"version", "2.0"}}},
        {"buffers", json::array({{{"byteLength", c.bin.size()}}})},
        {"bufferViews", json::array({{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", posLen}},
                                     {{"buffer", 0}, {"byteOffset", posLen}, {"byteLength", 6}}})},
        {"accessors",
         json::array({{{"bufferView", 0}, {"componentType", 5126}, {"count", xyz.size() / 3}, {"type", "VEC3"}},
                      {{"bufferView", 1}, {"componentType", 5123}, {"count", 3}, {"type", "SCALAR"}}})},
        {"meshes", json::array({{{"primitives", json::array({{{"attributes", {{"POSITION", 0}}}, {"indices", 1}}})}}})},
        {"nodes", json::array({{{"mesh", 0}}})},
        {"scenes", json::array({{{"nodes", json::array({0})}}})},
    };
    return c;
}

class GlbTest : public ::testing::Test {
protected:
    std::string Write(const GlbCase& c, const std::string& name = "model.glb") {
        return WriteBytes(fixtures::Glb(c.doc.dump(), c.bin), name);
    }
    // Returns the path even when writing fails, because EXPECT_TRUE records the failure and goes
    // on. Calls that keep the default name share one path, so a test with several variants has to
    // load each before it writes the next.
    std::string WriteBytes(const std::string& bytes, const std::string& name = "model.glb") {
        const fs::path p = dir_ / name;
        EXPECT_TRUE(testsupport::WriteFileBytes(p, bytes));
        return PathToUtf8String(p);
    }
    // Passes on the loader's own result. The mesh belongs to the caller and may still hold an
    // earlier load.
    bool Load(const GlbCase& c, Mesh& m) { return LoadGLB(Write(c), m); }

    // GoogleTest builds a new fixture object for each test, so files written by one test are not
    // found in the folder of another.
    testsupport::TempDir dir_;
};

// Takes the expected position in loaded units and axes, not in those of the file. The size check
// comes first so that a short mesh is reported instead of read past its end; the ASSERT leaves
// only this helper, and the calling test carries on.
void ExpectVertex(const Mesh& m, std::size_t k, float x, float y, float z) {
    ASSERT_GT(m.vertices.size(), k * 3 + 2);
    EXPECT_NEAR(m.vertices[k * 3], x, 1e-3f) << "vertex " << k;
    EXPECT_NEAR(m.vertices[k * 3 + 1], y, 1e-3f) << "vertex " << k;
    EXPECT_NEAR(m.vertices[k * 3 + 2], z, 1e-3f) << "vertex " << k;
}

// Starts inside out, with lo at the largest float and hi at the lowest, so the first vertex
// replaces both. A mesh without vertices leaves it that way.
struct Bounds {
    float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max()};
    // lowest() is the most negative float. min() would be the smallest positive one and would give
    // a wrong upper bound for a model lying wholly below zero.
    float hi[3] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                   std::numeric_limits<float>::lowest()};
};

Bounds BoundsOf(const Mesh& m) {
    Bounds b;
    for (std::size_t k = 0; k < m.VertexCount(); ++k) {
        for (int a = 0; a < 3; ++a) {
            b.lo[a] = std::min(b.lo[a], m.vertices[k * 3 + a]);
            b.hi[a] = std::max(b.hi[a], m.vertices[k * 3 + a]);
        }
    }
    return b;
}

// Guards against indices that point past the vertices. An empty index list also passes, so callers
// check the counts separately.
bool AllIndicesValid(const Mesh& m) {
    return std::all_of(m.indices.begin(), m.indices.end(), [&](std::uint32_t i) { return i < m.VertexCount(); });
}

}  // namespace

TEST_F(GlbTest, AxesAndUnits) {
    // A point (x, y, z) of the file becomes (1000x, -1000z, 1000y). Vertex 0 lies on the file's z
    // axis and vertex 2 on its y axis, so a swapped axis or a lost sign shows up in one of them.
    GlbCase c = Triangle({0, 0, 1, 1, 0, 0, 0, 1, 0});
    Mesh m;
    ASSERT_TRUE(Load(c, m));
    ExpectVertex(m, 0, 0, -1000, 0);  // glTF +z points to -y
    ExpectVertex(m, 2, 0, 0, 1000);   // glTF +y is up
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    // The document has no NORMAL or TEXCOORD_0, yet the arrays must still match the three
    // vertices: 3 x 3 normals and 3 x 2 texture coordinates.
    EXPECT_EQ(m.normals.size(), 9u);
    EXPECT_EQ(m.uvs.size(), 6u);
}

TEST_F(GlbTest, NodeTransforms) {
    struct Case {
        const char* name;
        json node;
        float x, y, z;  // where the glTF origin lands
    };
    // Vertex 0 of the default triangle is the origin, so its loaded position is the node's
    // translation after the axis change: (2, 3, 4) becomes (2000, -4000, 3000). In the 15-number
    // case the translation beside the matrix must not apply either; if it did, the vertex would
    // land at z = 1000. A translation with a wrong length or a non-number is dropped whole, so the
    // valid 1 in front of "a" does not move the vertex.
    const Case cases[] = {
        {"translation", {{"translation", {0, 1, 0}}}, 0, 0, 1000},
        {"matrix of 15 numbers keeps identity",
         {{"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7}}, {"translation", {0, 1, 0}}},
         0,
         0,
         0},
        {"column-major matrix", {{"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1}}}, 2000, -4000, 3000},
        {"two-number translation ignored", {{"translation", {5, 5}}}, 0, 0, 0},
        {"non-number component ignored", {{"translation", {1, "a", 0}}}, 0, 0, 0},
        {"unnormalised identity rotation", {{"rotation", {0, 0, 0, 2}}, {"translation", {1, 0, 0}}}, 1000, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GlbCase c = Triangle();
        // The table is const, so the node is copied before the mesh reference is added; it then
        // replaces the triangle's only node.
        json node = k.node;
        node["mesh"] = 0;
        c.doc["nodes"][0] = node;
        Mesh m;
        ASSERT_TRUE(Load(c, m));
        ExpectVertex(m, 0, k.x, k.y, k.z);
    }
    // (0, 0, 0, 2) behaves as the identity: vertex (1, 0, 0) stays on x.
    const Matrix r = GlbNodeTransform(json{{"rotation", {0, 0, 0, 2}}});
    EXPECT_EQ(r, Matrix{});
    // A quarter turn about y maps x to -z.
    const float h = std::sqrt(0.5f);
    // The quaternion is stored as x, y, z, w. The z part of the turned x axis is -2 * h * h = -1,
    // and the scale of 2 makes it -2. The value is not -2000 because this function works in the
    // file's own units and axes.
    const Matrix q = GlbNodeTransform(json{{"rotation", {0, h, 0, h}}, {"scale", {2, 2, 2}}});
    EXPECT_NEAR(q.u[2], -2.0f, 1e-5f);
}

TEST_F(GlbTest, ChildNodesArePlacedOnceWithoutScenes) {
    GlbCase c = Triangle();
    c.doc.erase("scenes");
    // Node 1 holds the mesh but is a child of node 0, so only node 0 may serve as a root. Starting
    // from both would give six vertices, three of them without the parent's shift of 1 along y.
    c.doc["nodes"] = json::array({{{"translation", {0, 1, 0}}, {"children", {1}}}, {{"mesh", 0}}});
    Mesh m;
    ASSERT_TRUE(Load(c, m));
    EXPECT_EQ(m.VertexCount(), 3u);  // once, under its parent
    ExpectVertex(m, 0, 0, 0, 1000);
}

TEST_F(GlbTest, EmptyFirstSceneFallsBackToTheNodes) {
    GlbCase c = Triangle();
    // The only node is number 0, so the scene's reference to node 7 leads nowhere and the scene
    // yields no geometry. The loader then has to start from the nodes themselves, as it does when
    // there are no scenes.
    c.doc["scenes"] = json::array({{{"nodes", json::array({7})}}});
    Mesh m;
    ASSERT_TRUE(Load(c, m));
    EXPECT_EQ(m.VertexCount(), 3u);
}

// Each edit spoils the only primitive or the way to it, so nothing is left to draw and the load
// must report false with an empty mesh.
TEST_F(GlbTest, PrimitivesThatAddNothing) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*edit)(json&);
    };
    // Some of the numbers: a count of 2 positions leaves index 2 without a vertex. A stride of 4
    // is shorter than the 12 bytes of a VEC3. The huge count is 2^62, and at two bytes an index it
    // needs 2^63 bytes, one more than a signed 64-bit size can hold. An offset of 12 asks for
    // bytes 12 to 47, while the view has 36 and the whole buffer 44. An offset of 1e30 fits no
    // 64-bit integer.
    const Case cases[] = {
        {"no indices", [](json& d) { d["meshes"][0]["primitives"][0].erase("indices"); }},
        {"no meshes key", [](json& d) { d.erase("meshes"); }},
        {"buffer 1", [](json& d) { d["bufferViews"][0]["buffer"] = 1; }},
        {"index out of range", [](json& d) { d["accessors"][0]["count"] = 2; }},
        // A triangle list of two indices: no whole triangle to draw.
        {"indices not whole triangles", [](json& d) { d["accessors"][1]["count"] = 2; }},
        {"float indices", [](json& d) { d["accessors"][1]["componentType"] = 5126; }},
        {"positions VEC2", [](json& d) { d["accessors"][0]["type"] = "VEC2"; }},
        // Hostile accessors: nothing outside the buffer is read.
        {"stride 4 on VEC3", [](json& d) { d["bufferViews"][0]["byteStride"] = 4; }},
        {"negative accessor offset", [](json& d) { d["accessors"][0]["byteOffset"] = -8; }},
        {"negative view offset", [](json& d) { d["bufferViews"][0]["byteOffset"] = -4; }},
        {"bufferView -1", [](json& d) { d["accessors"][0]["bufferView"] = -1; }},
        {"count -1", [](json& d) { d["accessors"][0]["count"] = -1; }},
        {"huge count", [](json& d) { d["accessors"][1]["count"] = 4611686018427387904ull; }},
        {"huge offset", [](json& d) { d["accessors"][0]["byteOffset"] = 1e30; }},
        {"offset past the buffer", [](json& d) { d["accessors"][0]["byteOffset"] = 12; }},
        {"mesh -1", [](json& d) { d["nodes"][0]["mesh"] = -1; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new triangle for each case keeps one edit from hiding the effect of the next.
        GlbCase c = Triangle();
        k.edit(c.doc);
        Mesh m;
        EXPECT_FALSE(Load(c, m));
        // The mesh was empty before the call, so this also catches vertices appended before the
        // primitive was found unusable.
        EXPECT_TRUE(m.vertices.empty());
        EXPECT_TRUE(m.indices.empty());
    }
}

// A primitive whose index list ends in part of a triangle is passed over;
// the whole primitives beside it still load.
TEST_F(GlbTest, PrimitiveWithPartTriangleIsPassedOver) {
    GlbCase c = Triangle();
    // Accessor 2 reads the same index bytes as accessor 1 but stops after two of them, which makes
    // no whole triangle.
    c.doc["accessors"].push_back({{"bufferView", 1}, {"componentType", 5123}, {"count", 2}, {"type", "SCALAR"}});
    c.doc["meshes"][0]["primitives"].push_back({{"attributes", {{"POSITION", 0}}}, {"indices", 2}});
    Mesh m;
    ASSERT_TRUE(Load(c, m));
    // The second primitive names the same positions, so six vertices here would mean that its
    // vertices were added before its indices were checked. The normals and texture coordinates
    // below must not have grown either.
    EXPECT_EQ(m.VertexCount(), 3u);
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(m.normals.size(), m.vertices.size());
    EXPECT_EQ(m.uvs.size(), 2 * m.VertexCount());
}

TEST_F(GlbTest, StridesAndInterleavedViews) {
    // Interleaved: position (12 bytes) then 4 bytes of padding per vertex.
    GlbCase c = Triangle();
    std::string bin;
    const std::vector<float> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int k = 0; k < 3; ++k) {
        // The filler is not zero on purpose. A loader that ignored the stride would read vertex 1
        // from byte 12, where these bytes form a float of about 3.4e38, and the position check
        // would fail.
        bin += fixtures::Floats({xyz[k * 3], xyz[k * 3 + 1], xyz[k * 3 + 2]}) + std::string(4, '\x7f');
    }
    bin += fixtures::U16s({0, 1, 2});
    c.bin = bin;
    // This view leaves out byteOffset, which counts as 0. Three vertices of 16 bytes put the
    // indices at byte 48. The document still declares a buffer of 44 bytes although the views now
    // reach byte 54, and the load is expected to succeed all the same.
    c.doc["bufferViews"][0] = {{"buffer", 0}, {"byteLength", 48}, {"byteStride", 16}};
    c.doc["bufferViews"][1] = {{"buffer", 0}, {"byteOffset", 48}, {"byteLength", 6}};
    Mesh m;
    ASSERT_TRUE(Load(c, m));
    ExpectVertex(m, 1, 1000, 0, 0);

    // Stride 0 means packed.
    GlbCase p = Triangle();
    p.doc["bufferViews"][0]["byteStride"] = 0;
    ASSERT_TRUE(Load(p, m));
    ExpectVertex(m, 2, 0, 0, 1000);

    // The last element fits but count x stride runs past the buffer: refused.
    GlbCase tight = Triangle();
    std::string tb;
    for (int k = 0; k < 3; ++k) {
        tb += fixtures::Floats({xyz[k * 3], xyz[k * 3 + 1], xyz[k * 3 + 2]});
        if (k < 2)
            tb += std::string(4, '\0');
    }
    // Indices and filler take bytes 0 to 7 and the positions bytes 8 to 51. The last position
    // starts at 8 + 2 * 16 = 40 and ends with the buffer at 52, while three full strides would
    // need 8 + 3 * 16 = 56. Because 52 is a multiple of four, no padding is added that could give
    // the missing bytes.
    tight.bin = fixtures::U16s({0, 1, 2}) + std::string(2, '\0') + tb;  // positions end the buffer
    tight.doc["bufferViews"][0] = {{"buffer", 0}, {"byteOffset", 8}, {"byteLength", 44}, {"byteStride", 16}};
    tight.doc["bufferViews"][1] = {{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 6}};
    EXPECT_FALSE(Load(tight, m));
}

// A value of the wrong JSON type for an offset is not turned into a false result: the JSON
// library's exception passes through LoadGLB, and a caller has to be ready for it. Negative or
// oversized numbers, by contrast, only make the primitive unusable.
TEST_F(GlbTest, NonNumericByteOffsetRaises) {
    GlbCase c = Triangle();
    c.doc["accessors"][0]["byteOffset"] = "12";
    Mesh m;
    EXPECT_THROW(Load(c, m), nlohmann::json::type_error);
}

TEST_F(GlbTest, NodeCyclesStop) {
    GlbCase c = Triangle();
    // Node 1 names both its parent and itself, which covers a longer cycle and a self-reference in
    // one document. Both nodes place the three-vertex mesh, hence six vertices.
    c.doc["nodes"] = json::array({{{"mesh", 0}, {"children", {1}}}, {{"mesh", 0}, {"children", {0, 1}}}});
    Mesh m;
    ASSERT_TRUE(Load(c, m));
    EXPECT_EQ(m.VertexCount(), 6u);  // node 0, then node 1; the cycle back is cut
    // Without scenes every node of a pure cycle is a child: nothing to start from.
    c.doc.erase("scenes");
    EXPECT_FALSE(Load(c, m));
}

TEST_F(GlbTest, DeepNodeChainsDoNotExhaustTheStack) {
    GlbCase c = Triangle();
    json nodes = json::array();
    // Deep enough that one nested call per level would risk running out of stack. The JSON itself
    // stays shallow, because the nodes lie in one flat array and refer to their children by
    // number.
    const int depth = 50000;
    for (int k = 0; k < depth; ++k) {
        json n = {{"translation", {0, 0, 0}}};
        if (k + 1 < depth)
            n["children"] = {k + 1};
        else
            n["mesh"] = 0;
        nodes.push_back(n);
    }
    c.doc["nodes"] = nodes;
    Mesh m;
    ASSERT_TRUE(Load(c, m));
    EXPECT_EQ(m.VertexCount(), 3u);
}

TEST_F(GlbTest, MaterialColourAndTexCoords) {
    GlbCase c = Triangle();
    const std::size_t uvOffset = c.bin.size();
    // The texture coordinate accessor is one entry shorter than the positions. That must neither
    // drop the primitive nor read past the view.
    c.bin += fixtures::Floats({0.25f, 0.5f, 0.75f, 1.0f});  // two of three vertices
    c.doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", uvOffset}, {"byteLength", 16}});
    c.doc["accessors"].push_back({{"bufferView", 2}, {"componentType", 5126}, {"count", 2}, {"type", "VEC2"}});
    c.doc["meshes"][0]["primitives"][0]["attributes"]["TEXCOORD_0"] = 2;
    c.doc["meshes"][0]["primitives"][0]["material"] = 0;
    // The factors 2 and -1 lie outside the range 0 to 1 and are expected back as 1 and 0. The
    // texture asks for coordinate set 1, which the primitive does not have, and the document has
    // no textures array for index 0.
    c.doc["materials"] = json::array(
        {{{"pbrMetallicRoughness",
           {{"baseColorFactor", {2, -1, 0.5, 1}}, {"baseColorTexture", {{"index", 0}, {"texCoord", 1}}}}}}});
    Mesh m;
    ASSERT_TRUE(Load(c, m));
    EXPECT_TRUE(m.hasColor);
    EXPECT_FLOAT_EQ(m.color[0], 1.0f);
    EXPECT_FLOAT_EQ(m.color[1], 0.0f);
    EXPECT_FLOAT_EQ(m.color[2], 0.5f);
    // Set 1 is missing, so TEXCOORD_0 is used; the third vertex keeps zeros.
    EXPECT_EQ(m.uvs, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(m.textureWidth, 0);  // the texture index names no texture
}

TEST_F(GlbTest, ImagesFromBufferDataUriAndFile) {
    const std::string png = fixtures::PngBytes(2, 3, 10, 20, 30);
    // Wires up the full chain from material to texture to image 0. The extra bytes always become
    // buffer view 2, even for images given by uri, so the cases differ only in their image entry.
    auto withImage = [&](const json& image, const std::string& extraBin) {
        GlbCase c = Triangle();
        const std::size_t at = c.bin.size();
        c.bin += extraBin;
        c.doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", extraBin.size()}});
        c.doc["meshes"][0]["primitives"][0]["material"] = 0;
        c.doc["materials"] = json::array({{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}});
        c.doc["textures"] = json::array({{{"source", 0}}});
        c.doc["images"] = json::array({image});
        return c;
    };
    const std::string b64 = wxBase64Encode(png.data(), png.size()).ToStdString();
    ASSERT_TRUE(testsupport::WriteFileBytes(dir_ / "tex" / "skin.png", png));
    // Lies in the parent of the test folder and really exists, so the three cases that point to it
    // stay untextured because of where it is, not because nothing is there to read.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir_.path().parent_path() / "outside_model.png", png));
    const std::string outside = PathToUtf8String(dir_.path().parent_path() / "outside_model.png");
    struct Case {
        const char* name;
        json image;
        bool textured;
    };
    // The mime type must agree with the image bytes, and base64 text broken by a newline after 8
    // characters is refused instead of repaired. The path "tex/../../" first enters a real
    // subfolder, so a check of the leading characters alone would miss that it ends outside.
    const Case cases[] = {
        {"buffer view", {{"bufferView", 2}, {"mimeType", "image/png"}}, true},
        {"buffer view, wrong mime", {{"bufferView", 2}, {"mimeType", "image/jpeg"}}, false},
        {"data uri", {{"uri", "data:image/png;base64," + b64}}, true},
        {"data uri with a line break",
         {{"uri", "data:image/png;base64," + b64.substr(0, 8) + "\n" + b64.substr(8)}},
         false},
        {"data uri without comma", {{"uri", "data:image/png;base64"}}, false},
        {"relative file", {{"uri", "tex/skin.png"}}, true},
        {"parent folder", {{"uri", "../outside_model.png"}}, false},
        {"hidden parent folder", {{"uri", "tex/../../outside_model.png"}}, false},
        {"absolute path", {{"uri", outside}}, false},
        {"missing file", {{"uri", "nothing.png"}}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Mesh m;
        ASSERT_TRUE(Load(withImage(k.image, png), m));  // a texture never decides the outcome
        if (k.textured) {
            EXPECT_EQ(m.textureWidth, 2);
            EXPECT_EQ(m.textureHeight, 3);
            // Four bytes for each of the 2 x 3 pixels. The picture has no transparency, so the
            // fourth byte of a pixel is 255.
            ASSERT_EQ(m.texture.size(), 24u);
            EXPECT_EQ(m.texture[0], 10);
            EXPECT_EQ(m.texture[2], 30);
            EXPECT_EQ(m.texture[3], 255);
        } else {
            EXPECT_EQ(m.textureWidth, 0);
            EXPECT_TRUE(m.texture.empty());
        }
    }
    // The file is outside dir_, so it is deleted here explicitly.
    fs::remove(dir_.path().parent_path() / "outside_model.png");
}

TEST_F(GlbTest, ModelsAbove65536VerticesKeepTheirIndices) {
    // Two primitives of 40,000 vertices each with 16-bit indices, then a
    // single primitive of 70,000 vertices with 32-bit indices.
    const std::uint32_t n = 40000;
    GlbCase c = Triangle();
    std::vector<float> xyz(n * 3, 0.0f);
    // Each x equals the vertex number, so a position tells which vertex an index really reached.
    for (std::uint32_t k = 0; k < n; ++k)
        xyz[k * 3] = static_cast<float>(k);
    c.bin = fixtures::Floats(xyz) + fixtures::U16s({0, 39998, 39999}) + std::string(2, '\0');
    c.doc["bufferViews"][0]["byteLength"] = n * 12;
    c.doc["bufferViews"][1]["byteOffset"] = n * 12;
    c.doc["accessors"][0]["count"] = n;
    // Two nodes place the same mesh, the second one raised by 1. The indices stored in the file
    // stay below 40,000, but those of the second copy have to be shifted by 40,000, and 39,999
    // becomes 79,999, which no longer fits in 16 bits.
    c.doc["nodes"] = json::array({{{"mesh", 0}}, {{"mesh", 0}, {"translation", {0, 1, 0}}}});
    c.doc["scenes"][0]["nodes"] = {0, 1};
    Mesh m;
    ASSERT_TRUE(Load(c, m));
    ASSERT_EQ(m.VertexCount(), 2 * n);
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 39998, 39999, n, n + 39998, n + 39999}));
    // The last index must reach x = 39,999 * 1000 in the raised copy, hence z = 1000.
    ExpectVertex(m, m.indices.back(), 39999000, 0, 1000);

    const std::uint32_t big = 70000;
    GlbCase b = Triangle();
    std::vector<float> bx(big * 3, 0.0f);
    // Only the last vertex differs from the origin. Index 69,999 cut to 16 bits would be 4,463, a
    // vertex at the origin, and the height check below would notice.
    bx[(big - 1) * 3 + 1] = 1.0f;
    b.bin = fixtures::Floats(bx) + fixtures::U32s({0, 1, big - 1});
    b.doc["bufferViews"][0]["byteLength"] = big * 12;
    b.doc["bufferViews"][1] = {{"buffer", 0}, {"byteOffset", big * 12}, {"byteLength", 12}};
    b.doc["accessors"][0]["count"] = big;
    b.doc["accessors"][1]["componentType"] = 5125;
    ASSERT_TRUE(Load(b, m));
    EXPECT_EQ(m.indices.back(), big - 1);
    ExpectVertex(m, m.indices.back(), 0, 0, 1000);
}

// Both entry points are checked on the same damaged file: ParseGlbFile for its exact message,
// LoadGLB for a false result and a cleared mesh.
TEST_F(GlbTest, ContainerErrors) {
    GlbFile f;
    std::string error;
    const std::string json = Triangle().doc.dump();
    const std::string bin = Triangle().bin;
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    std::string badMagic = fixtures::Glb(json, bin);
    // Changes the first letter only, which shows that the signature is compared with regard to
    // case.
    badMagic[0] = 'G';
    std::string badVersion = fixtures::Glb(json, bin);
    // Byte 4 is the lowest byte of the version number, which follows the four signature bytes.
    badVersion[4] = 1;
    std::string longChunk = fixtures::Glb(json, bin);
    // The file header takes 12 bytes, so byte 12 is the lowest byte of the JSON chunk's length.
    longChunk[12] = static_cast<char>(0xF0);  // JSON length beyond the total
    std::string cutHeader = fixtures::Glb(json, "");
    fixtures::PutU32(cutHeader, 0);  // 4 bytes of a chunk header
    std::memcpy(&cutHeader[8], std::string(4, '\0').data(), 4);
    // The new total counts a full 8-byte chunk header although only its first four bytes were
    // written. The total thus promises a chunk and the file ends in the middle of its header.
    const std::uint32_t total = static_cast<std::uint32_t>(cutHeader.size() + 4);
    // Writes the total at bytes 8 to 11, lowest byte first, as the container stores it.
    for (int i = 0; i < 4; ++i)
        cutHeader[8 + i] = static_cast<char>((total >> (8 * i)) & 0xFF);
    std::string shortBin = fixtures::Glb(json, bin);
    shortBin.resize(shortBin.size() - 4);  // header promises more than the file has
    const Case cases[] = {
        {"short header", "glTF\x02", "Cabecera GLB incompleta"},
        {"wrong magic", badMagic, "Formato GLB no reconocido"},
        {"wrong version", badVersion, "Formato GLB no reconocido"},
        {"no BIN chunk", fixtures::Glb(json, ""), "Chunks JSON/BIN ausentes"},
        {"chunk longer than the total", longChunk, "Chunk GLB con tamaño inválido"},
        {"cut chunk header", cutHeader, "Cabecera de chunk GLB incompleta"},
        {"BIN cut short", shortBin, "Chunk GLB con tamaño inválido"},
        {"bad JSON", fixtures::Glb("{\"meshes\":", bin), "JSON de escena inválido"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = WriteBytes(k.bytes);
        // Without this, a message left by the case before could pass for the one expected here.
        error.clear();
        EXPECT_FALSE(ParseGlbFile(path, f, error));
        EXPECT_EQ(error, k.error);
        Mesh m;
        // Filled beforehand, so that the checks below prove that a failed load empties the mesh
        // instead of leaving the old one in place.
        m.vertices = {1, 2, 3};
        m.indices = {0, 0, 0};
        EXPECT_FALSE(LoadGLB(path, m));
        EXPECT_TRUE(m.vertices.empty());
        EXPECT_TRUE(m.indices.empty());
    }
    EXPECT_FALSE(ParseGlbFile(PathToUtf8String(dir_ / "missing.glb"), f, error));
    EXPECT_EQ(error, "No se puede abrir el archivo");

    // Unknown chunks are skipped; unpadded chunk lengths are fine.
    std::string extra = fixtures::Glb(json, bin, false);
    std::string unknown;
    // The added chunk is 11 bytes long: a length of 3, a four-character type and three bytes of
    // data.
    fixtures::PutU32(unknown, 3);
    unknown += "XTRA" + std::string("abc");
    extra += unknown;
    // The total in the header has to grow with the added chunk, or the file would hold more bytes
    // than it declares.
    const std::uint32_t t2 = static_cast<std::uint32_t>(extra.size());
    for (int i = 0; i < 4; ++i)
        extra[8 + i] = static_cast<char>((t2 >> (8 * i)) & 0xFF);
    EXPECT_TRUE(ParseGlbFile(WriteBytes(extra), f, error)) << error;
}

// Calls ParseGlbFile alone, since LoadGLB refuses a JSON chunk above 64 MiB, well before this
// limit.
TEST_F(GlbTest, JsonChunkSizeLimit) {
    // A JSON chunk of exactly 100 MiB is accepted; one byte more is refused.
    const std::string bin = Triangle().bin;
    for (const std::uint32_t size : {kMaxGlbChunkBytes, kMaxGlbChunkBytes + 1}) {
        SCOPED_TRACE(size);
        std::string json = "{}";
        // Spaces after the closing brace are valid JSON, so the text still parses as an empty
        // object at this size, and only the length can decide the outcome.
        json.resize(size, ' ');
        // Written without padding: rounding up to a multiple of four would turn one byte above the
        // limit into four.
        const std::string path = WriteBytes(fixtures::Glb(json, bin, false), "big.glb");
        GlbFile f;
        std::string error;
        const bool ok = ParseGlbFile(path, f, error);
        if (size == kMaxGlbChunkBytes) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, "Chunk GLB con tamaño inválido");
        }
        // Removed at once so that two files of about 100 MiB do not lie on the disk together.
        fs::remove(PathFromUtf8(path));
    }
}

TEST_F(GlbTest, ModelJsonAbove64MiBIsRefusedBeforeParsing) {
    // A triangle whose JSON is padded to one byte above 64 MiB: refused at
    // once with one warning (parsing it would take a minute in a checked
    // build), though the container itself is fine. The same triangle
    // unpadded loads.
    const GlbCase triangle = Triangle();
    std::string json = triangle.doc.dump();
    // 64 MiB are 67,108,864 bytes, so the padded text has the 67,108,865 bytes named in the
    // expected warning.
    json.resize(kMaxGlbJsonChunkBytes + 1, ' ');
    const std::string path = WriteBytes(fixtures::Glb(json, triangle.bin, false), "big.glb");
    // A warning, shown as one (orange) in the console.
    std::vector<std::string> lines;
    // The handler writes into lines by reference, so lines is declared first and outlives it. It
    // stays in place to the end of the test, which the last check relies on.
    console_sink::ScopedHandler record(
        [&](const console_sink::Line& line) { lines.push_back(console_sink::DisplayText(line)); });
    Mesh m;
    m.vertices = {1, 2, 3};
    EXPECT_FALSE(LoadGLB(path, m));
    EXPECT_TRUE(m.vertices.empty());
    EXPECT_EQ(lines, std::vector<std::string>{"[WARN] GLB: " + path +
                                              " has a JSON chunk of 67,108,865 bytes, more than 64 MiB; the model "
                                              "is not read"});
    fs::remove(PathFromUtf8(path));

    // Emptied so that the final check speaks only of the second load, which must not warn.
    lines.clear();
    EXPECT_TRUE(LoadGLB(Write(triangle), m));
    EXPECT_EQ(m.VertexCount(), 3u);
    EXPECT_TRUE(lines.empty());
}

TEST_F(GlbTest, PrimitiveGlbRoundTrip) {
    const fs::path p = dir_ / "cube.glb";
    ASSERT_TRUE(WritePrimitiveSpecGlb("Primitive:Cube", p));
    Mesh m;
    ASSERT_TRUE(LoadGLB(PathToUtf8String(p), m));
    // Four vertices for each of the six faces, and two triangles of three indices per face: 24 and
    // 36.
    EXPECT_EQ(m.VertexCount(), 24u);
    EXPECT_EQ(m.indices.size(), 36u);
    const Bounds b = BoundsOf(m);
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(b.hi[a] - b.lo[a], 1000.0f, 1e-3f);

    // A cylinder along glTF y stands along z once loaded.
    ASSERT_TRUE(WritePrimitiveSpecGlb("primitive:cylinder;top=250;bottom=250;height=3000", p));
    ASSERT_TRUE(LoadGLB(PathToUtf8String(p), m));
    const Bounds cb = BoundsOf(m);
    EXPECT_NEAR(cb.hi[2] - cb.lo[2], 3000.0f, 1e-2f);
    // top and bottom are radii: 250 on either side of the axis makes a width of 500.
    EXPECT_NEAR(cb.hi[0] - cb.lo[0], 500.0f, 1e-2f);
}

TEST(GlbCorpus, PrimitiveMeshes) {
    {
        CORVALUME_CORPUS_FILE_OR_SKIP(cube, "mvrdevelopment__spec/meshes/1.2/cube.glb");
        Mesh m;
        ASSERT_TRUE(LoadGLB(PathToUtf8String(cube), m));
        // Corners are shared between the faces here, so the same 36 indices need only 8 vertices.
        EXPECT_EQ(m.VertexCount(), 8u);
        EXPECT_EQ(m.indices.size(), 36u);
        const Bounds b = BoundsOf(m);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(b.hi[a] - b.lo[a], 1000.0f, 0.5f);
        EXPECT_TRUE(m.hasColor);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.color[c], 0.8f, 1e-3f);
    }
    {
        CORVALUME_CORPUS_FILE_OR_SKIP(conv, "mvrdevelopment__spec/meshes/1.2/primitivetype_conventional.glb");
        Mesh m;
        ASSERT_TRUE(LoadGLB(PathToUtf8String(conv), m));
        EXPECT_EQ(m.VertexCount(), 125u);
        EXPECT_EQ(m.indices.size(), 702u);
        const Bounds b = BoundsOf(m);
        EXPECT_NEAR(b.lo[2], -1680.3f, 0.1f);
        EXPECT_NEAR(b.hi[2], 9.9f, 0.1f);
    }
    for (const char* name : {"cylinder", "pigtail", "primitivetype_base", "primitivetype_head", "primitivetype_scanner",
                             "primitivetype_yoke", "sphere"}) {
        SCOPED_TRACE(name);
        // Looks the file up by hand, so that one absent sample is passed over and the rest of the
        // list still runs.
        const auto file = testsupport::CorpusFile(std::string("mvrdevelopment__spec/meshes/1.2/") + name + ".glb");
        if (!file)
            continue;
        Mesh m;
        ASSERT_TRUE(LoadGLB(PathToUtf8String(*file), m));
        EXPECT_GT(m.VertexCount(), 0u);
        EXPECT_TRUE(AllIndicesValid(m));
        EXPECT_EQ(m.normals.size(), m.vertices.size());
    }
}

TEST(GlbCorpus, ModelAbove65536Vertices) {
    CORVALUME_CORPUS_FILE_OR_SKIP(mvr, "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
    testsupport::TempDir dir;
    const fs::path out = dir / "big.glb";
    // The loader takes the path of a file, so the model is first unpacked from the archive into a
    // temporary folder.
    ASSERT_TRUE(fixtures::ExtractZipEntry(mvr, "0eda3952-cf3f-423b-ad26-862708e7990e.glb", out));
    Mesh m;
    ASSERT_TRUE(LoadGLB(PathToUtf8String(out), m));
    EXPECT_EQ(m.VertexCount(), 70064u);
    EXPECT_TRUE(AllIndicesValid(m));
    // The vertex count alone would not reveal indices cut to 16 bits; one that is 65,536 or more
    // does.
    EXPECT_GE(*std::max_element(m.indices.begin(), m.indices.end()), 65536u);
}

TEST_F(GlbTest, FolderInsteadOfFile) {
    // The path exists and ends in .glb but has no bytes to read. It must give false, not an
    // exception.
    fs::create_directories(dir_ / "folder.glb");
    Mesh m;
    EXPECT_FALSE(LoadGLB(PathToUtf8String(dir_ / "folder.glb"), m));
}
