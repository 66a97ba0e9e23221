/*
 * Checks ForEachFolderEntry against real temporary folders. Listed collects the callback's names
 * and kinds into a sorted list and passes the call's success back through a flag. The tests
 * compare that list with a known folder, and then look at an empty folder and at paths that can't
 * be opened as folders.
 */
#include "core/base/folder_entries.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::pair<std::string, unsigned char>> Listed(const fs::path& folder, bool& ok) {
    std::vector<std::pair<std::string, unsigned char>> seen;
    ok = ForEachFolderEntry(folder.native(), [&](const char* name, unsigned char kind, int fd) {
        // An entry of unknown kind is looked at through the open folder.
        if (kind == DT_UNKNOWN) {
            // The name is relative to fd, so the lookup doesn't depend on the current directory.
            // Not following links keeps a link from being reported as its target's kind.
            struct stat info {};
            EXPECT_EQ(::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW), 0) << name;
            kind = S_ISLNK(info.st_mode) ? DT_LNK : S_ISREG(info.st_mode) ? DT_REG : DT_DIR;
        }
        seen.emplace_back(name, kind);
    });
    // Directory order is unspecified, so the list is sorted before it is compared.
    std::sort(seen.begin(), seen.end());
    return seen;
}

TEST(FolderEntries, NamesAndKindsWithoutTheDotEntries) {
    testsupport::TempDir dir;
    std::ofstream(dir.path() / "Spot.gdtf") << "x";
    std::ofstream(dir.path() / "..hidden") << "x";
    fs::create_directory(dir.path() / "models");
    fs::create_symlink("Spot.gdtf", dir.path() / "link.gdtf");
    bool ok = false;
    const auto seen = Listed(dir.path(), ok);
    EXPECT_TRUE(ok);
    const std::vector<std::pair<std::string, unsigned char>> expected{
        {"..hidden", DT_REG}, {"Spot.gdtf", DT_REG}, {"link.gdtf", DT_LNK}, {"models", DT_DIR}};
    EXPECT_EQ(seen, expected);

    // An empty folder lists nothing and is read to its end.
    const auto empty = Listed(dir.path() / "models", ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(empty.empty());
}

TEST(FolderEntries, AFolderThatCannotBeOpenedIsAFailure) {
    testsupport::TempDir dir;
    std::ofstream(dir.path() / "file") << "x";
    for (const fs::path& folder : {dir.path() / "missing", dir.path() / "file", fs::path()}) {
        // Starts as true, so the false expected below can only come from the call.
        bool ok = true;
        EXPECT_TRUE(Listed(folder, ok).empty()) << folder;
        EXPECT_FALSE(ok) << folder;
    }
}

}  // namespace
