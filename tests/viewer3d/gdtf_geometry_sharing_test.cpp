// Fixture types with very many geometries: one mesh shared by every geometry
// that shows the same thing, the cap on the nodes of one walk with its
// warning, and model files that hold no vertices.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/console/console_sink.h"
#include "core/gdtf/gdtf_cache.h"
#include "gdtf_test_archives.h"
#include "model_fixtures.h"
#include "test_support.h"
#include "viewer3d/gdtf_geometry.h"

namespace fs = std::filesystem;

namespace {

using gdtftest::ZipEntrySpec;

// Writes small GDTF archives to a scratch directory and loads them by the two routes,
// LoadGdtfGeometryTree for nodes and LoadGdtfGeometry for drawable parts. Tests compare mesh
// pointers to see what is shared, and gather console lines to count warnings. Both loaders stand
// on the one GdtfCache instance, so it has to be emptied before an archive is written again under
// a name already used. The cube here is the content of a 3DS model: eight corners as x, y, z, and
// twelve triangles as corner indices.
const std::vector<float> kCube = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
const std::vector<std::uint16_t> kCubeFaces = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                               1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};

// Provides an empty cache and a scratch directory for each test. GoogleTest creates a new fixture
// object per test, so archives of one test are not left for the next.
class GdtfGeometrySharing : public ::testing::Test {
protected:
    // Clears the cache while holding its mutex. Tests that load several archives also call this
    // between cases, since an entry kept from the previous case could answer for the new file.
    void SetUp() override {
        std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
        GdtfCache::Instance().Clear();
    }
    void TearDown() override { SetUp(); }

    // Packs a description, and any further files, into name.gdtf and returns its path. Writing the
    // same name again in one test targets the same path. The check is an EXPECT because
    // GoogleTest's ASSERT macros return without a value and do not compile in a function returning
    // a string.
    std::string Write(const std::string& name, const std::string& content, std::vector<ZipEntrySpec> files = {}) {
        // The description goes in front of the caller's files, so it is the archive's first entry.
        files.insert(files.begin(), ZipEntrySpec{"description.xml",
                                                 gdtftest::GdtfDescription("Name=\"" + name + "\"", content), true});
        const fs::path path = dir_.path() / (name + ".gdtf");
        EXPECT_TRUE(gdtftest::WriteZip(path, files));
        return path.string();
    }

    testsupport::TempDir dir_;
};

std::string Repeat(const std::string& text, int times) {
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

}  // namespace

TEST_F(GdtfGeometrySharing, GeometriesShowingTheSameThingShareOneMesh) {
    const std::string path =
        Write("Shared", R"(
      <Models>
        <Model Name="Box" File="Box" Length="0.4" Width="0.2" Height="0.1"/>
        <Model Name="SameBox" File="Box" Length="0.4" Width="0.2" Height="0.1"/>
        <Model Name="BigBox" File="Box" Length="0.8" Width="0.2" Height="0.1"/>
        <Model Name="Ball" PrimitiveType="Sphere" Length="0.1" Width="0.1" Height="0.1"/>
        <Model Name="SameBall" PrimitiveType="Sphere" Length="0.1" Width="0.1" Height="0.1"/>
        <Model Name="Cube" PrimitiveType="Cube" Length="0.1" Width="0.1" Height="0.1"/>
      </Models>
      <Geometries>
        <Geometry Name="G0" Model="Box">
          <Geometry Name="G1" Model="Box" Position="{1,0,0,1}{0,1,0,0}{0,0,1,0}{0,0,0,1}"/>
          <Geometry Name="G2" Model="SameBox"/>
          <Geometry Name="G3" Model="BigBox"/>
          <Geometry Name="G4" Model="Ball"/>
          <Geometry Name="G5" Model="SameBall"/>
          <Geometry Name="G6" Model="Cube"/>
          <Geometry Name="G7" Model="Ball"/>
          <Geometry Name="G8"/>
        </Geometry>
      </Geometries>)",
              {{"models/3ds/Box.3ds", fixtures::File3ds(fixtures::Object3ds("box", kCube, kCubeFaces)), true}});
    GdtfGeometryTree tree;
    ASSERT_TRUE(LoadGdtfGeometryTree(path, tree));
    // G0 to G8 become nodes 0 to 8 in document order, and the index pairs below rely on that.
    ASSERT_EQ(tree.nodes.size(), 9u);
    struct Pair {
        int a, b;
        bool shared;
    };
    const Pair pairs[] = {
        {0, 1, true},                  // one model, two placements
        {0, 2, true},                  // another model of the same file and size
        {0, 3, false},                 // the same file at another size
        {4, 5, true},                  // two models of the same primitive and size
        {4, 7, true},  {4, 6, false},  // another primitive
        {0, 4, false},
    };
    for (const Pair& p : pairs) {
        // Compares the pointers, not the vertices: equal content in two separate meshes would
        // count as not shared.
        EXPECT_EQ(tree.nodes[p.a].mesh == tree.nodes[p.b].mesh, p.shared) << p.a << " " << p.b;
    }
    // Nodes 0 and 1 share a mesh but keep their own placement, so the position must not be baked
    // into the vertices.
    EXPECT_EQ(tree.nodes[1].worldMatrix.o, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(tree.nodes[0].worldMatrix.o, (std::array<float, 3>{0, 0, 0}));
    // A geometry without a model still has a mesh to look at, an empty one.
    EXPECT_FALSE(tree.nodes[8].hasMesh);
    ASSERT_TRUE(tree.nodes[8].mesh);
    EXPECT_TRUE(tree.nodes[8].mesh->vertices.empty());

    std::vector<GdtfModelPart> parts;
    ASSERT_TRUE(LoadGdtfGeometry(path, parts));
    // One fewer than the nodes: G8 has no model and yields no part.
    ASSERT_EQ(parts.size(), 8u);
    std::set<const Mesh*> distinct;
    for (const GdtfModelPart& part : parts) {
        ASSERT_TRUE(part.mesh);
        EXPECT_FALSE(part.mesh->vertices.empty());
        // Raw pointers are enough here, because the parts keep their meshes alive while the set is
        // in use.
        distinct.insert(part.mesh.get());
    }
    EXPECT_EQ(distinct.size(), 4u);  // Box, BigBox, Ball, Cube
}

TEST_F(GdtfGeometrySharing, WalksStopAtTheNodeCapWithOneWarning) {
    const std::string models = R"(<Models><Model Name="m" Length="0.1" Width="0.1" Height="0.1"
        PrimitiveType="Sphere"/></Models>)";
    const std::string g = R"(<Geometry Name="g" Model="m" Position="{1,0,0,0}{0,1,0,0}{0,0,1,0}{0,0,0,1}"/>)";
    // Twenty top-level geometries, each holding two references to the next:
    // the references alone would place about a million geometries.
    std::string doubling = "<Geometries>";
    for (int level = 0; level < 20; ++level) {
        const std::string next = "L" + std::to_string(level + 1);
        doubling += "<Geometry Name=\"L" + std::to_string(level) + "\" Model=\"m\">";
        // The last level refers to nothing, which ends the chain. The tree below L0 thus holds 1 +
        // 2 + 4 + ... + 524,288 = 1,048,575 geometries.
        if (level < 19) {
            doubling += Repeat("<GeometryReference Geometry=\"" + next + "\"/>", 2);
        }
        doubling += "</Geometry>";
    }
    doubling += "</Geometries>";
    struct Case {
        const char* name;
        std::string geometries;
        std::size_t nodes;  // without a cap
        bool tree;          // also walk the node tree (a walk of 20,000 takes a while in a checked build)
    };
    // Two cases go far over the cap and one meets it exactly: Base plus 19,999 children makes
    // 20,000, which must load in full and without a warning.
    const Case cases[] = {
        {"50,000 geometries on one model",
         "<Geometries><Geometry Name=\"Base\" Model=\"m\">" + Repeat(g, 50000) + "</Geometry></Geometries>", 50001,
         true},
        {"references doubling twenty times", doubling, (1u << 20) - 1, false},
        {"exactly 20,000 geometries",
         "<Geometries><Geometry Name=\"Base\" Model=\"m\">" + Repeat(g, 19999) + "</Geometry></Geometries>", 20000,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases write to the same path, so the entry of the previous case has to go first.
        SetUp();
        const std::string path = Write("Many", models + c.geometries);
        std::vector<std::string> lines;
        // Declared after lines, so the handler is destroyed first and never writes to a vector
        // that is gone.
        console_sink::ScopedHandler record([&](const std::string& line) { lines.push_back(line); });
        std::vector<GdtfModelPart> parts;
        ASSERT_TRUE(LoadGdtfGeometry(path, parts));
        // What a walk should keep: 20,000 of the 50,001 nodes in the first case, all 20,000 in the
        // last.
        const std::size_t kept = std::min(c.nodes, kMaxGdtfGeometryNodes);
        if (c.tree) {
            // The second walk of the same entry does not warn again.
            GdtfGeometryTree tree;
            ASSERT_TRUE(LoadGdtfGeometryTree(path, tree));
            EXPECT_EQ(tree.nodes.size(), kept);
            // The walk stopped among the children of Base, so the last node kept still has a valid
            // parent, the root at index 0.
            EXPECT_EQ(tree.nodes.back().parentIndex, 0);
        }
        EXPECT_EQ(parts.size(), kept);
        EXPECT_TRUE(std::all_of(parts.begin(), parts.end(),
                                [&](const GdtfModelPart& p) { return p.mesh == parts.front().mesh; }));
        // The console names the type, not the file's (scratch) path.
        const std::string warning = "GDTF: Many has more than 20,000 geometries; the rest are not drawn";
        // Exactly one warning above the cap, even where the tree was walked as well, and none at
        // the cap itself.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), c.nodes > kMaxGdtfGeometryNodes ? 1 : 0);
        // The closing line reports the number kept, not the number in the file. It also stays last
        // after the tree walk, which therefore logs nothing behind it.
        EXPECT_EQ(lines.back(), "GDTF: loaded " + std::to_string(kept) + " objects from " + path);
    }
}

TEST_F(GdtfGeometrySharing, ModelFilesWithoutVerticesShowNothingOrTheirPrimitive) {
    // A vertex list of count 0 followed by an empty face list.
    const std::string empty =
        fixtures::File3ds(fixtures::Object3ds("a", {}, {}, {}, fixtures::Chunk3ds(0x4120, fixtures::U16(0))));
    const std::string models = R"(<Models>
        <Model Name="Hollow" File="Hollow"/>
        <Model Name="Backed" File="Hollow" PrimitiveType="Cube" Length="0.1" Width="0.2" Height="0.3"/>
      </Models>)";
    const std::vector<ZipEntrySpec> files = {{"models/3ds/Hollow.3ds", empty, true}};
    struct Case {
        const char* name;
        std::string geometries;
        bool placed;
    };
    // Both cases place the model without vertices, but only the second has a geometry that can
    // fall back on a primitive.
    const Case cases[] = {
        {"only the empty model", R"(<Geometries><Geometry Name="A" Model="Hollow"/></Geometries>)", false},
        {"with a primitive behind it",
         R"(<Geometries><Geometry Name="A" Model="Hollow"><Geometry Name="B" Model="Backed"/></Geometry>
            </Geometries>)",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string path = Write("Hollow", models + c.geometries, files);
        std::vector<std::string> lines;
        console_sink::ScopedHandler record([&](const std::string& line) { lines.push_back(line); });
        std::vector<GdtfModelPart> parts;
        // Loading returns false when not a single part comes out, and true as soon as one does.
        EXPECT_EQ(LoadGdtfGeometry(path, parts), c.placed);
        // In the second case only B gives a part; its parent A is dropped without taking the child
        // along.
        EXPECT_EQ(parts.size(), c.placed ? 1u : 0u);
        if (c.placed) {
            EXPECT_EQ(parts[0].mesh->VertexCount(), 8u);  // the built-in cube
        }
        // Counts lines that start with the text, since rfind from position 0 can match only there.
        // The second case has two models on the same file and still expects a single failure line.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("GDTF: failed to load model ", 0) == 0; }),
                  1);
    }
}
