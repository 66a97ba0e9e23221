// The check of an import file's references before it is applied, the
// reading of the file and the texts of the questions.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/path_utils.h"
#include "core/dictionaries/dictionary_file.h"
#include "core/dictionaries/dictionary_import_check.h"
#include "core/dictionaries/dictionary_import_references.h"
#include "dictionary_test_library.h"

namespace fs = std::filesystem;
using testsupport::WriteFileBytes;
using namespace std::string_literals;

namespace {

class ImportCheckTest : public dictionarytest::DictionaryLibraryTest {
protected:
    fs::path importFolder = dir / "import";
    // The stem "shared" matters: the tests below put a packed file into "shared_assets" beside
    // this file, so the name of that folder follows from the name of the import file. Renaming one
    // without the other makes the packed references missing.
    fs::path importPath = importFolder / "shared.json";

    // Takes the entries as raw JSON text, so a test can write entries of odd shapes exactly as
    // they stand. A failed write is reported with EXPECT_TRUE because the ASSERT macros return
    // without a value and cannot be used in a function that returns one. The returned path is the
    // UTF-8 text that the checks take.
    std::string WriteImport(const std::string& type, const std::string& entries) {
        EXPECT_TRUE(WriteFileBytes(importPath, dictionarytest::DictionaryText(type, entries)));
        return PathToUtf8String(importPath);
    }
    // One byte is enough: a reference counts as found although the file holds no real fixture
    // data. A failing ASSERT here leaves only this helper, the calling test goes on.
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
    // The parser is strict: a trailing comma and a comment are refused just like an empty file.
    // The empty file counts as a parse failure and not as a file that could not be opened.
    for (const Case& c :
         {Case{"{\"a\": 1}", true}, Case{"{\"a\": 1,}", false}, Case{"// note\n{}", false}, Case{"", false}}) {
        ASSERT_TRUE(WriteFileBytes(importPath, c.text));
        // The string is shared by all rounds. Without the clearing, a message left by the previous
        // case could satisfy the prefix check of a case that sets none.
        error.clear();
        const auto root = ReadImportJsonFile(PathToUtf8String(importPath), error);
        EXPECT_EQ(root.has_value(), c.parses) << c.text;
        if (!c.parses) {
            // Searching backwards from position 0 can match at the very start only, so this is a
            // prefix test. The size check after it demands that some detail from the parser
            // follows the prefix.
            EXPECT_EQ(error.rfind("Failed to parse JSON: ", 0), 0u) << error;
            EXPECT_GT(error.size(), std::string("Failed to parse JSON: ").size());
        }
    }
}

TEST_F(ImportCheckTest, ReferencesAreLookedForBesideInAssetsAndInTheLibrary) {
    // One file for each place of the look-up: beside the import file, in its "_assets" folder and
    // in the user's library. "Known" asks for "elsewhere/known.gdtf" but the file lies directly in
    // the library's folder, so the library is searched by the file name without its folders.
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
    // Five of the eight entries carry a reference: Beside, Packed, Known, Both and ByPath. "Bare"
    // is a plain string, "NoFile" has neither member and "Empty" holds an empty text, so these
    // three enter none of the counts. Found and missing add up to checked: 4 + 1 = 5.
    EXPECT_EQ(check.checked_entries, 5u);
    EXPECT_EQ(check.found_entries, 4u);
    EXPECT_EQ(check.missing_entries, 1u);
    // "file" decides even when "path" would be found.
    EXPECT_EQ(check.missing_examples, (std::vector<std::string>{"Both -> gone.gdtf"}));
    EXPECT_EQ(check.outside_entries, 0u);

    EXPECT_EQ(ResolveImportedFilePath(importPath, "packed.gdtf"), importFolder / "shared_assets/packed.gdtf");
    // A reference found nowhere still resolves to a path, the one beside the import file, so a
    // caller has to test for existence itself. An absolute reference is kept unchanged, even
    // though this one does not exist either.
    EXPECT_EQ(ResolveImportedFilePath(importPath, "nowhere.gdtf"), importFolder / "nowhere.gdtf");
    EXPECT_EQ(ResolveImportedFilePath(importPath, "/abs/x.gdtf"), fs::path("/abs/x.gdtf"));
}

TEST_F(ImportCheckTest, SevenMissingReferencesKeepFiveExamplesInCheckOrder) {
    std::string entries = "{";
    for (int i = 1; i <= 7; ++i) {
        // Builds {"T1": {"file": "m1.gdtf"},"T2": ...} with a comma before every entry but the
        // first. Single digits keep the order of the text and the sorted order of the names the
        // same, so the expected examples hold for both.
        entries += std::string(i > 1 ? "," : "") + "\"T" + std::to_string(i) + "\": {\"file\": \"m" +
                   std::to_string(i) + ".gdtf\"}";
    }
    const ImportReferenceCheck check = CheckFixturesImportReferences(WriteImport("fixtures", entries + "}"));
    // The count goes on after the list of examples is full: seven missing, five named.
    EXPECT_EQ(check.missing_entries, 7u);
    EXPECT_EQ(check.missing_examples, (std::vector<std::string>{"T1 -> m1.gdtf", "T2 -> m2.gdtf", "T3 -> m3.gdtf",
                                                                "T4 -> m4.gdtf", "T5 -> m5.gdtf"}));
    const std::string text = FormatUnresolvedReferencesMessage(check);
    // The full text is compared, so it also fixes what is left out: nothing hints at the two
    // unnamed entries beyond the count of 7, and the line about outside references does not appear
    // while their count is 0.
    EXPECT_EQ(text, "Some imported file references could not be resolved before applying:\n\n"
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
    // In the combined file the fixtures are an object with two entries, which gives 2. The trusses
    // are an array of three elements, of which only the first has a name. The nameless object and
    // the number 7 are passed over, which gives 1.
    const Case cases[] = {
        {"fixtures", R"({"A": {"file": "a.gdtf"}})", 1, 0},
        {"trusses", R"({"A": {"file": "a.gdtf"}})", 0, 1},
        {"combined", R"({"fixtures": {"A": {"file": "a.gdtf"}, "B": {"file": "b.gdtf"}},
                         "trusses": [{"name": "T", "file": "t.gdtf"}, {"file": "no name.gdtf"}, 7]})",
         2, 1},
    };
    // Both checks run on the same file. For a single-type file the check of the other type gives 0
    // instead of counting foreign entries, so A is never counted for both.
    for (const Case& c : cases) {
        const std::string path = WriteImport(c.type, c.entries);
        EXPECT_EQ(CheckFixturesImportReferences(path).checked_entries, c.fixturesChecked) << c.type;
        EXPECT_EQ(CheckTrussesImportReferences(path).checked_entries, c.trussesChecked) << c.type;
    }
    // A file that does not parse gives a check without entries and no exception. The check returns
    // no error text, so a caller that needs the reason has to get it from the reading of the file.
    ASSERT_TRUE(WriteFileBytes(importPath, "not json"));
    EXPECT_EQ(CheckFixturesImportReferences(PathToUtf8String(importPath)).checked_entries, 0u);
    // A check with all counts at zero asks no question.
    EXPECT_FALSE(NeedsUnresolvedReferencesPrompt(ImportReferenceCheck{}));
}

TEST_F(ImportCheckTest, ReferencesThatPointAnywhereOnTheDiskAreCounted) {
    // The import file lies in dir/import, so "../secret.gdtf" leads to this file. It exists on
    // purpose: a reference that leaves the folder has to be counted as outside even when it could
    // be found.
    Touch(dir / "secret.gdtf");
    Touch(writable / "fixtures/ours.gdtf");
    struct Case {
        std::string reference;
        bool outside;
    };
    // What counts is where the path ends up, not how it begins. In "sub/../../secret.gdtf" the
    // first ".." only undoes "sub" and the second one leaves the import folder. The absolute path
    // through "fixtures/../.." begins with the library's folder but climbs out of it, so comparing
    // the beginnings of the texts would accept it wrongly. A backslash separates folders just as a
    // slash does.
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
        // Built as a JSON value and dumped so that backslashes are escaped. Pasted into the text
        // as it is, ..\secret.gdtf would hold the escape \s, which JSON does not know, and the
        // file would fail to parse.
        const std::string path = WriteImport("fixtures", nlohmann::json{{"A", {{"file", c.reference}}}}.dump());
        const ImportReferenceCheck check = CheckFixturesImportReferences(path);
        EXPECT_EQ(check.outside_entries, c.outside ? 1u : 0u) << c.reference;
        // Either reason is enough for a question. No file is made for "beside.gdtf" and
        // "sub/beside.gdtf", so these two ask because they are missing, while "ours.gdtf" lies in
        // the library, is found and asks nothing.
        EXPECT_EQ(NeedsUnresolvedReferencesPrompt(check), c.outside || check.missing_entries > 0) << c.reference;
        if (c.outside) {
            // The leading line break makes sure that the count stands at the start of a line of
            // its own. Without outside references the word must not occur anywhere in the text.
            EXPECT_NE(FormatUnresolvedReferencesMessage(check).find("\nabsolute or outside references: 1"),
                      std::string::npos);
        } else {
            EXPECT_EQ(FormatUnresolvedReferencesMessage(check).find("outside"), std::string::npos);
        }
    }
}

// The check as it reads the whole document: parsed, validated, then each
// entry of the type's container counted.
struct CheckOutcome {
    // Stays false when the file is refused. Then `error` tells why and the counts of `check` are
    // still zero.
    bool read = false;
    std::string error;
    ImportReferenceCheck check;
};

// The reference result for the comparisons below. Reading and validation write to the same
// `error`, and the second step runs only if the first succeeded, so the text left there belongs to
// the step that failed.
CheckOutcome CheckThroughDocument(const std::string& path, const std::string& type, const fs::path& library) {
    CheckOutcome outcome;
    const std::optional<nlohmann::json> root = ReadImportJsonFile(path, outcome.error);
    // `entries` points into `root`, so `root` has to live until the loops are done.
    const nlohmann::json* entries = root ? GetDictionaryEntriesForType(*root, type, outcome.error) : nullptr;
    if (!entries) {
        return outcome;
    }
    outcome.read = true;
    const ImportReferenceContext context{PathFromUtf8(path), library};
    // A JSON object keeps its members sorted by name and holds the last of repeated ones, so this
    // loop runs in name order and not in file order. An array keeps the order of the file, and two
    // elements of the same name are both counted. The streamed reading has to reproduce both.
    if (entries->is_object()) {
        for (auto it = entries->begin(); it != entries->end(); ++it) {
            CountImportEntryReference(outcome.check, context, it.key(), it.value());
        }
    } else {
        for (const nlohmann::json& element : *entries) {
            // An element without a string as its name is left out: a number, a nested array, or an
            // object whose "name" is 3.
            const auto name = element.is_object() ? element.find("name") : element.end();
            if (element.is_object() && name != element.end() && name->is_string()) {
                CountImportEntryReference(outcome.check, context, name->get<std::string>(), element);
            }
        }
    }
    return outcome;
}

// Needs two calls for one outcome: the first gives the verdict and the error text, the second
// takes the path again and gives the counts. The file must not change between them.
CheckOutcome CheckStreamed(const std::string& path, const std::string& type, const fs::path& library) {
    CheckOutcome outcome;
    std::vector<ImportEntryReference> references;
    outcome.read = ReadImportEntryReferences(path, type, references, outcome.error);
    outcome.check = CheckImportReferences(path, type, library);
    return outcome;
}

// Puts the whole outcome into one line, so that a single comparison covers verdict, counts and
// examples and a failure prints both sides in full. Three entries with one missing give "read
// checked 3 found 2 missing 1 outside 0 | A -> m1.gdtf". The error text is part of it only for a
// refused file.
std::string Describe(const CheckOutcome& o) {
    std::string text = (o.read ? "read" : "not read: " + o.error) + " checked " +
                       std::to_string(o.check.checked_entries) + " found " + std::to_string(o.check.found_entries) +
                       " missing " + std::to_string(o.check.missing_entries) + " outside " +
                       std::to_string(o.check.outside_entries);
    for (const std::string& example : o.check.missing_examples) {
        text += " | " + example;
    }
    return text;
}

// The streamed reading of an import file gives the check, and for a file it
// refuses the error text, that the parsed document gives: entry order and
// repeated names, members that are no strings, arrays, combined roots, and
// every kind of broken file.
TEST_F(ImportCheckTest, StreamedReadingChecksAsTheParsedDocumentDoes) {
    Touch(importFolder / "a.gdtf");
    Touch(importFolder / "shared_assets/b.gdtf");
    Touch(writable / "fixtures/lib.gdtf");
    Touch(writable / "trusses/lib.gdtf");
    // The target of a link need not exist when the link is made, so this one leads nowhere.
    fs::create_symlink(importFolder / "nowhere.gdtf", importFolder / "dangling.gdtf");
    // Both types are checked against this one folder. The comparison only needs both readings to
    // get the same library.
    const fs::path library = writable / "fixtures";
    const std::string absolute = PathToUtf8String(importFolder / "a.gdtf");

    const auto root = [](const std::string& type, const std::string& entries) {
        return dictionarytest::DictionaryText(type, entries);
    };
    struct Case {
        const char* what;
        // A string with a length and not a plain pointer: one case has a NUL byte in the middle
        // and is written with the s suffix, and a pointer would end the text there.
        std::string text;
    };
    // No expected counts stand here, they come from the parsed document. For the repeated names it
    // keeps the last value of each: W with m5.gdtf, X with m3.gdtf, Y with m2.gdtf and Z as the
    // number 7, which names no file. So three entries are checked, in the order W, X, Y, although
    // X comes first in the file. A streamed reading that counted entries as they pass would report
    // m1.gdtf and m4.gdtf too. A new case needs only a name and its text.
    const std::vector<Case> cases = {
        {"file and path variants",
         root("fixtures", R"({"M": {"file": "m1.gdtf"}, "B": {"file": "a.gdtf"}, "A": {"path": "b.gdtf"},
             "C": {"file": 5, "path": "lib.gdtf"}, "D": {"file": "", "path": "a.gdtf"}, "E": "a.gdtf",
             "F": {"file": {"x": "y"}, "path": "m2.gdtf"}, "G": {"mode": "M"}, "H": [1, {"file": "m3.gdtf"}],
             "I": null, "J": {"file": "dangling.gdtf"}, "K": {"nested": {"file": "m4.gdtf"}},
             "L": {"file": "../m5.gdtf"}, "R": {"file": "a.gdtf/m8.gdtf"}, "N": {"file": "/nowhere/m6.gdtf"}, "O": {"file": ")" +
                              absolute + R"("}, "P": {"path": "sub/../../m7.gdtf"}, "Q": {"file": "x\\lib.gdtf"}})")},
        {"repeated names: the last one counts",
         root("fixtures", R"({"X": {"file": "m1.gdtf"}, "Y": {"file": "m2.gdtf"}, "X": {"file": "m3.gdtf"},
             "Z": {"file": "m4.gdtf"}, "Z": 7, "W": 1, "W": {"path": "m5.gdtf"}})")},
        {"repeated members of an entry", root("fixtures", R"({"X": {"file": "m1.gdtf", "file": "m2.gdtf"},
             "Y": {"file": "m1.gdtf", "file": 3, "path": "m3.gdtf"}, "Z": {"path": "m4.gdtf", "path": [], "file": "m5"}})")},
        {"names out of order, non-ASCII and NUL",
         root("fixtures", R"({"\u00e9": {"file": "m1"}, "Z": {"file": "m2"}, "a": {"file": "m3"},
             "\u0000x": {"file": "m4"}, "A": {"file": "m5"}, "": {"file": "m6"}, "Zz": {"file": "m7"}})")},
        {"array entries",
         root("fixtures", R"([{"name": "Z", "file": "m1"}, {"file": "m2"}, {"name": 3, "file": "m3"}, 7,
             {"name": "A", "path": "m4"}, {"name": "A", "file": "m5"}, {"name": "N", "name": 5, "file": "m6"},
             [{"name": "in", "file": "m7"}], {"name": "B", "file": "a.gdtf"}, {"name": "C", "file": ""},
             {"name": "D", "name": "E", "file": "m8"}])")},
        {"combined", root("combined", R"({"trusses": [{"name": "T", "file": "t1.gtruss"}, {"name": "L",
             "file": "lib.gdtf"}], "fixtures": {"F": {"file": "m1"}, "G": {"file": "a.gdtf"}}, "other": {"H": {"file": "m2"}}})")},
        {"combined, repeated members",
         root("combined",
              R"({"fixtures": {"F": {"file": "m1"}}, "trusses": 5, "fixtures": [{"name": "G", "file": "m2"}],
             "trusses": {"T": {"file": "m3"}}})")},
        {"repeated entries", R"({"entries": {"fixtures": {"A": {"file": "m1"}}}, "kind": "corvalume.dictionary",
             "schema_version": 1, "dictionary_type": "combined", "entries": {"fixtures": {"B": {"file": "m2"}},
             "trusses": {}}})"},
        {"entries named after the types in a single-type file",
         root("fixtures", R"({"fixtures": {"file": "m1", "Sub": {"file": "m2"}}, "trusses": {"path": "m3",
             "file": {"file": "m4"}}, "Z": {"file": "m5"}})")},
        {"members before the kind, repeated and unknown",
         R"({"entries": {"A": {"file": "m1"}}, "extra": {"entries": {"B": {"file": "m2"}}}, "kind": 5,
             "kind": "corvalume.dictionary", "dictionary_type": "trusses", "schema_version": 1,
             "dictionary_type": "fixtures"})"},
        {"deep values inside an entry",
         root("fixtures", R"({"X": {"file": "m1", "extra": [[[{"file": "zz"}]]], "deep": {"a": {"b": {"c": []}}}}})")},
        {"empty containers", root("fixtures", "{}")},
        {"empty array", root("trusses", "[]")},
        {"empty file", ""},
        {"blanks only", "  \n "},
        {"unclosed root", R"({"kind": "corvalume.dictionary")"},
        {"root is an array", "[]"},
        {"root is a string", R"("text")"},
        {"root is a number", "1"},
        {"text after the root", root("fixtures", "{}") + " x"},
        {"second root", root("fixtures", "{}") + " {}"},
        {"comment", "// note\n" + root("fixtures", "{}")},
        {"trailing comma", root("fixtures", R"({"A": {"file": "m1"},})")},
        {"invalid UTF-8", root("fixtures", "{\"A\": {\"file\": \"m\xc3\"}}")},
        {"number too large", root("fixtures", R"({"A": {"file": "m1", "size": 1e999}})")},
        {"NUL byte", root("fixtures", "{\"A\": {\"file\": \"m1\"}\0}"s)},
        {"broken after the entries", root("fixtures", R"({"A": {"file": "m1"}})") + "}"},
        {"wrong kind", R"({"kind": "other", "schema_version": 1, "dictionary_type": "fixtures", "entries": {}})"},
        {"kind no string", R"({"kind": ["corvalume.dictionary"], "schema_version": 1, "dictionary_type": "fixtures",
             "entries": {}})"},
        {"no kind", R"({"schema_version": 1, "dictionary_type": "fixtures", "entries": {}})"},
        {"no version", R"({"kind": "corvalume.dictionary", "dictionary_type": "fixtures", "entries": {}})"},
        {"version 1.0", R"({"kind": "corvalume.dictionary", "schema_version": 1.0, "dictionary_type": "fixtures",
             "entries": {}})"},
        {"version text", R"({"kind": "corvalume.dictionary", "schema_version": "1", "dictionary_type": "fixtures",
             "entries": {}})"},
        {"version 2", R"({"kind": "corvalume.dictionary", "schema_version": 2, "dictionary_type": "fixtures",
             "entries": {}})"},
        {"version -1", R"({"kind": "corvalume.dictionary", "schema_version": -1, "dictionary_type": "fixtures",
             "entries": {}})"},
        {"version object", R"({"kind": "corvalume.dictionary", "schema_version": {"v": 1}, "dictionary_type":
             "fixtures", "entries": {}})"},
        {"unknown type", root("other", "{}")},
        {"type no string", R"({"kind": "corvalume.dictionary", "schema_version": 1, "dictionary_type": 1,
             "entries": {}})"},
        {"no type", R"({"kind": "corvalume.dictionary", "schema_version": 1, "entries": {}})"},
        {"no entries", R"({"kind": "corvalume.dictionary", "schema_version": 1, "dictionary_type": "fixtures"})"},
        {"entries a string", root("fixtures", R"("m1")")},
        {"entries null", root("fixtures", "null")},
        {"combined entries an array", root("combined", R"([{"name": "A", "file": "m1"}])")},
        {"combined without the type", root("combined", R"({"other": {}})")},
        {"combined type a string", root("combined", R"({"fixtures": "m1", "trusses": null})")},
    };
    const std::string path = PathToUtf8String(importPath);
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileBytes(importPath, c.text));
        // Each text is read as both types, so every single-type file is also read once as the
        // wrong type, and the refusals have to agree as well.
        for (const std::string type : {"fixtures", "trusses"}) {
            // All cases share the comparison below, so without this trace a failure would not tell
            // which text and type it belongs to.
            SCOPED_TRACE(std::string(c.what) + ", " + type);
            const CheckOutcome expected = CheckThroughDocument(path, type, library);
            const CheckOutcome streamed = CheckStreamed(path, type, library);
            EXPECT_EQ(Describe(streamed), Describe(expected));
        }
    }
    // The second path is a folder. On some systems it can be opened like a file and fails only
    // when it is read, which is another way to fail than that of the absent file.
    for (const fs::path& unreadable : {dir / "absent.json", importFolder}) {
        SCOPED_TRACE(PathToUtf8String(unreadable));
        const std::string text = PathToUtf8String(unreadable);
        EXPECT_EQ(Describe(CheckStreamed(text, "fixtures", library)),
                  Describe(CheckThroughDocument(text, "fixtures", library)));
    }
}

// With many references the import folder is listed once instead of asked
// per reference: files, folders, links (also broken or looping ones), names
// in sub-folders and in "_assets" still count as the look-up of each counts
// them.
TEST_F(ImportCheckTest, ManyReferencesAreCheckedAsOneByOne) {
    const fs::path library = writable / "fixtures";
    Touch(importFolder / "target.gdtf");
    // A folder whose name looks like that of a fixture file, for the references of kind 6.
    fs::create_directories(importFolder / "folder.gdtf");
    nlohmann::json entries = nlohmann::json::object();
    // The remainder by 8 picks the kind, so 400 entries give 50 of each. The number in the name
    // keeps the files apart: i = 13 gives "kind5_13.gdtf", which is put into the library.
    for (int i = 0; i < 400; ++i) {
        const std::string n = std::to_string(i);
        std::string reference = "kind" + std::to_string(i % 8) + "_" + n + ".gdtf";
        switch (i % 8) {
        case 0:
            Touch(importFolder / reference);
            break;
        case 1:
            fs::create_symlink(importFolder / "target.gdtf", importFolder / reference);
            break;
        case 2:
            // "gone.gdtf" is never made, so these 50 links are broken.
            fs::create_symlink(importFolder / "gone.gdtf", importFolder / reference);
            break;
        case 3:
            Touch(importFolder / "shared_assets" / reference);
            break;
        case 4:
            // The file is made before "sub/" is put in front of the reference. The other way round
            // it would land in "sub/sub".
            Touch(importFolder / "sub" / reference);
            reference = "sub/" + reference;
            break;
        case 5:
            Touch(library / reference);
            break;
        case 6:
            // Kind 6 is split into 25 and 25: i = 6 names the folder itself, while i = 14 gives
            // "target.gdtf/kind6_14.gdtf", a path that leads through a plain file and therefore
            // cannot exist.
            reference = i % 16 == 6 ? "folder.gdtf" : "target.gdtf/" + reference;
            break;
        default:
            break;  // missing
        }
        entries["T" + n] = {{"file", reference}};
    }
    ASSERT_TRUE(WriteFileBytes(importPath, BuildDictionaryRootJson("fixtures", entries).dump()));
    const std::string path = PathToUtf8String(importPath);
    const CheckOutcome expected = CheckThroughDocument(path, "fixtures", library);
    EXPECT_EQ(expected.check.checked_entries, 400u);
    EXPECT_EQ(expected.check.missing_entries, 50u + 50u / 2);
    EXPECT_EQ(Describe(CheckStreamed(path, "fixtures", library)), Describe(expected));

    // A link that points at itself makes the look-up throw: so does the check.
    fs::create_symlink(importFolder / "loop.gdtf", importFolder / "loop.gdtf");
    // Replaces the reference of T0 and leaves the other 399 entries, so the import stays a large
    // one when it meets the loop.
    entries["T0"] = {{"file", "loop.gdtf"}};
    ASSERT_TRUE(WriteFileBytes(importPath, BuildDictionaryRootJson("fixtures", entries).dump()));
    EXPECT_THROW(CheckThroughDocument(path, "fixtures", library), fs::filesystem_error);
    EXPECT_THROW(CheckImportReferences(path, "fixtures", library), fs::filesystem_error);
}

TEST(ImportPolicyTexts, DescriptionsAndConfirmation) {
    // The policy is a plain number here. 3 and -1 lie just outside both ends of the known range
    // from 0 to 2 and get a text instead of failing.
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
    // Only two members are set, so the zeros in the expected text show that the other counts start
    // at zero. "errors: 1" is the length of the list, whose texts follow below it.
    DictionaryImportSummary preview;
    preview.added_count = 2;
    preview.errors = {"boom"};
    EXPECT_EQ(FormatImportConfirmation(1, preview),
              "Policy:\nAddAndOverwrite: insert new keys and overwrite matches\n\nPreview summary:\n"
              "added_count: 2\noverwritten_count: 0\nskipped_count: 0\nmissing_files_count: 0\nerrors: 1\n- boom"
              "\n\nApply import?");
}

}  // namespace
