/*
 * Checks the import of a truss dictionary into the user's own one, and the adding of single truss
 * files to the user's library. The fixture first fills a user folder and an import folder; a test
 * then writes the dictionaries it needs, calls the import or add functions and reads the results
 * back from disk, so returned counts and stored JSON are both checked. Previews and unapplied
 * merges are held to the same results as the real runs, and have to come before them, because a
 * real run changes what the next one would count.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/file_hash.h"
#include "core/dictionaries/truss_dictionary_import.h"
#include "dictionary_test_library.h"
#include "gdtf_test_archives.h"

namespace fs = std::filesystem;
using dictionarytest::DictionaryText;
using dictionarytest::Keys;
using nlohmann::json;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

class TrussImportTest : public dictionarytest::DictionaryLibraryTest {
protected:
    // These paths are built while the fixture is constructed, so the base class must have set
    // 'writable' and 'dir' by then, before any SetUp runs.
    fs::path userFolder = writable / "trusses";
    fs::path importFolder = dir / "import";
    fs::path importPath = importFolder / "rig.json";

    void SetUp() override {
        DictionaryLibraryTest::SetUp();
        // Each file holds its own name as its content, so a later comparison with "box.gdtf" shows
        // that the user's file was not replaced.
        for (const char* name : {"box.gdtf", "mine.gdtf"}) {
            ASSERT_TRUE(WriteFileBytes(userFolder / name, name));
        }
        // 'box.gdtf' exists in both folders with different bytes ("box.gdtf" here, "imported
        // box.gdtf" there), which makes the two dictionaries meet on a file name as well as on a
        // key.
        for (const char* name : {"box.gdtf", "tower.gdtf", "c.gdtf"}) {
            ASSERT_TRUE(WriteFileBytes(importFolder / name, std::string("imported ") + name));
        }
    }
    // A failing ASSERT leaves only this helper: the test is marked as failed but its body goes on.
    void WriteUser(const std::string& entries) {
        ASSERT_TRUE(WriteFileBytes(UserTrussesPath(), DictionaryText("trusses", entries)));
    }
    json UserEntries() const { return json::parse(ReadFileBytes(UserTrussesPath())).at("entries"); }
};

}  // namespace

TEST_F(TrussImportTest, PoliciesAndTheirDryRuns) {
    // The three counts cover imported entries only and add up to two in each row. User entries
    // that a policy drops are not counted anywhere.
    struct Case {
        DictionaryImportPolicy policy;
        std::uint64_t added, overwritten, skipped;
        std::vector<std::string> keysAfter;
        std::string boxFile;  // the user's 'BOX 2X3' afterwards
    };
    // The import brings 'Box 2 x 3', whose key form 'BOX 2X3' the user already has, and 'tower 1',
    // which is new. AddMissing therefore adds one and skips one, and AddAndOverwrite adds one and
    // overwrites one. ReplaceAll starts from nothing: 'MINE' disappears and both entries count as
    // added, none as overwritten.
    const std::vector<Case> cases = {
        {DictionaryImportPolicy::AddMissing, 1, 0, 1, {"BOX 2X3", "MINE", "TOWER 1"}, "mine.gdtf"},
        {DictionaryImportPolicy::AddAndOverwrite, 1, 1, 0, {"BOX 2X3", "MINE", "TOWER 1"}, "box.gdtf"},
        {DictionaryImportPolicy::ReplaceAll, 2, 0, 0, {"BOX 2X3", "TOWER 1"}, "box.gdtf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DictionaryImportPolicyName(c.policy));
        // Written anew for each policy, since the import of the previous round has changed the
        // user file.
        WriteUser(R"({"BOX 2X3": "mine.gdtf", "MINE": "mine.gdtf"})");
        ASSERT_TRUE(WriteFileBytes(importPath,
                                   DictionaryText("trusses", R"({"Box 2 x 3": "box.gdtf", "tower 1": "tower.gdtf"})")));
        const std::string importBytes = ReadFileBytes(importPath);
        const std::string before = ReadFileBytes(UserTrussesPath());
        // The preview must run before the import. Afterwards both keys would exist, and AddMissing
        // would count 0 added and 2 skipped instead of 1 and 1.
        const DictionaryImportSummary preview = PreviewTrussDictionaryImport(importPath.string(), c.policy);
        EXPECT_EQ(ReadFileBytes(UserTrussesPath()), before);
        const DictionaryImportSummary summary = ImportTrussDictionary(importPath.string(), c.policy);
        for (const DictionaryImportSummary* s : {&preview, &summary}) {
            EXPECT_EQ(s->added_count, c.added);
            EXPECT_EQ(s->overwritten_count, c.overwritten);
            EXPECT_EQ(s->skipped_count, c.skipped);
            EXPECT_EQ(s->missing_files_count, 0u);
            EXPECT_TRUE(s->errors.empty());
        }
        // The import file is only read: its 'Box 2 x 3' is not rewritten to the key form.
        EXPECT_EQ(ReadFileBytes(importPath), importBytes);
        const json entries = UserEntries();
        EXPECT_EQ(Keys(entries), c.keysAfter);
        EXPECT_EQ(entries.at("BOX 2X3").at("file"), c.boxFile);
    }
}

TEST_F(TrussImportTest, MergeCountsNamesOfOneFormAndVanishedFiles) {
    TrussDictionary target = {{"BOX", "/lib/box.gdtf"}};
    // None of these files exist, and a missing file does not keep an entry out. Names are taken in
    // byte order, so 'NEW 2X3' comes before 'NEW 2x3' and its path, /gone/3.gdtf, wins; the other
    // one then finds the key taken.
    TrussDictionary imported = {{"box", "/gone/1.gdtf"}, {"NEW 2x3", "/gone/2.gdtf"}, {"NEW 2X3", "/gone/3.gdtf"},
                                {"   ", "/gone/4.gdtf"}, {"A", "/gone/5.gdtf"},       {"B", "/gone/6.gdtf"}};
    // With false as the last argument the merge only counts. It works on a copy, so that a stray
    // change would show against the untouched target.
    TrussDictionary scratch = target;
    const DictionaryImportSummary counted =
        MergeTrussDictionary(scratch, imported, DictionaryImportPolicy::AddMissing, false);
    EXPECT_EQ(scratch, target);
    const DictionaryImportSummary applied =
        MergeTrussDictionary(target, imported, DictionaryImportPolicy::AddMissing, true);
    // Missing files are counted apart from the added and skipped entries, so the blank name and
    // 'box' are included here. The examples stop at five while the count goes on to six.
    EXPECT_EQ(applied.missing_files_count, 6u);
    EXPECT_EQ(applied.missing_file_examples.size(), 5u);
    EXPECT_EQ(applied.missing_file_examples.front(), std::string("   ") + " -> /gone/4.gdtf");
    EXPECT_EQ(applied.added_count, 3u);    // A, B, NEW 2X3
    EXPECT_EQ(applied.skipped_count, 3u);  // blank, box, the second NEW 2X3
    EXPECT_EQ(target.at("NEW 2X3"), "/gone/3.gdtf");
    EXPECT_EQ(target.at("BOX"), "/lib/box.gdtf");
    EXPECT_EQ(counted.missing_files_count, 6u);
}

TEST_F(TrussImportTest, FailuresAreListed) {
    WriteUser(R"({"MINE": "mine.gdtf"})");
    const std::string before = ReadFileBytes(UserTrussesPath());
    const fs::path fixtures = dir / "fixtures.json";
    ASSERT_TRUE(WriteFileBytes(fixtures, DictionaryText("fixtures", "{}")));
    // ReplaceAll is the telling policy here: if a failed load passed for an empty import, 'MINE'
    // would be deleted.
    for (const bool dryRun : {true, false}) {
        const DictionaryImportSummary summary =
            dryRun ? PreviewTrussDictionaryImport(fixtures.string(), DictionaryImportPolicy::ReplaceAll)
                   : ImportTrussDictionary(fixtures.string(), DictionaryImportPolicy::ReplaceAll);
        EXPECT_EQ(summary.errors, std::vector<std::string>{
                                      "Failed to load import file: dictionary_type mismatch (expected 'trusses')"});
        EXPECT_EQ(summary.added_count, 0u);
    }
    ASSERT_TRUE(WriteFileBytes(importPath, "{ broken"));
    const DictionaryImportSummary parse =
        ImportTrussDictionary(importPath.string(), DictionaryImportPolicy::AddMissing);
    ASSERT_EQ(parse.errors.size(), 1u);
    // Only the start of the message is compared, because the rest is the JSON parser's own text.
    EXPECT_EQ(parse.errors[0].rfind("Failed to load import file: Parse error: ", 0), 0u) << parse.errors[0];
    EXPECT_EQ(ReadFileBytes(UserTrussesPath()), before);
}

TEST_F(TrussImportTest, AddingATrussFile) {
    WriteUser("{}");
    const fs::path glb = dir / "models/t.glb";
    ASSERT_TRUE(WriteFileBytes(glb, "glb bytes"));

    // A .glb is converted to a .gdtf beside the source, and that result is copied into the user
    // folder. The entry is stored under the key form of the name, with the hash of the copied
    // bytes.
    AddTrussFileToDictionary("Box 2 x 3", glb.string());
    ASSERT_TRUE(fs::is_regular_file(dir / "models/t.gdtf"));
    const std::string gdtfBytes = ReadFileBytes(dir / "models/t.gdtf");
    EXPECT_EQ(ReadFileBytes(userFolder / "t.gdtf"), gdtfBytes);
    EXPECT_EQ(FindTrussDictionaryFile("BOX 2X3"), (userFolder / "t.gdtf").string());
    EXPECT_EQ(UserEntries().at("BOX 2X3").at("sha256"), ComputeSha256Hex(gdtfBytes));

    // The same file again reuses the copy.
    std::string stored;
    std::string error;
    ASSERT_TRUE(AddTrussFileToLibrary(glb.string(), stored, error)) << error;
    EXPECT_EQ(stored, (userFolder / "t.gdtf").string());

    // A different file of a taken name gets a hashed name.
    ASSERT_TRUE(WriteFileBytes(dir / "other/box.gdtf", "another box"));
    AddTrussFileToDictionary("Other Box", (dir / "other/box.gdtf").string());
    const auto other = FindTrussDictionaryFile("other box");
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(fs::path(*other).parent_path(), userFolder);
    EXPECT_NE(fs::path(*other).filename(), "box.gdtf");
    EXPECT_EQ(ReadFileBytes(*other), "another box");
    EXPECT_EQ(ReadFileBytes(userFolder / "box.gdtf"), "box.gdtf");

    // A file that is no truss, a missing file and a blank name change nothing.
    const std::string before = ReadFileBytes(UserTrussesPath());
    ASSERT_TRUE(WriteFileBytes(dir / "notes.txt", "text"));
    EXPECT_FALSE(AddTrussFileToLibrary((dir / "notes.txt").string(), stored, error));
    EXPECT_EQ(error, "Unsupported truss format");
    // 'stored' still held the path from the earlier success, so this shows that a failure clears
    // it.
    EXPECT_TRUE(stored.empty());
    AddTrussFileToDictionary("Notes", (dir / "notes.txt").string());
    EXPECT_FALSE(AddTrussFileToLibrary((dir / "absent.glb").string(), stored, error));
    EXPECT_EQ(error, "Truss file does not exist");
    // The file itself is acceptable, so only the blank name can stop it. No copy may stay behind
    // in the user folder without an entry.
    ASSERT_TRUE(WriteFileBytes(dir / "blank/blank.gdtf", "blank"));
    AddTrussFileToDictionary("   ", (dir / "blank/blank.gdtf").string());
    EXPECT_FALSE(fs::exists(userFolder / "blank.gdtf"));
    EXPECT_EQ(ReadFileBytes(UserTrussesPath()), before);
}

TEST_F(TrussImportTest, LegacyArchiveIsConvertedOnAdd) {
    WriteUser("{}");
    const fs::path archive = dir / "legacy/frame.gtruss";
    fs::create_directories(archive.parent_path());
    ASSERT_TRUE(gdtftest::WriteZip(archive, {{"Truss.json", R"({"Model": "Frame"})"}, {"frame.glb", "glb"}}));
    std::string stored;
    std::string error;
    ASSERT_TRUE(AddTrussFileToLibrary(archive.string(), stored, error)) << error;
    // The second call meets the copy stored by the first. As the bytes are equal, the entry points
    // to plain 'frame.gdtf' and not to a hashed name.
    AddTrussFileToDictionary("Frame", archive.string());
    ASSERT_TRUE(fs::is_regular_file(dir / "legacy/frame.gdtf"));
    EXPECT_EQ(FindTrussDictionaryFile("FRAME"), (userFolder / "frame.gdtf").string());
    EXPECT_EQ(ReadFileBytes(userFolder / "frame.gdtf"), ReadFileBytes(dir / "legacy/frame.gdtf"));

    // An archive without a model is reported with the converter's text.
    const fs::path broken = dir / "legacy/broken.gtruss";
    ASSERT_TRUE(gdtftest::WriteZip(broken, {{"Truss.json", R"({"Model": "Broken"})"}}));
    EXPECT_FALSE(AddTrussFileToLibrary(broken.string(), stored, error));
    EXPECT_EQ(error, "Legacy archive is missing Truss.json or geometry");
    // A failed conversion leaves no partial .gdtf beside the archive, which a later add could take
    // for a finished one.
    EXPECT_FALSE(fs::exists(dir / "legacy/broken.gdtf"));
}
