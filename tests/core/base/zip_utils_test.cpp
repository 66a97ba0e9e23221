/*
 * Checks how zip archives are read, which stored names are refused and how archives are unpacked
 * to disk, using small archives that the tests build themselves. ReadAll carries most of the
 * reading tests: it steps through a reader with Next, empties the current entry with Read, and
 * asks about damage and limits only afterwards. The extraction test looks at both the returned
 * result and the files on disk, so a refused name has to be reported and must leave nothing
 * behind.
 */
#include "core/base/zip_utils.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/base/path_utils.h"
#include "raw_zip_writer.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::RawZipEntry;

namespace {

struct ReadBack {
    std::string name;
    bool isDirectory = false;
    std::string data;
    bool damaged = false;
};

// Opening is checked with EXPECT because gtest's ASSERT macros need a function that returns void.
// When hit is given it is overwritten on each call, so a value from an earlier call cannot linger.
std::vector<ReadBack> ReadAll(const fs::path& archive, zip_utils::ZipLimits limits = {},
                              zip_utils::ZipReader::LimitHit* hit = nullptr) {
    std::vector<ReadBack> out;
    zip_utils::ZipReader reader(archive, limits);
    EXPECT_TRUE(reader.IsOpen());
    zip_utils::ZipEntryInfo entry;
    while (reader.Next(entry)) {
        ReadBack item{entry.name, entry.isDirectory, {}, false};
        char buffer[7];  // a small block, so that reads cross block borders
        for (std::size_t got; (got = reader.Read(buffer, sizeof buffer)) > 0;)
            item.data.append(buffer, got);
        // Asked only after Read has returned 0: the checksum of a zip entry covers its whole data,
        // so it can be judged only at the end.
        item.damaged = reader.EntryDamaged();
        out.push_back(item);
    }
    if (hit)
        *hit = reader.GetLimitHit();
    return out;
}

}  // namespace

// A ".." component is refused even in "a/..", which would not leave the folder, while two dots
// inside a longer component, as in "Spot..v2.gdtf", are accepted. A drive counts only at the
// start, but a leading "./" does not hide it: "./C:/x.txt" is refused and "a/C:/x.txt" is not.
TEST(ZipNames, RefusesAbsoluteDriveAndClimbingNamesWithEitherSeparator) {
    struct Case {
        const char* name;
        bool unsafe;
    } cases[] = {
        {"../evil.txt", true},
        {"..\\evil.txt", true},
        {"/abs.txt", true},
        {"\\abs.txt", true},
        {"C:\\x.txt", true},
        {"c:/x.txt", true},
        {"\\\\server\\share\\x", true},
        {"a/../../b", true},
        {"a\\..\\b", true},
        {"a/b/c.gdtf", false},
        {"a\\b\\c.gdtf", false},
        {"Spot..v2.gdtf", false},
        {"./x.txt", false},
        {"..x/y", false},
        {"dir/", false},
        {"./C:/x.txt", true},
        {"a/C:/x.txt", false},
        {"a/..", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zip_utils::IsUnsafeArchivePath(c.name), c.unsafe) << c.name;

    const fs::path folder = "/scratch";
    EXPECT_EQ(zip_utils::SafeArchiveTarget(folder, "a\\b/c.txt"), fs::path("/scratch/a/b/c.txt"));
    EXPECT_FALSE(zip_utils::SafeArchiveTarget(folder, "../x"));
    // "./" climbs nowhere, yet it names nothing below the folder, so there is no target for it
    // either.
    EXPECT_FALSE(zip_utils::SafeArchiveTarget(folder, "./"));
}

TEST(ZipReader, KeepsStoredNamesAndReadsStoredAndDeflatedData) {
    testsupport::TempDir dir;
    const fs::path archive = dir / "a.zip";
    const std::string big(20000, 'x');
    // The reader has to hand out names as stored, even those the name check refuses, so that
    // callers can judge and report them. The third field asks for deflated data; its 20004 bytes
    // need at least 2858 reads of 7 bytes, and "tail" shows that the last ones arrive.
    ASSERT_TRUE(testsupport::WriteRawZip(archive, {
                                                      {"/abs.txt", "A"},
                                                      {"C:\\x.txt", "B"},
                                                      {"sub/", ""},
                                                      {"sub/deflated.bin", big + "tail", true},
                                                      {"caf\x82.txt", "C"},
                                                  }));
    const std::vector<ReadBack> entries = ReadAll(archive);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].name, "/abs.txt");
    EXPECT_EQ(entries[0].data, "A");
    EXPECT_EQ(entries[1].name, "C:\\x.txt");
    EXPECT_TRUE(entries[2].isDirectory);
    EXPECT_EQ(entries[3].data, big + "tail");
    EXPECT_FALSE(entries[3].damaged);
    // Byte 0x82 is an e with acute accent in code page 437, the traditional zip encoding; the
    // reader returns it as the UTF-8 pair C3 A9.
    EXPECT_EQ(entries[4].name, "caf\xC3\xA9.txt");
}

TEST(ZipReader, DataBeforeTheArchiveKeepsTheStoredNames) {
    testsupport::TempDir dir;
    const std::string archive = testsupport::BuildRawZip({{"/abs.txt", "A"}, {"ok.txt", "B", true}});
    // The prefix moves everything by 300 bytes while the offsets inside the archive still count
    // from its own first byte, so the reader has to make up the difference.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "sfx.zip", std::string(300, '#') + archive));
    const std::vector<ReadBack> entries = ReadAll(dir / "sfx.zip");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "/abs.txt");
    EXPECT_EQ(entries[0].data, "A");
    EXPECT_EQ(entries[1].name, "ok.txt");
    EXPECT_EQ(entries[1].data, "B");
}

TEST(ZipReader, ReportsDamageAndCapsEntriesAndBytes) {
    testsupport::TempDir dir;
    const fs::path archive = dir / "a.zip";
    ASSERT_TRUE(
        testsupport::WriteRawZip(archive, {{"one", "11111"}, {"two", "22222", true, false, true}, {"three", "33333"}}));
    std::vector<ReadBack> entries = ReadAll(archive);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[0].damaged);
    EXPECT_TRUE(entries[1].damaged);

    zip_utils::ZipReader::LimitHit hit{};
    // The limits are total bytes first, then the number of entries: here the third of three
    // entries is held back.
    entries = ReadAll(archive, {1000, 2}, &hit);
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(hit, zip_utils::ZipReader::LimitHit::Entries);

    // Each entry has 5 bytes and would fit into 8 alone, but 5 + 5 = 10 does not. ReadAll keeps
    // whatever Next hands out, so a list of one means that Next itself refused "two".
    entries = ReadAll(archive, {8, 100}, &hit);
    EXPECT_EQ(hit, zip_utils::ZipReader::LimitHit::Bytes);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, "11111");

    zip_utils::ZipReader reader(archive, {8, 100});
    zip_utils::ZipEntryInfo entry;
    while (reader.Next(entry)) {
        char buffer[64];
        while (reader.Read(buffer, sizeof buffer) > 0) {
        }
    }
    EXPECT_NE(reader.DescribeLimitHit().find("8 bytes"), std::string::npos);
}

TEST(ZipReader, MissingOrTruncatedArchivesEndQuietly) {
    testsupport::TempDir dir;
    zip_utils::ZipReader missing(dir / "none.zip");
    EXPECT_FALSE(missing.IsOpen());
    zip_utils::ZipReader folder(dir.path());
    EXPECT_FALSE(folder.IsOpen());
    zip_utils::ZipEntryInfo entry;
    // Next on a reader that never opened just returns false, so a plain loop over the entries
    // needs no check of its own.
    EXPECT_FALSE(missing.Next(entry));

    // Two local headers with five-letter names take at least 2 * (30 + 5) = 70 bytes, so a cut at
    // 60 always loses the central directory at the end.
    const std::string bytes = testsupport::BuildRawZip({{"a.txt", std::string(5000, 'a'), true}, {"b.txt", "b"}});
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "cut.zip", bytes.substr(0, 60)));
    std::vector<ReadBack> entries = ReadAll(dir / "cut.zip");
    // Finding no entry and finding the first one are both accepted, but a recovered entry must be
    // marked as damaged.
    ASSERT_LE(entries.size(), 1u);
    if (!entries.empty()) {
        EXPECT_EQ(entries[0].name, "a.txt");
        EXPECT_TRUE(entries[0].damaged);
    }
}

TEST(ZipScratch, FoldersAreFreshAndPrivate) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv tmp("TMPDIR", PathToUtf8String(dir.path()));
    const fs::path a = zip_utils::CreateScratchFolder("cv_");
    const fs::path b = zip_utils::CreateScratchFolder("cv_");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), dir.path());
    EXPECT_EQ(a.filename().string().rfind("cv_", 0), 0u);
    // Three characters of prefix and six that make the name unique.
    EXPECT_EQ(a.filename().string().size(), 9u);
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A TMPDIR that does not exist is an error; no other place is used instead.
    testsupport::ScopedEnv missing("TMPDIR", PathToUtf8String(dir / "does-not-exist"));
    EXPECT_THROW(zip_utils::CreateScratchFolder("cv_"), fs::filesystem_error);
}

TEST(ZipExtract, WritesSafeEntriesOnlyAndStopsAtCaps) {
    testsupport::TempDir dir;
    const fs::path archive = dir / "a.zip";
    ASSERT_TRUE(testsupport::WriteRawZip(archive, {{"../evil.txt", "x"},
                                                   {"..\\evil2.txt", "x"},
                                                   {"/abs.txt", "x"},
                                                   {"ok\\nested/file.txt", "fine", true},
                                                   {"empty/", ""}}));
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const zip_utils::ExtractResult result = zip_utils::ExtractZipToFolder(archive, out);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.skipped, (std::vector<std::string>{"../evil.txt", "..\\evil2.txt", "/abs.txt"}));
    EXPECT_EQ(testsupport::ReadFileBytes(out / "ok" / "nested" / "file.txt"), "fine");
    EXPECT_TRUE(fs::is_directory(out / "empty"));
    // "../evil.txt" would land in dir, the parent of out, while "/abs.txt" without its slash would
    // land in out itself. Skipped names do not make the result fail.
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir / "evil2.txt"));
    EXPECT_FALSE(fs::exists(out / "abs.txt"));

    // The cap is passed whether or not skipped entries count: those three hold 3 bytes, and
    // file.txt alone holds 4.
    const zip_utils::ExtractResult capped = zip_utils::ExtractZipToFolder(archive, out, {2, 100});
    EXPECT_FALSE(capped.ok);
    EXPECT_NE(capped.error.find("exceeds 2 bytes"), std::string::npos);
}
