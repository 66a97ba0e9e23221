// Model files inside an extracted GDTF archive, per-axis model scaling, the
// lens test and the names of geometry nodes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <tinyxml2.h>

#include "core/gdtf/gdtf_model_files.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Checks how a model name from a description is resolved to a file, how a mesh is stretched to its
// stated size, and how geometry nodes are classed and named. For the file search each test builds
// its own folder tree with Add, calls Find, and compares the result with the full path from At. An
// empty string means that nothing was found. The other tests need no files and work on meshes,
// strings and XML parsed in memory.
class GdtfModelFileTest : public ::testing::Test {
protected:
    // The content does not matter, as the search goes by path alone. A failed assertion leaves
    // only this helper, not the calling test.
    void Add(const std::string& relative) { ASSERT_TRUE(testsupport::WriteFileBytes(dir_ / relative, "x")); }
    std::string Find(const std::string& file) const { return FindGdtfModelFile(dir_.path().string(), file); }
    std::string At(const std::string& relative) const { return (dir_.path() / relative).string(); }

    testsupport::TempDir dir_;
};

TEST_F(GdtfModelFileTest, DirectCandidateComesBeforeTheWalk) {
    Add("models/gltf/Body.glb");
    Add("models/3ds/Body.3ds");
    // Both files fit a name without an extension, but models/3ds is tried directly and wins over
    // the file that only the walk would reach.
    EXPECT_EQ(Find("Body"), At("models/3ds/Body.3ds"));
    EXPECT_EQ(Find("Body.glb"), At("models/gltf/Body.glb"));  // no models/glb: the walk finds it
}

TEST_F(GdtfModelFileTest, WalkMatchesStemExactlyAndExtensionWithoutCase) {
    Add("models/gltf/deep/Head.GlB");
    Add("models/gltf/head.glb");
    Add("models/gltf/Yoke.txt");
    // head.glb lies nearer the top but differs in case, so the walk must pass it by.
    EXPECT_EQ(Find("Head"), At("models/gltf/deep/Head.GlB"));
    EXPECT_EQ(Find("Head.GLB"), At("models/gltf/deep/Head.GlB"));
    EXPECT_EQ(Find("head.3ds"), "");  // stem matches but the extension does not
    EXPECT_EQ(Find("HEAD"), "");      // stems compare exactly in the walk
    EXPECT_EQ(Find("Yoke"), "");      // only .3ds and .glb without an extension
    EXPECT_EQ(Find("Yoke.txt"), At("models/gltf/Yoke.txt"));
}

TEST_F(GdtfModelFileTest, NoModelsFolderFindsNothing) {
    // Both files have a fitting name but lie outside models, the only folder searched.
    Add("Body.3ds");
    Add("3ds/Body.3ds");
    EXPECT_EQ(Find("Body"), "");
    EXPECT_EQ(Find(""), "");
}

TEST_F(GdtfModelFileTest, FileSystemErrorsOtherThanMissingAreRaised) {
    fs::create_directories(dir_ / "models/3ds");
    // Following this link never ends, which the system reports as an error of its own and not as a
    // missing file. The search must raise it instead of returning an empty string.
    fs::create_symlink("Body.3ds", dir_ / "models/3ds/Body.3ds");  // a link to itself
    EXPECT_THROW(Find("Body"), fs::filesystem_error);
}

TEST(GdtfModelScaleTest, EachAxisIsStretchedToTheModelSize) {
    Mesh mesh;
    // The x extent is 2000 and the target 1.0 means 1000 units, so x is halved. The y extent is 30
    // and the target 0.06 means 60 units, so y doubles and 10 becomes 20.
    mesh.vertices = {-1000, 0, 0, 1000, 10, 0, 0, 30, 0};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    ScaleMeshToGdtfModel(mesh, 1.0f, 0.06f, 0.5f);  // z is flat: the height cannot apply
    EXPECT_EQ(mesh.vertices, (std::vector<float>{-500, 0, 0, 500, 20, 0, 0, 60, 0}));
    EXPECT_EQ(mesh.normals, (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));

    Mesh kept = mesh;
    // A size of zero or below leaves its axis as it is.
    ScaleMeshToGdtfModel(kept, 0.0f, -1.0f, 0.0f);
    EXPECT_EQ(kept.vertices, mesh.vertices);
    // Without vertices there are no extents to divide by, and the call must simply do nothing.
    Mesh empty;
    ScaleMeshToGdtfModel(empty, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(empty.vertices.empty());
}

TEST(GdtfGeometryTestsTest, LensTest) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(R"(<G><Geometry Name="FrontLens"/><Geometry Name="Body"/><FilterBeam Name="F"/>
        <Beam Name="Emitter"/></G>)"),
              tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* lens = doc.RootElement()->FirstChildElement();
    const tinyxml2::XMLElement* body = lens->NextSiblingElement();
    const tinyxml2::XMLElement* filter = body->NextSiblingElement();
    const tinyxml2::XMLElement* beam = filter->NextSiblingElement();
    GdtfModelTable models;
    // Indexing creates the table entry. Front has a telling file name but a neutral key, so the
    // two tests on file and key can be told apart.
    models["Front"].file = "lens_01";
    models["Case"].file = "case";

    EXPECT_TRUE(IsGdtfLensGeometry(lens, models, nullptr, false));
    // The names F and Emitter say nothing about a lens, so for this node and the next the element
    // type decides.
    EXPECT_TRUE(IsGdtfLensGeometry(filter, models, nullptr, false));
    EXPECT_TRUE(IsGdtfLensGeometry(beam, models, nullptr, false));
    EXPECT_FALSE(IsGdtfLensGeometry(body, models, nullptr, false));
    EXPECT_TRUE(IsGdtfLensGeometry(body, models, nullptr, true));    // child of a lens
    EXPECT_TRUE(IsGdtfLensGeometry(body, models, "Front", false));   // the model's file
    // Optics is not in the table, so its name alone must be enough.
    EXPECT_TRUE(IsGdtfLensGeometry(body, models, "Optics", false));  // the model's name
    EXPECT_FALSE(IsGdtfLensGeometry(body, models, "Case", false));
    EXPECT_FALSE(IsGdtfLensGeometry(body, models, "Unknown", false));
    // A null node is refused first, even when the model and the parent both speak for a lens.
    EXPECT_FALSE(IsGdtfLensGeometry(nullptr, models, "Front", true));
}

TEST(GdtfGeometryTestsTest, TextTests) {
    EXPECT_TRUE(NameContainsBeam("FilterBEAM"));
    EXPECT_FALSE(NameContainsBeam(""));
    EXPECT_TRUE(ContainsIgnoreCase("Main GLASS", "glass"));
    // An empty search text matches nothing here, unlike std::string::find, which would find it at
    // position 0.
    EXPECT_FALSE(ContainsIgnoreCase("text", ""));
    EXPECT_FALSE(HasDefinedPrimitiveType(""));
    EXPECT_FALSE(HasDefinedPrimitiveType("UNDEFINED"));
    EXPECT_TRUE(HasDefinedPrimitiveType("Cube"));
    EXPECT_TRUE(HasExtensionIgnoreCase("a/b/Body.GLB", ".glb"));
    // Only the end of the path counts, not a folder that happens to carry the extension.
    EXPECT_FALSE(HasExtensionIgnoreCase("a/b.glb/Body", ".glb"));
}

TEST(GdtfGeometryTestsTest, NodeNames) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(R"(<G><Axis/><Axis Name=" "/><Beam Name="Beam 1"/><Geometry Name=" Base "/></G>)"),
              tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* unnamed = doc.RootElement()->FirstChildElement();
    const tinyxml2::XMLElement* blank = unnamed->NextSiblingElement();
    const tinyxml2::XMLElement* beam = blank->NextSiblingElement();
    const tinyxml2::XMLElement* base = beam->NextSiblingElement();
    EXPECT_EQ(MakeGdtfGeometryNodeName(3, kGdtfNodeKindAxis, unnamed), "Axis_3");
    // A name of blanks counts as missing, so kind and index form the node name.
    EXPECT_EQ(MakeGdtfGeometryNodeName(0, kGdtfNodeKindAxis, blank), "Axis_0");
    EXPECT_EQ(MakeGdtfGeometryNodeName(5, kGdtfNodeKindBeam, beam), "Emitter_Beam 1");
    // Kind 0 gives the general prefix. A usable name replaces the index and is not trimmed, so its
    // outer blanks stay.
    EXPECT_EQ(MakeGdtfGeometryNodeName(1, 0, base), "Geometry_ Base ");
}

}  // namespace
