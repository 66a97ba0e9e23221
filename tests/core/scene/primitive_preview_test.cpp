// Preview files of primitive scene objects in the user's private cache.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/base/path_utils.h"
#include "core/base/user_cache.h"
#include "core/scene/primitive_preview.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own cache and temporary folder and points the environment at them, so the
// user's real cache stays out of the test. The folders are declared before the variables because
// members are initialised in that order and the variables take their paths; destruction runs the
// other way round.
class PrimitivePreviewTest : public ::testing::Test {
protected:
    testsupport::TempDir cache;
    testsupport::TempDir temp;
    testsupport::ScopedEnv xdg{"XDG_CACHE_HOME", PathToUtf8String(cache.path())};
    testsupport::ScopedEnv tmpdir{"TMPDIR", PathToUtf8String(temp.path())};

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Permission bits of the entry itself: lstat does not follow a symbolic link. A missing entry
    // gives 0, which cannot pass for the expected 0700.
    static unsigned Mode(const fs::path& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0u;
    }
};

TEST_F(PrimitivePreviewTest, WrittenOnceIntoAPrivateFolderPerSpecification) {
    const std::string path = ResolvePrimitiveModelPath("primitive:cube", "AB-12", "");
    ASSERT_FALSE(path.empty());
    const fs::path file = PathFromUtf8(path);
    EXPECT_EQ(file.filename(), "primitive_cube_ab_12.glb");
    // The file lies one level below "primitive-previews", in a folder belonging to its
    // specification.
    EXPECT_EQ(file.parent_path().parent_path(), cache.path() / "Corvalume" / "primitive-previews");
    // Binary glTF files begin with these four bytes.
    EXPECT_EQ(Read(file).substr(0, 4), "glTF");
    for (const fs::path& folder : {cache.path() / "Corvalume", file.parent_path().parent_path(), file.parent_path()}) {
        EXPECT_EQ(Mode(folder), 0700u) << folder;
    }
    EXPECT_TRUE(fs::is_empty(temp.path()));

    // A second resolve reuses the file as it is.
    testsupport::WriteFileBytes(file, "kept");
    EXPECT_EQ(ResolvePrimitiveModelPath("primitive:cube", "AB-12", ""), path);
    EXPECT_EQ(Read(file), "kept");

    // Another specification, another mesh; objects without a UUID share a
    // mesh only with the same specification.
    const std::string thin = ResolvePrimitiveModelPath("primitive:cylinder;top=0.1;bottom=0.1;height=1", "C", "");
    const std::string wide = ResolvePrimitiveModelPath("primitive:cylinder;top=0.9;bottom=0.9;height=1", "C", "");
    EXPECT_NE(thin, wide);
    // Both use the key "C" and so the same file name; only the folder, which depends on the
    // specification, keeps the two meshes apart.
    EXPECT_EQ(PathFromUtf8(thin).filename(), PathFromUtf8(wide).filename());
    EXPECT_NE(Read(thin), Read(wide));
    const std::string a = ResolvePrimitiveModelPath("primitive:cylinder;top=0.1", "", "");
    const std::string b = ResolvePrimitiveModelPath("primitive:cylinder;top=0.3", "", "");
    EXPECT_EQ(PathFromUtf8(a).filename(), "corvalume_primitive_cylinder.glb");
    EXPECT_NE(a, b);
}

TEST_F(PrimitivePreviewTest, SceneFolderFirstAndNothingForOtherTexts) {
    testsupport::TempDir scene;
    testsupport::WriteFileBytes(scene.path() / "primitive_sphere_s1.glb", "from the scene");
    // The scene's file is found under the name built from shape and key, with "S1" lowercased, and
    // its own path is returned instead of one in the cache.
    EXPECT_EQ(ResolvePrimitiveModelPath("primitive:sphere", "S1", PathToUtf8String(scene.path())),
              PathToUtf8String(scene.path() / "primitive_sphere_s1.glb"));
    EXPECT_EQ(ResolvePrimitiveModelPath("models/stage.3ds", "S1", ""), "");
    EXPECT_EQ(SceneObjectModelDisplayName("primitive:teapot", "S1"), "");
}

TEST_F(PrimitivePreviewTest, PlantedLinksAreNotFollowed) {
    testsupport::TempDir elsewhere;
    // Only the path is needed here: the link has to be in place before the resolve that should
    // meet it.
    const fs::path folder = PrimitivePreviewFolder("primitive:cube");
    // A link in place of the file: replaced by a real file, the target untouched.
    fs::create_directories(folder);
    testsupport::WriteFileBytes(elsewhere.path() / "victim.txt", "victim");
    fs::create_symlink(elsewhere.path() / "victim.txt", folder / "primitive_cube_x.glb");
    const std::string path = ResolvePrimitiveModelPath("primitive:cube", "X", "");
    ASSERT_FALSE(path.empty());
    // Checking the target alone would not do, since the path could still be a link; this asks
    // about the entry at the path.
    EXPECT_TRUE(user_cache::IsOwnedRegularFile(PathFromUtf8(path)));
    EXPECT_EQ(Read(elsewhere.path() / "victim.txt"), "victim");

    // A link in place of a folder: refused.
    const fs::path sphere = PrimitivePreviewFolder("primitive:sphere");
    // Creating the link needs an existing parent folder, which the create_directories call for the
    // cube has already made.
    fs::create_directory_symlink(elsewhere.path(), sphere);
    EXPECT_EQ(ResolvePrimitiveModelPath("primitive:sphere", "Y", ""), "");
    // An empty result alone would not show that nothing was written through the link, so the
    // target folder is checked as well.
    EXPECT_FALSE(fs::exists(elsewhere.path() / "primitive_sphere_y.glb"));
}

}  // namespace
