/*
 * Builds small 3DS files in memory from nested chunks, writes them to a temporary folder and
 * checks the mesh that Load3DS makes of them. The cases follow the data from chunk to mesh:
 * objects merged into one vertex and index list, colours averaged over face groups, texture
 * coordinates flipped, and an image searched for on disk by name. Order inside a file matters,
 * since a material must stand before the object that uses it. Damaged files are judged both by the
 * result and by what is left in the mesh. The corpus tests load real models and skip those that
 * are not available.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/path_utils.h"
#include "model_fixtures.h"
#include "test_support.h"
#include "viewer3d/loader_3ds.h"

namespace {

namespace fs = std::filesystem;
using namespace fixtures;

// A cube's eight corners and its twelve triangles.
const std::vector<float> kCube = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
const std::vector<std::uint16_t> kCubeFaces = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                               1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
// The quad lies at z = 5, away from the cube, so its vertices can be recognised in a merged mesh.
const std::vector<float> kQuad = {0, 0, 5, 1, 0, 5, 1, 1, 5, 0, 1, 5};
const std::vector<std::uint16_t> kQuadFaces = {0, 1, 2, 0, 2, 3};

// The count in the chunk is in pairs, so eight floats are announced as 4.
std::string UvChunk(const std::vector<float>& uv) {
    return Chunk3ds(0x4140, U16(static_cast<std::uint16_t>(uv.size() / 2)) + Floats(uv));
}

std::string TextureMap(const std::string& file) {
    // A percentage chunk first, as modellers write it, then the file name.
    return Chunk3ds(0x0030, U16(100)) + Chunk3ds(0xA300, Name(file));
}

// GoogleTest builds a new fixture for each test, so files written by one test are not in the
// folder of the next.
class Load3dsTest : public ::testing::Test {
protected:
    // Returns the path as UTF-8 text, the form Load3DS is called with. Loops write the same name
    // repeatedly and rely on each write replacing the previous file.
    std::string Write(const std::string& bytes, const fs::path& rel = "model.3ds") {
        const fs::path p = dir_ / rel.string();
        // An ASSERT macro cannot stand here, because it returns without a value and this function
        // returns a string.
        EXPECT_TRUE(testsupport::WriteFileBytes(p, bytes));
        return PathToUtf8String(p);
    }
    testsupport::TempDir dir_;
};

// An empty index list counts as valid, so callers that expect faces check the index count as well.
bool AllIndicesValid(const Mesh& m) {
    return std::all_of(m.indices.begin(), m.indices.end(), [&](std::uint32_t i) { return i < m.VertexCount(); });
}

}  // namespace

TEST_F(Load3dsTest, ObjectsMergeAndMaterialsAverage) {
    // Red on 10 faces, blue on 30 (group face counts, not real faces).
    const std::string body =
        Material3ds("Red", 255, 0, 0) +
        Chunk3ds(0xAFFF, Chunk3ds(0xA000, Name("Blue")) + Chunk3ds(0xA020, Chunk3ds(0x0010, Floats({0, 0, 1})))) +
        Object3ds("a", kCube, kCubeFaces, FaceGroup3ds("Red", 10)) +
        Object3ds("b", kQuad, kQuadFaces, FaceGroup3ds("Blue", 30));
    Mesh m;
    ASSERT_TRUE(Load3DS(Write(File3ds(body)), m));
    EXPECT_EQ(m.VertexCount(), 12u);
    ASSERT_EQ(m.indices.size(), 42u);
    // The quad's own indices start at 0 and must be shifted by the cube's eight vertices: 0
    // becomes 8 and 3 becomes 11.
    EXPECT_EQ(std::vector<std::uint32_t>(m.indices.begin() + 36, m.indices.end()),
              (std::vector<std::uint32_t>{8, 9, 10, 8, 10, 11}));
    EXPECT_TRUE(m.hasColor);
    // Each colour weighs as much as its group's face count: red is 10 / (10 + 30) = 0.25 and blue
    // 30 / 40 = 0.75.
    EXPECT_FLOAT_EQ(m.color[0], 0.25f);
    EXPECT_FLOAT_EQ(m.color[1], 0.0f);
    EXPECT_FLOAT_EQ(m.color[2], 0.75f);
    EXPECT_EQ(m.normals.size(), m.vertices.size());
    EXPECT_TRUE(m.uvs.empty());
    EXPECT_FLOAT_EQ(m.vertices[8 * 3 + 2], 5.0f);  // coordinates as stored
}

// A face group finds its material by exact name among those read so far. A group without a match
// still keeps its faces, and the mesh stays white with hasColor false.
TEST_F(Load3dsTest, UnknownMaterialsAddNoColour) {
    for (const std::string& body : {
             // defined after the faces that use it
             Object3ds("a", kQuad, kQuadFaces, FaceGroup3ds("Red", 2)) + Material3ds("Red", 255, 0, 0),
             // differs in case
             Material3ds("red", 255, 0, 0) + Object3ds("a", kQuad, kQuadFaces, FaceGroup3ds("Red", 2)),
         }) {
        Mesh m;
        ASSERT_TRUE(Load3DS(Write(File3ds(body)), m));
        EXPECT_FALSE(m.hasColor);
        EXPECT_EQ(m.color[0], 1.0f);
        EXPECT_EQ(m.color[1], 1.0f);
    }
}

TEST_F(Load3dsTest, TextureCoordinates) {
    // Only the first object has coordinates; the second one's list is ignored
    // because its count differs from the vertex count.
    const std::string body = Object3ds("a", kQuad, kQuadFaces, {}, UvChunk({0, 0, 1, 0, 1, 0.25f, 0, 1})) +
                             Object3ds("b", kQuad, kQuadFaces, {}, UvChunk({0.5f, 0.5f}));
    Mesh m;
    ASSERT_TRUE(Load3DS(Write(File3ds(body)), m));
    // Two values for each of the eight merged vertices, including the four whose own list was
    // ignored, so the list stays parallel to the vertices.
    ASSERT_EQ(m.uvs.size(), 16u);
    EXPECT_FLOAT_EQ(m.uvs[1], 1.0f);  // v flipped
    // Index 5 is the v of the third vertex: 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(m.uvs[5], 0.75f);
    EXPECT_FLOAT_EQ(m.uvs[7], 0.0f);
    // The filled-in coordinates are plain zeros; the flip is not applied to them, or every second
    // value would be 1.
    EXPECT_TRUE(std::all_of(m.uvs.begin() + 8, m.uvs.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(Load3dsTest, BadFiles) {
    const std::string good = File3ds(Object3ds("a", kQuad, kQuadFaces));
    std::string wrongId = good;
    wrongId[0] = 0x4C;
    // A chunk length below 6 ends the walk of its level: the second object is
    // never reached, the first one stays.
    std::string tinyChunk = File3ds(Object3ds("a", kQuad, kQuadFaces) + U16(0x4000) + std::string("\x03\0\0\0", 4) +
                                    Object3ds("b", kCube, kCubeFaces));
    // A vertex list cut by the end of the file.
    std::string cutVertices = File3ds(Object3ds("a", kCube, kCubeFaces));
    // Counts back from the end of the file: 12 faces of 8 bytes, then 8 bytes for the face chunk's
    // header and count, then 20 bytes of vertex data. Of the 96 bytes for the cube's corners 76
    // remain.
    cutVertices.resize(cutVertices.size() - kCubeFaces.size() / 3 * 8 - 8 - 20);
    // A face naming a vertex its object does not have is dropped.
    const std::string badFace = File3ds(Object3ds("a", kQuad, {0, 1, 2, 0, 2, 9}));
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        std::size_t vertices, indices;
    };
    // A false result does not mean an empty mesh: vertices without faces leave 4 vertices behind,
    // and the cut list still yields the 8 it announced.
    const Case cases[] = {
        {"empty", "", false, 0, 0},
        {"five bytes", std::string("MM\x10\0\0", 5), false, 0, 0},
        {"wrong identifier", wrongId, false, 0, 0},
        {"vertices without faces", File3ds(Object3ds("a", kQuad, {})), false, 4, 0},
        {"chunk length below 6", tinyChunk, true, 4, 6},
        {"cut vertex list", cutVertices, false, 8, 0},
        {"face with a missing vertex", badFace, true, 4, 3},
        {"main length past the file",
         [&] {
             std::string s = good;
             // Byte 2 is the lowest byte of the main chunk's length, right after the identifier.
             // The length now claims more than the file holds, and the object must load all the
             // same.
             s[2] = '\x7f';
             return s;
         }(),
         true, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m;
        EXPECT_EQ(Load3DS(Write(c.bytes), m), c.ok);
        EXPECT_EQ(m.VertexCount(), c.vertices);
        EXPECT_EQ(m.indices.size(), c.indices);
        EXPECT_TRUE(AllIndicesValid(m));
    }
    Mesh m;
    EXPECT_FALSE(Load3DS(PathToUtf8String(dir_ / "missing.3ds"), m));
}

TEST_F(Load3dsTest, EmptyListsReadNothing) {
    // Lists of count 0 with more chunks after them: nothing is read for them,
    // an object left without vertices adds nothing, and the file's other
    // objects load as usual.
    const std::string emptyFaces = Chunk3ds(0x4120, U16(0));
    // An empty list must not count as texture coordinates, so uvs stays empty in every case below.
    const std::string emptyUvs = Chunk3ds(0x4140, U16(0));
    const std::string emptyObject = Object3ds("empty", {}, {}, {}, emptyFaces + emptyUvs);
    struct Case {
        const char* name;
        std::string body;
        bool ok;
        std::size_t vertices, indices;
    };
    const Case cases[] = {
        {"only an object without vertices", emptyObject, false, 0, 0},
        {"object without vertices before a cube", emptyObject + Object3ds("a", kCube, kCubeFaces), true, 8, 36},
        {"cube after an object without vertices", Object3ds("a", kCube, kCubeFaces) + emptyObject, true, 8, 36},
        {"empty face list after the faces", Object3ds("a", kQuad, kQuadFaces, {}, emptyFaces), true, 4, 6},
        {"empty texture coordinates", Object3ds("a", kQuad, kQuadFaces, {}, emptyUvs), true, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m;
        EXPECT_EQ(Load3DS(Write(File3ds(c.body)), m), c.ok);
        EXPECT_EQ(m.VertexCount(), c.vertices);
        EXPECT_EQ(m.indices.size(), c.indices);
        EXPECT_TRUE(m.uvs.empty());
        EXPECT_TRUE(AllIndicesValid(m));
    }
}

TEST_F(Load3dsTest, TextureNamesAndSearch) {
    const std::string png = PngBytes(4, 2, 200, 100, 50);
    auto model = [&](const std::string& texture) {
        return File3ds(Material3ds("M", 1, 2, 3, TextureMap(texture)) + Object3ds("a", kQuad, kQuadFaces));
    };
    // Layout: root/models/model.3ds; images around it.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir_ / "models/a/b/c/d/Deep4.PNG", png));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir_ / "models/a/b/c/d/e/deep5.png", png));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir_ / "models/Beside.png", png));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir_ / "Above.png", png));
    // This image lies outside the fixture's folder, so the fixture does not clean it up and the
    // test removes it at the end.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir_.path().parent_path() / "outside_root.png", png));
    const std::string outsideAbs = PathToUtf8String(dir_.path().parent_path() / "outside_root.png");
    struct Case {
        const char* name;
        std::string texture;
        // An empty root limits the search to the model's own folder and what lies below it.
        std::string searchRoot;
        bool textured;
    };
    const std::string root = PathToUtf8String(dir_.path());
    const Case cases[] = {
        {"beside the model", "Beside.png", "", true},
        {"windows folder part dropped", "maps\\Beside.png", "", true},
        {"other case four levels down", "deep4.png", "", true},
        {"five levels down is too deep", "DEEP5.png", "", false},
        {"parent folder outside the default root", "Above.png", "", false},
        {"parent folder inside the given root", "Above.png", root, true},
        {"dot-dot name stays inside", "../../outside_root.png", root, false},
        {"absolute name is not used as such", outsideAbs, root, false},
        {"system file", "/etc/passwd", "", false},
        {"root that does not hold the model", "Above.png", "/nonexistent", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m;
        // Loading succeeds in every row, because a texture that is not found leaves the mesh
        // untextured instead of failing the model.
        ASSERT_TRUE(Load3DS(Write(model(c.texture), "models/model.3ds"), m, c.searchRoot));
        if (c.textured) {
            EXPECT_EQ(m.textureWidth, 4);
            EXPECT_EQ(m.textureHeight, 2);
            // 4 by 2 pixels with four bytes each make 32. The alpha byte is filled with 255,
            // although the image is described by three colour values only.
            ASSERT_EQ(m.texture.size(), 32u);
            EXPECT_EQ(m.texture[0], 200);
            EXPECT_EQ(m.texture[3], 255);
        } else {
            EXPECT_EQ(m.textureWidth, 0);
            EXPECT_TRUE(m.texture.empty());
        }
    }
    // "../../x.png" is looked up by its file name inside the tree.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir_ / "models/x.png", png));
    Mesh m;
    ASSERT_TRUE(Load3DS(Write(model("../../x.png"), "models/model.3ds"), m));
    EXPECT_EQ(m.textureWidth, 4);
    fs::remove(dir_.path().parent_path() / "outside_root.png");
}

// A mesh holds one texture, and the last map name in the file decides it. Neither material is used
// by a face here, so use plays no part in the choice.
TEST_F(Load3dsTest, LaterMapNamesWin) {
    const std::string png = PngBytes(1, 1, 0, 255, 0);
    ASSERT_TRUE(testsupport::WriteFileBytes(dir_ / "second.png", png));
    const std::string body = Material3ds("A", 1, 1, 1, TextureMap("first.png")) +
                             Material3ds("B", 1, 1, 1, TextureMap("second.png")) + Object3ds("a", kQuad, kQuadFaces);
    Mesh m;
    ASSERT_TRUE(Load3DS(Write(File3ds(body)), m));
    EXPECT_EQ(m.textureWidth, 1);
    EXPECT_EQ(m.texture[1], 255);
    EXPECT_TRUE(FileNameEqualsIgnoreCase("a/B.PnG", "c/b.png"));
    // Only the last path component is compared; the second path ends in "c", and its folder
    // "b.png" does not count.
    EXPECT_FALSE(FileNameEqualsIgnoreCase("a/b.png", "b.png/c"));
}

TEST(Load3dsCorpus, PrimitiveMeshes) {
    struct Case {
        const char* file;
        std::size_t vertices, indices;
    };
    const Case counted[] = {
        {"mvrdevelopment__spec/meshes/1.0/primitivetype_conventional.3ds", 125, 702},
        {"mvrdevelopment__spec/meshes/1.1/primitivetype_scanner_1.1.3ds", 145, 774},
    };
    for (const Case& c : counted) {
        SCOPED_TRACE(c.file);
        const auto file = testsupport::CorpusFile(c.file);
        if (!file)
            GTEST_SKIP() << "corpus file not available: " << c.file;
        Mesh m;
        ASSERT_TRUE(Load3DS(PathToUtf8String(*file), m));
        EXPECT_EQ(m.VertexCount(), c.vertices);
        EXPECT_EQ(m.indices.size(), c.indices);
    }
    {
        CORVALUME_CORPUS_FILE_OR_SKIP(conv, "mvrdevelopment__spec/meshes/1.0/primitivetype_conventional.3ds");
        Mesh m;
        ASSERT_TRUE(Load3DS(PathToUtf8String(conv), m));
        EXPECT_TRUE(m.hasColor);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(m.color[k], 40.0f / 255.0f, 1e-6f);
    }
    for (const char* name :
         {"1.0/primitivetype_base.3ds", "1.0/primitivetype_head.3ds", "1.0/primitivetype_scanner.3ds",
          "1.0/primitivetype_yoke.3ds", "1.1/primitivetype_base_1.1.3ds", "1.1/primitivetype_conventional_1.1.3ds"}) {
        SCOPED_TRACE(name);
        const auto file = testsupport::CorpusFile(std::string("mvrdevelopment__spec/meshes/") + name);
        if (!file)
            continue;
        Mesh m;
        ASSERT_TRUE(Load3DS(PathToUtf8String(*file), m));
        EXPECT_TRUE(AllIndicesValid(m));
        EXPECT_EQ(m.normals.size(), m.vertices.size());
    }
}

TEST(Load3dsCorpus, ModelAbove65536Vertices) {
    CORVALUME_CORPUS_FILE_OR_SKIP(mvr, "mvrdevelopment__spec/proposal/mvr-update-for-gdtf12/basic_gdtf.mvr");
    testsupport::TempDir dir;
    const fs::path out = dir / "Geometry2.3ds";
    ASSERT_TRUE(fixtures::ExtractZipEntry(mvr, "Geometry2.3ds", out));
    Mesh m;
    ASSERT_TRUE(Load3DS(PathToUtf8String(out), m));
    EXPECT_EQ(m.VertexCount(), 235932u);
    EXPECT_TRUE(AllIndicesValid(m));
    // Face indices in a 3DS file have 16 bits, so values from 65536 up arise only when merged
    // objects are shifted. Finding one shows that the sum was not cut back to 16 bits.
    EXPECT_GE(*std::max_element(m.indices.begin(), m.indices.end()), 65536u);
}

TEST_F(Load3dsTest, FolderInsteadOfFile) {
    // The path exists, and some systems even open a folder for reading and fail only at the read,
    // so a check for existence would not be enough.
    fs::create_directories(dir_ / "folder.3ds");
    Mesh m;
    EXPECT_FALSE(Load3DS(PathToUtf8String(dir_ / "folder.3ds"), m));
}
