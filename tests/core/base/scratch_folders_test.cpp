/*
 * Exercises scratch folders with real folders, locks and processes: which names count as the
 * program's, what a sweep may delete, and how held folders are discarded. A sweep looks at the
 * name first, then weighs a running process's lock, the owner number in the name and, where
 * neither mark exists, the folder's age. The set of held folders belongs to the process and not to
 * a test, so the tests that call Hold also have their folders removed before they end.
 */
#include "core/base/scratch_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lock_holding_child.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::LockHoldingChild;

// Accepts a folder that exists already, such as one from MakeOwnedFolder. The file inside lets a
// test tell a folder that was left alone from one that was emptied but not removed. Writing it
// renews the folder's modification time, so Age has to be called after this, not before.
fs::path MakeFolder(const fs::path& path) {
    fs::create_directories(path);
    std::FILE* f = std::fopen((path / "payload.bin").c_str(), "wb");
    if (f) {
        std::fputs("data", f);
        std::fclose(f);
    }
    return path;
}

// Sets access and modification time to `age` before now, in whole seconds. Creating anything in
// the folder afterwards would make it look fresh again.
void Age(const fs::path& path, std::chrono::minutes age) {
    const auto then = std::chrono::system_clock::now() - age;
    const timespec stamp{std::chrono::system_clock::to_time_t(then), 0};
    const timespec times[2] = {stamp, stamp};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Sorted, because the order in which a directory is walked is not fixed and must not decide a
// comparison.
std::vector<std::string> Names(const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    for (const fs::path& path : paths) {
        names.push_back(path.filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// "cv_" takes exactly ten letters or digits and "cvp_" exactly six, so cv_abcd12345 with nine and
// cvp_Ab12Cd7 with seven are refused. An owner mark ("o", digits, "-") may stand between "cvp_"
// and the six; it needs at least one digit, so cvp_o-Ab12Cd is refused too.
TEST(ScratchFolderNames, OnlyTheProgramsOwnPatterns) {
    const struct {
        const char* name;
        bool ours;
    } cases[] = {
        {"cv_abcd123456", true},    {"cv_ABCDEFGHIJ", true},  {"cvp_Ab12Cd", true},       {"cv_abcd12345", false},
        {"cv_abcd1234567", false},  {"cvp_Ab12C", false},     {"cv_bench_dict_1", false}, {"cv_abcd_23456", false},
        {"cvp_Ab12Cd7", false},     {"CV_abcd123456", false}, {"xcv_abcd12345", false},   {"", false},
        {"cvp_o4711-Ab12Cd", true}, {"cvp_o-Ab12Cd", false},  {"cvp_o4711-Ab12C", false}, {"cvp_o47x1-Ab12Cd", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scratch_folders::IsScratchFolderName(c.name), c.ours) << c.name;
    }
}

TEST(ScratchFolderSweep, RemovesWhatNoRunningProcessHolds) {
    testsupport::TempDir temp;
    testsupport::TempDir elsewhere;

    // As new as cv_nolockfrsh below, yet expected to go: a lock that was taken and whose process
    // has died is proof enough, whatever the folder's age.
    const fs::path crashed = MakeFolder(temp / "cv_crashed001");
    LockHoldingChild killed(crashed);
    ASSERT_TRUE(killed.Locked());
    killed.Kill();

    const fs::path running = MakeFolder(temp / "cvp_Run123");
    LockHoldingChild second(running);
    ASSERT_TRUE(second.Locked());

    const fs::path ours = MakeFolder(temp / "cv_heldbyus01");
    ASSERT_TRUE(scratch_folders::Hold(ours));

    // Two folders that were never locked, so only age parts them: the fresh one may still be in
    // use and stays, the one aged ten minutes goes.
    const fs::path fresh = MakeFolder(temp / "cv_nolockfrsh");
    const fs::path stale = MakeFolder(temp / "cv_nolockold1");
    Age(stale, std::chrono::minutes(10));
    const fs::path otherName = MakeFolder(temp / "cv_bench_dictionary_1");
    Age(otherName, std::chrono::minutes(10));
    const fs::path target = MakeFolder(elsewhere / "target");
    // The link's name fits the pattern, with ten characters after "cv_". The sweep must neither
    // remove the link nor follow it, which the payload check on `target` below would show.
    fs::create_directory_symlink(target, temp / "cv_symlink001");
    std::FILE* file = std::fopen((temp / "cv_plainfile1").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);

    const std::vector<fs::path> removed = scratch_folders::SweepAbandoned(temp.path());
    EXPECT_EQ(Names(removed), (std::vector<std::string>{"cv_crashed001", "cv_nolockold1"}));
    EXPECT_FALSE(fs::exists(crashed));
    EXPECT_FALSE(fs::exists(stale));
    for (const fs::path& kept : {running, ours, fresh, otherName, target}) {
        EXPECT_TRUE(fs::exists(kept / "payload.bin")) << kept;
    }
    EXPECT_TRUE(fs::is_symlink(temp / "cv_symlink001"));
    EXPECT_TRUE(fs::exists(temp / "cv_plainfile1"));

    // Once the second instance has gone, its folder goes at the next sweep.
    second.Kill();
    // This also shows that the first sweep did nothing lasting to a folder it had to leave.
    EXPECT_EQ(Names(scratch_folders::SweepAbandoned(temp.path())), std::vector<std::string>{"cvp_Run123"});
    scratch_folders::RemoveNow(ours);
    EXPECT_FALSE(fs::exists(ours));
}

// The id of a process that has ended.
long EndedProcessId() {
    // The child leaves through _exit, so it runs none of the exit handlers and flushes none of the
    // buffers it inherited from the test program.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    // Until it is waited for, an ended child remains as a zombie whose number still counts as an
    // existing process. The wait is what makes the number look gone.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// Every kind of scratch folder the program makes in the temporary folder.
const char* const kOwnedPrefixes[] = {"GDTF_",
                                      "cvgdtf_session_",
                                      "corvalume-dictionary-bundle-",
                                      "corvalume-truss-gdtf-",
                                      "corvalume-gtruss-sample-truss-",
                                      "cvp_"};

TEST(ScratchFolderSweep, FoldersMarkedWithAnOwnerGoOnceTheOwnerIsGone) {
    const long ended = EndedProcessId();
    const std::string self = std::to_string(::getpid());
    for (const char* prefix : kOwnedPrefixes) {
        SCOPED_TRACE(prefix);
        testsupport::TempDir temp;
        const fs::path made = scratch_folders::MakeOwnedFolder(temp.path(), prefix);
        ASSERT_FALSE(made.empty());
        // With start position 0, rfind can match only at the very beginning, so this is a
        // starts-with check.
        EXPECT_EQ(made.filename().string().rfind(prefix, 0), 0u);
        EXPECT_EQ(scratch_folders::OwnerMarkOf(made.filename().string()), ::getpid());
        // The mark names this running process, so the folder has to survive the sweep although the
        // test never calls Hold on it.
        MakeFolder(made);

        const fs::path orphan = MakeFolder(temp / (std::string(prefix) + "o" + std::to_string(ended) + "-Ab12Cd"));
        // Our own number, on a folder last changed long before this process
        // started: a process of an earlier boot or one whose number was
        // given again made it.
        const fs::path reused = MakeFolder(temp / (std::string(prefix) + "o" + self + "-Zz99Yy"));
        Age(reused, std::chrono::minutes(60 * 24));
        // Made by an earlier version, without a mark: old ones go, a fresh one
        // may still be in use.
        const fs::path oldUnmarked = MakeFolder(temp / (std::string(prefix) + "Qw3rTy"));
        Age(oldUnmarked, std::chrono::minutes(10));
        const fs::path freshUnmarked = MakeFolder(temp / (std::string(prefix) + "Qw3rTz"));
        // Names of other programs, however old.
        const fs::path foreign =
            MakeFolder(temp / (std::string("x") + prefix + "o" + std::to_string(ended) + "-Ab12Cd"));
        Age(foreign, std::chrono::minutes(10));

        const std::vector<std::string> removed = Names(scratch_folders::SweepAbandoned(temp.path()));
        std::vector<std::string> expected = {orphan.filename().string(), reused.filename().string(),
                                             oldUnmarked.filename().string()};
        // Whether `orphan` or `reused` sorts first depends on the two process numbers, so the
        // expected names are sorted the same way Names sorts its result.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(removed, expected);
        for (const fs::path& kept : {made, freshUnmarked, foreign}) {
            EXPECT_TRUE(fs::exists(kept / "payload.bin")) << kept;
        }
    }
}

TEST(ScratchFolderSweep, ALockedProjectFolderStaysWhileItsOwnerRuns) {
    // A project folder carries both marks; the lock of a running process
    // wins over an owner number that looks gone.
    testsupport::TempDir temp;
    const fs::path folder = MakeFolder(temp / ("cvp_o" + std::to_string(EndedProcessId()) + "-Ab12Cd"));
    LockHoldingChild holder(folder);
    ASSERT_TRUE(holder.Locked());
    EXPECT_TRUE(scratch_folders::SweepAbandoned(temp.path()).empty());
    // With the lock gone as well, nothing speaks for the folder any more, and it goes although it
    // is only moments old.
    holder.Kill();
    EXPECT_EQ(scratch_folders::SweepAbandoned(temp.path()).size(), 1u);
}

TEST(ScratchFolderDiscard, WaitsForPinsAndKeepsTheScenesFolder) {
    testsupport::TempDir temp;
    const fs::path replaced = MakeFolder(temp / "cv_replaced01");
    const fs::path current = MakeFolder(temp / "cv_current001");
    ASSERT_TRUE(scratch_folders::Hold(replaced));
    ASSERT_TRUE(scratch_folders::Hold(current));
    {
        // A save still reads the replaced scene's files.
        const scratch_folders::Pin reading(replaced / "payload.bin");
        // The path names a file inside the folder to keep, and the file need not exist: only
        // payload.bin was written to `current`.
        scratch_folders::DiscardAllExcept(current / "GeneralSceneDescription.xml");
        // Returns although `replaced` is still pinned. If it waited for pins too, this thread
        // would block forever, as it holds the pin itself.
        scratch_folders::WaitForRemovals();
        EXPECT_TRUE(fs::exists(replaced / "payload.bin"));
        EXPECT_TRUE(scratch_folders::IsHeld(replaced));  // locked until it is gone
        EXPECT_TRUE(scratch_folders::IsHeld(current));
    }
    // The end of the block released the pin, which makes the postponed removal due; the checks
    // below are valid only once it has finished.
    scratch_folders::WaitForRemovals();
    EXPECT_FALSE(fs::exists(replaced));
    EXPECT_FALSE(scratch_folders::IsHeld(replaced));
    EXPECT_TRUE(fs::exists(current / "payload.bin"));

    // The end of the program: nothing is kept.
    scratch_folders::DiscardAllExcept({});
    scratch_folders::WaitForRemovals();
    EXPECT_FALSE(fs::exists(current));
    // This looks at the whole process, so a test that ran earlier and left a folder held would
    // make it fail here.
    EXPECT_TRUE(scratch_folders::HeldFolders().empty());
}

TEST(ScratchFolderDiscard, FoldersThisProcessDoesNotHoldAreLeftAlone) {
    testsupport::TempDir temp;
    // The name fits the pattern, but Hold was never called, so none of the three ways of removing
    // a folder below may touch it.
    const fs::path foreign = MakeFolder(temp / "cv_foreign001");
    scratch_folders::Discard(foreign);
    scratch_folders::RemoveNow(foreign);
    scratch_folders::DiscardAllExcept({});
    scratch_folders::WaitForRemovals();
    EXPECT_TRUE(fs::exists(foreign / "payload.bin"));
}

}  // namespace
