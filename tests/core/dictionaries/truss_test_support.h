/*
 * Gives each truss test a temporary directory of its own and points the process environment there,
 * so files, extraction caches and leftovers can be counted exactly. The fixture sets up the
 * folders first; tests then write inputs into the work folder, run the code and inspect the cache
 * and TMPDIR listings. The free functions build a minimal description document and read back the
 * entry order of an archive.
 */
#pragma once
// Shared set-up of the truss type tests: a private TMPDIR and user cache
// folder per test, and builders of truss GDTF and legacy archives.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/zip_utils.h"
#include "raw_zip_writer.h"
#include "test_support.h"

namespace trusstest {

class TrussFilesTest : public ::testing::Test {
protected:
    // The initialisers use dir_, so it must stay declared before the two environment members;
    // destruction runs in reverse and releases them before the directory. The cache folder is
    // deliberately not created, leaving that to the loader.
    TrussFilesTest()
        : tmpEnv_("TMPDIR", (dir_.path() / "tmp").string()),
          cacheEnv_("XDG_CACHE_HOME", (dir_.path() / "cache").string()) {
        std::filesystem::create_directories(dir_.path() / "tmp");
        std::filesystem::create_directories(dir_.path() / "work");
    }

    std::filesystem::path Work() const { return dir_.path() / "work"; }
    std::filesystem::path Tmp() const { return dir_.path() / "tmp"; }
    // Has to match the path the loader derives from XDG_CACHE_HOME, or CacheFolders would report
    // nothing.
    std::filesystem::path CacheBase() const { return dir_.path() / "cache" / "Corvalume" / "truss-gdtf-cache"; }

    // EXPECT is used because ASSERT cannot appear in a function that returns a value; the path is
    // returned even if writing failed.
    std::filesystem::path WriteFile(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = Work() / name;
        EXPECT_TRUE(testsupport::WriteFileBytes(path, bytes));
        return path;
    }

    std::filesystem::path WriteZip(const std::string& name,
                                   const std::vector<testsupport::RawZipEntry>& entries) const {
        const std::filesystem::path path = Work() / name;
        EXPECT_TRUE(testsupport::WriteRawZip(path, entries));
        return path;
    }

    // The folders below the cache base.
    std::vector<std::filesystem::path> CacheFolders() const {
        std::vector<std::filesystem::path> folders;
        // No cache exists before the first extraction, and iterating a missing folder would throw.
        if (std::filesystem::exists(CacheBase())) {
            for (const auto& item : std::filesystem::directory_iterator(CacheBase()))
                folders.push_back(item.path());
        }
        return folders;
    }

    // Everything left in TMPDIR.
    std::vector<std::filesystem::path> TmpEntries() const {
        std::vector<std::filesystem::path> entries;
        for (const auto& item : std::filesystem::directory_iterator(Tmp()))
            entries.push_back(item.path());
        return entries;
    }

private:
    testsupport::TempDir dir_;
    testsupport::ScopedEnv tmpEnv_;
    testsupport::ScopedEnv cacheEnv_;
};

// A description.xml of a truss type.
inline std::string TrussDescription(const std::string& modelAttributes, const std::string& extra = {},
                                    const std::string& typeAttributes = R"(Name="Box 30" Manufacturer="Acme")") {
    // The pieces are inserted unescaped, so callers must pass valid XML text. Without extra there
    // is no DMX mode and no weight.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GDTF DataVersion=\"1.2\"><FixtureType " + typeAttributes +
           "><Models><Model Name=\"Main\" " + modelAttributes + "/></Models>" + extra + "</FixtureType></GDTF>\n";
}

// The entry names of an archive in archive order.
inline std::vector<std::string> ArchiveEntryNames(const std::filesystem::path& archive) {
    std::vector<std::string> names;
    zip_utils::ZipReader reader(archive);
    zip_utils::ZipEntryInfo entry;
    while (reader.Next(entry))
        names.push_back(entry.name);
    return names;
}

}  // namespace trusstest
