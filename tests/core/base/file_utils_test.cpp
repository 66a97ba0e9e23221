// The file-system questions the readers share and the whole-file read: what
// each answers for files, folders, links, pipes and failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/file_utils.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

class FileUtils : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(dir.path() / "file.txt", std::ios::binary) << std::string("a\0b\r\n", 5);
        std::ofstream(dir.path() / "empty.txt", std::ios::binary);
        fs::create_directory(dir.path() / "folder");
        fs::create_symlink(dir.path() / "file.txt", dir.path() / "link.txt");
        fs::create_symlink(dir.path() / "gone.txt", dir.path() / "dangling.txt");
        fs::create_symlink(dir.path() / "loop.txt", dir.path() / "loop.txt");
        ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    }
    testsupport::TempDir dir;
};

TEST_F(FileUtils, RegularFilesAndWhatIsThere) {
    struct Case {
        const char* name;
        bool regular;
        bool exists;
    };
    const Case cases[] = {
        {"file.txt", true, true},   {"empty.txt", true, true},
        {"link.txt", true, true},   {"folder", false, true},
        {"pipe", false, true},      {"dangling.txt", false, false},
        {"gone.txt", false, false}, {"file.txt/below", false, false},
    };
    for (const Case& c : cases) {
        const fs::path path = dir.path() / c.name;
        EXPECT_EQ(core::IsRegularFile(path), c.regular) << c.name;
        EXPECT_EQ(core::PathExists(path), c.exists) << c.name;
        // The absence, also below a file, is no failure.
        EXPECT_EQ(core::PathExists(path, "cannot test"), c.exists) << c.name;
    }
    EXPECT_FALSE(core::IsRegularFile(""));
    EXPECT_FALSE(core::PathExists(""));
    EXPECT_FALSE(core::PathExists("", core::kStatusFailure));
}

TEST_F(FileUtils, AFailureOtherThanAbsenceThrowsOnlyWhenAsked) {
    // A link to itself cannot be followed: that is no absence.
    const fs::path loop = dir.path() / "loop.txt";
    EXPECT_FALSE(core::IsRegularFile(loop));
    EXPECT_FALSE(core::PathExists(loop));
    try {
        core::PathExists(loop, "cannot test for a truss file");
        ADD_FAILURE() << "no error thrown";
    } catch (const fs::filesystem_error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot test for a truss file"), std::string::npos) << error.what();
        EXPECT_EQ(error.path1(), loop);
    }
    // The message of the standard library's own throwing test.
    std::string standard;
    try {
        (void)fs::exists(loop);
    } catch (const fs::filesystem_error& error) {
        standard = error.what();
    }
    ASSERT_FALSE(standard.empty());
    try {
        core::PathExists(loop, core::kStatusFailure);
        ADD_FAILURE() << "no error thrown";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.what(), standard);
    }
}

TEST_F(FileUtils, WholeFilesOfRegularFilesOnly) {
    EXPECT_EQ(core::ReadWholeFile(dir.path() / "file.txt"), std::string("a\0b\r\n", 5));
    EXPECT_EQ(core::ReadWholeFile(dir.path() / "link.txt"), std::string("a\0b\r\n", 5));
    EXPECT_EQ(core::ReadWholeFile(dir.path() / "empty.txt"), std::string());
    // A folder opens as a stream but reads as nothing; a pipe without a
    // writer would block the read.
    for (const char* name : {"folder", "pipe", "gone.txt", "dangling.txt", "loop.txt", "file.txt/below"}) {
        EXPECT_FALSE(core::ReadWholeFile(dir.path() / name)) << name;
    }
}

}  // namespace
