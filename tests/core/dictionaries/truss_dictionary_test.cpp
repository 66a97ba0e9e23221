/*
 * Checks how truss dictionaries are read, brought to key form, migrated, saved, searched and
 * selected. Reading a given file turns names into keys and file names into full paths but leaves
 * the dictionary itself as it was, while loading the active one may also rewrite it, back it up or
 * replace it with the installed base. The tests therefore set up base and user files, load, and
 * then compare bytes on disk. The active path comes from a setting in ConfigManager, and the load
 * status describes the latest load, so it has to be read before the next one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config_manager.h"
#include "core/base/file_hash.h"
#include "core/dictionaries/truss_dictionary.h"
#include "dictionary_test_library.h"
#include "gdtf_test_archives.h"

namespace fs = std::filesystem;
using dictionarytest::DictionaryText;
using nlohmann::json;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Setting that holds the path of the active dictionary. Tests write it to configure a path and
// read it to see what a selection stored.
const char* const kSetting = "trusses_dictionary_active_path";

class TrussDictionaryTest : public dictionarytest::DictionaryLibraryTest {
protected:
    fs::path userFolder = writable / "trusses";

    void WriteUser(const std::string& entries) {
        ASSERT_TRUE(WriteFileBytes(UserTrussesPath(), DictionaryText("trusses", entries)));
    }
    // Uses EXPECT because ASSERT returns without a value and does not compile in a function that
    // returns one.
    fs::path WriteTrussFile(const fs::path& path, const std::string& bytes = "truss gdtf") {
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }
    json UserEntries() const { return json::parse(ReadFileBytes(UserTrussesPath())).at("entries"); }
    // Drops the warnings of a load that has to succeed. On failure the test is marked as failed
    // and gets an empty dictionary, so callers need not check an optional. Stderr can be captured
    // only once at a time, so this must not be called inside another capture.
    TrussDictionary LoadQuietly() {
        testing::internal::CaptureStderr();
        auto dictionary = LoadTrussDictionary();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(dictionary.has_value());
        return dictionary.value_or(TrussDictionary{});
    }
    // Reads one dictionary file without making it the active one. Captured warnings are handed
    // over if 'err' is given and dropped otherwise; a failure is told through 'error'.
    std::optional<TrussDictionary> Read(const fs::path& path, std::string& error, std::string* err = nullptr) {
        testing::internal::CaptureStderr();
        auto dictionary = ReadTrussDictionaryFile(path, error);
        const std::string text = testing::internal::GetCapturedStderr();
        if (err) {
            *err = text;
        }
        return dictionary;
    }
};

}  // namespace

TEST(TrussNames, KeyForm) {
    // Runs of white space become one space, the ends are trimmed and only ASCII letters are
    // raised, so 'ä' stays. An x between two numbers loses its spaces, but a number already used
    // by one match cannot start the next: in '1 x 2 x 3' the 2 belongs to '1X2', which leaves ' X
    // 3' apart. 'x 5' has no number in front and keeps its space.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  box   truss 2 x 3 ", "BOX TRUSS 2X3"},
        {"1 x 2 x 3", "1X2 X 3"},
        {"a\tb", "A B"},
        {"x 5", "X 5"},
        {" \t \n ", ""},
        {"Box 2x3", "BOX 2X3"},
        {"truss\r\n\v\f30", "TRUSS 30"},
        {"f31 4 X 5 m", "F31 4X5 M"},
        {"ärger", "äRGER"},
    };
    for (const auto& [text, key] : cases) {
        EXPECT_EQ(NormalizeTrussName(text), key) << text;
    }
}

TEST_F(TrussDictionaryTest, ReaderEntryForms) {
    const fs::path file = dir / "import/rig.json";
    // The files exist so that each expected error comes from the form of the entry and not from a
    // missing file.
    WriteTrussFile(file.parent_path() / "a.gdtf");
    WriteTrussFile(file.parent_path() / "Box.GDTF");
    WriteTrussFile(file.parent_path() / "model.obj");
    fs::create_directories(file.parent_path() / "folder");
    struct Case {
        std::string entries;
        std::string error;                   // empty: the read succeeds
        std::vector<std::string> keys = {};  // of a successful read
    };
    // Entries may be an object or an array, and one bad entry fails the whole read even after a
    // good one. In the first row 'file' is a number, so 'path' is used instead. Member names are
    // case-sensitive ('File' and 'Name' do not count), but the extension is not ('Box.GDTF' is
    // accepted).
    const std::vector<Case> cases = {
        {R"({"A": {"file": 5, "path": "a.gdtf"}, "B": "Box.GDTF"})", "", {"A", "B"}},
        {R"({"A": {"File": "a.gdtf"}})", "entry 'A' entry object must include string 'file' or 'path'"},
        {R"({"A": 5})", "entry 'A' entry must be string or object"},
        {R"({"   ": "a.gdtf"})", "entry '   ' has an empty model name"},
        {R"([{"name": "A", "file": "a.gdtf"}, {"name": " \t "}])", "entries[1] has an empty model name"},
        {R"([{"name": "A", "file": "a.gdtf"}, 3])", "entries[1] must be an object"},
        {R"([{"Name": "A", "file": "a.gdtf"}])", "entries[0] missing string 'name'"},
        // Files that are no truss are left out without failing; one that is
        // gone stays (its look-up misses until it is back).
        {R"({"Obj": "model.obj", "Folder": "folder", "Gone": "/nowhere/gone.gdtf", "A": "a.gdtf"})", "", {"A", "GONE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        ASSERT_TRUE(WriteFileBytes(file, DictionaryText("trusses", c.entries)));
        std::string error;
        std::string err;
        const auto dictionary = Read(file, error, &err);
        // Holds for failing rows too, whose text goes to 'error' only. It also shows that an
        // absolute path to a missing file gives no warning, unlike the relative one tested below.
        EXPECT_EQ(err, "");
        if (!c.error.empty()) {
            EXPECT_FALSE(dictionary.has_value());
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_TRUE(dictionary.has_value()) << error;
        std::vector<std::string> keys;
        for (const auto& item : *dictionary) {
            keys.push_back(item.first);
        }
        // Sorted so that the comparison does not depend on the iteration order of the dictionary.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.keys);
    }
    ASSERT_TRUE(WriteFileBytes(file, DictionaryText("trusses", R"({"A": "a.gdtf", "B": "b.gdtf"})")));
    std::string error;
    std::string err;
    const auto dictionary = Read(file, error, &err);
    ASSERT_TRUE(dictionary.has_value());
    EXPECT_EQ(dictionary->at("A"), (file.parent_path() / "a.gdtf").string());
    EXPECT_EQ(err, "Warning: trusses dictionary entry 'B' references missing relative path 'b.gdtf' resolved from '" +
                       file.string() + "'.\n");
    // An entry whose file is away stays (its look-up misses), so that a
    // later save does not lose it.
    EXPECT_EQ(dictionary->at("B"), (file.parent_path() / "b.gdtf").string());
    ASSERT_TRUE(SaveUserTrussDictionary(*dictionary));
    const auto saved = Read(GetActiveTrussDictionaryPath(), error);
    ASSERT_TRUE(saved.has_value()) << error;
    // Each count is 0 or 1, so a sum of 2 means that both entries survived the save, the one
    // without a file included.
    EXPECT_EQ(saved->count("A") + saved->count("B"), 2u);
    ASSERT_TRUE(WriteFileBytes(file, ""));
    // A zero-byte file reads as an empty dictionary, not as a parse error.
    EXPECT_TRUE(Read(file, error).value().empty());
    ASSERT_TRUE(WriteFileBytes(file, DictionaryText("fixtures", "{}")));
    EXPECT_FALSE(Read(file, error).has_value());
    EXPECT_EQ(error, "dictionary_type mismatch (expected 'trusses')");
}

TEST_F(TrussDictionaryTest, ActiveFileIsMigratedOtherFilesNever) {
    // The first two names share the key 'BOX 2X3' but point to different files, so the result
    // tells which one won. 'O' sorts before 'o', which puts 'Box 2 x 3' last, and its 'a.gdtf' is
    // kept.
    const std::string entries = R"({"Box 2 x 3": "a.gdtf", "BOX 2X3": "b.gdtf", "t": "t.glb"})";
    const std::string text = DictionaryText("trusses", entries);
    // All three folders get the same files, so a path resolved against the wrong folder would
    // still exist and only the full path comparison reveals it.
    for (const fs::path& folder : {userFolder, installed / "trusses", dir / "import"}) {
        WriteTrussFile(folder / "a.gdtf", "a");
        WriteTrussFile(folder / "b.gdtf", "b");
        WriteTrussFile(folder / "t.glb", "glb bytes");
    }
    ASSERT_TRUE(WriteFileBytes(BaseTrussesPath(), text));
    ASSERT_TRUE(WriteFileBytes(dir / "import/import.json", text));
    WriteUser(entries);

    std::string error;
    const auto imported = Read(dir / "import/import.json", error);
    ASSERT_TRUE(imported.has_value()) << error;
    // Reading an import file neither rewrites it nor makes a backup, although its names and its
    // .glb would need migrating. Only the converted .gdtf is new in its folder.
    EXPECT_EQ(ReadFileBytes(dir / "import/import.json"), text);
    EXPECT_FALSE(fs::exists(dir / "import/import.json.bak"));
    // The later member in byte order ('Box 2 x 3') wins; 't.glb' got its twin.
    EXPECT_EQ(imported->at("BOX 2X3"), (dir / "import/a.gdtf").string());
    EXPECT_EQ(imported->at("T"), (dir / "import/t.gdtf").string());
    EXPECT_TRUE(fs::is_regular_file(dir / "import/t.gdtf"));

    const TrussDictionary loaded = LoadQuietly();
    EXPECT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded.at("BOX 2X3"), (userFolder / "a.gdtf").string());
    // The base needs the same migration but is left alone; only the active user file is rewritten,
    // with its old text kept byte for byte in the .bak file.
    EXPECT_EQ(ReadFileBytes(BaseTrussesPath()), text);
    EXPECT_EQ(ReadFileBytes(UserTrussesPath().string() + ".bak"), text);
    const json written = UserEntries();
    EXPECT_EQ(written.size(), 2u);
    EXPECT_EQ(written.at("BOX 2X3").at("file"), "a.gdtf");
    EXPECT_EQ(written.at("BOX 2X3").at("sha256"), ComputeSha256Hex("a"));
    EXPECT_EQ(written.at("T").at("file"), "t.gdtf");
    EXPECT_EQ(written.at("T").at("imported_at").get<std::string>().size(), 20u);

    // An existing twin is used as it is.
    const std::string twin = ReadFileBytes(userFolder / "t.gdtf");
    // Points the entry at the .glb again, so that this load has to resolve it while 't.gdtf' is
    // already there.
    WriteUser(R"({"T": "t.glb"})");
    EXPECT_EQ(LoadQuietly().at("T"), (userFolder / "t.gdtf").string());
    EXPECT_EQ(ReadFileBytes(userFolder / "t.gdtf"), twin);
}

TEST_F(TrussDictionaryTest, UpperCaseGdtfSurvivesSaveAndReload) {
    WriteTrussFile(userFolder / "Box.GDTF", "box");
    WriteUser(R"({"BOX": "Box.GDTF"})");
    ASSERT_TRUE(SaveUserTrussDictionary(LoadQuietly()));
    // The name keeps its spelling. Written as 'box.gdtf' it would not be found on a case-sensitive
    // file system.
    EXPECT_EQ(UserEntries().at("BOX").at("file"), "Box.GDTF");
    EXPECT_EQ(UserEntries().at("BOX").at("sha256"), ComputeSha256Hex("box"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(FindTrussDictionaryFile("box"), (userFolder / "Box.GDTF").string());
    // A silent look-up shows that the saved entry resolved to a file that is there.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(TrussDictionaryTest, LoadFallsBackAndReports) {
    WriteTrussFile(installed / "trusses/base.gdtf");
    // The base text is copied with its relative 'base.gdtf', which from then on resolves in the
    // user folder, so the file is needed there as well.
    WriteTrussFile(userFolder / "base.gdtf");
    const std::string baseText = DictionaryText("trusses", R"({"BASE": "base.gdtf"})");
    ASSERT_TRUE(WriteFileBytes(BaseTrussesPath(), baseText));

    // No user file yet: the base is used and copied.
    testing::internal::CaptureStderr();
    auto dictionary = LoadTrussDictionary();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(dictionary.has_value());
    // This load still returns the path in the installed folder, because the entries were read from
    // the base and not from the fresh copy.
    EXPECT_EQ(dictionary->at("BASE"), (installed / "trusses/base.gdtf").string());
    EXPECT_TRUE(GetTrussDictionaryLoadStatus().fell_back_to_base);
    EXPECT_EQ(err, "Warning: failed to load user truss dictionary '" + UserTrussesPath().string() +
                       "': Cannot open dictionary file. Falling back to base dictionary.\n");
    EXPECT_EQ(ReadFileBytes(UserTrussesPath()), baseText);

    // A zero-byte user file is an empty dictionary that receives the base.
    ASSERT_TRUE(WriteFileBytes(UserTrussesPath(), ""));
    EXPECT_EQ(LoadQuietly().at("BASE"), (installed / "trusses/base.gdtf").string());
    // The empty file did read, so taking in the base entries is no fallback and the status must
    // say so.
    EXPECT_FALSE(GetTrussDictionaryLoadStatus().fell_back_to_base);
    EXPECT_EQ(UserEntries().at("BASE").at("file"), "base.gdtf");

    // A corrupt user file is kept before the base replaces it.
    ASSERT_TRUE(WriteFileBytes(UserTrussesPath(), "{ my work"));
    LoadQuietly();
    EXPECT_TRUE(GetTrussDictionaryLoadStatus().fell_back_to_base);
    EXPECT_EQ(ReadFileBytes(UserTrussesPath()), baseText);
    bool kept = false;
    for (const auto& item : fs::directory_iterator(userFolder)) {
        // The end of the kept file's name is not known here, so the file is found by its prefix
        // and recognised by its content.
        kept = kept || (item.path().filename().string().rfind("truss_dictionary.json.unreadable-", 0) == 0 &&
                        ReadFileBytes(item.path()) == "{ my work");
    }
    EXPECT_TRUE(kept);

    // Neither file reads.
    ASSERT_TRUE(WriteFileBytes(UserTrussesPath(), "[]"));
    ASSERT_TRUE(WriteFileBytes(BaseTrussesPath(), "[]"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadTrussDictionary().has_value());
    err = testing::internal::GetCapturedStderr();
    const DictionaryLoadStatus status = GetTrussDictionaryLoadStatus();
    // Nothing was loaded from the base either, so this is an error and not a fallback, and both
    // reasons are joined in one text.
    EXPECT_FALSE(status.fell_back_to_base);
    const std::string expected = "Failed to load user truss dictionary ('" + UserTrussesPath().string() +
                                 "'): root must be a JSON object. Failed to load base truss dictionary ('" +
                                 BaseTrussesPath().string() + "'): root must be a JSON object";
    EXPECT_EQ(status.error, expected);
    EXPECT_NE(err.find("Error: " + expected + "\n"), std::string::npos) << err;
    // Without a readable base to put in its place, the user file stays as it is.
    EXPECT_EQ(ReadFileBytes(UserTrussesPath()), "[]");
}

TEST_F(TrussDictionaryTest, ConfiguredPaths) {
    WriteUser("{}");
    ConfigManager::Get().SetValue(kSetting, "rig.txt");
    // A path without .json does not stop the load: the error is recorded and the default user file
    // is used.
    LoadQuietly();
    EXPECT_EQ(GetTrussDictionaryLoadStatus().error,
              "Configured trusses dictionary path is invalid. Expected a .json file path.");
    EXPECT_EQ(GetTrussDictionaryPath(), UserTrussesPath().string());

    ConfigManager::Get().SetValue(kSetting, "sets/rig.json");
    // A relative setting is resolved against the user's truss folder, not the working directory.
    EXPECT_EQ(GetTrussDictionaryPath(), (userFolder / "sets/rig.json").string());
    EXPECT_EQ(GetTrussDictionaryFileName(), "rig.json");
    // No load or save has run since the setting changed, so asking for the path or file name is
    // enough to create the folder.
    EXPECT_TRUE(fs::is_directory(userFolder / "sets"));
}

TEST_F(TrussDictionaryTest, LookupsKeepEntriesWhoseFileIsAway) {
    WriteTrussFile(userFolder / "box.gdtf");
    WriteTrussFile(userFolder / "tower.gdtf");
    WriteUser(R"({"BOX": "box.gdtf", "TOWER": "tower.gdtf"})");
    const std::string before = ReadFileBytes(UserTrussesPath());
    EXPECT_EQ(LoadQuietly().size(), 2u);
    EXPECT_EQ(FindTrussDictionaryFile(" tower "), (userFolder / "tower.gdtf").string());
    EXPECT_FALSE(FindTrussDictionaryFile("   ").has_value());
    // The keys are already in key form and the files are .gdtf, so loading finds nothing to
    // migrate and does not rewrite the file.
    EXPECT_EQ(ReadFileBytes(UserTrussesPath()), before);

    // A file out of reach makes the look-up miss and leaves the user file as
    // it was; the entry is found again once the file is back.
    fs::rename(userFolder / "box.gdtf", dir / "box.gdtf");
    // Captured only to keep the warning about the missing file out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FindTrussDictionaryFile("Box").has_value());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFileBytes(UserTrussesPath()), before);
    fs::rename(dir / "box.gdtf", userFolder / "box.gdtf");
    EXPECT_EQ(FindTrussDictionaryFile("box"), (userFolder / "box.gdtf").string());
}

TEST_F(TrussDictionaryTest, SelectingFiles) {
    WriteTrussFile(installed / "trusses/base.gdtf");
    const std::string baseText = DictionaryText("trusses", R"({"BASE": "base.gdtf"})");
    ASSERT_TRUE(WriteFileBytes(BaseTrussesPath(), baseText));
    // The user dictionary is empty while the base has an entry, so the content of a newly selected
    // file tells which of them it was made from.
    WriteUser("{}");
    std::string error;
    ASSERT_TRUE(SelectTrussDictionaryFile("shows/tour.json", &error)) << error;
    // The setting stores the resolved full path, not the relative text that was passed in.
    EXPECT_EQ(ConfigManager::Get().GetValue(kSetting), (userFolder / "shows/tour.json").string());
    EXPECT_EQ(ReadFileBytes(userFolder / "shows/tour.json"), baseText);

    EXPECT_FALSE(SelectTrussDictionaryFile("rig.txt", &error));
    EXPECT_EQ(error, "Configured trusses dictionary path is invalid. Expected a .json file path.");
    // A refused selection must keep the former choice, otherwise the next load would start from a
    // path that cannot be used.
    EXPECT_EQ(ConfigManager::Get().GetValue(kSetting), (userFolder / "shows/tour.json").string());

    // The path is valid this time but the content is not, which shows that the file is read before
    // the setting is changed.
    ASSERT_TRUE(WriteFileBytes(dir / "bad.json", "[]"));
    EXPECT_FALSE(SelectTrussDictionaryFile((dir / "bad.json").string(), &error));
    EXPECT_EQ(error, "Could not load selected trusses dictionary: root must be a JSON object");
    EXPECT_EQ(ConfigManager::Get().GetValue(kSetting), (userFolder / "shows/tour.json").string());

    // An empty path goes back to the default: the setting is removed, not stored as an empty text.
    ASSERT_TRUE(SelectTrussDictionaryFile("", &error)) << error;
    EXPECT_FALSE(ConfigManager::Get().GetValue(kSetting).has_value());
}
