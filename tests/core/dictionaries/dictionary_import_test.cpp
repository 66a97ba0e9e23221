/*
 * Writes a user dictionary and an import file to disk, runs the fixtures import on them and
 * compares the returned summary with what is left in the files. The test class supplies the paths
 * and the helpers that write and reread the JSON, and the policy table holds the expected counts
 * and keys for each way of merging. Where a preview and a real import are compared, the preview
 * has to run first, because the import changes the user file that both are measured against.
 * Messages to stderr are captured around the calls, and each capture has to be fetched before the
 * next one starts, since googletest allows only one at a time.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/dictionaries/dictionary_import.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "dictionary_test_library.h"

namespace fs = std::filesystem;
using dictionarytest::DictionaryText;
using dictionarytest::Keys;
using nlohmann::json;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

class FixturesImportTest : public dictionarytest::DictionaryLibraryTest {
protected:
    // Lies in a folder of its own, so that "beside the import file" and "beside the user
    // dictionary" are different places.
    fs::path importPath = dir / "import/imported.json";

    // Overwrites the file, which lets a loop start each round from the same state. As in any void
    // helper, a failing ASSERT leaves only the helper and not the test.
    void WriteUser(const std::string& entries) {
        ASSERT_TRUE(WriteFileBytes(UserFixturesPath(), DictionaryText("fixtures", entries)));
    }
    void WriteImport(const std::string& entries) {
        ASSERT_TRUE(WriteFileBytes(importPath, DictionaryText("fixtures", entries)));
    }
    // Rereads the file at each call, so it shows what was saved and not what the import holds in
    // memory. The entries are returned by value because the parsed document is gone when the
    // function ends.
    json UserEntries() const { return json::parse(ReadFileBytes(UserFixturesPath())).at("entries"); }
};

struct PolicyCase {
    DictionaryImportPolicy policy;
    std::uint64_t added;
    std::uint64_t overwritten;
    std::uint64_t skipped;
    // Sorted by bytes, where capitals come before small letters: "WASHA" stands before "Wash A"
    // because 'A' is less than 'a'.
    std::vector<std::string> keysAfter;
};

}  // namespace

// The user has SPOT1 and OLD; the import brings 'Spot 1' (same key form as
// SPOT1, without a colour) and two names of one new key form.
TEST_F(FixturesImportTest, PoliciesAndTheirDryRuns) {
    // The imported names are taken in sorted order: "Spot 1", "WASHA", "Wash A". With AddMissing
    // the first matches SPOT1 and is skipped, WASHA is added, and "Wash A" now matches WASHA and
    // is skipped: 1 added, 2 skipped. AddAndOverwrite overwrites in these two places instead.
    // ReplaceAll takes all three with their names unchanged, even the two of one key form. The
    // value 7 is no known policy and acts like AddMissing.
    const std::vector<PolicyCase> cases = {
        {DictionaryImportPolicy::AddMissing, 1, 0, 2, {"OLD", "SPOT1", "WASHA"}},
        {DictionaryImportPolicy::AddAndOverwrite, 1, 2, 0, {"OLD", "SPOT1", "WASHA"}},
        {DictionaryImportPolicy::ReplaceAll, 3, 0, 0, {"Spot 1", "WASHA", "Wash A"}},
        {static_cast<DictionaryImportPolicy>(7), 1, 0, 2, {"OLD", "SPOT1", "WASHA"}},
    };
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(DictionaryImportPolicyName(c.policy));
        WriteUser(R"({"SPOT1": {"file": "spot.gdtf", "mode": "Basic", "color": "#FF0000"},
                      "OLD": {"category": "Wash"}})");
        WriteImport(R"({"Spot 1": {"file": "other.gdtf", "mode": "Extended"},
                        "Wash A": {"mode": "16 bit"}, "WASHA": {"mode": "8 bit"}})");
        const std::string before = ReadFileBytes(UserFixturesPath());

        testing::internal::CaptureStderr();
        const DictionaryImportSummary preview = PreviewFixturesDictionaryImport(importPath.string(), c.policy);
        const std::string afterPreview = ReadFileBytes(UserFixturesPath());
        const DictionaryImportSummary summary = ImportFixturesDictionary(importPath.string(), c.policy);
        testing::internal::GetCapturedStderr();

        // The preview has to leave the file the same byte for byte, so even a rewrite with equal
        // contents but another layout would fail.
        EXPECT_EQ(afterPreview, before);
        for (const DictionaryImportSummary* s : {&preview, &summary}) {
            EXPECT_EQ(s->added_count, c.added);
            EXPECT_EQ(s->overwritten_count, c.overwritten);
            EXPECT_EQ(s->skipped_count, c.skipped);
            // The count is 1 under every policy, also where "Spot 1" is skipped: missing files are
            // counted for the entries of the import file, not only for those taken over.
            EXPECT_EQ(s->missing_files_count, 1u);  // other.gdtf
            EXPECT_TRUE(s->errors.empty());
        }
        const json entries = UserEntries();
        EXPECT_EQ(Keys(entries), c.keysAfter);
        if (c.policy == DictionaryImportPolicy::AddAndOverwrite) {
            // Every field is replaced: the colour the import lacks is gone.
            EXPECT_EQ(entries.at("SPOT1"), json({{"file", "other.gdtf"}, {"mode", "Extended"}}));
            // WASHA was added with "8 bit" first, then "Wash A" of the same key form overwrote its
            // mode. The key keeps the spelling it was added with.
            EXPECT_EQ(entries.at("WASHA").at("mode"), "16 bit");
        } else if (c.policy != DictionaryImportPolicy::ReplaceAll) {
            EXPECT_EQ(entries.at("SPOT1"), json({{"file", "spot.gdtf"}, {"mode", "Basic"}, {"color", "#FF0000"}}));
            // Here the later "Wash A" was skipped, so the first of the two names decides.
            EXPECT_EQ(entries.at("WASHA").at("mode"), "8 bit");
        }
    }
}

TEST_F(FixturesImportTest, ReplaceAllKeepsExactlyTheImportedEntries) {
    std::string user = "{";
    // Ten old entries against three new ones: a merge of any kind would leave some "Type" key
    // behind.
    for (int i = 0; i < 10; ++i) {
        user += i ? "," : "";
        user += std::string("\"Type ") + std::to_string(i) + "\": {\"mode\": \"m\"}";
    }
    WriteUser(user + "}");
    WriteImport(R"({"A": {"mode": "1"}, "B": {"mode": "2"}, "C": {"mode": "3"}})");
    const DictionaryImportSummary summary =
        ImportFixturesDictionary(importPath.string(), DictionaryImportPolicy::ReplaceAll);
    EXPECT_EQ(summary.added_count, 3u);
    EXPECT_EQ(Keys(UserEntries()), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(FixturesImportTest, MissingFilesAreCountedWithFiveExamples) {
    WriteUser("{}");
    std::string entries = "{";
    for (int i = 0; i < 7; ++i) {
        entries += i ? "," : "";
        // These entries are plain strings instead of objects. The import takes such a string as
        // the file of the entry.
        entries += std::string("\"T") + std::to_string(i) + "\": \"gone" + std::to_string(i) + ".gdtf\"";
    }
    WriteImport(entries + R"(, "Here": "here.gdtf"})");
    ASSERT_TRUE(WriteFileBytes(importPath.parent_path() / "here.gdtf", "x"));
    testing::internal::CaptureStderr();
    const DictionaryImportSummary summary =
        PreviewFixturesDictionaryImport(importPath.string(), DictionaryImportPolicy::AddMissing);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(summary.missing_files_count, 7u);
    ASSERT_EQ(summary.missing_file_examples.size(), 5u);
    // The example names the full path beside the import file, where the file was expected, and not
    // just the text of the reference.
    EXPECT_EQ(summary.missing_file_examples[0], "T0 -> " + (importPath.parent_path() / "gone0.gdtf").string());
    // A missing file does not keep its entry out: the seven without a file are added together with
    // "Here".
    EXPECT_EQ(summary.added_count, 8u);
}

TEST_F(FixturesImportTest, FailuresAreListedAndChangeNothing) {
    WriteUser(R"({"Mine": {"mode": "m"}})");
    const std::string before = ReadFileBytes(UserFixturesPath());
    ASSERT_TRUE(WriteFileBytes(importPath, "[1, 2]"));
    // ReplaceAll is the policy to watch here: if it dropped the old entries before the import file
    // had been read, the user's would be lost.
    for (const auto policy : {DictionaryImportPolicy::AddMissing, DictionaryImportPolicy::ReplaceAll}) {
        for (const bool dryRun : {false, true}) {
            const DictionaryImportSummary summary = dryRun
                                                        ? PreviewFixturesDictionaryImport(importPath.string(), policy)
                                                        : ImportFixturesDictionary(importPath.string(), policy);
            EXPECT_EQ(summary.errors,
                      (std::vector<std::string>{"Failed to load import file: root must be a JSON object"}));
            // The counts are unsigned, so a sum of 0 stands for four zeros.
            EXPECT_EQ(summary.added_count + summary.overwritten_count + summary.skipped_count +
                          summary.missing_files_count,
                      0u);
        }
    }
    EXPECT_EQ(ReadFileBytes(UserFixturesPath()), before);

    const fs::path trusses = dir / "trusses.json";
    ASSERT_TRUE(WriteFileBytes(trusses, DictionaryText("trusses", "{}")));
    // A valid dictionary of the other type is refused although its list of entries is empty, so
    // the type is checked and not just the contents.
    EXPECT_EQ(ImportFixturesDictionary(trusses.string(), DictionaryImportPolicy::AddMissing).errors,
              (std::vector<std::string>{"Failed to load import file: dictionary_type mismatch (expected 'fixtures')"}));

    // Neither the user file nor the base file can be read.
    WriteImport(R"({"A": {"mode": "1"}})");
    ASSERT_TRUE(WriteFileBytes(UserFixturesPath(), "{"));
    ASSERT_TRUE(WriteFileBytes(installed / "fixtures/gdtf_dictionary.json", "{"));
    testing::internal::CaptureStderr();
    const DictionaryImportSummary summary =
        ImportFixturesDictionary(importPath.string(), DictionaryImportPolicy::AddMissing);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(summary.errors, (std::vector<std::string>{"Failed to load current dictionary"}));
    // The damaged user file is left as it is and not replaced by one that holds only the imported
    // entries.
    EXPECT_EQ(ReadFileBytes(UserFixturesPath()), "{");
}

// Files named by bare file names beside the import file: the import copies
// them beside the user dictionary (a different file of the same name there
// makes a hashed name; a file already beside it stays), and the entries
// point at the copies, so that a later lookup finds them.
TEST_F(FixturesImportTest, FilesBesideTheImportAreCopiedBesideTheUserDictionary) {
    const fs::path home = UserFixturesPath().parent_path();
    WriteUser(R"({"Kept": {"file": "kept.gdtf", "mode": "A"}})");
    // This file exists only beside the user dictionary. For the import it therefore counts as
    // missing, although the entry itself is skipped.
    ASSERT_TRUE(WriteFileBytes(home / "kept.gdtf", "kept"));
    ASSERT_TRUE(WriteFileBytes(home / "clash.gdtf", "the user's own"));
    ASSERT_TRUE(WriteFileBytes(importPath.parent_path() / "lamp.gdtf", "lamp"));
    ASSERT_TRUE(WriteFileBytes(importPath.parent_path() / "clash.gdtf", "another clash"));
    WriteImport(R"({"Lamp": {"file": "lamp.gdtf", "mode": "Basic"}, "Lamp Twin": {"file": "lamp.gdtf", "mode": "Ext"},
                    "Clash": {"file": "clash.gdtf", "mode": "M"}, "Gone": {"file": "gone.gdtf", "mode": "M"},
                    "Kept": {"file": "kept.gdtf", "mode": "B"}})");
    testing::internal::CaptureStderr();
    const DictionaryImportSummary dry =
        PreviewFixturesDictionaryImport(importPath.string(), DictionaryImportPolicy::AddMissing);
    // Has to stand between the two calls, because the real import does make this file.
    EXPECT_FALSE(fs::exists(home / "lamp.gdtf")) << "a dry run copies nothing";
    const DictionaryImportSummary done =
        ImportFixturesDictionary(importPath.string(), DictionaryImportPolicy::AddMissing);
    testing::internal::GetCapturedStderr();
    for (const DictionaryImportSummary* s : {&dry, &done}) {
        // Added are Lamp, Lamp Twin, Clash and Gone, the last one without its file. Kept is
        // already there and is skipped.
        EXPECT_EQ(s->added_count, 4u);
        EXPECT_EQ(s->skipped_count, 1u);
        EXPECT_EQ(s->missing_files_count, 2u);  // gone.gdtf, and kept.gdtf is not beside the import
        EXPECT_TRUE(s->errors.empty());
    }
    EXPECT_EQ(ReadFileBytes(home / "lamp.gdtf"), "lamp");
    EXPECT_EQ(ReadFileBytes(home / "clash.gdtf"), "the user's own");
    const json entries = UserEntries();
    // Both entries name the same file, so one copy serves both. The entry holds the bare name and
    // not a full path.
    EXPECT_EQ(entries.at("Lamp").at("file"), "lamp.gdtf");
    EXPECT_EQ(entries.at("Lamp Twin").at("file"), "lamp.gdtf");
    // A SHA-256 value has 32 bytes, which makes 64 hexadecimal digits.
    EXPECT_EQ(entries.at("Lamp").at("sha256").get<std::string>().size(), 64u);
    // The new name is read from the entry, so the test does not depend on how the hash enters it.
    // It only demands that the name differs and leads to the imported contents.
    const std::string clash = entries.at("Clash").at("file");
    EXPECT_NE(clash, "clash.gdtf");
    EXPECT_EQ(ReadFileBytes(home / clash), "another clash");
    EXPECT_EQ(entries.at("Kept").at("mode"), "A");
    testing::internal::CaptureStderr();
    const auto lamp = LookupFixtureDictionaryEntry("Lamp");
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(lamp.has_value());
    // The look-up turns the bare name in the entry into the full path beside the user dictionary.
    EXPECT_EQ(fs::path(lamp->file), home / "lamp.gdtf");
}
