/*
 * Checks how the program finds and fills its folders: copying the installed library to the user's,
 * searching upwards for the library and resources, choosing a user data folder, honouring the
 * library override and remembering the last project. The fixture first moves HOME, TMPDIR, the
 * working folder and the executable's folder into one temporary tree; the search tests set only
 * the last two. These settings belong to the whole process, so the guards that change them put
 * them back at the end of each test, and the tests cannot share a process in parallel. Results are
 * then read from the real files, the log or stderr.
 */
#include "core/config/project_utils.h"

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "scoped_wx_app.h"
#include "split_lines.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::ScopedEnv;
using testsupport::SplitLines;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Changes the working folder for the life of the object. The working folder belongs to the whole
// process, so without the way back a later test would start in a folder that has been deleted.
class ScopedCurrentDir {
public:
    // previous_ is filled in the initializer, before the body changes the folder; the other way
    // round it would remember the new one. current_path throws if `dir` does not exist, so the
    // folder has to be created first.
    explicit ScopedCurrentDir(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedCurrentDir() { fs::current_path(previous_); }
    // A copy would set the old folder a second time, possibly in the middle of another guard's
    // life.
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    fs::path previous_;
};

// Makes ProjectUtils believe that the program lies in `dir`. The destructor sets an empty path and
// not the folder set before, so two of these must not be nested.
class ScopedExecutableDir {
public:
    explicit ScopedExecutableDir(const fs::path& dir) { ProjectUtils::SetExecutableDirForTesting(dir); }
    ~ScopedExecutableDir() { ProjectUtils::SetExecutableDirForTesting({}); }
    ScopedExecutableDir(const ScopedExecutableDir&) = delete;
    ScopedExecutableDir& operator=(const ScopedExecutableDir&) = delete;
};

std::string Utf8(const fs::path& path) { return PathToUtf8String(path); }

// The installed library of the tests: nested folders, an empty folder and
// four files.
const std::vector<std::pair<std::string, std::string>> kInstalledFiles = {
    {"fixtures/gdtf_dictionary.json", "{\"entries\":[]}"},
    {"fixtures/Maker/Spot.gdtf", std::string("PK\x03\x04 zip bytes\0 inside", 22)},
    {"trusses/box.glb", "glTF"},
    {"misc/default_layouts/A4.json", "{\"layouts\":[]}"},
};
// Must be changed together with the list above: the expected counters and the log lines
// ("copied=4") depend on it.
constexpr std::uint64_t kInstalledFileCount = 4;

// An ASSERT in a helper ends the helper and not the calling test, so a failed write is reported
// but the test runs on with an incomplete library.
void MakeInstalledLibrary(const fs::path& root) {
    for (const auto& [name, bytes] : kInstalledFiles) {
        ASSERT_TRUE(WriteFileBytes(root / name, bytes));
    }
    // A folder without files, so a copy that created folders only on the way to a file would miss
    // it.
    fs::create_directories(root / "projects");
}

// A scratch world: HOME, the temporary folder, the working folder and the
// executable's folder ("app/bin") all inside one temporary tree, and no
// library override.
class ProjectUtilsTest : public ::testing::Test {
protected:
    // Initialization follows the order of the declarations below, not of this list: the tree and
    // its folders first, then the application object, then the environment, the working folder and
    // the executable's folder. The folders must come first, because entering a missing working
    // folder throws. The nullopt stands for an unset CORVALUME_LIBRARY_PATH, so a value from the
    // developer's shell cannot steer the tests.
    ProjectUtilsTest()
        : home_(MakeFolder(tmp_ / "home")), temp_(MakeFolder(tmp_ / "tmp")), work_(MakeFolder(tmp_ / "work")),
          bin_(MakeFolder(tmp_ / "app" / "bin")), homeVariable_("HOME", Utf8(home_)),
          tempVariable_("TMPDIR", Utf8(temp_)), overrideVariable_("CORVALUME_LIBRARY_PATH", std::nullopt),
          currentDir_(work_), executableDir_(bin_) {}

    // Returns the path it created, so that a member can be set in the initializer list. It is
    // static because it runs while the fixture is still being built and must not touch the other
    // members.
    static fs::path MakeFolder(const fs::path& path) {
        fs::create_directories(path);
        return path;
    }
    // Not created by the fixture. Several tests rely on that: they check that the code makes the
    // folder, or put a regular file in its place.
    fs::path DataFolder() const { return home_ / ".Corvalume"; }
    // Lies beside "bin", one level above the executable's folder, so the upward search finds it at
    // its first step. It does not exist until a test calls MakeInstalledLibrary.
    fs::path InstalledRoot() const { return tmp_ / "app" / "library"; }

    // Declared first and so destroyed last: the working folder has been left and the variables are
    // done with before the tree is deleted.
    TempDir tmp_;
    fs::path home_, temp_, work_, bin_;
    testsupport::ScopedWxApp app_;
    ScopedEnv homeVariable_, tempVariable_, overrideVariable_;
    ScopedCurrentDir currentDir_;
    ScopedExecutableDir executableDir_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Bootstrap

TEST_F(ProjectUtilsTest, BootstrapCopiesOnlyWhatTheUserLibraryLacks) {
    MakeInstalledLibrary(InstalledRoot());
    const fs::path userData = tmp_ / "data";
    const fs::path userLibrary = userData / "library";

    // The first run meets an empty target, so all four files are copied and nothing is skipped.
    const LibraryBootstrapResult first = BootstrapUserLibrary(InstalledRoot(), userData);
    EXPECT_TRUE(first.completed);
    EXPECT_EQ(first.copied, kInstalledFileCount);
    EXPECT_EQ(first.skippedExisting, 0u);
    // fixtures, fixtures/Maker, trusses, misc, misc/default_layouts, projects
    EXPECT_EQ(first.dirsCreated, 6u);
    EXPECT_TRUE(first.errors.empty());
    for (const auto& [name, bytes] : kInstalledFiles) {
        // Compared as whole byte strings. Spot.gdtf holds a NUL in the middle of its 22 bytes, so
        // a copy that treated content as text would be found out here.
        EXPECT_EQ(ReadFileBytes(userLibrary / name), bytes) << name;
    }
    EXPECT_TRUE(fs::is_directory(userLibrary / "projects"));

    // The user changes one file and deletes another.
    ASSERT_TRUE(WriteFileBytes(userLibrary / "fixtures/gdtf_dictionary.json", "user's own"));
    fs::remove(userLibrary / "trusses/box.glb");

    const LibraryBootstrapResult second = BootstrapUserLibrary(InstalledRoot(), userData);
    EXPECT_TRUE(second.completed);
    // Of the four files only the deleted box.glb is missing, so 1 is copied and 3 are skipped. The
    // changed dictionary counts as present: existence decides, not content, and that protects the
    // user's edits.
    EXPECT_EQ(second.copied, 1u);
    EXPECT_EQ(second.skippedExisting, kInstalledFileCount - 1);
    EXPECT_EQ(second.dirsCreated, 0u);
    EXPECT_EQ(ReadFileBytes(userLibrary / "fixtures/gdtf_dictionary.json"), "user's own");
    EXPECT_EQ(ReadFileBytes(userLibrary / "trusses/box.glb"), "glTF");

    // With nothing missing a further run changes nothing, which is why the bootstrap can run at
    // each start.
    const LibraryBootstrapResult third = BootstrapUserLibrary(InstalledRoot(), userData);
    EXPECT_TRUE(third.completed);
    EXPECT_EQ(third.copied, 0u);
    EXPECT_EQ(third.skippedExisting, kInstalledFileCount);
}

TEST_F(ProjectUtilsTest, BootstrapErrorsAreCollectedAndEndTheCopy) {
    struct Case {
        const char* name;
        bool makeInstalled;
        std::vector<std::string> userFiles;  // regular files placed in the user data folder first
        bool emptyUserData;
        // Compared as a beginning only. A text that ends in a blank is followed by the system's
        // own reason, whose wording differs between systems.
        std::string error;  // the one error expected, up to the system's reason
        std::uint64_t copiedAtMost;
    };
    const fs::path userData = tmp_ / "data";
    // A regular file named like a folder stops the copy at two depths: "library" blocks the root,
    // so nothing is copied, while "library/misc" blocks one subfolder. In the latter case some
    // files may already be there, as the order of the directory walk is not fixed; hence an upper
    // limit and not an exact count.
    const Case cases[] = {
        {"no installed library", false, {}, false, "Bootstrap skipped because installed library root is missing.", 0},
        {"empty user data path", true, {}, true, "Bootstrap skipped because installed or user-data path is empty.", 0},
        {"user library blocked by a file",
         true,
         {"library"},
         false,
         "Could not create user library root '" + Utf8(userData / "library") + "': ",
         0},
        {"subfolder blocked by a file",
         true,
         {"library/misc"},
         false,
         "Could not create directory '" + Utf8(userData / "library/misc") + "': ",
         kInstalledFileCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both trees are removed before each case, as the blocker files and copies of one case
        // would change the counters of the next.
        fs::remove_all(InstalledRoot());
        fs::remove_all(userData);
        if (c.makeInstalled) {
            MakeInstalledLibrary(InstalledRoot());
        }
        for (const std::string& name : c.userFiles) {
            ASSERT_TRUE(WriteFileBytes(userData / name, "blocker"));
        }
        const LibraryBootstrapResult result =
            BootstrapUserLibrary(InstalledRoot(), c.emptyUserData ? fs::path() : userData);
        EXPECT_FALSE(result.completed);
        // Exactly one error, because the copy stops at the first one instead of trying the
        // remaining entries.
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].substr(0, c.error.size()), c.error);
        // Only the prefixes that end in a blank announce a reason. The two "skipped" messages are
        // complete, and this check would fail for them.
        if (c.error.back() == ' ') {
            EXPECT_GT(result.errors[0].size(), c.error.size()) << "the system's reason follows";
        }
        EXPECT_LE(result.copied, c.copiedAtMost);
        // The blocking file must survive with its content: the bootstrap may not clear a user's
        // file away to make room for a folder.
        for (const std::string& name : c.userFiles) {
            EXPECT_EQ(ReadFileBytes(userData / name), "blocker");
        }
    }
}

TEST_F(ProjectUtilsTest, CopyLibraryTreeReportsAMissingSource) {
    LibraryBootstrapResult result;
    EXPECT_FALSE(CopyLibraryTree(tmp_ / "nothing", tmp_ / "dest", result));
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0], "Installed library root is not available: " + Utf8(tmp_ / "nothing"));
    // The source is checked before the target is made, so a missing installation leaves no empty
    // library behind.
    EXPECT_FALSE(fs::exists(tmp_ / "dest"));
}

TEST_F(ProjectUtilsTest, StartupBootstrapLogsItsSummaryAndEachError) {
    struct Case {
        const char* name;
        bool makeInstalled;
        std::vector<std::string> lines;
    };
    // The path logged when no library is found: the executable's own folder plus "library",
    // although nothing is there. The second head names the folder one level up, which is logged
    // once it exists.
    const std::string head = "[INFO] Library bootstrap migration (installed='" + Utf8(bin_ / "library") +
                             "', userData='" + Utf8(DataFolder()) + "') ";
    const std::string installedHead = "[INFO] Library bootstrap migration (installed='" + Utf8(InstalledRoot()) +
                                      "', userData='" + Utf8(DataFolder()) + "') ";
    // The cases build on each other and must stay in this order. The first runs without an
    // installation, the second copies its 4 files and 6 folders, the third finds them all in the
    // user's library and skips 4.
    const Case cases[] = {
        {"no installed library",
         false,
         {head + "completed=false, copied=0, skipped_existing=0, dirs_created=0, errors=1",
          "[ERROR] Library bootstrap migration error: Bootstrap skipped because installed library root is missing."}},
        {"first start",
         true,
         {installedHead + "completed=true, copied=4, skipped_existing=0, dirs_created=6, errors=0"}},
        {"second start",
         true,
         {installedHead + "completed=true, copied=0, skipped_existing=4, dirs_created=0, errors=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The installation is made once and then kept, together with the user's library, which is
        // what turns the third case into a second start.
        if (c.makeInstalled && !fs::exists(InstalledRoot())) {
            MakeInstalledLibrary(InstalledRoot());
        }
        const fs::path logFolder = tmp_ / "log";
        // Gives the logger a stream of its own in place of the test's stderr. It is opened before
        // the logger and closed after it, so the logger never holds a closed stream.
        std::FILE* errors = std::tmpfile();
        {
            // The block ends the logger before the log file is read, so nothing it holds back can
            // be missing from the comparison.
            Logger logger(logFolder, errors);
            ProjectUtils::RunStartupLibraryBootstrap(logger);
        }
        std::fclose(errors);
        // All cases use the same log folder, yet each expects only its own lines, so a new Logger
        // has to start the file afresh. The comparison is exact, including the number of lines.
        EXPECT_EQ(SplitLines(ReadFileBytes(logFolder / "corvalume.log")), c.lines);
    }
}

// ---------------------------------------------------------------------------
// Installed library and resources

TEST(ProjectUtilsSearch, InstalledLibraryIsFoundUpToThreeLevelsAboveTheExecutable) {
    struct Case {
        int levelsUp;  // folders between the executable's folder and the library's parent
        bool found;
    };
    // The limit lies between 3 and 4. For 3 the executable is in level0/level1/level2 and three
    // steps up reach the folder that holds "library"; for 4 one more step would be needed.
    const Case cases[] = {{0, true}, {1, true}, {3, true}, {4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelsUp);
        TempDir tmp;
        fs::path exeDir = tmp.path();
        for (int i = 0; i < c.levelsUp; ++i) {
            exeDir /= "level" + std::to_string(i);
        }
        fs::create_directories(exeDir);
        fs::create_directories(tmp / "library" / "fixtures");
        ScopedExecutableDir executableDir(exeDir);
        // The working folder is searched too. Setting it to the same folder keeps that second
        // search from finding anything the first did not, and keeps the real working folder of the
        // test run out of the result.
        ScopedCurrentDir currentDir(exeDir);
        // A failed search still gives a path, the executable's folder plus "library", so callers
        // must not take a returned path as proof that the folder exists.
        const fs::path expected = c.found ? tmp / "library" : exeDir / "library";
        // Both sides are normalized, since the temporary folder may be reached through a link. The
        // weak form is needed because the path does not exist in the case that finds nothing.
        EXPECT_EQ(fs::weakly_canonical(ProjectUtils::GetInstalledLibraryRoot()), fs::weakly_canonical(expected));
        EXPECT_EQ(fs::weakly_canonical(ProjectUtils::GetInstalledLibraryPath("fixtures")),
                  fs::weakly_canonical(expected / "fixtures"));
        // This variant answers with an empty path when the subfolder is absent, where
        // GetInstalledLibraryPath returns the place it would have.
        EXPECT_EQ(ProjectUtils::GetExistingInstalledLibraryPath("fixtures").empty(), !c.found);
    }
}

TEST(ProjectUtilsSearch, WorkingFolderIsSearchedAfterTheExecutableFolder) {
    TempDir tmp;
    fs::create_directories(tmp / "exe");
    fs::create_directories(tmp / "checkout" / "build" / "tests");
    fs::create_directories(tmp / "checkout" / "library" / "misc");
    fs::create_directories(tmp / "checkout" / "resources");
    ScopedExecutableDir executableDir(tmp / "exe");
    // The library and the resources lie two levels above this folder, in "checkout". The way up
    // from "exe" does not pass through "checkout", so they can be found only from here.
    ScopedCurrentDir currentDir(tmp / "checkout" / "build" / "tests");
    EXPECT_EQ(fs::weakly_canonical(ProjectUtils::GetInstalledLibraryPath("misc")),
              fs::weakly_canonical(tmp / "checkout" / "library" / "misc"));
    EXPECT_EQ(fs::weakly_canonical(ProjectUtils::GetResourcesPath()),
              fs::weakly_canonical(tmp / "checkout" / "resources"));
}

TEST(ProjectUtilsSearch, FindUpwardsStopsAtTheRootAndTakesAbsolutePathsAsTheyAre) {
    TempDir tmp;
    ASSERT_TRUE(WriteFileBytes(tmp / "marker.txt", "x"));
    EXPECT_EQ(FindUpwards(tmp / "a", "marker.txt", 3), tmp / "marker.txt");  // a need not exist
    // Ten steps are more than "/" has parents, so the search has to notice the root and end there
    // with no result.
    EXPECT_EQ(FindUpwards("/", "no-such-entry-anywhere-42", 10), std::nullopt);
    // With 0 levels allowed and a start that does not exist, only the absolute path itself can
    // give this result.
    EXPECT_EQ(FindUpwards("/nowhere", tmp / "marker.txt", 0), tmp / "marker.txt");
    // An empty name is refused. Joined to the start it would name the start folder itself, which
    // exists, and so would look like a hit.
    EXPECT_EQ(FindUpwards(tmp.path(), "", 3), std::nullopt);
}

TEST_F(ProjectUtilsTest, ResourcesBesideTheExecutableComeFirst) {
    fs::create_directories(tmp_ / "app" / "resources");
    // Compared without normalizing, so the returned path must be spelled exactly like the
    // fixture's, with no ".." left from the walk out of "bin".
    EXPECT_EQ(ProjectUtils::GetResourcesPath(), tmp_ / "app" / "resources");
}

// ---------------------------------------------------------------------------
// User data folder and writable library

TEST_F(ProjectUtilsTest, UserDataFolderIsTheFrameworkFolderUnderHome) {
    const auto userData = ProjectUtils::GetUserDataPath();
    ASSERT_TRUE(userData.has_value());
    EXPECT_EQ(*userData, DataFolder());
    // The fixture did not make this folder, so asking for the path must have created it.
    EXPECT_TRUE(fs::is_directory(DataFolder()));
}

TEST_F(ProjectUtilsTest, BlockedUserDataFolderFallsBackToAPrivateTemporaryFolder) {
    // A regular file in the place of the data folder: it can neither be used as a folder nor be
    // created as one, which forces the fallback.
    ASSERT_TRUE(WriteFileBytes(DataFolder(), "a file"));
    // The name contains the effective user id, for example "Corvalume-1000", so that users who
    // share a temporary folder do not collide.
    const fs::path fallback = temp_ / ("Corvalume-" + std::to_string(::geteuid()));

    auto userData = ProjectUtils::GetUserDataPath();
    ASSERT_TRUE(userData.has_value());
    EXPECT_EQ(*userData, fallback);
    struct stat info {};
    // lstat and not stat, so the mode belongs to the entry itself; stat would follow a link and
    // describe its target.
    ASSERT_EQ(::lstat(fallback.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // An existing folder of this user with a wide mode is narrowed.
    ASSERT_EQ(::chmod(fallback.c_str(), 0777), 0);
    ASSERT_EQ(ProjectUtils::GetUserDataPath(), fallback);
    ASSERT_EQ(::lstat(fallback.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A symbolic link of that name, even to a folder of this user, is refused.
    fs::remove(fallback);
    fs::create_directories(temp_ / "elsewhere");
    fs::create_directory_symlink(temp_ / "elsewhere", fallback);
    // The name in a shared temporary folder can be foreseen, so somebody else could put a link
    // there and direct the program's files elsewhere. The answer is then no folder at all, not a
    // second fallback.
    EXPECT_EQ(ProjectUtils::GetUserDataPath(), std::nullopt);
    // What builds on the data folder must pass the failure on: the file path becomes empty and the
    // save returns false. The empty "elsewhere" below shows that nothing was written through the
    // link.
    EXPECT_EQ(ProjectUtils::GetLastProjectFilePath(), "");
    EXPECT_FALSE(ProjectUtils::SaveLastProjectPath("a.cvlm"));
    EXPECT_TRUE(fs::is_empty(temp_ / "elsewhere"));

    // So is a regular file.
    fs::remove(fallback);
    ASSERT_TRUE(WriteFileBytes(fallback, "planted"));
    EXPECT_EQ(ProjectUtils::GetUserDataPath(), std::nullopt);
}

TEST_F(ProjectUtilsTest, FallbackFolderOwnedBySomeoneElseIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs to hand a folder to another user (root only)";
    }
    ASSERT_TRUE(WriteFileBytes(DataFolder(), "a file"));
    const fs::path fallback = temp_ / ("Corvalume-" + std::to_string(::geteuid()));
    fs::create_directories(fallback);
    // Any id other than the running user's would do. The folder is otherwise exactly what the
    // fallback expects, so the owner alone causes the refusal.
    ASSERT_EQ(::chown(fallback.c_str(), 12345, 12345), 0);
    EXPECT_EQ(ProjectUtils::GetUserDataPath(), std::nullopt);
}

TEST_F(ProjectUtilsTest, WritableDirectoryTestCreatesTheFolderAndLeavesNoProbe) {
    // Neither "new" nor "folder" exists, so the check has to create both levels. Callers should
    // know that the question itself changes the disk.
    const fs::path missing = tmp_ / "new" / "folder";
    EXPECT_TRUE(ProjectUtils::IsWritableDirectory(missing));
    EXPECT_TRUE(fs::is_directory(missing));
    // Writing is tried with a real file, and that file must be gone afterwards, or it would turn
    // up among the user's files.
    EXPECT_TRUE(fs::is_empty(missing));

    ASSERT_TRUE(WriteFileBytes(tmp_ / "file", "x"));
    EXPECT_FALSE(ProjectUtils::IsWritableDirectory(tmp_ / "file"));
    // A path below a regular file can never be created, so this has to end in false and not in an
    // exception. The same goes for the empty path.
    EXPECT_FALSE(ProjectUtils::IsWritableDirectory(tmp_ / "file" / "below"));
    EXPECT_FALSE(ProjectUtils::IsWritableDirectory(fs::path()));
}

TEST_F(ProjectUtilsTest, WritableLibraryIsTheUserLibraryBroughtUpToDate) {
    MakeInstalledLibrary(InstalledRoot());
    const fs::path fixtures = DataFolder() / "library" / "fixtures";
    // Asking for one subfolder updates the whole library: the check of the "misc" file below
    // succeeds though only "fixtures" was requested.
    EXPECT_EQ(ProjectUtils::GetWritableLibraryPath("fixtures"), Utf8(fixtures));
    // The indexes 1 and 3 are Spot.gdtf and A4.json in kInstalledFiles; a changed order of that
    // list breaks these two checks.
    EXPECT_EQ(ReadFileBytes(fixtures / "Maker/Spot.gdtf"), kInstalledFiles[1].second);
    EXPECT_EQ(ReadFileBytes(DataFolder() / "library" / "misc/default_layouts/A4.json"), kInstalledFiles[3].second);

    // A file the user deleted comes back at the next request; a changed one stays.
    fs::remove(fixtures / "Maker/Spot.gdtf");
    ASSERT_TRUE(WriteFileBytes(fixtures / "gdtf_dictionary.json", "mine"));
    EXPECT_EQ(ProjectUtils::GetWritableLibraryPath("fixtures"), Utf8(fixtures));
    EXPECT_TRUE(fs::exists(fixtures / "Maker/Spot.gdtf"));
    EXPECT_EQ(ReadFileBytes(fixtures / "gdtf_dictionary.json"), "mine");

    // A subfolder the installation lacks is created.
    EXPECT_EQ(ProjectUtils::GetWritableLibraryPath("scene_objects"), Utf8(DataFolder() / "library" / "scene_objects"));
    EXPECT_TRUE(fs::is_directory(DataFolder() / "library" / "scene_objects"));
}

TEST_F(ProjectUtilsTest, LibraryOverrideVariable) {
    MakeInstalledLibrary(InstalledRoot());
    const fs::path overrideRoot = MakeFolder(tmp_ / "override");
    // Makes "blocked" an existing folder whose "fixtures" is a regular file. The override itself
    // is then valid and only the requested subfolder fails.
    ASSERT_TRUE(WriteFileBytes(tmp_ / "blocked" / "fixtures", "a file where the subfolder must go"));
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::string expected;
        std::string errorOutput;
        bool userLibraryAppears;
    };
    // An override that is empty or names a missing folder is passed over silently, while one that
    // exists but cannot take the subfolder is reported on stderr. In all three cases the user's
    // library is used instead.
    const Case cases[] = {
        {"writable folder", Utf8(overrideRoot), Utf8(overrideRoot / "fixtures"), "", false},
        {"folder that does not exist", Utf8(tmp_ / "missing"), Utf8(DataFolder() / "library" / "fixtures"), "", true},
        {"empty value", std::string(), Utf8(DataFolder() / "library" / "fixtures"), "", true},
        {"unusable subfolder", Utf8(tmp_ / "blocked"), Utf8(DataFolder() / "library" / "fixtures"),
         "ProjectUtils::GetWritableLibraryPath could not use CORVALUME_LIBRARY_PATH for subdir 'fixtures' because "
         "path is not writable: " +
             Utf8(tmp_ / "blocked" / "fixtures") + "\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties HOME, so that a library made in an earlier case cannot be mistaken for one made
        // in this case.
        fs::remove_all(home_);
        fs::create_directories(home_);
        ScopedEnv variable("CORVALUME_LIBRARY_PATH", c.value);
        // Capturing starts just before the call and ends right after it, so the text compared
        // holds only what GetWritableLibraryPath wrote.
        testing::internal::CaptureStderr();
        const std::string path = ProjectUtils::GetWritableLibraryPath("fixtures");
        const std::string errorOutput = testing::internal::GetCapturedStderr();
        EXPECT_EQ(path, c.expected);
        EXPECT_EQ(errorOutput, c.errorOutput);
        EXPECT_TRUE(fs::is_directory(PathFromUtf8(path)));
        // With a usable override the user's library must not even be created, so the override is
        // decided before the bootstrap runs.
        EXPECT_EQ(fs::exists(DataFolder() / "library"), c.userLibraryAppears);
    }
}

TEST_F(ProjectUtilsTest, NoUsableLibraryGivesEmptyWithAMessage) {
    ASSERT_TRUE(WriteFileBytes(DataFolder(), "a file"));
    const fs::path fallback = temp_ / ("Corvalume-" + std::to_string(::geteuid()));
    // Blocks the second choice as well. With a file in place of the data folder and another in
    // place of the fallback, and no override set, no candidate remains.
    ASSERT_TRUE(WriteFileBytes(fallback, "planted"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(ProjectUtils::GetWritableLibraryPath("trusses"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ProjectUtils::GetWritableLibraryPath failed for subdir 'trusses'. Checked CORVALUME_LIBRARY_PATH and "
              "user-data library fallback.\n");
}

TEST_F(ProjectUtilsTest, DefaultLibraryPathPrefersAWritableInstallation) {
    // No installed subfolder: the writable library.
    EXPECT_EQ(ProjectUtils::GetDefaultLibraryPath("trusses"), Utf8(DataFolder() / "library" / "trusses"));
    // An installed, writable subfolder is used in place.
    MakeInstalledLibrary(InstalledRoot());
    EXPECT_EQ(fs::weakly_canonical(ProjectUtils::GetDefaultLibraryPath("fixtures")),
              fs::weakly_canonical(InstalledRoot() / "fixtures"));
}

// ---------------------------------------------------------------------------
// Last project

TEST_F(ProjectUtilsTest, LastProjectIsStoredAbsoluteWithoutLineEnd) {
    const fs::path lastFile = DataFolder() / "last_project.txt";
    EXPECT_EQ(ProjectUtils::GetLastProjectFilePath(), Utf8(lastFile));

    // The relative name is completed with the working folder at the time of saving, so the entry
    // remains right when the next start happens elsewhere.
    ASSERT_TRUE(ProjectUtils::SaveLastProjectPath("rel.cvlm"));
    EXPECT_EQ(ReadFileBytes(lastFile), Utf8(work_ / "rel.cvlm"));
    // Loading checks that the project exists. The stored path stays in the file, and the same
    // entry becomes valid as soon as the project appears.
    EXPECT_EQ(ProjectUtils::LoadLastProjectPath(), std::nullopt) << "the project file does not exist yet";

    ASSERT_TRUE(WriteFileBytes(work_ / "rel.cvlm", "zip"));
    EXPECT_EQ(ProjectUtils::LoadLastProjectPath(), Utf8(work_ / "rel.cvlm"));

    fs::remove(work_ / "rel.cvlm");
    EXPECT_EQ(ProjectUtils::LoadLastProjectPath(), std::nullopt);

    // The bytes are UTF-8 for two accented words. Each escape ends where it should because the
    // next character is no hexadecimal digit; with a letter from a to f behind it, the escape
    // would swallow that letter.
    const std::string accented = Utf8(work_ / "Sh\xc3\xb6w \xc3\xa9t\xc3\xa9.cvlm");
    ASSERT_TRUE(WriteFileBytes(PathFromUtf8(accented), "zip"));
    ASSERT_TRUE(ProjectUtils::SaveLastProjectPath(accented));
    EXPECT_EQ(ReadFileBytes(lastFile), accented);
    EXPECT_EQ(ProjectUtils::LoadLastProjectPath(), accented);

    // An empty path clears the entry: the file is kept but has no content, and loading then gives
    // nothing.
    ASSERT_TRUE(ProjectUtils::SaveLastProjectPath(""));
    EXPECT_EQ(ReadFileBytes(lastFile), "");
    EXPECT_TRUE(fs::exists(lastFile));
    EXPECT_EQ(ProjectUtils::LoadLastProjectPath(), std::nullopt);

    // Only the first line counts, and nothing is trimmed from it.
    ASSERT_TRUE(WriteFileBytes(lastFile, accented + "\nsecond line"));
    EXPECT_EQ(ProjectUtils::LoadLastProjectPath(), accented);
    // The blank belongs to the name, and no project of that name exists, so the result is empty.
    // Trimming would wrongly find the project without it.
    ASSERT_TRUE(WriteFileBytes(lastFile, accented + " "));
    EXPECT_EQ(ProjectUtils::LoadLastProjectPath(), std::nullopt);

    // No temporary files are left beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(DataFolder())) {
        names.push_back(Utf8(entry.path().filename()));
    }
    // The whole folder is listed after several saves, so a temporary file left by any one of them
    // would show up. It also shows that remembering a project does not create the library.
    EXPECT_EQ(names, std::vector<std::string>{"last_project.txt"});
}

TEST_F(ProjectUtilsTest, RelativeLastProjectIsLookedUpInTheWorkingFolderThenBesideTheExecutable) {
    const fs::path lastFile = DataFolder() / "last_project.txt";
    fs::create_directories(DataFolder());
    // Written directly, since SaveLastProjectPath would store an absolute path. Such an entry is
    // still accepted on loading.
    ASSERT_TRUE(WriteFileBytes(lastFile, "shows/tour.cvlm"));
    EXPECT_EQ(ProjectUtils::LoadLastProjectPath(), std::nullopt);

    ASSERT_TRUE(WriteFileBytes(bin_ / "shows/tour.cvlm", "beside the executable"));
    EXPECT_EQ(ProjectUtils::LoadLastProjectPath(), Utf8(bin_ / "shows/tour.cvlm"));

    // Both candidates exist now, and the working folder wins over the executable's. The different
    // contents have no influence; only the returned path is compared.
    ASSERT_TRUE(WriteFileBytes(work_ / "shows/tour.cvlm", "in the working folder"));
    EXPECT_EQ(ProjectUtils::LoadLastProjectPath(), Utf8(work_ / "shows/tour.cvlm"));

    // A folder of that name is no project.
    fs::remove(work_ / "shows/tour.cvlm");
    fs::remove(bin_ / "shows/tour.cvlm");
    fs::create_directories(work_ / "shows/tour.cvlm");
    EXPECT_EQ(ProjectUtils::LoadLastProjectPath(), std::nullopt);
}

TEST_F(ProjectUtilsTest, FailedSaveOfTheLastProjectKeepsWhatWasThere) {
    const fs::path lastFile = DataFolder() / "last_project.txt";
    // A non-empty folder under the file's name cannot be replaced.
    ASSERT_TRUE(WriteFileBytes(lastFile / "inside", "kept"));
    // last_project.txt is a folder with a file in it here, so the final replacement fails after
    // the new content may already have been written elsewhere. The save must report that and take
    // its temporary file away.
    EXPECT_FALSE(ProjectUtils::SaveLastProjectPath("other.cvlm"));
    EXPECT_EQ(ReadFileBytes(lastFile / "inside"), "kept");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(DataFolder())) {
        names.push_back(Utf8(entry.path().filename()));
    }
    EXPECT_EQ(names, std::vector<std::string>{"last_project.txt"}) << "no temporary file is left behind";
}

// A save killed before its rename leaves "<name>.tmp.<pid>.<n>" beside the
// project; the next start removes it when the last project names that
// package, and keeps what a running process writes.
TEST_F(ProjectUtilsTest, TheStartRemovesWhatAKilledSaveLeftBesideTheLastProject) {
    const fs::path project = work_ / "shows" / "show.cvlm";
    fs::create_directories(project.parent_path());
    ASSERT_TRUE(WriteFileBytes(project, "package"));
    // A child that ends at once supplies a process number that no longer runs. It is waited for
    // below, as an ended child not yet collected would still look alive to a probe of its number.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const fs::path left = project.parent_path() / ("show.cvlm.tmp." + std::to_string(ended) + ".3");
    // Carries the number of this test process, which is certainly alive, so it looks like a save
    // in progress. Deleting such a file would ruin that save.
    const fs::path running = project.parent_path() / ("show.cvlm.tmp." + std::to_string(::getpid()) + ".0");
    ASSERT_TRUE(WriteFileBytes(left, "partial"));
    ASSERT_TRUE(WriteFileBytes(running, "being written"));

    // Nothing has been stored yet, so the code has no project whose folder it could search; `left`
    // must survive this call.
    ProjectUtils::RemoveLastProjectLeftovers();  // no last project: nothing to do
    EXPECT_TRUE(fs::exists(left));
    ASSERT_TRUE(ProjectUtils::SaveLastProjectPath(Utf8(project)));
    ProjectUtils::RemoveLastProjectLeftovers();
    EXPECT_FALSE(fs::exists(left));
    // The two files differ in their numbers only, so the state of the process decides which is
    // removed. The package itself, which shares the beginning of its name with both, is checked
    // last.
    EXPECT_TRUE(fs::exists(running));
    EXPECT_EQ(ReadFileBytes(project), "package");
}
