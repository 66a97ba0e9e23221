// Model and GDTF references written on other machines resolve to a regular
// file of this one, or to nothing, and share one cache entry per key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "resource_test_tree.h"
#include "viewer3d/resources/model_path_resolver.h"

namespace {

using resourcetest::ResourceTree;

// Checks how a model or GDTF reference becomes a file path: first the text clean-up, then the
// search in real folders made by ResourceTree, then the caches in SceneResourceState. A search
// answers with UTF-8 text, and an empty string means not found. Odd files, overlong names and
// missing folders must end in that same answer instead of an exception. The tests create pipes and
// symbolic links, so they need a POSIX file system.
TEST(ModelPathText, PercentQuotesAndKeyForms) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Only a complete "%20" is replaced: in "%2%20" the leading "%2" stays, and in "%%20" the
    // first percent sign does.
    for (const Case& c :
         std::vector<Case>{{"a%2", "a%2"}, {"%2%20", "%2 "}, {"my%20rig%20", "my rig "}, {"%%20", "% "}}) {
        EXPECT_EQ(ReplacePercent20WithSpace(c.input), c.expected) << c.input;
    }
    // Outer blanks go first, then one pair of quotes. A lone quote is no pair, and text that does
    // not also end in a quote keeps the one it starts with.
    for (const Case& c : std::vector<Case>{{"  \"D:\\a b\\x.glb\" ", "D:\\a b\\x.glb"},
                                           {"\"", "\""},
                                           {"\"\"", ""},
                                           {"\t\"q\"\"\r\n", "q\""},
                                           {"\"a\" b", "\"a\" b"}}) {
        EXPECT_EQ(TrimAndUnquote(c.input), c.expected) << c.input;
    }
    // Both kinds of slash become a backslash, and ".", ".." and doubled slashes are folded, so
    // both functions give the same text on any platform.
    for (const Case& c : std::vector<Case>{{"", ""},
                                           {"models/truss.glb", "models\\truss.glb"},
                                           {"models\\.\\sub\\..\\truss.glb", "models\\truss.glb"},
                                           {"./a//b.glb", "a\\b.glb"}}) {
        EXPECT_EQ(NormalizePathString(c.input), c.expected) << c.input;
        EXPECT_EQ(NormalizeModelPath(c.input), c.expected) << c.input;
    }
    // The key combines trimming, unquoting and normalising, which lets different spellings share a
    // cache entry.
    EXPECT_EQ(MakeModelPathKey(" \"models/x/../truss.glb\" "), "models\\truss.glb");
}

TEST(ModelPathResolver, ReferencesFromOtherMachinesFindTheirFiles) {
    ResourceTree tree;
    // The same file name exists in the base folder and in models, so the results show which place
    // was searched first.
    const std::string inBase = tree.Write("shows/tour/scene/truss.glb");
    const std::string inModels = tree.Write("shows/tour/scene/models/truss.glb");
    const std::string inAncestorLibrary = tree.Write("shows/library/fixtures/x.gdtf");
    // This library is found through the executable folder that ResourceTree sets, not through the
    // scene path.
    const std::string inTrussLibrary = PathToUtf8String(tree.Library("trusses") / "beam.3ds");
    testsupport::WriteFileBytes(inTrussLibrary, "x");

    struct Case {
        std::string reference;
        std::string expected;
    };
    // A foreign path with a library folder in it is looked up again under the scene's ancestors:
    // "E:\a\b\library\fixtures\x.gdtf" ends at shows/library, because shows lies above the base
    // folder. "truss.GLB" matches since the extension ignores case; "TRUSS.glb" does not, since
    // the stem must be exact.
    const std::vector<Case> cases = {
        {"  \"D:\\Shows\\my%20rig\\truss.glb\" ", inBase},  // foreign absolute: by file name
        {"\\\\server\\share\\truss.glb", inBase},
        {"models\\truss.glb", inModels},
        {"models/truss.glb", inModels},
        {"truss.GLB", inBase},
        {"TRUSS.glb", ""},
        {"E:\\a\\b\\library\\fixtures\\x.gdtf", inAncestorLibrary},
        {"C:/old/library/fixtures/x.gdtf", inAncestorLibrary},
        {"beam.3ds", inTrussLibrary},
        {"D:\\elsewhere\\beam.3ds", inTrussLibrary},
        {"missing.glb", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string found = ResolveModelPath(tree.Base(), c.reference, true);
        if (c.expected.empty()) {
            EXPECT_EQ(found, "") << c.reference;
        } else {
            // Compares the files themselves, so a different spelling of the same path passes.
            EXPECT_TRUE(std::filesystem::equivalent(PathFromUtf8(found), PathFromUtf8(c.expected)))
                << c.reference << " -> " << found;
        }
    }
    // Without the search of the base folder, a foreign path finds nothing there.
    EXPECT_EQ(ResolveModelPath(tree.Base(), "D:\\Shows\\truss.glb", false), "");
}

TEST(ModelPathResolver, OnlyRegularFilesCountAndOddEntriesNeitherHangNorThrow) {
    ResourceTree tree;
    const std::filesystem::path base = tree.BasePath();
    // Opening a pipe for reading blocks until something writes to it, so a resolver that tried to
    // open this entry would hang.
    ASSERT_EQ(::mkfifo(PathToUtf8String(base / "pipe.glb").c_str(), 0600), 0);
    std::filesystem::create_directories(base / "folder.glb");
    // The link points to itself, so following it ends in a file system error.
    std::filesystem::create_symlink("loop.glb", base / "loop.glb");
    const std::string linked = tree.Write("shows/tour/scene/real.3ds");
    std::filesystem::create_symlink("real.3ds", base / "link.3ds");
    // Longer than the 255 bytes common file systems allow for a name, so even asking whether it
    // exists gives an error.
    const std::string longName(5000, 'n');

    const auto start = std::chrono::steady_clock::now();
    for (const std::string& reference : {std::string("pipe.glb"), std::string("folder.glb"), std::string("loop.glb"),
                                         longName + ".glb", "sub/" + longName, std::string("PIPE.glb")}) {
        // Starts as a value no search returns, so the empty result below must come from the call.
        std::string found = "unset";
        EXPECT_NO_THROW(found = ResolveModelPath(tree.Base(), reference, true)) << reference.substr(0, 20);
        EXPECT_EQ(found, "") << reference.substr(0, 20);
        EXPECT_EQ(ResolveExistingPath(PathToUtf8String(base / reference)), "") << reference.substr(0, 20);
    }
    // A wide bound for slow machines; it is there to catch waiting, not to measure speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // A link to a regular file is followed.
    EXPECT_EQ(ResolveModelPath(tree.Base(), "link.3ds", true), PathToUtf8String(base / "link.3ds"));
    EXPECT_EQ(ResolveExistingPath(PathToUtf8String(base / "REAL.3DS")), "");
    // The extension differs in case, and the answer carries the name as it is on disk, not as it
    // was asked for.
    EXPECT_EQ(ResolveExistingPath(PathToUtf8String(base / "real.3DS")), linked);
    // An unreadable folder is "not found".
    EXPECT_EQ(FindFileInDirectory(tree.At("no/such/folder"), "x.glb"), "");
    EXPECT_EQ(ResolveExistingPath(tree.At("no/such/folder/x.glb")), "");
}

TEST(ModelPathResolver, ASessionAnswersFromOneListingAsTheFileSystemWould) {
    ResourceTree tree;
    const std::filesystem::path base = tree.BasePath();
    for (int i = 0; i < 12; ++i) {
        tree.Write("shows/tour/scene/m" + std::to_string(i) + ".3ds");
    }
    ASSERT_EQ(::mkfifo(PathToUtf8String(base / "pipe.3ds").c_str(), 0600), 0);
    std::filesystem::create_directories(base / "dir.3ds");
    std::filesystem::create_symlink("m0.3ds", base / "link.3ds");
    // The target does not exist, so the name appears in a folder listing but is no regular file.
    std::filesystem::create_symlink("nowhere.3ds", base / "dangling.3ds");
    std::filesystem::create_symlink("loop.3ds", base / "loop.3ds");

    struct Case {
        const char* name;
        bool regular;
    };
    // A listing shows names of pipes, folders and links too, so a name being present is not
    // enough. Links count by their target: link.3ds is true, dangling.3ds and loop.3ds are false.
    const std::vector<Case> cases = {{"m0.3ds", true},      {"pipe.3ds", false},     {"dir.3ds", false},
                                     {"link.3ds", true},    {"dangling.3ds", false}, {"loop.3ds", false},
                                     {"absent.3ds", false}, {"m11.3ds", true}};
    // Created after the files, because its answers may come from a listing taken once.
    ResolveSession session;
    // Asked often enough that the folder is listed, then asked again.
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            EXPECT_EQ(session.IsRegularFile(PathToUtf8String(base / c.name)), c.regular) << c.name << " " << round;
        }
    }
    // Every reference of the folder still resolves through the session.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "m" + std::to_string(i) + ".3ds";
        EXPECT_EQ(ResolveModelPath(tree.Base(), name, true, &session), PathToUtf8String(base / name));
    }
    // The pipe is refused through the session as well, not just by the direct question above.
    EXPECT_EQ(ResolveModelPath(tree.Base(), "pipe.3ds", true, &session), "");
    // A folder that cannot be listed answers false and does not throw.
    EXPECT_FALSE(session.IsRegularFile(tree.At("no/such/folder/a.3ds")));
}

TEST(ModelPathResolver, FileNameMatchingKeepsTheStemExact) {
    struct Case {
        const char* entry;
        const char* wanted;
        bool matches;
    };
    // The first argument is a path of which the file name alone is compared. The extension ignores
    // case, but "x.gl" shows that a prefix of it is not enough.
    for (const Case& c : std::vector<Case>{{"/a/Truss.glb", "Truss.GLB", true},
                                           {"/a/Truss.glb", "truss.glb", false},
                                           {"/a/x.glb", "x.glb", true},
                                           {"/a/x.glb", "x.gl", false},
                                           {"/a/x", "x", true}}) {
        EXPECT_EQ(FileNameMatches(c.entry, c.wanted), c.matches) << c.entry << " " << c.wanted;
    }
}

TEST(ModelPathCaches, BlankReferencesMakeNoEntryAndSpellingsShareOne) {
    ResourceTree tree;
    const std::string file = tree.Write("shows/tour/scene/models/truss.glb");
    SceneResourceState state;
    // After trimming and unquoting these four are empty, so there is no key to store an answer
    // under.
    for (const char* blank : {"", "   ", "\"\"", " \"\" "}) {
        ResolveModelReference(state, tree.Base(), blank);
    }
    EXPECT_TRUE(state.modelPathCache.empty());

    // The three spellings all normalise to the key "models\truss.glb".
    for (const char* spelling : {"models/truss.glb", " \"models\\truss.glb\"", "models/./x/../truss.glb"}) {
        ResolveModelReference(state, tree.Base(), spelling);
    }
    // Must hold before the next line dereferences begin().
    ASSERT_EQ(state.modelPathCache.size(), 1u);
    const ResolvedPathEntry& entry = state.modelPathCache.begin()->second;
    EXPECT_TRUE(entry.resolved);
    EXPECT_EQ(PathFromUtf8(entry.resolvedPath).lexically_normal(), PathFromUtf8(file).lexically_normal());
    EXPECT_EQ(LookupResolvedPath(state.modelPathCache, "models\\truss.glb"), entry.resolvedPath);

    // A file that went away is searched again when asked to revalidate, and
    // may be found elsewhere; without revalidation the answer stays.
    std::filesystem::remove(PathFromUtf8(file));
    // The same file name now exists one folder higher, directly in the base folder.
    const std::string moved = tree.Write("shows/tour/scene/truss.glb");
    // Without revalidation the cached path is returned although its file is gone; this saves
    // asking the disk again.
    ResolveModelReference(state, tree.Base(), "models/truss.glb", false);
    EXPECT_EQ(PathFromUtf8(state.modelPathCache.begin()->second.resolvedPath).lexically_normal(),
              PathFromUtf8(file).lexically_normal());
    // Revalidation sees that the cached file is missing and searches again, which finds the moved
    // file by its name.
    ResolveModelReference(state, tree.Base(), "models/truss.glb", true);
    EXPECT_EQ(state.modelPathCache.begin()->second.resolvedPath, moved);

    // GDTF references have their own cache.
    ResolveGdtfReference(state, tree.Base(), "gone.gdtf");
    ASSERT_EQ(state.gdtfPathCache.count("gone.gdtf"), 1u);
    // Means that the search was done, not that it succeeded: a miss is stored with an empty path.
    EXPECT_TRUE(state.gdtfPathCache["gone.gdtf"].resolved);
    EXPECT_EQ(state.gdtfPathCache["gone.gdtf"].resolvedPath, "");
    EXPECT_EQ(state.modelPathCache.size(), 1u);
}

}  // namespace
