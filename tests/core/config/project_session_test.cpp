// The project package layer: the archive it writes, the old package kept on
// every failure, the recognition of packages, MVR files and settings files,
// the order of the loaders and the progress reports, and the scratch folders.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/atomic_file.h"
#include "core/base/path_utils.h"
#include "core/config/project_session.h"
#include "core/base/zip_utils.h"
#include "project_package_test_support.h"
#include "raw_zip_writer.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RawZipEntry;

// The text is a JSON object of 317 bytes (14 before the 300 letters, 3 after), and it begins with
// '{', so the same bytes also pass for a settings file. Tests compare them whole after a save and
// a load.
const std::string kSettingsText = "{\n    \"key\": \"" + std::string(300, 'v') + "\"\n}";

// Fixture for the session tests. tmp_ stands in for the system's temporary folder and work_ holds
// the packages, so leftovers of unpacking and leftovers of saving are counted apart. The writers
// and loaders it hands out capture `this` and must not outlive the test.
class ProjectSessionTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, so tmp_ exists before its path goes
    // into TMPDIR. Moving tmpEnv_ above tmp_ would read a path from an object not yet built.
    ProjectSessionTest() : tmpEnv_("TMPDIR", PathToUtf8String(tmp_.path())) {}

    fs::path Work(const std::string& name) const { return work_.path() / name; }
    // "cvp_" is the prefix of the session's scratch folders. An empty list after a call means that
    // the session has cleaned up; during a load, Describe expects one entry.
    std::vector<std::string> ScratchFolders() const { return projecttest::EntriesWithPrefix(tmp_.path(), "cvp_"); }
    // The empty prefix matches each name, so a comparison with this list also catches temporary
    // files under names the test did not foresee.
    std::vector<std::string> WorkFiles() const { return projecttest::EntriesWithPrefix(work_.path(), ""); }

    // Writers that write fixed bytes and note the order of their calls.
    ProjectSession::SettingsWriter SettingsWriter(bool result = true) {
        // The file is written before `result` is looked at. A writer made with false thus leaves a
        // complete file behind, and the session has to obey the return value instead of the file's
        // presence. A failed write gives false as well.
        return [this, result](const std::string& path) {
            calls_.push_back("settings");
            writtenPaths_.push_back(path);
            return testsupport::WriteFileBytes(PathFromUtf8(path), kSettingsText) && result;
        };
    }
    ProjectSession::SceneWriter SceneWriter(bool result = true) {
        // Works like the settings writer and adds to the same calls_ list, which is what makes the
        // order between the two visible. The 20000 equal bytes are compared again when the package
        // is read back.
        return [this, result](const std::string& path) {
            calls_.push_back("scene");
            writtenPaths_.push_back(path);
            return testsupport::WriteFileBytes(PathFromUtf8(path), std::string(20000, 's')) && result;
        };
    }

    // Loaders that note what they got: "scene:" or "settings:" followed by
    // "self" for the opened file itself, or by the content of an extracted
    // file.
    ProjectSession::SettingsLoader SettingsLoader(const fs::path& opened, bool result = true) {
        // `opened` arrives as a reference but is captured by value, so the loader stays usable
        // after the caller's path is gone. The call is noted before `result` is returned, so a
        // failing loader shows up in calls_ too.
        return [this, opened, result](const std::string& path) {
            calls_.push_back("settings:" + Describe(opened, path));
            return result;
        };
    }
    ProjectSession::SceneLoader SceneLoader(const fs::path& opened, bool result = true) {
        return [this, opened, result](const std::string& path) {
            calls_.push_back("scene:" + Describe(opened, path));
            return result;
        };
    }
    // Turns the path a loader got into text that a test can compare. The opened file is checked
    // first, since it is passed on directly and needs no scratch folder. For another path one
    // scratch folder must exist at that moment; with none or two the text returned matches no
    // expected call. Reading the content here matters because the extracted file is gone once the
    // load returns.
    std::string Describe(const fs::path& opened, const std::string& path) {
        if (PathFromUtf8(path) == opened)
            return "self";
        if (ScratchFolders().size() != 1)
            return "outside the scratch folder";
        return testsupport::ReadFileBytes(PathFromUtf8(path));
    }

    // Gives both loaders the same opened file, so that "self" means the same for each. It does not
    // clear calls_: a test that loads or saves several times must do that itself, or it sees the
    // earlier calls as well.
    bool Load(const fs::path& file, bool settingsResult = true, bool sceneResult = true,
              const ProjectSession::ProgressCallback& progress = {}) {
        return session_.LoadProject(PathToUtf8String(file), SettingsLoader(file, settingsResult),
                                    SceneLoader(file, sceneResult), progress);
    }

    // Both folders are declared before tmpEnv_ and so are destroyed after it: the environment
    // object ends while the folder it names still exists.
    testsupport::TempDir tmp_;
    testsupport::TempDir work_;
    testsupport::ScopedEnv tmpEnv_;
    ProjectSession session_;
    // One list for writers and loaders, in the order of their calls. Comparing it whole checks
    // which callbacks ran, how often and in what order.
    std::vector<std::string> calls_;
    // Filled by the writers only. The paths are kept as text because the files behind them are
    // removed with the scratch folder.
    std::vector<std::string> writtenPaths_;
};

// --- Saving ---------------------------------------------------------------------

TEST_F(ProjectSessionTest, SaveWritesSettingsThenSceneAsDeflatedEntries) {
    const fs::path package = Work("show.cvlm");
    ASSERT_TRUE(session_.SaveProject(PathToUtf8String(package), SettingsWriter(), SceneWriter()));
    EXPECT_EQ(calls_, (std::vector<std::string>{"settings", "scene"}));
    // An ASSERT, because the next lines index the vector; with fewer than two paths they would
    // read past its end.
    ASSERT_EQ(writtenPaths_.size(), 2u);
    EXPECT_EQ(PathFromUtf8(writtenPaths_[0]).filename(), "config.json");
    EXPECT_EQ(PathFromUtf8(writtenPaths_[1]).filename(), "scene.mvr");
    // The first parent_path() is the scratch folder, the second the folder that holds it:
    // <tmp>/cvp_.../config.json leads to <tmp>. This shows that the writers get a place in TMPDIR
    // and not one beside the package.
    EXPECT_EQ(PathFromUtf8(writtenPaths_[0]).parent_path().parent_path(), tmp_.path());
    EXPECT_TRUE(ScratchFolders().empty());
    // The package must be the one file in the folder, so the temporary file used for writing it
    // has been renamed or removed.
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{"show.cvlm"});

    EXPECT_TRUE(projecttest::IsProjectPackage(package));
    zip_utils::ZipReader reader(package);
    zip_utils::ZipEntryInfo entry;
    std::vector<std::string> names;
    std::string data;
    // Reads the archive from front to back, so `names` records the stored order as well as the
    // names. The limit of 1 << 20 (1048576) lies well above the 20000 bytes of the larger entry.
    while (reader.Next(entry)) {
        names.push_back(entry.name);
        ASSERT_TRUE(zip_utils::ReadCurrentEntry(reader, data, 1 << 20));
        EXPECT_EQ(data, entry.name == "config.json" ? kSettingsText : std::string(20000, 's'));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"config.json", "scene.mvr"}));
}

// Each case breaks the save at another point before the package could be replaced, and then checks
// the three things a failure must respect: the old bytes, the package's folder and the temporary
// folder.
TEST_F(ProjectSessionTest, FailedSavesLeaveTheOldPackageAsItWas) {
    const fs::path package = Work("show.cvlm");
    const std::string oldBytes = "the previous package";
    struct Case {
        const char* what;
        ProjectSession::SettingsWriter settings;
        ProjectSession::SceneWriter scene;
    };
    // An empty {} is a missing callback. The third case returns true without writing anything, so
    // a save that trusted the return value alone would pack a scene that does not exist.
    const std::vector<Case> cases = {
        {"settings writer fails", SettingsWriter(false), SceneWriter()},
        {"scene writer fails", SettingsWriter(), SceneWriter(false)},
        {"scene writer reports success without a file", SettingsWriter(), [](const std::string&) { return true; }},
        {"no settings writer", {}, SceneWriter()},
        {"no scene writer", SettingsWriter(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old package is written anew for each case, so one that did overwrite it cannot
        // disturb those after it.
        ASSERT_TRUE(testsupport::WriteFileBytes(package, oldBytes));
        EXPECT_FALSE(session_.SaveProject(PathToUtf8String(package), c.settings, c.scene));
        EXPECT_EQ(testsupport::ReadFileBytes(package), oldBytes);
        EXPECT_EQ(WorkFiles(), std::vector<std::string>{"show.cvlm"});
        EXPECT_TRUE(ScratchFolders().empty());
    }
    // A scratch folder that cannot be made stops the save before any writer.
    calls_.clear();
    {
        // Points TMPDIR at a folder that does not exist, for this block only. The writers would
        // succeed here, so the false result can come only from the scratch folder.
        testsupport::ScopedEnv missingTmp("TMPDIR", PathToUtf8String(tmp_.path() / "missing"));
        EXPECT_FALSE(session_.SaveProject(PathToUtf8String(package), SettingsWriter(), SceneWriter()));
    }
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(testsupport::ReadFileBytes(package), oldBytes);
}

TEST_F(ProjectSessionTest, PackageThatCannotBeWrittenLeavesNothingBehind) {
    // A folder in the package's place cannot be replaced; a missing folder
    // cannot take the temporary file.
    const fs::path folder = Work("folder.cvlm");
    // The subfolder makes the target a folder with content, and its survival shows that the save
    // neither emptied nor replaced it.
    fs::create_directories(folder / "inside");
    EXPECT_FALSE(session_.SaveProject(PathToUtf8String(folder), SettingsWriter(), SceneWriter()));
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    // The save does not create the missing parent: the listing below would otherwise show
    // "missing" next to "folder.cvlm".
    EXPECT_FALSE(session_.SaveProject(PathToUtf8String(Work("missing/show.cvlm")), SettingsWriter(), SceneWriter()));
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{"folder.cvlm"});
    EXPECT_TRUE(ScratchFolders().empty());
}

TEST_F(ProjectSessionTest, SaveIntoReadOnlyFolderKeepsTheOldPackage) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: permission bits are not enforced";
    const fs::path folder = Work("locked");
    const fs::path package = folder / "show.cvlm";
    ASSERT_TRUE(testsupport::WriteFileBytes(package, "old"));
    // Read and execute without write: entries can be listed and opened, but none can be created or
    // renamed in the folder, which a replacement through a temporary file needs.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // The result and the listing are kept in variables and checked only after the permissions are
    // back. A folder left without write permission could not be emptied when the fixture removes
    // its tree.
    const bool saved = session_.SaveProject(PathToUtf8String(package), SettingsWriter(), SceneWriter());
    const auto left = projecttest::EntriesWithPrefix(folder, "");
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_FALSE(saved);
    EXPECT_EQ(testsupport::ReadFileBytes(package), "old");
    EXPECT_EQ(left, std::vector<std::string>{"show.cvlm"});
    EXPECT_TRUE(ScratchFolders().empty());
}

TEST_F(ProjectSessionTest, SaveReplacesAnExistingPackageAndKeepsALink) {
    const fs::path real = Work("real.cvlm");
    const fs::path link = Work("link.cvlm");
    ASSERT_TRUE(testsupport::WriteFileBytes(real, "old"));
    fs::create_symlink(real, link);
    // Saves through the link. A rename onto the link's own path would put a regular file there and
    // leave real.cvlm with its old content; the two checks below rule out both.
    ASSERT_TRUE(session_.SaveProject(PathToUtf8String(link), SettingsWriter(), SceneWriter()));
    EXPECT_TRUE(fs::is_symlink(link));
    // A ZIP archive with entries begins with the letters "PK", so these two bytes are enough to
    // tell the new package from the text "old".
    EXPECT_EQ(testsupport::ReadFileBytes(real).substr(0, 2), "PK");
}

// --- Recognition ----------------------------------------------------------------

TEST_F(ProjectSessionTest, LoadRecognisesPackagesMvrFilesAndSettingsFiles) {
    const RawZipEntry config{"config.json", "CONFIG", true};
    const RawZipEntry scene{"scene.mvr", "SCENE", true};
    const std::string noProject = "The archive holds no project: it has neither config.json nor scene.mvr.";
    const std::string notProject =
        "The file is not a Corvalume project: it is neither a project package (a ZIP archive) nor a settings file.";
    // One input file and all that a load of it must show. Non-empty `entries` choose a ZIP
    // archive, otherwise `text` is written as it is, which also allows the empty file.
    struct Case {
        const char* what;
        std::vector<RawZipEntry> entries;  // a ZIP archive when not empty
        std::string text;                  // the file's bytes otherwise
        bool result;
        std::vector<std::string> calls;
        std::string reason;  // LastLoadFailure
        // The name takes part in the decision: an archive with only an MVR description is handed
        // to the scene loader as opened.mvr and refused as opened.cvlm.
        const char* file = "opened.cvlm";
    };
    // The expected calls put the scene before the settings whatever the stored order: {scene,
    // config} and {config, scene} both give "scene:SCENE", "settings:CONFIG". Refused files have
    // an empty call list, so no loader may run before the kind of file is known.
    const std::vector<Case> cases = {
        {"package", {config, scene}, {}, true, {"scene:SCENE", "settings:CONFIG"}, ""},
        {"package, scene stored first", {scene, config}, {}, true, {"scene:SCENE", "settings:CONFIG"}, ""},
        {"only the settings", {config}, {}, true, {"settings:CONFIG"}, ""},
        {"only the scene", {scene}, {}, true, {"scene:SCENE"}, ""},
        {"names in folders and in other case",
         {{"sub/CONFIG.JSON", "C2", false}, {"a\\b\\Scene.MVR", "S2", true}},
         {},
         true,
         {"scene:S2", "settings:C2"},
         ""},
        {"package beside other entries",
         {{"readme.txt", "x"}, {"GeneralSceneDescription.xml", "<x/>"}, config},
         {},
         true,
         {"settings:CONFIG"},
         ""},
        {"MVR file",
         {{"GeneralSceneDescription.xml", "<x/>"}, {"a.gdtf", "g"}},
         {},
         true,
         {"scene:self"},
         "",
         "opened.mvr"},
        {"MVR description in a folder, other case",
         {{"x/generalscenedescription.XML", "<x/>"}},
         {},
         true,
         {"scene:self"},
         "",
         "opened.MVR"},
        // The import takes MVR files only by their own name.
        {"MVR file under a project's name",
         {{"GeneralSceneDescription.xml", "<x/>"}},
         {},
         false,
         {},
         "The file is an MVR file, not a Corvalume project: open it with File > Import MVR..."},
        {"folder entries only", {{"config.json/", ""}, {"scene.mvr/", ""}}, {}, false, {}, noProject},
        {"archive of something else", {{"notes.txt", "{"}}, {}, false, {}, noProject},
        {"blanks then an object", {}, " \t\r\n\v\f{\"a\": \"b\"}", true, {"settings:self"}, ""},
        {"blanks then an array", {}, "  \n [1, 2]", true, {"settings:self"}, ""},
        {"text beginning with a letter", {}, "hello {", false, {}, notProject},
        {"empty file", {}, "", false, {}, "The file is empty (0 bytes): it holds no project."},
        {"only white space", {}, " \n\t ", false, {}, notProject},
        {"PK without an archive",
         {},
         "PK and nothing else",
         false,
         {},
         "The file is damaged: it starts like a ZIP archive but cannot be read as one."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture and one session, so the calls of the case before must go.
        // LastLoadFailure needs no reset here: a successful load is expected to leave it empty.
        calls_.clear();
        const fs::path file = Work(c.file);
        if (!c.entries.empty())
            ASSERT_TRUE(testsupport::WriteRawZip(file, c.entries));
        else
            ASSERT_TRUE(testsupport::WriteFileBytes(file, c.text));
        EXPECT_EQ(Load(file), c.result);
        EXPECT_EQ(calls_, c.calls);
        EXPECT_EQ(session_.LastLoadFailure(), c.reason);
        // Holds for refused files as well as for loaded ones: the scratch folder is gone by the
        // time LoadProject returns.
        EXPECT_TRUE(ScratchFolders().empty());
        fs::remove(file);
    }
}

// Files that cannot be a project at all, and loaders that fail: each says
// why.
TEST_F(ProjectSessionTest, AFailedLoadSaysWhy) {
    const fs::path folder = Work("folder.cvlm");
    fs::create_directories(folder);
    const fs::path package = Work("show.cvlm");
    ASSERT_TRUE(testsupport::WriteRawZip(package, {{"config.json", "CONFIG"}, {"scene.mvr", "SCENE"}}));
    const fs::path json = Work("settings.json");
    ASSERT_TRUE(testsupport::WriteFileBytes(json, "{}"));
    const fs::path mvr = Work("plain.mvr");
    ASSERT_TRUE(testsupport::WriteRawZip(mvr, {{"GeneralSceneDescription.xml", "<x/>"}}));
    const std::string sceneReason = "The project's scene (scene.mvr) cannot be read.";
    struct Case {
        fs::path file;
        bool settingsResult;
        bool sceneResult;
        std::string reason;
    };
    // The rows share one session, and their order matters for the last: it follows a failure, so
    // an empty reason there shows that the earlier text was dropped.
    const Case cases[] = {
        {Work("missing.cvlm"), true, true, "The file " + PathToUtf8String(Work("missing.cvlm")) + " does not exist."},
        {folder, true, true, PathToUtf8String(folder) + " is a folder, not a project file."},
        {package, true, false, sceneReason},
        {package, false, true, "The project's settings (config.json) are damaged: they are no readable settings."},
        {package, false, false, sceneReason},  // the first failure is the one named
        {json, false, true, "The settings file is damaged: it holds no readable settings."},
        {mvr, true, false, "The MVR file cannot be read."},
        {package, true, true, ""},  // a success forgets the failure before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PathToUtf8String(c.file));
        // An empty reason stands for an expected success, so the table needs no separate column
        // for the result.
        EXPECT_EQ(Load(c.file, c.settingsResult, c.sceneResult), c.reason.empty());
        EXPECT_EQ(session_.LastLoadFailure(), c.reason);
    }
    // Root can read a file whatever its mode, so the permission case would load and fail the
    // check. The content "{}" is a valid settings file, which leaves the mode as the one cause of
    // the refusal.
    if (::geteuid() != 0) {
        const fs::path locked = Work("locked.cvlm");
        ASSERT_TRUE(testsupport::WriteFileBytes(locked, "{}"));
        ::chmod(PathToUtf8String(locked).c_str(), 0);
        EXPECT_FALSE(Load(locked));
        EXPECT_EQ(session_.LastLoadFailure(),
                  "The file " + PathToUtf8String(locked) + " cannot be read (permission denied?).");
    }
}

// Every descriptor write of the process fails with `Error` while it lives:
// a full disk, a read-only mount, a folder without permission.
template <int Error>
class FailingWrites {
public:
    // Installs a write function that acts like a failing write(): it returns -1 and sets errno.
    // The error is a template argument, so the lambda reaches it without a capture and can still
    // convert to a plain function pointer.
    FailingWrites() {
        SetDescriptorWriteForTests([](int, const void*, std::size_t) -> long {
            errno = Error;
            return -1;
        });
    }
    // Takes the replacement out again for the whole process. It does not bring back an earlier
    // one, so these objects must not be nested: the end of the inner one would end the outer one's
    // effect too.
    ~FailingWrites() { SetDescriptorWriteForTests(nullptr); }
};

TEST_F(ProjectSessionTest, AFailedWriteNamesItsCause) {
    const fs::path package = Work("show.cvlm");
    // A real save first, so that the failing ones have a package to preserve and the loads below
    // have a good one to unpack.
    ASSERT_TRUE(session_.SaveProject(PathToUtf8String(package), SettingsWriter(), SceneWriter()));
    const std::string before = testsupport::ReadFileBytes(package);
    {
        // The block limits the failure to this one save. Reading the package and the error text
        // happens afterwards, with normal writes again.
        FailingWrites<ENOSPC> full;
        EXPECT_FALSE(session_.SaveProject(PathToUtf8String(package), SettingsWriter(), SceneWriter()));
    }
    // Only a part of the message is compared; the stream output shows the whole text if that part
    // is absent.
    EXPECT_NE(session_.LastSaveError().find("No space left on the disk"), std::string::npos)
        << session_.LastSaveError();
    EXPECT_EQ(testsupport::ReadFileBytes(package), before);
    {
        FailingWrites<EROFS> readOnly;
        EXPECT_FALSE(session_.SaveProject(PathToUtf8String(package), SettingsWriter(), SceneWriter()));
    }
    EXPECT_NE(session_.LastSaveError().find("The folder is read-only"), std::string::npos) << session_.LastSaveError();
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{"show.cvlm"});  // no temporary file stays

    // Unpacking a good package into a temporary folder that cannot take it
    // is no damage of the package.
    const std::string temporary = "The temporary folder " + PathToUtf8String(fs::temp_directory_path());
    {
        FailingWrites<ENOSPC> full;
        // The package is sound and reading it needs no descriptor write, so the failure has to
        // come from unpacking. The reason must therefore blame the temporary folder and clear the
        // file.
        EXPECT_FALSE(Load(package));
    }
    EXPECT_EQ(session_.LastLoadFailure(), temporary + " has no space left; the project file is not damaged.");
    {
        FailingWrites<EACCES> denied;
        EXPECT_FALSE(Load(package));
    }
    EXPECT_EQ(session_.LastLoadFailure(),
              temporary + " cannot be written (permission denied); the project file is not damaged.");
    EXPECT_TRUE(ScratchFolders().empty());
    // The same package loads once writes work again, so neither the failed saves nor the failed
    // loads have harmed it.
    EXPECT_TRUE(Load(package));
}

// The lock beside a package: one holder at a time, asked about without
// taking it, gone with its holder (the descriptor closes with the process,
// so a crash leaves none that counts).
TEST_F(ProjectSessionTest, TheProjectLockHasOneHolderAndEndsWithIt) {
    const fs::path package = Work("show.cvlm");
    ASSERT_TRUE(testsupport::WriteFileBytes(package, "package"));
    const std::string path = PathToUtf8String(package);
    // Asked before anyone has taken the lock: a package that was never locked counts as free.
    EXPECT_FALSE(ProjectLock::HeldElsewhere(path));
    {
        ProjectLock mine;
        ASSERT_TRUE(mine.Acquire(path));
        EXPECT_TRUE(mine.Acquire(path));                 // held already
        EXPECT_FALSE(ProjectLock::HeldElsewhere(path));  // this program's own
        // The lock is a file of its own beside the package. The package cannot carry it, since a
        // save replaces that file by a rename and a lock stays with the old one.
        EXPECT_TRUE(fs::exists(ProjectLockFile(package)));
    }
    // Another program holds it: an open descriptor with the lock taken, as
    // that program's would be.
    const int other = ::open(ProjectLockFile(package).c_str(), O_RDWR | O_CLOEXEC);
    // The open above has no O_CREAT, so it succeeds only if the lock file outlived the first
    // `mine`. Letting go of the lock does not delete its file.
    ASSERT_GE(other, 0);
    // flock locks belong to the open file description, not to the process. This separate open
    // therefore conflicts with ProjectLock as another program's would, without a second process.
    // LOCK_NB makes a conflict fail at once instead of hanging the test.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(ProjectLock::HeldElsewhere(path));
    ProjectLock mine;
    EXPECT_FALSE(mine.Acquire(path));
    // A failed Acquire must not leave the object claiming a package; the same object is used again
    // below, once the lock is free.
    EXPECT_TRUE(mine.HeldPath().empty());
    ::close(other);  // the other program ends, however it ends
    EXPECT_FALSE(ProjectLock::HeldElsewhere(path));
    EXPECT_TRUE(mine.Acquire(path));
    // The package's bytes are untouched by all the locking, releasing and asking.
    EXPECT_EQ(testsupport::ReadFileBytes(package), "package");
}

// A save killed before its rename leaves its temporary file beside the
// package; opening the package removes it.
TEST_F(ProjectSessionTest, OpeningAPackageRemovesWhatAKilledSaveLeft) {
    const fs::path package = Work("show.cvlm");
    ASSERT_TRUE(session_.SaveProject(PathToUtf8String(package), SettingsWriter(), SceneWriter()));
    // Provides the number of a process that has surely ended. The waitpid below is needed, because
    // an ended child that was not waited for still counts as existing when its number is probed.
    const pid_t ended = ::fork();
    // The child leaves through _exit, so it runs neither the fixture's destructors nor exit
    // handlers; otherwise it could delete the folders its parent still uses.
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    // Built like a save's temporary name: package name, ".tmp.", process number, running number.
    // With process 4321 it is "show.cvlm.tmp.4321.3".
    const fs::path left = Work("show.cvlm.tmp." + std::to_string(ended) + ".3");
    ASSERT_TRUE(testsupport::WriteFileBytes(left, "partial"));
    EXPECT_TRUE(Load(package));
    EXPECT_FALSE(fs::exists(left));
}

TEST_F(ProjectSessionTest, UnreadableFilesAndMissingLoadersGiveFalse) {
    EXPECT_FALSE(Load(Work("missing.cvlm")));
    EXPECT_TRUE(calls_.empty());

    // A damaged entry stops the load before any loader runs.
    RawZipEntry damaged{"scene.mvr", "SCENE", false};
    // Makes the stored checksum disagree with the data. config.json comes first in the archive and
    // is intact, yet no loader may see it, so all extraction has to finish before the first loader
    // is called.
    damaged.badCrc = true;
    const fs::path file = Work("damaged.cvlm");
    ASSERT_TRUE(testsupport::WriteRawZip(file, {{"config.json", "CONFIG"}, damaged}));
    EXPECT_FALSE(Load(file));
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(ScratchFolders().empty());

    const fs::path good = Work("good.cvlm");
    ASSERT_TRUE(testsupport::WriteRawZip(good, {{"config.json", "CONFIG"}}));
    int reports = 0;
    const auto count = [&reports](const std::string&, int, int) { ++reports; };
    // A missing loader is refused even when the package has no entry for it: good.cvlm holds only
    // settings, and the empty loader here is the first one given, the settings loader. The count
    // of 0 shows that the refusal comes before the first progress report.
    EXPECT_FALSE(session_.LoadProject(PathToUtf8String(good), {}, SceneLoader(good), count));
    EXPECT_FALSE(session_.LoadProject(PathToUtf8String(good), SettingsLoader(good), {}, count));
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(reports, 0);

    // No scratch folder: nothing is extracted or loaded.
    testsupport::ScopedEnv missingTmp("TMPDIR", PathToUtf8String(tmp_.path() / "missing"));
    // good.cvlm has a sound settings entry and both loaders are present, so the missing temporary
    // folder alone makes this load fail.
    EXPECT_FALSE(Load(good));
    EXPECT_TRUE(calls_.empty());
}

TEST_F(ProjectSessionTest, LoaderFailuresAreReportedInOrder) {
    const fs::path file = Work("show.cvlm");
    ASSERT_TRUE(testsupport::WriteRawZip(file, {{"config.json", "CONFIG"}, {"scene.mvr", "SCENE"}}));
    const std::string sceneLine =
        "ProjectSession::LoadProject failed while loading scene.mvr from extracted project package.\n";
    const std::string configLine =
        "ProjectSession::LoadProject failed while loading config.json from extracted project package.\n";
    struct Case {
        bool settingsResult;
        bool sceneResult;
        std::string errors;
    };
    // The third row expects both lines, scene first, because the settings are still loaded after
    // the scene has failed. LastLoadFailure, in contrast, names only the first failure.
    const std::vector<Case> cases = {
        {true, false, sceneLine}, {false, true, configLine}, {false, false, sceneLine + configLine}};
    for (const Case& c : cases) {
        calls_.clear();
        // Made anew in each round, so the text compared below belongs to this one load. The
        // comparison is exact: any further line on stderr would fail it.
        projecttest::StderrRecorder recorder;
        EXPECT_FALSE(Load(file, c.settingsResult, c.sceneResult));
        // The settings are loaded also after the scene failed.
        EXPECT_EQ(calls_, (std::vector<std::string>{"scene:SCENE", "settings:CONFIG"}));
        EXPECT_EQ(recorder.Text(), c.errors);
    }
    // A settings file or MVR file handed over itself gives the loader's result.
    const fs::path json = Work("settings.json");
    ASSERT_TRUE(testsupport::WriteFileBytes(json, "{}"));
    EXPECT_FALSE(Load(json, /*settingsResult=*/false));
    const fs::path mvr = Work("plain.mvr");
    ASSERT_TRUE(testsupport::WriteRawZip(mvr, {{"GeneralSceneDescription.xml", "<x/>"}}));
    EXPECT_FALSE(Load(mvr, true, /*sceneResult=*/false));
}

TEST_F(ProjectSessionTest, ProgressNamesEachStep) {
    struct Report {
        std::string message;
        int current;
        int total;
        // The defaulted comparison covers all three members and lets whole vectors of reports be
        // compared at once.
        bool operator==(const Report&) const = default;
    };
    std::vector<Report> reports;
    const auto record = [&reports](const std::string& message, int current, int total) {
        reports.push_back({message, current, total});
    };
    const fs::path both = Work("both.cvlm");
    ASSERT_TRUE(testsupport::WriteRawZip(both, {{"config.json", "C"}, {"scene.mvr", "S"}}));
    ASSERT_TRUE(Load(both, true, true, record));
    // Steps without a countable size report 0 of 0; only the extraction counts, from 1 to 2. The
    // scene comes before the configuration, matching the order of the loaders.
    EXPECT_EQ(reports, (std::vector<Report>{{"Opening project package...", 0, 0},
                                            {"Extracting project package...", 1, 2},
                                            {"Extracting project package...", 2, 2},
                                            {"Importing project scene...", 0, 0},
                                            {"Loading project configuration...", 0, 0}}));

    reports.clear();
    const fs::path one = Work("one.cvlm");
    ASSERT_TRUE(testsupport::WriteRawZip(one, {{"scene.mvr", "S"}}));
    ASSERT_TRUE(Load(one, true, true, record));
    // With one entry the total remains 2 and the count stops at 1, so a display must not wait for
    // current to reach total. The configuration step is not reported when there are no settings to
    // load.
    EXPECT_EQ(reports, (std::vector<Report>{{"Opening project package...", 0, 0},
                                            {"Extracting project package...", 1, 2},
                                            {"Importing project scene...", 0, 0}}));
}

TEST_F(ProjectSessionTest, SavedPackageOpensAgain) {
    const fs::path package = Work("round.cvlm");
    ASSERT_TRUE(session_.SaveProject(PathToUtf8String(package), SettingsWriter(), SceneWriter()));
    // The save has put "settings" and "scene" into the list; without this the comparison would see
    // four calls.
    calls_.clear();
    EXPECT_TRUE(Load(package));
    EXPECT_EQ(calls_, (std::vector<std::string>{"scene:" + std::string(20000, 's'), "settings:" + kSettingsText}));
}

// --- Helpers --------------------------------------------------------------------

TEST_F(ProjectSessionTest, LooksLikeJsonFileTakesTheFirstByteThatIsNotWhiteSpace) {
    // The 5000 blanks before '[' show that the search does not give up after a short first piece
    // of the file. A UTF-8 byte order mark is not white space, so a file that starts with one is
    // refused even when '{' follows.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"{", true},    {"[", true},      {" \t\n\v\f\r{", true}, {std::string(5000, ' ') + "[", true},
        {"", false},    {"   \n", false}, {"a{", false},          {"\xEF\xBB\xBF{", false},
        {"\0{", false}, {"PK{", false},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(bytes);
        const fs::path file = Work("probe");
        ASSERT_TRUE(testsupport::WriteFileBytes(file, bytes));
        EXPECT_EQ(LooksLikeJsonFile(file), expected);
    }
    EXPECT_FALSE(LooksLikeJsonFile(Work("missing")));
    // A folder can be opened on some systems but holds no bytes to judge, so it gives false like a
    // missing file.
    EXPECT_FALSE(LooksLikeJsonFile(work_.path()));
}

TEST_F(ProjectSessionTest, ScratchFolderIsPrivateAndRemovedWithItsContent) {
    fs::path path;
    {
        ProjectScratchFolder scratch("cvp_");
        ASSERT_TRUE(scratch.Created());
        path = scratch.Path();
        EXPECT_EQ(path.parent_path(), tmp_.path());
        // rfind with start position 0 can match only at the beginning, so the result 0 means
        // "starts with cvp_".
        EXPECT_EQ(path.filename().string().rfind("cvp_", 0), 0u);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask 0777 drops the file type bits that st_mode also carries. 0700 leaves the folder
        // to its owner alone, so other users cannot read an unpacked project.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // Puts a file into a subfolder, so the removal at the end of the block has to be
        // recursive; removing only an empty folder would fail here.
        ASSERT_TRUE(testsupport::WriteFileBytes(path / "sub" / "file", "x"));
        ProjectScratchFolder second("cvp_");
        // The same prefix must give another folder while the first is alive, so two loads at the
        // same time do not mix their files.
        EXPECT_NE(second.Path(), path);
    }
    EXPECT_FALSE(fs::exists(path));

    testsupport::ScopedEnv missingTmp("TMPDIR", PathToUtf8String(tmp_.path() / "missing"));
    ProjectScratchFolder failed("cvp_");
    EXPECT_FALSE(failed.Created());
    // A failed creation leaves an empty path, and the caller must ask Created() first: joining a
    // file name to an empty path would give a path in the working folder.
    EXPECT_TRUE(failed.Path().empty());
}

}  // namespace
