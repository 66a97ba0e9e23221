/*
 * Checks, on real files in a temporary folder, that an atomic write or copy either puts the whole
 * new content in place or leaves the target as it was. The tests read files back and count folder
 * entries, so a forgotten temporary file shows up as a wrong count. They also cover links, file
 * modes, leftovers of ended processes and the failure texts. The texts rely on an error number
 * kept from the last failed write, and one test swaps the write call for the whole process and has
 * to put it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <wx/zipstrm.h>

#include "core/base/atomic_file.h"
#include "core/base/zip_writer.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {
// Counts direct children only, so a folder counts as one entry whatever it holds.
long CountEntries(const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}
}  // namespace

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporaryFile) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "a.json", "old"));
    EXPECT_EQ(WriteFileAtomicallyWithStatus(dir / "a.json", "new"), AtomicWriteStatus::Ok);
    EXPECT_EQ(ReadFileBytes(dir / "a.json"), "new");
    EXPECT_TRUE(CopyFileAtomically(dir / "a.json", dir / "b.json"));
    EXPECT_EQ(ReadFileBytes(dir / "b.json"), "new");
    // These are a.json and b.json; a temporary file left by the write or the copy would make it
    // three.
    EXPECT_EQ(CountEntries(dir.path()), 2);
}

TEST(AtomicFile, FailuresLeaveTheTargetAsItWas) {
    TempDir dir;
    // The write does not create missing parent folders, so its temporary file cannot be opened; an
    // empty path ends with the same status.
    EXPECT_EQ(WriteFileAtomicallyWithStatus(dir / "missing/a.json", "x"), AtomicWriteStatus::OpenFailed);
    EXPECT_EQ(WriteFileAtomicallyWithStatus("", "x"), AtomicWriteStatus::OpenFailed);

    // A folder in the target's place cannot be replaced by a file.
    ASSERT_TRUE(WriteFileBytes(dir / "busy/inside.txt", "keep"));
    // The temporary file can be written here, and only the final rename onto the folder fails. The
    // count of 1 below shows that the temporary file is then removed.
    EXPECT_EQ(WriteFileAtomicallyWithStatus(dir / "busy", "x"), AtomicWriteStatus::RenameFailed);
    EXPECT_FALSE(CopyFileAtomically(dir / "busy/inside.txt", dir / "busy"));
    EXPECT_EQ(ReadFileBytes(dir / "busy/inside.txt"), "keep");
    EXPECT_EQ(CountEntries(dir.path()), 1);

    ASSERT_TRUE(WriteFileBytes(dir / "target.json", "old"));
    // A missing source and a folder as source both fail without touching the target. The final two
    // entries are busy and target.json.
    EXPECT_FALSE(CopyFileAtomically(dir / "nowhere.json", dir / "target.json"));
    EXPECT_FALSE(CopyFileAtomically(dir / "busy", dir / "target.json"));
    EXPECT_EQ(ReadFileBytes(dir / "target.json"), "old");
    EXPECT_EQ(CountEntries(dir.path()), 2);
}

TEST(AtomicFile, SymbolicLinksStayAndTheirFileIsReplaced) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "real/d.json", "old"));
    fs::create_symlink(dir / "real/d.json", dir / "link.json");
    // A rename onto link.json itself would replace the link with a plain file and leave
    // real/d.json old, so the link has to be followed before anything is replaced.
    ASSERT_TRUE(WriteFileAtomically(dir / "link.json", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(ReadFileBytes(dir / "real/d.json"), "new");
    ASSERT_TRUE(WriteFileBytes(dir / "other.json", "copied"));
    ASSERT_TRUE(CopyFileAtomically(dir / "other.json", dir / "link.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(ReadFileBytes(dir / "real/d.json"), "copied");
}

TEST(AtomicFile, TheReplacedFileKeepsItsModeAndItsHardLinks) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "private.cvlm", "old"));
    fs::permissions(dir / "private.cvlm", fs::perms::owner_read | fs::perms::owner_write);
    // A file swapped in by rename brings its own mode, so the owner-only mode has to be carried
    // over to it. The copy below must do the same and not take the mode of other.txt.
    ASSERT_TRUE(WriteFileAtomically(dir / "private.cvlm", "new"));
    EXPECT_EQ(fs::status(dir / "private.cvlm").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(WriteFileBytes(dir / "other.txt", "copied"));
    ASSERT_TRUE(CopyFileAtomically(dir / "other.txt", dir / "private.cvlm"));
    EXPECT_EQ(fs::status(dir / "private.cvlm").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Both names still show one file, with the new content.
    ASSERT_TRUE(WriteFileBytes(dir / "show.cvlm", "old"));
    fs::permissions(dir / "show.cvlm", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_hard_link(dir / "show.cvlm", dir / "linked.cvlm");
    // A rename would tie show.cvlm to a new file and leave linked.cvlm with the old content, so a
    // target with a second hard link needs its existing file rewritten.
    ASSERT_TRUE(WriteFileAtomically(dir / "show.cvlm", "new content"));
    EXPECT_EQ(ReadFileBytes(dir / "linked.cvlm"), "new content");
    EXPECT_EQ(fs::hard_link_count(dir / "show.cvlm"), 2u);
    EXPECT_EQ(fs::status(dir / "show.cvlm").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(CountEntries(dir.path()), 4);  // no temporary file stays
}

TEST(AtomicFile, TemporaryFilesOfEndedWritesGoAndATakenNameIsPassedOver) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "show.cvlm", "old"));
    // The child gives a process number that is known to have ended. It leaves through _exit so
    // that it does not run the parent's cleanup, such as removing the shared temporary folder, and
    // the parent waits for it because an unreaped child still counts as an existing process.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(ended, &status, 0);
    const std::string gone = std::to_string(ended);
    const std::string self = std::to_string(::getpid());
    // Left by a write that was killed: a partial package and a complete one.
    ASSERT_TRUE(WriteFileBytes(dir / ("show.cvlm.tmp." + gone + ".0"), "partial"));
    ASSERT_TRUE(WriteFileBytes(dir / ("show.cvlm.tmp." + gone + ".1"), "complete"));
    // A second naming pattern, with a leading dot and the process number after ".o", has to be
    // cleaned up as well.
    ASSERT_TRUE(WriteFileBytes(dir / (".show.cvlm.o" + gone + "-Ab12Cd"), "export"));
    // Names this process would take next, as a killed run of the same
    // number would have left them.
    for (int n = 0; n < 200; ++n) {
        // The next number this process would use depends on its earlier writes, so a whole range
        // is taken, 0 to 199. The write must get past these names to return Ok; whether the files
        // stay is not checked.
        ASSERT_TRUE(WriteFileBytes(dir / ("show.cvlm.tmp." + self + "." + std::to_string(n)), "x"));
    }
    // A write of a process that still runs, and files of other targets.
    ASSERT_TRUE(WriteFileBytes(dir / "show.cvlm.tmp.1.0", "running"));
    ASSERT_TRUE(WriteFileBytes(dir / ("other.cvlm.tmp." + gone + ".0"), "other"));
    ASSERT_TRUE(WriteFileBytes(dir / ("show.cvlm.tmp." + gone + ".x"), "not ours"));

    ASSERT_EQ(WriteFileAtomicallyWithStatus(dir / "show.cvlm", "new"), AtomicWriteStatus::Ok);
    EXPECT_EQ(ReadFileBytes(dir / "show.cvlm"), "new");
    EXPECT_FALSE(fs::exists(dir / ("show.cvlm.tmp." + gone + ".0")));
    EXPECT_FALSE(fs::exists(dir / ("show.cvlm.tmp." + gone + ".1")));
    EXPECT_FALSE(fs::exists(dir / (".show.cvlm.o" + gone + "-Ab12Cd")));
    // Process 1 is running on any Unix-like system, so its file must stay although it belongs to
    // the same target.
    EXPECT_TRUE(fs::exists(dir / "show.cvlm.tmp.1.0"));
    EXPECT_TRUE(fs::exists(dir / ("other.cvlm.tmp." + gone + ".0")));
    // The process has ended, but the last part is not a number, so the name does not fit the
    // pattern and the file is left alone.
    EXPECT_TRUE(fs::exists(dir / ("show.cvlm.tmp." + gone + ".x")));
}

TEST(AtomicFile, AFailedWriteSaysWhy) {
    TempDir dir;
    EXPECT_EQ(WriteFileAtomicallyWithStatus(dir / "missing/a.json", "x"), AtomicWriteStatus::OpenFailed);
    // The status carries no error number, so the text depends on the failed write just before;
    // another file operation in between could change it.
    const std::string text = AtomicWriteFailureText(AtomicWriteStatus::OpenFailed);
    EXPECT_NE(text.find("temporary file"), std::string::npos) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    EXPECT_EQ(AtomicWriteFailureText(AtomicWriteStatus::Ok), "");
}

// The error number of the write that failed reaches the text, in the user's
// words, also when the content goes through the ZIP stream (whose framework
// calls would overwrite errno after the failure).
TEST(AtomicFile, AFailedWriteKeepsTheErrorOfTheFailingCall) {
    TempDir dir;
    ASSERT_TRUE(WriteFileAtomically(dir / "show.cvlm", "old"));
    struct Case {
        int error;
        const char* words;
    };
    // Static storage lets the lambda below read the current case's error without a capture.
    static int s_error = 0;
    for (const Case c : {Case{ENOSPC, "No space left on the disk"}, Case{EROFS, "The folder is read-only"},
                         Case{EACCES, "Permission denied"}}) {
        SCOPED_TRACE(c.words);
        s_error = c.error;
        // From here each descriptor write fails until the hook is reset with nullptr at the end of
        // the round; left in place, it would break later writes in this process.
        SetDescriptorWriteForTests([](int, const void*, std::size_t) -> long {
            errno = s_error;
            return -1;
        });
        EXPECT_EQ(WriteFileAtomicallyWithStatus(dir / "show.cvlm", "new"), AtomicWriteStatus::WriteFailed);
        EXPECT_EQ(LastDescriptorWriteError(), c.error);
        EXPECT_EQ(AtomicWriteFailureText(AtomicWriteStatus::WriteFailed), std::string("writing failed: ") + c.words);
        std::string reason;
        EXPECT_FALSE(WriteZipFileAtomically(
            dir / "show.cvlm",
            [](wxZipOutputStream& zip) { return AddZipEntryFromBytes(zip, std::string(200000, 'x'), "a"); }, nullptr,
            &reason));
        EXPECT_EQ(reason, std::string("writing failed: ") + c.words);
        SetDescriptorWriteForTests(nullptr);
        EXPECT_EQ(ReadFileBytes(dir / "show.cvlm"), "old");
    }
    // An exceeded quota gets the same words as a full disk, while ENOENT keeps the system's usual
    // wording.
    EXPECT_EQ(FileErrorInUserWords(EDQUOT), "No space left on the disk");
    EXPECT_EQ(FileErrorInUserWords(ENOENT), "No such file or directory");
}
