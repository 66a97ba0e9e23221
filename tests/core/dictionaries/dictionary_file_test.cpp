/*
 * Writes small dictionary files into temporary folders, reads them back and compares the resulting
 * entries, error texts and warnings. A read passes from the raw bytes through the JSON parser and
 * the checks of the root to the single entries, whose names, colours and file references are then
 * normalised, resolved and matched with one another. A failure at any of these steps gives an
 * empty optional and a text in the error argument, while milder trouble gives a dictionary and a
 * warning. The later tests call the matching helpers, the JSON output and the backup functions
 * directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/logger.h"
#include "core/base/text_caps.h"
#include "core/dictionaries/dictionary_file.h"
#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Wraps the given entries in an otherwise valid root, so that a case fails for its own flaw and
// not for a header member. Both arguments are pasted in unescaped, and entries has to be JSON text
// itself.
std::string Root(const std::string& type, const std::string& entries) {
    return R"({"kind": "corvalume.dictionary", "schema_version": 1, "dictionary_type": ")" + type +
           R"(", "entries": )" + entries + "}";
}

}  // namespace

TEST(DictionaryFileReader, FailuresGiveTheExactTextAndNoDictionary) {
    // The label names the case in a failure; error is the complete text expected, not a part of
    // it.
    struct Case {
        std::string label;
        std::string text;
        std::string error;
    };
    // A member that is absent or of the wrong type gets a "missing or invalid" text, while a
    // string with the wrong value gets "invalid". Values are compared with case, and 1.0 is no
    // integer to the JSON library. One bad entry refuses the whole dictionary, as the colour case
    // with a good entry "A" shows. A numeric file does not count as a file, and array elements
    // need "name" in exactly this spelling. Array positions count from zero, so entries[1] is the
    // second element.
    const std::vector<Case> cases = {
        {"array root", "[]", "root must be a JSON object"},
        {"kind missing", R"({"schema_version": 1, "dictionary_type": "fixtures", "entries": {}})",
         "missing or invalid 'kind' (expected string 'corvalume.dictionary')"},
        {"kind not a string", R"({"kind": 1, "schema_version": 1, "dictionary_type": "fixtures", "entries": {}})",
         "missing or invalid 'kind' (expected string 'corvalume.dictionary')"},
        {"kind in other case",
         R"({"kind": "Corvalume.Dictionary", "schema_version": 1, "dictionary_type": "fixtures", "entries": {}})",
         "invalid 'kind' (expected 'corvalume.dictionary')"},
        {"schema 1.0",
         R"({"kind": "corvalume.dictionary", "schema_version": 1.0, "dictionary_type": "fixtures", "entries": {}})",
         "missing or invalid 'schema_version' (expected integer)"},
        {"schema text",
         R"({"kind": "corvalume.dictionary", "schema_version": "1", "dictionary_type": "fixtures", "entries": {}})",
         "missing or invalid 'schema_version' (expected integer)"},
        {"schema 2",
         R"({"kind": "corvalume.dictionary", "schema_version": 2, "dictionary_type": "fixtures", "entries": {}})",
         "unsupported 'schema_version' (expected 1)"},
        {"type missing", R"({"kind": "corvalume.dictionary", "schema_version": 1, "entries": {}})",
         "missing or invalid 'dictionary_type' (expected fixtures/trusses/combined)"},
        {"type Fixtures", Root("Fixtures", "{}"), "invalid 'dictionary_type' (expected fixtures/trusses/combined)"},
        {"entries missing", R"({"kind": "corvalume.dictionary", "schema_version": 1, "dictionary_type": "fixtures"})",
         "missing required 'entries'"},
        {"entries text", Root("fixtures", R"("x")"), "invalid 'entries' (expected object or array)"},
        {"trusses root", Root("trusses", "{}"), "dictionary_type mismatch (expected 'fixtures')"},
        {"combined array", Root("combined", "[]"), "combined dictionaries require 'entries' to be an object"},
        {"combined without fixtures", Root("combined", R"({"trusses": {}})"),
         "combined dictionary is missing entries for 'fixtures'"},
        {"combined fixtures text", Root("combined", R"({"fixtures": "x"})"),
         "combined entries for 'fixtures' must be object or array"},
        {"colour of four digits", Root("fixtures", R"({"A": {"file": "/a.gdtf"}, "X": {"color": "#F00F"}})"),
         "Invalid entry 'X': color must be #RRGGBB when provided"},
        {"colour not hexadecimal", Root("fixtures", R"({"X": {"color": "#GG0000"}})"),
         "Invalid entry 'X': color must be #RRGGBB when provided"},
        {"only imported_at", Root("fixtures", R"({"X": {"imported_at": "2024-01-01T00:00:00Z"}})"),
         "Invalid entry 'X': entry object must include at least one of file/path/mode/category/color"},
        {"only sha256 and a numeric file", Root("fixtures", R"({"X": {"sha256": "ab", "file": 3}})"),
         "Invalid entry 'X': entry object must include at least one of file/path/mode/category/color"},
        {"entry number", Root("fixtures", R"({"X": 5})"), "Invalid entry 'X': entry must be string or object"},
        {"array element not an object", Root("fixtures", R"(["a.gdtf"])"), "entries[0] must be an object"},
        {"array Name instead of name", Root("fixtures", R"([{"name": "A", "mode": "m"}, {"Name": "B", "mode": "m"}])"),
         "entries[1] missing string 'name'"},
        {"array numeric name", Root("fixtures", R"([{"name": 4, "mode": "m"}])"), "entries[0] missing string 'name'"},
        {"array bad colour", Root("fixtures", R"([{"name": "A", "color": "red"}])"),
         "entries[0] color must be #RRGGBB when provided"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The same path is overwritten for each case, so no earlier text is left over.
        const fs::path file = dir / "case.json";
        ASSERT_TRUE(WriteFileBytes(file, c.text));
        std::string error;
        const auto dictionary = ReadFixturesDictionaryFile(file, error);
        EXPECT_FALSE(dictionary.has_value());
        EXPECT_EQ(error, c.error);
    }
}

TEST(DictionaryFileReader, FileLevelOutcomes) {
    TempDir dir;
    std::string error;
    // The three calls differ in what stands at the path: no path at all has its own text, while a
    // missing file and a folder share one.
    EXPECT_FALSE(ReadFixturesDictionaryFile("", error));
    EXPECT_EQ(error, "Dictionary file path is empty");
    EXPECT_FALSE(ReadFixturesDictionaryFile(dir / "missing.json", error));
    EXPECT_EQ(error, "Cannot open dictionary file");
    EXPECT_FALSE(ReadFixturesDictionaryFile(dir.path(), error));
    EXPECT_EQ(error, "Cannot open dictionary file");

    // A file of zero bytes counts as an empty dictionary, not as an error. Blanks alone, tested
    // next, are a parse error.
    ASSERT_TRUE(WriteFileBytes(dir / "empty.json", ""));
    // Clears the text left by the failed reads above, since the check below wants no error from
    // this one.
    error.clear();
    const auto empty = ReadFixturesDictionaryFile(dir / "empty.json", error);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_TRUE(error.empty());

    ASSERT_TRUE(WriteFileBytes(dir / "blanks.json", "   \n\t "));
    EXPECT_FALSE(ReadFixturesDictionaryFile(dir / "blanks.json", error));
    // Only the prefix is fixed; the rest comes from the parser. The size check below makes sure
    // that some detail follows it.
    EXPECT_EQ(error.rfind("Parse error: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("Parse error: ").size());

    // Comments are no part of JSON, and the reader does not make an exception for them.
    ASSERT_TRUE(WriteFileBytes(dir / "comment.json", "// note\n" + Root("fixtures", "{}")));
    EXPECT_FALSE(ReadFixturesDictionaryFile(dir / "comment.json", error));
    EXPECT_EQ(error.rfind("Parse error: ", 0), 0u) << error;

    // Reading ends with the closing brace of the root, so whatever follows is ignored, even an
    // opening brace that is never closed.
    ASSERT_TRUE(WriteFileBytes(dir / "trailing.json", Root("fixtures", R"({"A": {"mode": "m"}})") + " trailing {"));
    const auto trailing = ReadFixturesDictionaryFile(dir / "trailing.json", error);
    ASSERT_TRUE(trailing.has_value());
    EXPECT_EQ(trailing->at("A").mode, "m");
}

TEST(DictionaryFileReader, EntriesAndLooseMemberNames) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "lamp.gdtf", "x"));
    const fs::path file = dir / "dict.json";
    // Member names match without regard to case, blanks, dashes and underscores: "SHA-256" becomes
    // sha256 and "Imported At" importedat. "Colour" keeps its u and so is not taken for color.
    // When file is no string, path is used instead.
    ASSERT_TRUE(WriteFileBytes(file, Root("fixtures", R"({
        "Plain": "lamp.gdtf",
        "Loose": {"File": "lamp.gdtf", "Mode": "Mode 1", "CATEGORY": "Wash", "Imported At": "2024-01-02T03:04:05Z",
                  "SHA-256": "abc", "Colour": "ignored", "Color": " ff 00 aa "},
        "PathOnly": {"file": 12, "path": "lamp.gdtf"},
        "FirstByteOrder": {"File": "/first.gdtf", "file": "/second.gdtf"},
        "Absolute": {"file": "/opt/nowhere/lamp.gdtf"},
        "BlankColour": {"mode": "m", "color": "   "},
        "Unicode": {"category": "Lámpara"},
        "EmptyReference": ""
    })")));
    std::string error;
    const auto dictionary = ReadFixturesDictionaryFile(file, error);
    ASSERT_TRUE(dictionary.has_value()) << error;
    EXPECT_EQ(dictionary->size(), 8u);
    // A relative reference is resolved against the folder of the dictionary file, not against the
    // working directory.
    EXPECT_EQ(dictionary->at("Plain").file, (dir / "lamp.gdtf").string());
    const auto& loose = dictionary->at("Loose");
    EXPECT_EQ(loose.file, (dir / "lamp.gdtf").string());
    EXPECT_EQ(loose.mode, "Mode 1");
    EXPECT_EQ(loose.category, "Wash");
    EXPECT_EQ(loose.imported_at, "2024-01-02T03:04:05Z");
    EXPECT_EQ(loose.sha256, "abc");
    // Blanks are removed, the letters are raised and the missing # is put in front: " ff 00 aa "
    // becomes #FF00AA.
    EXPECT_EQ(loose.color, "#FF00AA");
    EXPECT_EQ(dictionary->at("PathOnly").file, (dir / "lamp.gdtf").string());
    // Both spellings fit "file". Capital F sorts before small f in byte order, so the value of
    // "File" is taken.
    EXPECT_EQ(dictionary->at("FirstByteOrder").file, "/first.gdtf");
    // An absolute path is kept as written, whether or not the file exists.
    EXPECT_EQ(dictionary->at("Absolute").file, "/opt/nowhere/lamp.gdtf");
    // A colour made of blanks means no colour and is not an error, unlike "#F00F" in the failure
    // cases.
    EXPECT_EQ(dictionary->at("BlankColour").color, "");
    EXPECT_EQ(dictionary->at("Unicode").category, "Lámpara");
    // An empty reference names no file (not the dictionary's folder).
    EXPECT_EQ(dictionary->at("EmptyReference").file, "");
}

// A type name (the member's key) and its texts are held to 4 KiB, cut on a
// whole character, with a warning naming the file and where the text stood.
TEST(DictionaryFileReader, OverlongNamesAndTextsAreCutWithAWarning) {
    // In this style the child process runs the test binary again and repeats this test up to the
    // exit statement, instead of going on from a fork. That matters for code that may have threads
    // running, and it means the child writes its own dictionary file first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    // 4095 letters and a character of two bytes make 4097 bytes. A cut at 4096 would split that
    // character, so the name has to end at 4095.
    const std::string name = std::string(kMaxNameTextBytes - 1, 'n') + "\xC3\xA9";
    // Plain letters of one byte each, so this text is cut at exactly 4096 of its 12288 bytes.
    const std::string mode(3 * kMaxNameTextBytes, 'm');
    const fs::path file = dir / "dict.json";
    ASSERT_TRUE(WriteFileBytes(file, Root("fixtures", "{\"" + name + "\": {\"mode\": \"" + mode + "\"}}")));
    std::string error;
    const auto dictionary = ReadFixturesDictionaryFile(file, error);
    ASSERT_TRUE(dictionary.has_value()) << error;
    ASSERT_EQ(dictionary->size(), 1u);
    // The shortened name becomes the key of the entry, so a lookup with the full name would not
    // find it.
    EXPECT_EQ(dictionary->begin()->first, name.substr(0, kMaxNameTextBytes - 1));
    EXPECT_EQ(dictionary->begin()->second.mode, mode.substr(0, kMaxNameTextBytes));
    // In a child process, so that the logger can be drained before exit.
    EXPECT_EXIT(
        {
            std::string childError;
            ReadFixturesDictionaryFile(file, childError);
            Logger::Instance().Shutdown();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[WARN\\] Dictionary dict\\.json: the key of a member at entries is 4097 bytes long; only its first 4095 "
        "bytes are read\\.\n"
        "(.*\n)*\\[WARN\\] Dictionary dict\\.json: the text at entries\\.n{60}\\.\\.\\.\\.mode is 12288 bytes long; "
        "only its "
        "first 4096 bytes are read\\.");
}

TEST(DictionaryFileReader, ArrayAndCombinedContainers) {
    TempDir dir;
    std::string error;
    // "Spot" appears twice. The later element replaces the earlier one, which leaves two entries
    // from three elements.
    ASSERT_TRUE(WriteFileBytes(dir / "array.json", Root("fixtures", R"([
        {"name": "Spot", "mode": "first"},
        {"name": "Wash", "category": "Wash"},
        {"name": "Spot", "mode": "second"}
    ])")));
    const auto array = ReadFixturesDictionaryFile(dir / "array.json", error);
    ASSERT_TRUE(array.has_value()) << error;
    EXPECT_EQ(array->size(), 2u);
    EXPECT_EQ(array->at("Spot").mode, "second");
    EXPECT_EQ(array->at("Wash").category, "Wash");

    // The two sides of a combined file may differ in form: fixtures is an array here and trusses
    // an object.
    ASSERT_TRUE(WriteFileBytes(dir / "combined.json", Root("combined", R"({
        "fixtures": [{"name": "Spot", "mode": "m"}],
        "trusses": {"Box": "box.gdtf"}
    })")));
    const auto combined = ReadFixturesDictionaryFile(dir / "combined.json", error);
    ASSERT_TRUE(combined.has_value()) << error;
    // The trusses side is left out without a message when fixtures are asked for.
    ASSERT_EQ(combined->size(), 1u);
    EXPECT_EQ(combined->at("Spot").mode, "m");

    // The trusses side of the same file, through the shared accessor.
    const json root = json::parse(ReadFileBytes(dir / "combined.json"));
    // The accessor hands back a pointer, null on failure, so the parsed root stays in a variable
    // while the pointer is in use.
    const json* trusses = GetDictionaryEntriesForType(root, "trusses", error);
    ASSERT_NE(trusses, nullptr);
    // This is the text as it stands in the file; unlike the reader, the accessor does not resolve
    // it to a path.
    EXPECT_EQ(trusses->at("Box"), "box.gdtf");
}

TEST(DictionaryFileReader, RelativeReferencesResolveBesideOrInAssets) {
    TempDir dir;
    const fs::path file = dir / "studio.json";
    // The second place to look is a folder named after the dictionary file: studio.json goes with
    // studio_assets. "copied.gdtf" is found there alone, while "both.gdtf" is in both places and
    // must be taken from beside the dictionary.
    ASSERT_TRUE(WriteFileBytes(dir / "studio_assets/copied.gdtf", "x"));
    ASSERT_TRUE(WriteFileBytes(dir / "both.gdtf", "beside"));
    ASSERT_TRUE(WriteFileBytes(dir / "studio_assets/both.gdtf", "assets"));
    ASSERT_TRUE(WriteFileBytes(file, Root("fixtures", R"({
        "InAssets": {"file": "copied.gdtf"},
        "Beside": {"file": "both.gdtf"}
    })")));
    std::string error;
    // Captures the output because finding a file in the second place has to stay silent.
    testing::internal::CaptureStderr();
    auto dictionary = ReadFixturesDictionaryFile(file, error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(dictionary.has_value()) << error;
    EXPECT_EQ(dictionary->at("InAssets").file, (dir / "studio_assets/copied.gdtf").string());
    EXPECT_EQ(dictionary->at("Beside").file, (dir / "both.gdtf").string());

    ASSERT_TRUE(WriteFileBytes(file, Root("fixtures", R"({"Gone": {"file": "gone.gdtf"}})")));
    // Fetching the captured text ended the first capture, so a new one is needed for the second
    // read.
    testing::internal::CaptureStderr();
    dictionary = ReadFixturesDictionaryFile(file, error);
    const std::string warning = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(dictionary.has_value()) << error;
    // When neither place has the file, the entry is kept with the path beside the dictionary, and
    // a warning is given instead of an error.
    EXPECT_EQ(dictionary->at("Gone").file, (dir / "gone.gdtf").string());
    EXPECT_EQ(warning, "Warning: fixtures dictionary entry 'Gone' references missing relative path 'gone.gdtf' "
                       "resolved from '" +
                           file.string() + "'.\n");
}

TEST(DictionaryFileReader, ColoursPropagateOverTheSameFileAndMode) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "lamp.gdtf", "x"));
    // Entries belong together when the file name and the loosely compared mode agree: "Mode 1",
    // "mode_1" and "MODE 1" are one mode, and the folder does not matter. Alpha and Beta bring
    // different colours to this group.
    ASSERT_TRUE(WriteFileBytes(dir / "dict.json", Root("fixtures", R"({
        "Beta": {"file": "lamp.gdtf", "mode": "Mode 1", "color": "#0000ff"},
        "Gamma": {"file": "lamp.gdtf", "mode": "mode_1"},
        "Alpha": {"file": "lamp.gdtf", "mode": "Mode 1", "color": "#ff0000"},
        "OtherMode": {"file": "lamp.gdtf", "mode": "Mode 2", "color": "#00ff00"},
        "ElsewhereSameName": {"file": "/other/lamp.gdtf", "mode": "MODE 1"},
        "NoMode": {"file": "lamp.gdtf", "color": "#111111"}
    })")));
    std::string error;
    const auto dictionary = ReadFixturesDictionaryFile(dir / "dict.json", error);
    ASSERT_TRUE(dictionary.has_value()) << error;
    // Alpha's colour wins although Beta comes first in the text, so the order of names decides and
    // not the order in the file. Beta's own colour is overwritten, and Gamma, which had none,
    // receives it too.
    EXPECT_EQ(dictionary->at("Alpha").color, "#FF0000");
    EXPECT_EQ(dictionary->at("Beta").color, "#FF0000");
    EXPECT_EQ(dictionary->at("Gamma").color, "#FF0000");
    EXPECT_EQ(dictionary->at("ElsewhereSameName").color, "#FF0000");
    EXPECT_EQ(dictionary->at("OtherMode").color, "#00FF00");
    // An entry without a mode does not join the "Mode 1" group, so its own colour stays.
    EXPECT_EQ(dictionary->at("NoMode").color, "#111111");
}

TEST(DictionaryFileHelpers, NormalizeNamesAndColours) {
    // Letters become lower case, and blanks, underscores and dashes are dropped.
    EXPECT_EQ(NormalizeLooseName("Mode 1_A-b"), "mode1ab");
    EXPECT_EQ(NormalizeLooseName(" \t\n\v\f\rImported At"), "importedat");
    // Lowering affects ASCII letters alone, so the two bytes of Ä pass through unchanged. The
    // expected literal is split because b is a hexadecimal digit and would otherwise be read as
    // part of the escape.
    EXPECT_EQ(NormalizeLooseName("ÄB"), "\xC3\x84"
                                        "b");

    // Two kinds of empty result have to be told apart: an empty string is valid and means no
    // colour, while no value means the text was refused.
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    // After blanks are removed, also those between digits, at most one # and exactly six
    // hexadecimal digits may remain. A lone # is refused although blank text is accepted.
    const std::vector<Case> cases = {
        {"#ff00aa", "#FF00AA"}, {"ff00aa", "#FF00AA"},       {" # F F 0 0 a a ", "#FF00AA"}, {"", ""},
        {" \t ", ""},           {"#F00F", std::nullopt},     {"##ff00aa", std::nullopt},     {"#ff00ag", std::nullopt},
        {"#", std::nullopt},    {"#ff00aa00", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormalizeDictionaryColor(c.in), c.out) << "'" << c.in << "'";
    }
}

TEST(DictionaryFileHelpers, LooseMemberLookup) {
    // The first three keys all normalise to "mode". The JSON library keeps object keys sorted, so
    // they are visited in byte order and not as written here.
    const json object = {{"Mode", 3}, {"mode", "m"}, {"MODE", "M"}, {"other", "o"}};
    EXPECT_EQ(GetLooseStringMember(object, "mode"), "M");  // "MODE" < "Mode" < "mode", "Mode" is no string
    EXPECT_EQ(GetLooseStringMember(object, "file"), std::nullopt);
    // Anything but an object gives no value, even an array that contains the wanted name.
    EXPECT_EQ(GetLooseStringMember(json::array({"mode"}), "mode"), std::nullopt);
}

TEST(DictionaryFileHelpers, GdtfMatchingRules) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "a/lamp.gdtf", "x"));
    fs::create_symlink(dir / "a/lamp.gdtf", dir / "link.gdtf");
    const std::string lamp = (dir / "a/lamp.gdtf").string();

    // None of these paths has to exist: backslashes count as separators and "." and ".." are
    // worked out in the text, so both sides become lib/lamp.gdtf.
    EXPECT_TRUE(IsSameGdtfFile("lib/./x/../lamp.gdtf", "lib\\lamp.gdtf"));
    EXPECT_FALSE(IsSameGdtfFile("lib/lamp.gdtf", "lib/Lamp.gdtf"));
    // As text the two paths differ; they are equal because the link leads to the same file on
    // disk.
    EXPECT_TRUE(IsSameGdtfFile(lamp, (dir / "link.gdtf").string()));
    EXPECT_FALSE(IsSameGdtfFile(lamp, (dir / "missing.gdtf").string()));
    // Two empty paths are not the same file, so entries without a file are not matched with one
    // another by this check.
    EXPECT_FALSE(IsSameGdtfFile("", ""));

    EXPECT_TRUE(HasSameFileName("/x/lamp.gdtf", "C:\\y\\lamp.gdtf"));
    EXPECT_FALSE(HasSameFileName("/x/lamp.gdtf", "/x/LAMP.gdtf"));
    // A path ending in a separator has no file name, and two missing names do not count as equal.
    EXPECT_FALSE(HasSameFileName("/x/", "/y/"));
    EXPECT_FALSE(HasSameFileName("", "lamp.gdtf"));

    FixtureDictionaryEntry entry;
    entry.file = "/x/lamp.gdtf";
    entry.mode = "Mode 1";
    // The folders differ and neither file exists, so the equal file name is enough here, together
    // with modes that agree once normalised.
    EXPECT_TRUE(IsSameGdtfAndMode(entry, "/y/lamp.gdtf", "mode_1"));
    EXPECT_FALSE(IsSameGdtfAndMode(entry, "/y/lamp.gdtf", "Mode 2"));
    EXPECT_FALSE(IsSameGdtfAndMode(entry, "/y/other.gdtf", "Mode 1"));
    entry.mode.clear();
    // Two empty modes agree with each other.
    EXPECT_TRUE(IsSameGdtfAndMode(entry, "/x/lamp.gdtf", ""));
}

TEST(DictionaryFileWriter, RootFormAndStoredText) {
    const json entries = {{"Lámpara", {{"mode", "m"}, {"file", "a.gdtf"}}}};
    const json root = BuildDictionaryRootJson("fixtures", entries);
    const std::string text = DumpDictionaryJson(root);
    // The library sorts the keys, so mode and file change places compared with the input.
    // Non-ASCII letters are written as they are, and the text ends without a newline.
    EXPECT_EQ(text, "{\n"
                    "    \"dictionary_type\": \"fixtures\",\n"
                    "    \"entries\": {\n"
                    "        \"Lámpara\": {\n"
                    "            \"file\": \"a.gdtf\",\n"
                    "            \"mode\": \"m\"\n"
                    "        }\n"
                    "    },\n"
                    "    \"kind\": \"corvalume.dictionary\",\n"
                    "    \"schema_version\": 1\n"
                    "}");
    ValidatedDictionaryRoot validated;
    std::string error;
    // The written form has to pass the reader's own check of the root. The parsed JSON is a
    // temporary that is gone after this statement, so the check below reads just the type name.
    ASSERT_TRUE(ValidateDictionaryRoot(json::parse(text), validated, error)) << error;
    EXPECT_EQ(validated.dictionary_type, "fixtures");

    EXPECT_TRUE(HasJsonExtension("a/b.json"));
    // The extension is compared with case, so upper case is not accepted.
    EXPECT_FALSE(HasJsonExtension("a/b.JSON"));
    EXPECT_FALSE(HasJsonExtension("a/b.txt"));
    EXPECT_FALSE(HasJsonExtension("a/"));
    // The standard library treats a name that begins with its only dot as having no extension.
    EXPECT_FALSE(HasJsonExtension("a/.json"));
}

TEST(DictionaryFileBackups, BackupAndPreservedCopiesKeepTheBytes) {
    TempDir dir;
    const fs::path file = dir / "d.json";
    // With no file present a backup reports failure, but preserving reports success as there is
    // nothing that could be lost. Neither call may leave a file behind.
    EXPECT_FALSE(BackupDictionaryFile(file));
    EXPECT_TRUE(PreserveUnreadableDictionaryFile(file));
    EXPECT_TRUE(fs::is_empty(dir.path()));

    ASSERT_TRUE(WriteFileBytes(file, "first"));
    ASSERT_TRUE(BackupDictionaryFile(file));
    EXPECT_EQ(ReadFileBytes(dir / "d.json.bak"), "first");
    ASSERT_TRUE(WriteFileBytes(file, "second"));
    // The backup has one fixed name, so the second call has to replace the first copy; just the
    // latest state is kept.
    ASSERT_TRUE(BackupDictionaryFile(file));
    EXPECT_EQ(ReadFileBytes(dir / "d.json.bak"), "second");

    // Preserved copies get names of their own after a common prefix. Two calls in quick succession
    // must not overwrite each other, or "second" would be lost.
    ASSERT_TRUE(PreserveUnreadableDictionaryFile(file));
    ASSERT_TRUE(WriteFileBytes(file, "third"));
    ASSERT_TRUE(PreserveUnreadableDictionaryFile(file));
    std::vector<std::string> kept;
    for (const auto& item : fs::directory_iterator(dir.path())) {
        const std::string name = item.path().filename().string();
        if (name.rfind("d.json.unreadable-", 0) == 0) {
            kept.push_back(ReadFileBytes(item.path()));
        }
    }
    // Folder iteration has no fixed order, so the contents are sorted before they are compared.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"second", "third"}));

    const std::string stamp = CurrentUtcTimestamp();
    // Twenty characters fit the form 2024-01-02T03:04:05Z, with the first dash at index 4, the T
    // at 10 and the closing Z at 19.
    ASSERT_EQ(stamp.size(), 20u);
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_EQ(stamp[19], 'Z');
}
