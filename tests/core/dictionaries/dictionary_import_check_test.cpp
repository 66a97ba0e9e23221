// The check of an import file's references before it is applied, the
// reading of the file and the texts of the questions.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/path_utils.h"
#include "core/dictionaries/dictionary_import_check.h"
#include "dictionary_test_library.h"

namespace fs = std::filesystem;
using testsupport::WriteFileBytes;

namespace {

class ImportCheckTest : public dictionarytest::DictionaryLibraryTest {
protected:
    fs::path importFolder = dir / "import";
    fs::path importPath = importFolder / "shared.json";

    std::string WriteImport(const std::string& type, const std::string& entries) {
        EXPECT_TRUE(WriteFileBytes(importPath, dictionarytest::DictionaryText(type, entries)));
        return PathToUtf8String(importPath);
    }
    void Touch(const fs::path& path) { ASSERT_TRUE(WriteFileBytes(path, "x")); }
};

TEST_F(ImportCheckTest, ReadingTheFileTellsWhyItFailed) {
    std::string error;
    EXPECT_FALSE(ReadImportJsonFile(PathToUtf8String(dir / "absent.json"), error));
    EXPECT_EQ(error, "Could not open import file");

    struct Case {
        const char* text;
        bool parses;
    };
    for (const Case& c : {Case{"{\"a\": 1}", true}, Case{"{\"a\": 1,}", false}, Case{"// note\n{}", false},
                          Case{"", false}}) {
        ASSERT_TRUE(WriteFileBytes(importPath, c.text));
        error.clear();
        const auto root = ReadImportJsonFile(PathToUtf8String(importPath), error);
        EXPECT_EQ(root.has_value(), c.parses) << c.text;
        if (!c.parses) {
            EXPECT_EQ(error.rfind("Failed to parse JSON: ", 0), 0u) << error;
            EXPECT_GT(error.size(), std::string("Failed to parse JSON: ").size());
        }
    }
}

TEST_F(ImportCheckTest, ReferencesAreLookedForBesideInAssetsAndInTheLibrary) {
    Touch(importFolder / "beside.gdtf");
    Touch(importFolder / "shared_assets/packed.gdtf");
    Touch(writable / "fixtures/known.gdtf");
    const std::string path = WriteImport("fixtures", R"({
        "Beside": {"file": "beside.gdtf"},
        "Packed": {"file": "packed.gdtf"},
        "Known": {"file": "elsewhere/known.gdtf"},
        "Both": {"file": "gone.gdtf", "path": "beside.gdtf"},
        "ByPath": {"path": "beside.gdtf"},
        "Bare": "beside.gdtf",
        "NoFile": {"mode": "M"},
        "Empty": {"file": ""}})");
    const ImportReferenceCheck check = CheckFixturesImportReferences(path);
    EXPECT_EQ(check.checked_entries, 5u);
    EXPECT_EQ(check.found_entries, 4u);
    EXPECT_EQ(check.missing_entries, 1u);
    // "file" decides even when "path" would be found.
    EXPECT_EQ(check.missing_examples, (std::vector<std::string>{"Both -> gone.gdtf"}));
    EXPECT_EQ(check.outside_entries, 0u);

    EXPECT_EQ(ResolveImportedFilePath(importPath, "packed.gdtf"), importFolder / "shared_assets/packed.gdtf");
    EXPECT_EQ(ResolveImportedFilePath(importPath, "nowhere.gdtf"), importFolder / "nowhere.gdtf");
    EXPECT_EQ(ResolveImportedFilePath(importPath, "/abs/x.gdtf"), fs::path("/abs/x.gdtf"));
}

TEST_F(ImportCheckTest, SevenMissingReferencesKeepFiveExamplesInCheckOrder) {
    std::string entries = "{";
    for (int i = 1; i <= 7; ++i) {
        entries += std::string(i > 1 ? "," : "") + "\"T" + std::to_string(i) + "\": {\"file\": \"m" +
                   std::to_string(i) + ".gdtf\"}";
    }
    const ImportReferenceCheck check = CheckFixturesImportReferences(WriteImport("fixtures", entries + "}"));
    EXPECT_EQ(check.missing_entries, 7u);
    EXPECT_EQ(check.missing_examples, (std::vector<std::string>{"T1 -> m1.gdtf", "T2 -> m2.gdtf", "T3 -> m3.gdtf",
                                                                "T4 -> m4.gdtf", "T5 -> m5.gdtf"}));
    const std::string text = FormatUnresolvedReferencesMessage(check);
    EXPECT_EQ(text,
              "Some imported file references could not be resolved before applying:\n\n"
              "checked_entries: 7\nfound_entries: 0\nmissing_entries: 7\n\nMissing examples:"
              "\n- T1 -> m1.gdtf\n- T2 -> m2.gdtf\n- T3 -> m3.gdtf\n- T4 -> m4.gdtf\n- T5 -> m5.gdtf"
              "\n\nContinue with import anyway?");
}

TEST_F(ImportCheckTest, OnlyThePagesOwnEntriesAreChecked) {
    struct Case {
        const char* type;
        const char* entries;
        std::uint64_t fixturesChecked;
        std::uint64_t trussesChecked;
    };
    const Case cases[] = {
        {"fixtures", R"({"A": {"file": "a.gdtf"}})", 1, 0},
        {"trusses", R"({"A": {"file": "a.gdtf"}})", 0, 1},
        {"combined", R"({"fixtures": {"A": {"file": "a.gdtf"}, "B": {"file": "b.gdtf"}},
                         "trusses": [{"name": "T", "file": "t.gdtf"}, {"file": "no name.gdtf"}, 7]})",
         2, 1},
    };
    for (const Case& c : cases) {
        const std::string path = WriteImport(c.type, c.entries);
        EXPECT_EQ(CheckFixturesImportReferences(path).checked_entries, c.fixturesChecked) << c.type;
        EXPECT_EQ(CheckTrussesImportReferences(path).checked_entries, c.trussesChecked) << c.type;
    }
    ASSERT_TRUE(WriteFileBytes(importPath, "not json"));
    EXPECT_EQ(CheckFixturesImportReferences(PathToUtf8String(importPath)).checked_entries, 0u);
    EXPECT_FALSE(NeedsUnresolvedReferencesPrompt(ImportReferenceCheck{}));
}

TEST_F(ImportCheckTest, ReferencesThatPointAnywhereOnTheDiskAreCounted) {
    Touch(dir / "secret.gdtf");
    Touch(writable / "fixtures/ours.gdtf");
    struct Case {
        std::string reference;
        bool outside;
    };
    const std::vector<Case> cases = {
        {"../secret.gdtf", true},
        {"..\\secret.gdtf", true},
        {"sub/../../secret.gdtf", true},
        {PathToUtf8String(dir / "secret.gdtf"), true},
        {PathToUtf8String(writable / "fixtures/ours.gdtf"), false},  // where bundles put their files
        {PathToUtf8String(writable / "fixtures/../../secret.gdtf"), true},
        {"beside.gdtf", false},
        {"sub/beside.gdtf", false},
    };
    for (const Case& c : cases) {
        const std::string path =
            WriteImport("fixtures", nlohmann::json{{"A", {{"file", c.reference}}}}.dump());
        const ImportReferenceCheck check = CheckFixturesImportReferences(path);
        EXPECT_EQ(check.outside_entries, c.outside ? 1u : 0u) << c.reference;
        EXPECT_EQ(NeedsUnresolvedReferencesPrompt(check), c.outside || check.missing_entries > 0) << c.reference;
        if (c.outside) {
            EXPECT_NE(FormatUnresolvedReferencesMessage(check).find("\nabsolute or outside references: 1"),
                      std::string::npos);
        } else {
            EXPECT_EQ(FormatUnresolvedReferencesMessage(check).find("outside"), std::string::npos);
        }
    }
}

TEST(ImportPolicyTexts, DescriptionsAndConfirmation) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "AddMissing: insert only missing keys"},
        {1, "AddAndOverwrite: insert new keys and overwrite matches"},
        {2, "ReplaceAll: discard current dictionary and use imported one"},
        {3, "Unknown policy"},
        {-1, "Unknown policy"},
    };
    for (const auto& [policy, text] : cases) {
        EXPECT_EQ(DescribeImportPolicy(policy), text);
    }
    DictionaryImportSummary preview;
    preview.added_count = 2;
    preview.errors = {"boom"};
    EXPECT_EQ(FormatImportConfirmation(1, preview),
              "Policy:\nAddAndOverwrite: insert new keys and overwrite matches\n\nPreview summary:\n"
              "added_count: 2\noverwritten_count: 0\nskipped_count: 0\nmissing_files_count: 0\nerrors: 1\n- boom"
              "\n\nApply import?");
}

}  // namespace
