// The geometry of GDTF fixture types: walk order and placements, references,
// model files shared by several models, report-once console lines, failures
// and real fixture files.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

// Vertices is a flat list of x, y, z, so the loop steps by three and leaves out an incomplete last
// triple. The limits start inverted at plus and minus 1e30; a mesh with no vertices keeps them and
// returns huge negative sizes, so callers need a mesh that has some.
std::array<float, 3> Extents(const Mesh& mesh) {
    std::array<float, 3> lo{1e30f, 1e30f, 1e30f};
    std::array<float, 3> hi{-1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i + 2 < mesh.vertices.size(); i += 3) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], mesh.vertices[i + a]);
            hi[a] = std::max(hi[a], mesh.vertices[i + a]);
        }
    }
    return {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
}

// Dereferences without a check. The null check sits in the ExpectExtents overload for shared
// pointers, so a direct caller must know that the mesh exists.
std::array<float, 3> Extents(const std::shared_ptr<const Mesh>& mesh) { return Extents(*mesh); }

// Sizes are in millimetres and may differ by 0.01. EXPECT instead of ASSERT reports every wrong
// axis in one run, with the label telling which mesh was meant.
void ExpectExtents(const Mesh& mesh, float x, float y, float z, const std::string& what) {
    const auto e = Extents(mesh);
    EXPECT_NEAR(e[0], x, 0.01f) << what;
    EXPECT_NEAR(e[1], y, 0.01f) << what;
    EXPECT_NEAR(e[2], z, 0.01f) << what;
}

// ASSERT leaves only this helper, not the test that called it. A null mesh is therefore recorded
// as a failure without a crash, and the remaining checks of the test still run.
void ExpectExtents(const std::shared_ptr<const Mesh>& mesh, float x, float y, float z, const std::string& what) {
    ASSERT_TRUE(mesh) << what;
    ExpectExtents(*mesh, x, y, z, what);
}

// A box of 2000 x 1000 x 500 mm as a 3DS file.
std::string BoxModel3ds() {
    // Corners 0 to 3 lie at z = 0 and corners 4 to 7 repeat them at z = 500, so corner i + 4 is
    // straight above corner i. The index list below relies on this order.
    const std::vector<float> box = {0, 0, 0,   2000, 0, 0,   2000, 1000, 0,   0, 1000, 0,
                                    0, 0, 500, 2000, 0, 500, 2000, 1000, 500, 0, 1000, 500};
    // Twelve triangles, two for each side of the box: bottom, top, then the four walls. For
    // example 0, 4, 5 and 0, 5, 1 make up the wall at y = 0.
    const std::vector<std::uint16_t> faces = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                              1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
    return fixtures::File3ds(fixtures::Object3ds("box", box, faces));
}

// Sizes here are metres, while the meshes are checked in millimetres: Length 0.4 becomes 400 along
// x, Width goes to y and Height to z. Body and BigBody name the same file with different sizes,
// Gone is never put into the archive, and the File of Nothing is a single blank.
const char* kModels = R"(
  <Models>
    <Model Name="Body" File="Body" Length="0.4" Width="0.2" Height="0.1"/>
    <Model Name="BigBody" File="Body" Length="0.8" Width="0.6" Height="0.3"/>
    <Model Name="Missing" File="Gone" PrimitiveType="Cube" Length="0.25" Width="0.5" Height="0.125"/>
    <Model Name="Nothing" File=" " PrimitiveType="Undefined"/>
    <Model Name="Cracked" File="Cracked" PrimitiveType="Cube" Length="0.1" Width="0.2" Height="0.3"/>
    <Model Name="Lamp" PrimitiveType="Cylinder" Length="0.1" Width="0.1" Height="0.01"/>
    <Model Name="Plate" PrimitiveType="Cube" Length="0.1" Width="0.1" Height="0.1"/>
  </Models>)";

// Each child of Base exercises one rule of the walk: a Pin with a child, a reference with its own
// model and position, a reference to a name that does not exist, an empty name and a malformed
// Position. Adding or moving an element shifts the node indices that the tests use.
const char* kGeometries = R"(
  <Geometries>
    <Geometry Name="Base" Model="Body">
      <Axis Name="Yoke" Model="BigBody" Position="{1,0,0,0}{0,1,0,0}{0,0,1,0.2}{0,0,0,1}">
        <Beam Name="Beam" Model="Lamp"/>
      </Axis>
      <Pin Name="P" Model="Plate"><Geometry Name="UnderPin" Model="Plate"/></Pin>
      <FilterColor Name="Filter" Model="Plate"/>
      <GeometryReference Name="Ref" Geometry="Template" Model="Plate"
                         Position="{1,0,0,1}{0,1,0,0}{0,0,1,0}{0,0,0,1}">
        <Break DMXBreak="1" DMXOffset="1"/>
      </GeometryReference>
      <GeometryReference Name="Dangling" Geometry="NoSuch"/>
      <Geometry Name="Stub" Model="Missing"/>
      <Geometry Name="" Model="Nothing"/>
      <Geometry Name="Crack" Model="Cracked" Position="1 2 3"/>
    </Geometry>
    <Geometry Name="Template" Model="Lamp" Position="{1,0,0,0}{0,1,0,0}{0,0,1,0.5}{0,0,0,1}">
      <Geometry Name="TemplateChild" Model="Lamp"/>
    </Geometry>
    <Geometry Name="Loose" Model="Plate"/>
  </Geometries>)";

// The cache is one instance for the whole process, so the fixture empties it around each test.
// Otherwise entries left by one test could change what the next one loads or reports.
class GdtfGeometryTest : public ::testing::Test {
protected:
    // Clearing happens under the cache mutex, as does every direct look at a cache entry in these
    // tests.
    void SetUp() override {
        std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
        GdtfCache::Instance().Clear();
    }
    void TearDown() override { SetUp(); }

    // The name serves twice, as the Name attribute of the fixture type and as the file stem:
    // "Main" gives Main.gdtf. The console lines quote one or the other, so tests can tell them
    // apart. The list of files is taken by value, so putting the description in front changes only
    // the copy.
    std::string Write(const std::string& name, const std::string& models, const std::string& geometries,
                      std::vector<ZipEntrySpec> files = {}) {
        files.insert(files.begin(),
                     ZipEntrySpec{"description.xml",
                                  gdtftest::GdtfDescription("Name=\"" + name + "\"", models + geometries), true});
        const fs::path path = dir_ / (name + ".gdtf");
        EXPECT_TRUE(gdtftest::WriteZip(path, files));
        return path.string();
    }
    // Packs Body.3ds as a valid model and Cracked.3ds as plain text. Gone, which the model list
    // also names, is left out on purpose so that the missing-file path runs.
    std::string WriteMain() {
        return Write("Main", kModels, kGeometries,
                     {{"models/3ds/Body.3ds", BoxModel3ds(), true}, {"models/3ds/Cracked.3ds", "not a model"}});
    }
    // Returns a copy of the folder name, so the caller can use it after the lock is released. A
    // failed load gives an empty string.
    static std::string ExtractionFolder(const std::string& path) {
        std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
        const GdtfCacheEntry* entry = GetOrLoadGdtf(path);
        return entry ? entry->extractionFolder : std::string();
    }

    testsupport::TempDir dir_;
};

TEST_F(GdtfGeometryTest, WalkOrderKindsPlacementsAndMeshes) {
    const std::string path = WriteMain();
    GdtfGeometryTree tree;
    // Old indices and an old error text go in, so the checks below prove that a successful load
    // resets both instead of adding to them.
    tree.axisIndices = {7};  // cleared by the load
    std::string error = "stale";
    ASSERT_TRUE(LoadGdtfGeometryTree(path, tree, &error));
    EXPECT_EQ(error, "");

    struct Expected {
        const char* name;
        GdtfGeometryKind kind;
        int parent;
        bool hasMesh;
    };
    // The position in this table is the node index, and parents refer to it: the beam at 2 hangs
    // on the yoke at 1. The prefix comes from the kind, and the element with the empty name is
    // called after its own index, 7. The dangling reference leaves no node at all.
    const Expected expected[] = {
        {"Geometry_Base", GdtfGeometryKind::Geometry, -1, true},
        {"Axis_Yoke", GdtfGeometryKind::Axis, 0, true},
        {"Emitter_Beam", GdtfGeometryKind::Beam, 1, true},
        {"Geometry_Filter", GdtfGeometryKind::Geometry, 0, true},    // Pin and all below it skipped
        {"Geometry_Template", GdtfGeometryKind::Geometry, 0, true},  // through the reference
        {"Geometry_TemplateChild", GdtfGeometryKind::Geometry, 4, true},
        {"Geometry_Stub", GdtfGeometryKind::Geometry, 0, true},
        {"Geometry_7", GdtfGeometryKind::Geometry, 0, false},
        {"Geometry_Crack", GdtfGeometryKind::Geometry, 0, true},
        {"Geometry_Loose", GdtfGeometryKind::Geometry, -1, true},  // the template is not walked on its own
    };
    // This has to stop the test on a mismatch, because the loop below uses one index for both
    // lists.
    ASSERT_EQ(tree.nodes.size(), std::size(expected));
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        const GdtfGeometryNode& node = tree.nodes[i];
        EXPECT_EQ(node.name, expected[i].name);
        EXPECT_EQ(node.kind, expected[i].kind) << node.name;
        EXPECT_EQ(node.parentIndex, expected[i].parent) << node.name;
        EXPECT_EQ(node.hasMesh, expected[i].hasMesh) << node.name;
        // The mesh pointer is followed even where hasMesh is false, so a node without a model must
        // carry an empty mesh and not a null pointer.
        EXPECT_EQ(node.mesh->vertices.empty(), !expected[i].hasMesh) << node.name;
    }
    EXPECT_EQ(tree.axisIndices, std::vector<std::int32_t>{1});
    EXPECT_EQ(tree.beamIndices, std::vector<std::int32_t>{2});
    EXPECT_TRUE(tree.nodes[2].isLens);

    // Placements: offsets as the file gives them (metres), composed down the tree.
    EXPECT_EQ(tree.nodes[1].worldMatrix.o, (std::array<float, 3>{0, 0, 0.2f}));
    // Node 4 joins two placements. Its local matrix is the template's own offset, z = 0.5, while
    // the reference adds x = 1 only in the world matrix. Node 5 has no Position and so ends up at
    // the same world point.
    EXPECT_EQ(tree.nodes[4].localMatrix.o, (std::array<float, 3>{0, 0, 0.5f}));
    EXPECT_EQ(tree.nodes[4].worldMatrix.o, (std::array<float, 3>{1, 0, 0.5f}));
    EXPECT_EQ(tree.nodes[5].worldMatrix.o, (std::array<float, 3>{1, 0, 0.5f}));
    EXPECT_EQ(tree.nodes[8].localMatrix, Matrix{});  // a Position of three numbers is ignored

    // Meshes: two models sharing one file keep their own sizes; the
    // reference's model applies to its node only; a missing or unreadable
    // file falls back to the primitive.
    ExpectExtents(tree.nodes[0].mesh, 400, 200, 100, "Body");
    // Both come from a file of 2000 x 1000 x 500. Body scales each axis by 0.2, while BigBody
    // scales x by 0.4 and y and z by 0.6, so scaling is done for each axis by itself.
    ExpectExtents(tree.nodes[1].mesh, 800, 600, 300, "BigBody");
    ExpectExtents(tree.nodes[4].mesh, 100, 100, 100, "Template shows Plate");
    ExpectExtents(tree.nodes[5].mesh, 100, 100, 10, "TemplateChild keeps Lamp");
    ExpectExtents(tree.nodes[6].mesh, 250, 500, 125, "Missing file gives the cube");
    ExpectExtents(tree.nodes[8].mesh, 100, 200, 300, "Unreadable file gives the cube");

    std::vector<GdtfModelPart> parts;
    ASSERT_TRUE(LoadGdtfGeometry(path, parts));
    // Ten nodes give nine parts, because the nameless node 7 has no mesh and is left out. Up to
    // index 6 parts and nodes match, which the lookups below use; after that the parts sit one
    // place lower.
    ASSERT_EQ(parts.size(), 9u);
    EXPECT_TRUE(parts[2].isLens);
    EXPECT_EQ(parts[4].worldMatrix.o, (std::array<float, 3>{1, 0, 0.5f}));
    ExpectExtents(parts[1].mesh, 800, 600, 300, "BigBody part");

    // The model file was read once, and is kept at its own size.
    std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
    // The entry belongs to the shared cache, so the lock is held until the last use of this
    // pointer.
    const GdtfCacheEntry* entry = GetOrLoadGdtf(path);
    ASSERT_NE(entry, nullptr);
    // One entry serves both Body and BigBody, so each must be scaled from a copy and never in
    // place. The unreadable Cracked file leaves no entry.
    ASSERT_EQ(entry->meshCache.size(), 1u);
    ExpectExtents(entry->meshCache.begin()->second, 2000, 1000, 500, "cached");
}

TEST_F(GdtfGeometryTest, ProblemsAreReportedOnce) {
    const std::string path = WriteMain();
    // Each line with the level the console shows it at: the paths of the
    // scratch folder only at DEBUG, problems as warnings and errors.
    std::vector<std::string> lines;
    // The handler writes into the list by reference. The list is declared first, so it outlives
    // the handler when the test ends.
    console_sink::ScopedHandler record(
        [&](const console_sink::Line& line) { lines.push_back(console_sink::DisplayText(line)); });
    std::vector<GdtfModelPart> parts;
    ASSERT_TRUE(LoadGdtfGeometry(path, parts));
    // The warning about Nothing comes first because it arises from the model list, before the
    // walk. The lines for Gone and Cracked follow in the order in which the geometries use them.
    const std::vector<std::string> first = {
        "[DEBUG] Loading GDTF " + path,
        "[WARN] GDTF: Model Nothing has empty File and undefined PrimitiveType",
        "[WARN] GDTF: missing model file Gone in Main",
        "[ERROR] GDTF: failed to load model models/3ds/Cracked.3ds of Main",
        "[DEBUG] GDTF: loaded 9 objects from " + path,
    };
    EXPECT_EQ(lines, first);
    GdtfGeometryTree tree;
    // A second load of the parts and a load of the tree add no line, not even the opening one. The
    // part count stays at nine, so the output list is replaced and not appended to.
    ASSERT_TRUE(LoadGdtfGeometry(path, parts));
    ASSERT_TRUE(LoadGdtfGeometryTree(path, tree));
    EXPECT_EQ(lines, first);
    EXPECT_EQ(parts.size(), 9u);
}

TEST_F(GdtfGeometryTest, NoGeometryWithModels) {
    // A names a model that is not in the list and B names none, so the walk finds nothing to show
    // although the file itself is valid.
    const std::string path = Write("Empty", kModels, R"(<Geometries><Geometry Name="A" Model="Unknown"/>
        <Geometry Name="B"/></Geometries>)");
    std::vector<std::string> lines;
    console_sink::ScopedHandler record([&](const std::string& line) { lines.push_back(line); });
    std::vector<GdtfModelPart> parts;
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(LoadGdtfGeometry(path, parts));
    }
    // The warnings name the type; the file's path is a DEBUG detail.
    const std::string found = "GDTF: loaded Empty but no geometry with models was found";
    // Four failing loads leave the message twice, the second time with the note that further ones
    // are suppressed. Gone and Cracked are not mentioned because no geometry uses them, whereas
    // Nothing is reported even unused.
    const std::vector<std::string> expected = {
        "Loading GDTF " + path,
        "GDTF: Model Nothing has empty File and undefined PrimitiveType",
        "GDTF: loaded 0 objects from " + path,
        found,
        found + " (repeated 2 times, suppressing further messages)",
    };
    EXPECT_EQ(lines, expected);
    GdtfGeometryTree tree;
    // Quiet on the console does not mean quiet to the caller: every failing load still returns its
    // reason. The text is cleared between the two calls so that the tree load has to set it again.
    for (int i = 0; i < 2; ++i) {
        std::string error;
        EXPECT_FALSE(LoadGdtfGeometry(path, parts, &error));
        EXPECT_EQ(error, "No geometry with models found");
        error.clear();
        EXPECT_FALSE(LoadGdtfGeometryTree(path, tree, &error));
        EXPECT_EQ(error, "No geometry with models found");
        EXPECT_TRUE(tree.nodes.empty());
    }
    EXPECT_EQ(lines, expected);
}

TEST_F(GdtfGeometryTest, ArchiveFailuresAreReportedTwiceAtMost) {
    const fs::path broken = dir_ / "broken.gdtf";
    ASSERT_TRUE(testsupport::WriteFileBytes(broken, "this is not an archive"));
    const std::string path = broken.string();
    std::vector<std::string> lines;
    console_sink::ScopedHandler record([&](const std::string& line) {
        // Searching backwards from position 0 matches only at the start of the line, so this is a
        // plain prefix test.
        if (line.rfind("GDTF: cannot", 0) != 0) {  // the extraction's own line
            lines.push_back(line);
        }
    });
    std::vector<GdtfModelPart> parts;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(LoadGdtfGeometry(path, parts));
    }
    // The reason ends with the full path. The same text is expected inside the console lines and,
    // further down, as the error handed to the caller.
    const std::string reason = "Missing or invalid description.xml inside GDTF file: damaged archive (no end of "
                               "central directory record found): " +
                               path;
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Loading GDTF " + path,
                  "GDTF: failed to load " + path,
                  "GDTF: failed to load broken.gdtf: " + reason,
                  "Failed to load GDTF broken.gdtf: " + reason + " (repeated 2 times, suppressing further messages)",
              }));
    GdtfGeometryTree tree;
    // Old nodes and indices are put in to show that a failed load empties the tree, so a caller
    // cannot go on drawing an earlier fixture by mistake.
    tree.nodes.resize(2);
    tree.beamIndices = {1};
    std::string error;
    EXPECT_FALSE(LoadGdtfGeometryTree(path, tree, &error));
    EXPECT_EQ(error, reason);
    EXPECT_TRUE(tree.nodes.empty());
    EXPECT_TRUE(tree.beamIndices.empty());
    // The tree load adds no fifth line, so it shares the reporting limit with the loads of parts
    // above.
    EXPECT_EQ(lines.size(), 4u);

    const std::string missing = (dir_ / "missing.gdtf").string();
    EXPECT_FALSE(LoadGdtfGeometry(missing, parts, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(GdtfGeometryTest, ReferenceCyclesEnd) {
    // Loop refers to itself and, through Inner, to Other; Other refers to itself and back to Loop;
    // Self refers only to itself. A walk that followed references without remembering where it is
    // would not return.
    const std::string path = Write("Loops", kModels, R"(
      <Geometries>
        <Geometry Name="Loop" Model="Plate">
          <GeometryReference Name="Again" Geometry="Loop"/>
          <Geometry Name="Inner" Model="Plate"><GeometryReference Geometry="Other"/></Geometry>
        </Geometry>
        <Geometry Name="Other" Model="Plate">
          <GeometryReference Geometry="Other"/><GeometryReference Geometry="Loop"/>
        </Geometry>
        <Geometry Name="Self" Model="Plate"><GeometryReference Geometry="Self"/></Geometry>
      </Geometries>)");
    GdtfGeometryTree tree;
    ASSERT_TRUE(LoadGdtfGeometryTree(path, tree));
    std::vector<std::string> names;
    for (const GdtfGeometryNode& node : tree.nodes) {
        names.push_back(node.name);
    }
    // Loop and Other reference each other and are placed through those
    // references only; Self refers to itself alone and stands on its own.
    EXPECT_EQ(names, (std::vector<std::string>{"Geometry_Self"}));
}

TEST_F(GdtfGeometryTest, FileSystemErrorsLeaveWithTheLockReleased) {
    const std::string path = WriteMain();
    std::vector<GdtfModelPart> parts;
    ASSERT_TRUE(LoadGdtfGeometry(path, parts));
    // The first load has already unpacked the archive, so the link can be put exactly where the
    // missing file is looked for. The throw below also shows that this lookup is repeated on later
    // loads.
    const fs::path link = fs::path(ExtractionFolder(path)) / "models/3ds/Gone.3ds";
    fs::create_symlink("Gone.3ds", link);  // a link to itself
    EXPECT_THROW(LoadGdtfGeometry(path, parts), fs::filesystem_error);
    bool free = false;
    // The attempt must come from another thread. The mutex is recursive, so this thread would get
    // it again even if the failed load had left it locked.
    std::thread([&] {
        free = GdtfCache::Instance().mutex.try_lock();
        if (free) {
            GdtfCache::Instance().mutex.unlock();
        }
    }).join();
    EXPECT_TRUE(free);
    // With the link gone the same file loads again, so the exception has not spoiled the cached
    // state.
    fs::remove(link);
    EXPECT_TRUE(LoadGdtfGeometry(path, parts));
}

// Names and parents run in step, one entry for each node in walk order, and the axes and beams are
// indices into them.
struct CorpusCase {
    const char* file;
    std::vector<std::string> names;
    std::vector<int> parents;
    std::vector<int> axes;
    std::vector<int> beams;
    size_t parts;
};

TEST_F(GdtfGeometryTest, CorpusTrees) {
    // In each of these files every node has a mesh, so the number of parts equals the number of
    // names. The last name shows that the prefix goes before the file's own text, blanks included:
    // "Geometry 1" becomes "Geometry_Geometry 1".
    const CorpusCase cases[] = {
        {gdtftest::kAllWorkingCorpus,
         {"Geometry_Base", "Axis_Yoke", "Axis_Head", "Emitter_Beam"},
         {-1, 0, 1, 2},
         {1, 2},
         {3},
         4},
        {gdtftest::kVivaCorpus,
         {"Geometry_Base", "Axis_Yoke", "Axis_Head", "Emitter_Beam", "Geometry_Pigtail"},
         {-1, 0, 1, 2, 0},
         {1, 2},
         {3},
         5},
        {gdtftest::kVirtualChannelCorpus,
         {"Geometry_Body", "Emitter_Beam", "Geometry_Geometry 1"},
         {-1, 0, 0},
         {},
         {1},
         3},
    };
    for (const CorpusCase& c : cases) {
        const auto file = testsupport::CorpusFile(c.file);
        if (!file) {
            // Skipping leaves the whole test, so one absent file also passes over the cases after
            // it.
            GTEST_SKIP() << "corpus file not available: " << c.file;
        }
        GdtfGeometryTree tree;
        std::string error;
        ASSERT_TRUE(LoadGdtfGeometryTree(file->string(), tree, &error)) << c.file << ": " << error;
        std::vector<std::string> names;
        std::vector<int> parents;
        for (const GdtfGeometryNode& node : tree.nodes) {
            names.push_back(node.name);
            parents.push_back(node.parentIndex);
        }
        EXPECT_EQ(names, c.names) << c.file;
        EXPECT_EQ(parents, c.parents) << c.file;
        EXPECT_EQ(std::vector<int>(tree.axisIndices.begin(), tree.axisIndices.end()), c.axes) << c.file;
        EXPECT_EQ(std::vector<int>(tree.beamIndices.begin(), tree.beamIndices.end()), c.beams) << c.file;
        std::vector<GdtfModelPart> parts;
        ASSERT_TRUE(LoadGdtfGeometry(file->string(), parts));
        EXPECT_EQ(parts.size(), c.parts) << c.file;
        if (std::string(c.file) == gdtftest::kAllWorkingCorpus) {
            EXPECT_EQ(tree.nodes[2].mesh->VertexCount(), 325u);  // the Head primitive is a sphere
            ExpectExtents(tree.nodes[2].mesh, 240, 220, 450, "Head");
        }
    }
}

TEST_F(GdtfGeometryTest, CorpusModelSizes) {
    CORVALUME_CORPUS_FILE_OR_SKIP(viva, gdtftest::kVivaCorpus);
    CORVALUME_CORPUS_FILE_OR_SKIP(bora, gdtftest::kBoraCorpus);
    std::vector<GdtfModelPart> parts;
    ASSERT_TRUE(LoadGdtfGeometry(viva.string(), parts));
    // Using at() turns an empty list into an exception that fails the test, where plain indexing
    // would be undefined.
    ExpectExtents(parts.at(0).mesh, 363.801f, 261.084f, 109.275f, "Robin Body");
    ASSERT_TRUE(LoadGdtfGeometry(bora.string(), parts));
    ExpectExtents(parts.at(0).mesh, 492, 280, 102, "Bora Base");
}

TEST_F(GdtfGeometryTest, CorpusPixelBarModels) {
    CORVALUME_CORPUS_FILE_OR_SKIP(bar, gdtftest::kAsteraPixelBarCorpus);
    const std::string path = bar.string();
    std::vector<std::string> missing;
    console_sink::ScopedHandler record([&](const std::string& line) {
        if (line.rfind("GDTF: missing model file", 0) == 0) {
            missing.push_back(line);
        }
    });
    std::vector<GdtfModelPart> parts;
    // Three loads with one expected line below: a missing model is reported once per file and not
    // once per load.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(LoadGdtfGeometry(path, parts));
    }
    std::string type;
    {
        // The lock ends with this block, so the attribute text is copied into a string first. The
        // pointer from the entry is not used outside the lock.
        std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
        const GdtfCacheEntry* entry = GetOrLoadGdtf(path);
        ASSERT_TRUE(entry && entry->fixtureType && entry->fixtureType->Attribute("Name"));
        type = entry->fixtureType->Attribute("Name");
    }
    const std::string folder = ExtractionFolder(path);
    // The line names the fixture type, not the scratch folder.
    EXPECT_EQ(missing, std::vector<std::string>{"GDTF: missing model file Hyperion FP3 Difuser2 in " + type});
    {
        std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
        const GdtfCacheEntry* entry = GetOrLoadGdtf(path);
        ASSERT_NE(entry, nullptr);
        // Meshes are filed under the full path of the unpacked file, that is the extraction folder
        // followed by the path within the archive.
        EXPECT_EQ(entry->meshCache.count(folder + "/models/gltf/Hyperion FP3 Tube2.glb"), 1u);
    }
    // Every pixel model falls back to a cube of its own width.
    std::vector<int> widths;
    for (const GdtfModelPart& part : parts) {
        // Index 1 is the y axis, which takes a model's Width. Rounding matters here: a size stored
        // as 62.999 has to count as 63 and not be cut to 62.
        widths.push_back(static_cast<int>(std::lround(Extents(part.mesh)[1])));
    }
    for (int width : {250, 63, 125, 1000, 55}) {
        EXPECT_NE(std::find(widths.begin(), widths.end(), width), widths.end()) << width;
    }
}

TEST_F(GdtfGeometryTest, CorpusTopLevelGeometries) {
    CORVALUME_CORPUS_FILE_OR_SKIP(altman, gdtftest::kAltmanCorpus);
    CORVALUME_CORPUS_FILE_OR_SKIP(panel, gdtftest::kEclPanelCorpus);
    // Counts the nodes without a parent, which are the geometries placed at the top level.
    const auto roots = [](const GdtfGeometryTree& tree) {
        return std::count_if(tree.nodes.begin(), tree.nodes.end(),
                             [](const GdtfGeometryNode& n) { return n.parentIndex == -1; });
    };
    GdtfGeometryTree tree;
    ASSERT_TRUE(LoadGdtfGeometryTree(altman.string(), tree));
    EXPECT_EQ(roots(tree), 12);  // none is referenced: all are shown
    ASSERT_TRUE(LoadGdtfGeometryTree(panel.string(), tree));
    EXPECT_EQ(roots(tree), 1);  // the 20 pixel templates appear through their references only
    EXPECT_EQ(tree.nodes[0].name, "Geometry_Clamp");
    // Leaving the templates out at the top level must not lose their beams, which still have to
    // arrive through the references.
    EXPECT_GE(tree.beamIndices.size(), 20u);
}

}  // namespace
