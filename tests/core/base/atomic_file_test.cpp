#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "core/base/atomic_file.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {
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
    EXPECT_EQ(CountEntries(dir.path()), 2);
}

TEST(AtomicFile, FailuresLeaveTheTargetAsItWas) {
    TempDir dir;
    EXPECT_EQ(WriteFileAtomicallyWithStatus(dir / "missing/a.json", "x"), AtomicWriteStatus::OpenFailed);
    EXPECT_EQ(WriteFileAtomicallyWithStatus("", "x"), AtomicWriteStatus::OpenFailed);

    // A folder in the target's place cannot be replaced by a file.
    ASSERT_TRUE(WriteFileBytes(dir / "busy/inside.txt", "keep"));
    EXPECT_EQ(WriteFileAtomicallyWithStatus(dir / "busy", "x"), AtomicWriteStatus::RenameFailed);
    EXPECT_FALSE(CopyFileAtomically(dir / "busy/inside.txt", dir / "busy"));
    EXPECT_EQ(ReadFileBytes(dir / "busy/inside.txt"), "keep");
    EXPECT_EQ(CountEntries(dir.path()), 1);

    ASSERT_TRUE(WriteFileBytes(dir / "target.json", "old"));
    EXPECT_FALSE(CopyFileAtomically(dir / "nowhere.json", dir / "target.json"));
    EXPECT_FALSE(CopyFileAtomically(dir / "busy", dir / "target.json"));
    EXPECT_EQ(ReadFileBytes(dir / "target.json"), "old");
    EXPECT_EQ(CountEntries(dir.path()), 2);
}

TEST(AtomicFile, SymbolicLinksStayAndTheirFileIsReplaced) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "real/d.json", "old"));
    fs::create_symlink(dir / "real/d.json", dir / "link.json");
    ASSERT_TRUE(WriteFileAtomically(dir / "link.json", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(ReadFileBytes(dir / "real/d.json"), "new");
    ASSERT_TRUE(WriteFileBytes(dir / "other.json", "copied"));
    ASSERT_TRUE(CopyFileAtomically(dir / "other.json", dir / "link.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(ReadFileBytes(dir / "real/d.json"), "copied");
}
