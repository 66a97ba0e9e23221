// Exported dictionary files byte for byte, the copies beside them, the
// conflicts with files already in the export folder and the texts shown.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/file_hash.h"
#include "core/base/path_utils.h"
#include "core/dictionaries/dictionary_export.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Every test gets a fresh temporary folder: sources holds the files a dictionary refers to, out is
// the export folder. Nothing here creates out, so a test that exports straight away also expects
// the writer to cope with a folder nobody has made.
class DictionaryExportTest : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in the order of declaration, and the
    // three paths below are built from it.
    testsupport::TempDir dir;
    fs::path sources = dir / "sources";
    fs::path out = dir / "out";
    std::string exportPath = PathToUtf8String(out / "export.json");

    // Uses EXPECT_TRUE because the ASSERT macros return without a value and so do not compile in a
    // function that returns a string.
    std::string Source(const std::string& relative, const std::string& bytes) {
        EXPECT_TRUE(WriteFileBytes(sources / relative, bytes));
        return PathToUtf8String(sources / relative);
    }
    // Raw bytes, so that comparisons also catch differences in spacing, key order or a final
    // newline.
    std::string Exported() const { return ReadFileBytes(PathFromUtf8(exportPath)); }
    // Parses the file anew on each call, so it shows the latest export. A missing "entries" member
    // gives a JSON null here rather than a failure, and text that is no JSON throws.
    nlohmann::json Entries() const { return nlohmann::json::parse(Exported())["entries"]; }
};

// Fills in a timestamp and a 64-character hash for each entry. The golden text below has neither,
// which shows that an export drops them.
FixtureDictionaryEntry Entry(const std::string& file, const std::string& mode = "", const std::string& category = "",
                             const std::string& color = "") {
    return FixtureDictionaryEntry{file, mode, category, color, "2024-01-01T00:00:00Z", std::string(64, 'a')};
}

TEST_F(DictionaryExportTest, SnapshotWithoutCopyingMatchesItsGoldenText) {
    // Paths shrink to their last component, with forward slashes as well as with backslashes:
    // C:\Shows\alpha.gdtf becomes alpha.gdtf. None of these files has to exist as nothing is
    // copied. "Nothing" has no file, mode, category or colour and so disappears from the output.
    const FixtureDictionary dictionary = {
        {"Zeta \xC3\xA9", Entry("/far/away/folder/zeta.gdtf", "Mode 1", "Spot", "#AABBCC")},
        {"Alpha", Entry("C:\\Shows\\alpha.gdtf")},
        {"Mode only", Entry("", "Basic")},
        {"Nothing", Entry("")},
        {"Quote \"q\"", Entry("", "", "Wash")},
    };
    DictionaryExportReport report;
    ASSERT_TRUE(WriteFixturesDictionaryExportFile(exportPath, dictionary, false, nullptr, {}, report));
    EXPECT_TRUE(report.written);
    // Keys come out sorted, empty members are left out, the accented letter stays as raw UTF-8
    // bytes instead of an escape, and no newline follows the last brace.
    EXPECT_EQ(Exported(), "{\n"
                          "    \"dictionary_type\": \"fixtures\",\n"
                          "    \"entries\": {\n"
                          "        \"Alpha\": {\n"
                          "            \"file\": \"alpha.gdtf\"\n"
                          "        },\n"
                          "        \"Mode only\": {\n"
                          "            \"mode\": \"Basic\"\n"
                          "        },\n"
                          "        \"Quote \\\"q\\\"\": {\n"
                          "            \"category\": \"Wash\"\n"
                          "        },\n"
                          "        \"Zeta \xC3\xA9\": {\n"
                          "            \"category\": \"Spot\",\n"
                          "            \"color\": \"#AABBCC\",\n"
                          "            \"file\": \"zeta.gdtf\",\n"
                          "            \"mode\": \"Mode 1\"\n"
                          "        }\n"
                          "    },\n"
                          "    \"kind\": \"corvalume.dictionary\",\n"
                          "    \"schema_version\": 1\n"
                          "}");
}

// Holds the exporter's text against DumpDictionaryJson, so that both escape alike and refuse the
// same strings.
TEST_F(DictionaryExportTest, TextsAreWrittenAsTheDictionaryFilesWriteThem) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The valid rows cover escapes, control bytes and UTF-8 sequences of two to four bytes, up to
    // U+10FFFF, the highest code point. The invalid ones are an overlong form, a surrogate, a
    // value just above U+10FFFF, a sequence cut short, a lone continuation byte and a byte UTF-8
    // does not use.
    const std::vector<Case> cases = {
        {"plain", true},
        {"tab\there \"q\" \\ /", true},
        {"\x01\x1f\x7f\b\f\r\n", true},
        {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true},
        {"\xC0\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"\xE2\x82", false},
        {"\x80", false},
        {"\xFF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // The text serves as name and as mode, so keys and values are both checked. The second
        // entry is plain, which shows that one bad text fails the whole export.
        const FixtureDictionary dictionary = {{c.text, Entry("", c.text, "", "")}, {"other", Entry("", "M")}};
        DictionaryExportReport report;
        const bool written = WriteFixturesDictionaryExportFile(exportPath, dictionary, false, nullptr, {}, report);
        // In the JSON library a braced list made up of pairs that begin with a string becomes an
        // object, so this is a map from names to entry objects.
        const nlohmann::json expected = {{c.text, {{"mode", c.text}}}, {"other", {{"mode", "M"}}}};
        if (c.valid) {
            ASSERT_TRUE(written);
            EXPECT_EQ(Exported(), DumpDictionaryJson(BuildDictionaryRootJson("fixtures", expected)));
        } else {
            EXPECT_FALSE(written);
            // For the same text the dump throws while the exporter has to return false: an
            // exception escaping from the call above would fail the test.
            EXPECT_THROW(DumpDictionaryJson(BuildDictionaryRootJson("fixtures", expected)), nlohmann::json::exception);
        }
    }
}

TEST_F(DictionaryExportTest, EmptyDictionariesAndTrussesWithoutFiles) {
    DictionaryExportReport report;
    ASSERT_TRUE(WriteFixturesDictionaryExportFile(exportPath, {}, false, nullptr, {}, report));
    EXPECT_EQ(Exported(), "{\n    \"dictionary_type\": \"fixtures\",\n    \"entries\": {},\n    \"kind\": "
                          "\"corvalume.dictionary\",\n    \"schema_version\": 1\n}");

    // A truss has nothing but its file to export, so "Bare" with an empty path leaves no entry.
    // The second export goes to the same path and replaces the first.
    const TrussDictionary trusses = {{"Box", "/lib/trusses/box.gtruss"}, {"Bare", ""}};
    ASSERT_TRUE(WriteTrussesDictionaryExportFile(exportPath, trusses, false, nullptr, {}, report));
    EXPECT_EQ(Entries(), nlohmann::json::parse(R"({"Box": {"file": "box.gtruss"}})"));
    EXPECT_EQ(nlohmann::json::parse(Exported())["dictionary_type"], "trusses");
}

TEST_F(DictionaryExportTest, AFailedWriteKeepsTheEarlierExport) {
    ASSERT_TRUE(WriteFileBytes(PathFromUtf8(exportPath), "earlier export"));
    DictionaryExportReport report;
    // A name that is no UTF-8 cannot be written as JSON.
    EXPECT_FALSE(
        WriteFixturesDictionaryExportFile(exportPath, {{"bad \xFF", Entry("", "M")}}, false, nullptr, {}, report));
    EXPECT_FALSE(report.written);
    EXPECT_EQ(Exported(), "earlier export");
    // A folder in the way of the file.
    const std::string blocked = PathToUtf8String(out / "blocked.json");
    fs::create_directories(out / "blocked.json");
    // An empty dictionary exports without trouble in the test above, so the failure here can come
    // from nothing but the folder standing at the target path.
    EXPECT_FALSE(WriteFixturesDictionaryExportFile(blocked, {}, false, nullptr, {}, report));
    EXPECT_TRUE(fs::is_directory(out / "blocked.json"));
}

TEST_F(DictionaryExportTest, CopyingPlacesEachFileUnderABareNameOfItsOwn) {
    // Three sources share one file name: the first and third have equal bytes, the second differs.
    // The first to be placed gets the plain name, equal content reuses it, and different content
    // needs another name.
    const std::string a = Source("one/lamp.gdtf", "lamp one");
    const std::string b = Source("two/lamp.gdtf", "lamp two");
    const std::string same = Source("three/lamp.gdtf", "lamp one");
    const std::string text = Source("notes.txt", "not a fixture");
    const FixtureDictionary dictionary = {
        {"A", Entry(a)},
        {"B", Entry(b, "M")},
        {"C", Entry(same)},
        {"D", Entry(a)},
        {"Gone", Entry(PathToUtf8String(sources / "gone.gdtf"), "M")},
        {"Text", Entry(text)},
    };
    DictionaryExportReport report;
    ASSERT_TRUE(WriteFixturesDictionaryExportFile(exportPath, dictionary, true, nullptr, {}, report));
    // The name expected for the second lamp is derived from the plain name and the SHA-256 of its
    // bytes, so it depends on the content and not on the order of a counter.
    const std::string hashed = MakeHashedFileName("lamp.gdtf", *ComputeFileSha256(PathFromUtf8(b)));
    const nlohmann::json entries = Entries();
    EXPECT_EQ(entries["A"]["file"], "lamp.gdtf");
    EXPECT_EQ(entries["B"]["file"], hashed);
    EXPECT_EQ(entries["C"]["file"], "lamp.gdtf");  // the same content shares the name
    EXPECT_EQ(entries["D"]["file"], "lamp.gdtf");
    // A source that cannot be copied costs the entry its file member, but the mode keeps the entry
    // alive. "Text" below has no mode and vanishes altogether.
    EXPECT_EQ(entries["Gone"], nlohmann::json::parse(R"({"mode": "M"})"));
    EXPECT_FALSE(entries.contains("Text"));  // only GDTF files are copied for fixtures
    EXPECT_EQ(ReadFileBytes(out / "lamp.gdtf"), "lamp one");
    EXPECT_EQ(ReadFileBytes(out / hashed), "lamp two");
    EXPECT_FALSE(fs::exists(out / "notes.txt"));
    // Counts entries, not files: A, B, C and D make four, although two lamp files were written.
    EXPECT_EQ(report.copied_assets, 4u);
    // "Text" is counted as missing even though its file exists, because its kind is not copied.
    EXPECT_EQ(report.missing_assets, 2u);
    EXPECT_EQ(report.missing_assets_list,
              (std::vector<std::string>{"Gone -> " + PathToUtf8String(sources / "gone.gdtf"), "Text -> " + text}));

    // Trusses copy their model kinds; an entry whose file cannot be copied is left out.
    const TrussDictionary trusses = {
        {"Box", Source("box.3ds", "model")}, {"Gone", PathToUtf8String(sources / "gone.glb")}, {"Text", text}};
    ASSERT_TRUE(WriteTrussesDictionaryExportFile(exportPath, trusses, true, nullptr, {}, report));
    EXPECT_EQ(Entries(), nlohmann::json::parse(R"({"Box": {"file": "box.3ds"}})"));
    // The report still held four copied and two missing from the fixtures export, so one and two
    // here show that an export starts its counts afresh.
    EXPECT_EQ(report.copied_assets, 1u);
    EXPECT_EQ(report.missing_assets, 2u);
}

TEST_F(DictionaryExportTest, ExportingIntoTheFolderThatHoldsTheFilesLeavesThemIntact) {
    const std::string lamp = PathToUtf8String(out / "lamp.gdtf");
    // Source and destination are the same file here. A copy that emptied the destination before
    // reading the source would lose these 100000 bytes, which the hash comparison would reveal.
    ASSERT_TRUE(WriteFileBytes(out / "lamp.gdtf", std::string(100000, 'g')));
    const std::string before = *ComputeFileSha256(out / "lamp.gdtf");
    const FixtureDictionary dictionary = {{"Lamp", Entry(lamp)}};
    const ExportFilePlan plan(CollectReferencedFilePaths(ListDictionaryFiles(dictionary)), DictionaryPage::Fixtures);
    // The file found in the export folder is the source itself, so there is nothing to ask the
    // user.
    EXPECT_TRUE(FindExportConflicts(exportPath, plan).empty());
    DictionaryExportReport report;
    ASSERT_TRUE(WriteFixturesDictionaryExportFile(exportPath, dictionary, true, &plan, {}, report));
    EXPECT_EQ(*ComputeFileSha256(out / "lamp.gdtf"), before);
    // The entry counts as copied even though its file was already in place.
    EXPECT_EQ(report.copied_assets, 1u);
    EXPECT_EQ(Entries()["Lamp"]["file"], "lamp.gdtf");
    // Also through a second name of the same folder.
    fs::create_directory_symlink(out, dir / "alias");
    // The two folder paths differ as text but lead to one file, so comparing path strings would
    // not be enough to notice that source and destination are the same.
    EXPECT_EQ(CopyFileForExport(lamp, PathToUtf8String(dir / "alias"), {}), "lamp.gdtf");
    EXPECT_EQ(*ComputeFileSha256(out / "lamp.gdtf"), before);
}

TEST_F(DictionaryExportTest, ConflictsAreNamesakesWithOtherContent) {
    const std::string equal = Source("equal.gdtf", "same");
    const std::string differs = Source("differs.gdtf", "new");
    const std::string alone = Source("alone.gdtf", "alone");
    const std::string absent = PathToUtf8String(sources / "absent.gdtf");
    ASSERT_TRUE(WriteFileBytes(out / "equal.gdtf", "same"));
    ASSERT_TRUE(WriteFileBytes(out / "differs.gdtf", "old"));
    ASSERT_TRUE(WriteFileBytes(out / "absent.gdtf", "old"));
    // One path for each outcome: "equal" has a namesake with the same bytes, "alone" has no
    // namesake, "absent" has one but no source to copy, and "differs" is a real conflict. It is
    // listed twice and must still give one row.
    const ExportFilePlan plan({differs, equal, alone, absent, differs}, DictionaryPage::Fixtures);
    const std::vector<ExportConflictRow> rows = FindExportConflicts(exportPath, plan);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fileName, "differs.gdtf");
    EXPECT_EQ(rows[0].existingPath, PathToUtf8String(out / "differs.gdtf"));
    EXPECT_EQ(rows[0].newSource, differs);
    // Replacing the existing file is what a new row proposes until the user changes it.
    EXPECT_TRUE(rows[0].useNew);

    // Keeping the existing file: unchanged, still named and counted.
    std::vector<ExportConflictRow> kept = rows;
    kept[0].useNew = false;
    const ExportConflictDecisions decisions = DecisionsFromRows(kept);
    const FixtureDictionary dictionary = {{"D", Entry(differs)}, {"E", Entry(equal)}};
    DictionaryExportReport report;
    ASSERT_TRUE(WriteFixturesDictionaryExportFile(exportPath, dictionary, true, &plan, decisions, report));
    EXPECT_EQ(ReadFileBytes(out / "differs.gdtf"), "old");
    // With a decision to keep, the entry refers to the plain name and so to the old content; no
    // hashed name is made for the new one.
    EXPECT_EQ(Entries()["D"]["file"], "differs.gdtf");
    EXPECT_EQ(report.copied_assets, 2u);
    // Using the new one replaces it.
    ASSERT_TRUE(
        WriteFixturesDictionaryExportFile(exportPath, dictionary, true, &plan, DecisionsFromRows(rows), report));
    EXPECT_EQ(ReadFileBytes(out / "differs.gdtf"), "new");
}

TEST_F(DictionaryExportTest, ConflictRowsAreSortedAndALaterRowOfANameDecides) {
    for (const char* name : {"b.gdtf", "a.gdtf"}) {
        ASSERT_TRUE(WriteFileBytes(out / name, "old"));
    }
    // The plan lists b before a, so the sorted rows cannot be an accident of the input order.
    const ExportFilePlan plan({Source("b.gdtf", "b"), Source("a.gdtf", "a")}, DictionaryPage::Fixtures);
    std::vector<ExportConflictRow> rows = FindExportConflicts(exportPath, plan);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].fileName, "a.gdtf");
    EXPECT_EQ(rows[1].fileName, "b.gdtf");
    // The row found for a.gdtf says use the new file and this later one says keep, so the decision
    // for that name has to end as false.
    rows.push_back(ExportConflictRow{"a.gdtf", "", "", false});
    EXPECT_FALSE(DecisionsFromRows(rows).useNewByFileName.at("a.gdtf"));
    EXPECT_TRUE(DecisionsFromRows(rows).accepted);
}

TEST(DictionaryExportTexts, ReferenceCheckAndItsQuestion) {
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "here.gdtf", "x"));
    // Twelve entries in total: one whose file exists, one without a path and ten pointing to files
    // that are not there. An empty path counts as missing.
    DictionaryFileList files = {{"Here", PathToUtf8String(dir / "here.gdtf")}, {"No path", ""}};
    for (int i = 0; i < 10; ++i) {
        files.emplace_back("M" + std::to_string(i), "/gone/m" + std::to_string(i) + ".gdtf");
    }
    const DictionaryFileReferenceCheck check = CheckDictionaryFileReferences(files);
    EXPECT_EQ(check.total_entries, 12u);
    EXPECT_EQ(check.entries_with_file, 1u);
    EXPECT_EQ(check.entries_missing_file, 11u);
    // Eleven are missing but ten names are kept: "No path" and m0 to m8. The eleventh, m9, turns
    // into the "..." line of the message.
    ASSERT_EQ(check.missing_files.size(), 10u);
    // Without a path there is no file name to show, so the name of the entry stands in for it.
    EXPECT_EQ(check.missing_files[0], "No path");
    EXPECT_EQ(check.missing_files[1], "m0.gdtf");
    const std::string text = FormatReferencesOnlyMessage(check);
    EXPECT_EQ(
        text.rfind("Found file references in the loaded dictionary.\n\nTotal entries: 12\n"
                   "Entries with file found: 1\nEntries with missing file: 11\nMissing files:\n- No path\n- m0.gdtf",
                   0),
        0u)
        << text;
    EXPECT_NE(text.find("\n- m8.gdtf\n- ...\n\nDo you want to export references only?"), std::string::npos) << text;

    files.erase(files.begin() + 1);  // ten missing: all listed, no "..."
    EXPECT_EQ(FormatReferencesOnlyMessage(CheckDictionaryFileReferences(files)).find("..."), std::string::npos);
    // With nothing missing, the "Missing files:" heading goes away together with its list.
    EXPECT_EQ(FormatReferencesOnlyMessage(CheckDictionaryFileReferences(DictionaryFileList{})),
              "Found file references in the loaded dictionary.\n\nTotal entries: 0\nEntries with file found: 0\n"
              "Entries with missing file: 0\n\nDo you want to export references only?");
}

TEST(DictionaryExportTexts, SnapshotMessageListsFiveMissingAssets) {
    DictionaryExportReport report;
    report.copied_assets = 3;
    report.missing_assets = 7;
    for (int i = 1; i <= 7; ++i) {
        report.missing_assets_list.push_back("E" + std::to_string(i) + " -> /x" + std::to_string(i));
    }
    const std::string first = "Fixtures dictionary snapshot exported successfully.";
    // Without copying, the counts and the list stay out of the message even though the report
    // holds them.
    EXPECT_EQ(FormatSnapshotExportMessage(first, false, report), first);
    EXPECT_EQ(FormatSnapshotExportMessage(first, true, report),
              first + "\nCopied assets: 3\nMissing assets: 7\n- E1 -> /x1\n- E2 -> /x2\n- E3 -> /x3\n- E4 -> /x4"
                      "\n- E5 -> /x5");
    // The list still has seven items, so the count alone decides whether the missing part is
    // shown.
    report.missing_assets = 0;
    EXPECT_EQ(FormatSnapshotExportMessage(first, true, report), first + "\nCopied assets: 3");
}

}  // namespace
