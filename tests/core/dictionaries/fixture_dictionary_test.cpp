#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/config/config_manager.h"
#include "core/base/file_hash.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/config/project_utils.h"
#include "core/console/console_sink.h"
#include "core/base/path_utils.h"
#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::ReadFileBytes;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// The setting that holds the chosen file; without a value the default path in the writable library
// applies.
const char* const kSetting = "fixtures_dictionary_active_path";

// The entries text is pasted in unescaped and must itself be a JSON object, such as {"A": {"mode":
// "m"}}; broken text gives a broken file.
std::string Root(const std::string& entries) {
    return R"({"kind": "corvalume.dictionary", "schema_version": 1, "dictionary_type": "fixtures", "entries": )" +
           entries + "}";
}

// All six parameters are strings, so swapped arguments still compile; the order is file, mode,
// category, colour, import time, digest.
FixtureDictionaryEntry MakeEntry(std::string file, std::string mode, std::string category = {}, std::string color = {},
                                 std::string importedAt = {}, std::string sha256 = {}) {
    FixtureDictionaryEntry entry;
    entry.file = std::move(file);
    entry.mode = std::move(mode);
    entry.category = std::move(category);
    entry.color = std::move(color);
    entry.imported_at = std::move(importedAt);
    entry.sha256 = std::move(sha256);
    return entry;
}

// rfind with position 0 can match only at the start of the name, which makes it a prefix test. The
// folder must exist, since this directory_iterator throws otherwise, and the order of the results
// is unspecified.
std::vector<fs::path> FilesStartingWith(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& item : fs::directory_iterator(folder)) {
        if (item.path().filename().string().rfind(prefix, 0) == 0) {
            found.push_back(item.path());
        }
    }
    return found;
}

// A temporary library: the installed one (with its base dictionary) beside
// a stand-in executable folder, and a writable one named by
// "CORVALUME_LIBRARY_PATH"; the user settings go to a private temporary
// folder.
class FixturesDictionaryTest : public ::testing::Test {
protected:
    // Must stay the first member: the environment values and paths below are built from it, and
    // reverse destruction takes the environment overrides away before the folder object.
    TempDir dir;
    ScopedEnv homeEnv{"HOME", (dir / "home").string()};
    ScopedEnv tmpEnv{"TMPDIR", (dir / "tmp").string()};
    fs::path installedFixtures = dir / "installed/library/fixtures";
    fs::path writable = dir / "writable";
    fs::path userFixtures = dir / "writable/fixtures";
    ScopedEnv libraryEnv{"CORVALUME_LIBRARY_PATH", (dir / "writable").string()};
    // Each entry has different members, so a test can tell them apart. The colour is lower case on
    // purpose of comparison: a loaded entry shows "#00FF00", while a byte copy of the file still
    // has "#00ff00".
    std::string baseText = Root(R"({
        "Base Spot": {"file": "base_spot.gdtf", "mode": "Standard"},
        "Base Wash": {"category": "Wash"},
        "Base Beam": {"color": "#00ff00"}
    })");

    // Writes the base dictionary but no user dictionary, so a test that needs one writes it itself
    // and the others start from the missing-file case.
    void SetUp() override {
        ASSERT_TRUE(WriteFileBytes(BasePath(), baseText));
        // What the library bootstrap leaves in the writable library.
        ASSERT_TRUE(WriteFileBytes(installedFixtures / "base_spot.gdtf", "base spot gdtf"));
        ASSERT_TRUE(WriteFileBytes(userFixtures / "base_spot.gdtf", "base spot gdtf"));
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "installed/bin");
        ProjectUtils::SetExecutableDirForTesting(dir / "installed/bin");
        ConfigManager::Get().RemoveValue(kSetting);
    }
    // The executable folder and the setting live in process-wide state, so they would reach the
    // next test if they were left set.
    void TearDown() override {
        ProjectUtils::SetExecutableDirForTesting({});
        ConfigManager::Get().RemoveValue(kSetting);
    }

    fs::path BasePath() const { return installedFixtures / "gdtf_dictionary.json"; }
    fs::path UserPath() const { return userFixtures / "gdtf_dictionary.json"; }
    void SetSetting(const std::string& value) { ConfigManager::Get().SetValue(kSetting, value); }
    std::optional<std::string> Setting() const { return ConfigManager::Get().GetValue(kSetting); }

    // Loads with stderr swallowed. It must not be called while another capture is open, as
    // GoogleTest allows only one. A load without a result is a non-fatal failure and gives an
    // empty dictionary, so a following at() throws.
    FixtureDictionary LoadQuietly() {
        testing::internal::CaptureStderr();
        auto dictionary = LoadFixturesDictionary();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(dictionary.has_value());
        return dictionary.value_or(FixtureDictionary{});
    }
    // Reads the default user file even when a setting names another one; json::parse throws if the
    // text is not JSON.
    json UserJson() const { return json::parse(ReadFileBytes(UserPath())); }
};

}  // namespace

// --- Store -----------------------------------------------------------------

TEST_F(FixturesDictionaryTest, MissingUserFileFallsBackToBaseAndIsRecreated) {
    testing::internal::CaptureStderr();
    const auto dictionary = LoadFixturesDictionary();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(dictionary.has_value());
    EXPECT_EQ(dictionary->size(), 3u);
    // The base file holds the bare name base_spot.gdtf; after loading it is a full path in the
    // folder of the dictionary it came from, here the installed one.
    EXPECT_EQ(dictionary->at("Base Spot").file, (installedFixtures / "base_spot.gdtf").string());
    EXPECT_EQ(dictionary->at("Base Beam").color, "#00FF00");
    EXPECT_NE(err.find("Warning: failed to load user fixtures dictionary '" + UserPath().string() +
                       "': Cannot open dictionary file. Falling back to base dictionary.\n"),
              std::string::npos)
        << err;
    const auto status = GetFixturesDictionaryLoadStatus();
    // Falling back is reported by this flag and the warning on stderr; the error text stays empty
    // because a usable dictionary was still found.
    EXPECT_TRUE(status.fell_back_to_base);
    EXPECT_EQ(status.error, "");
    // Equal to the original text, lower-case colour included, so the user file is a byte copy of
    // the base and not the loaded entries written out again.
    EXPECT_EQ(ReadFileBytes(UserPath()), baseText);
    // There was no old file, hence nothing to set aside.
    EXPECT_TRUE(FilesStartingWith(userFixtures, "gdtf_dictionary.json.unreadable").empty());

    // The next load reads the re-created user file.
    LoadQuietly();
    EXPECT_FALSE(GetFixturesDictionaryLoadStatus().fell_back_to_base);
}

TEST_F(FixturesDictionaryTest, MissingBaseKeysAreMergedOnceWithBackup) {
    const std::string userText = Root(R"({
        "base spot": {"file": "base_spot.gdtf", "mode": "Mine"},
        "Base Beam": {"color": "#123456"},
        "Mine": {"category": "Spot"}
    })");
    ASSERT_TRUE(WriteFileBytes(UserPath(), userText));
    const auto dictionary = LoadQuietly();
    EXPECT_FALSE(GetFixturesDictionaryLoadStatus().fell_back_to_base);
    // Three user entries plus "Base Spot" and "Base Wash". "Base Beam" is already there under
    // exactly that key, while "base spot" differs in case and does not stop "Base Spot" from being
    // added.
    EXPECT_EQ(dictionary.size(), 5u);
    EXPECT_EQ(dictionary.at("base spot").mode, "Mine");
    EXPECT_EQ(dictionary.at("Base Spot").mode, "Standard");  // exact keys are compared
    EXPECT_EQ(dictionary.at("Base Beam").color, "#123456");  // user entries win
    EXPECT_EQ(dictionary.at("Base Wash").category, "Wash");
    // The backup holds the user's text from before the merge, byte for byte.
    EXPECT_EQ(ReadFileBytes(fs::path(UserPath().string() + ".bak")), userText);
    const json saved = UserJson();
    EXPECT_TRUE(saved["entries"].contains("Base Spot"));
    EXPECT_TRUE(saved["entries"].contains("Base Wash"));
    // The loaded entry has a full path, but the file stores only the name, so the library folder
    // can move.
    EXPECT_EQ(saved["entries"]["Base Spot"]["file"], "base_spot.gdtf");

    // A second load has nothing to add: the file stays byte for byte and
    // keeps its modification time.
    const auto oldTime = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // Set back a whole day so that a rewrite would show in the time even where the file system
    // keeps coarse time stamps.
    fs::last_write_time(UserPath(), oldTime);
    const std::string bytes = ReadFileBytes(UserPath());
    const auto again = LoadQuietly();
    EXPECT_EQ(again.size(), 5u);
    EXPECT_EQ(ReadFileBytes(UserPath()), bytes);
    EXPECT_EQ(fs::last_write_time(UserPath()), oldTime);
}

TEST_F(FixturesDictionaryTest, UnreadableUserFileIsKeptBeforeTheBaseReplacesIt) {
    const std::string corrupt = "{ \"kind\": \"corvalume.dictionary\", my work";
    ASSERT_TRUE(WriteFileBytes(UserPath(), corrupt));
    std::vector<console_sink::Line> lines;
    // The handler writes to `lines` by reference, so `lines` is declared first and outlives it.
    const console_sink::ScopedHandler console(
        console_sink::LineHandler([&](const console_sink::Line& line) { lines.push_back(line); }));
    const auto dictionary = LoadQuietly();
    EXPECT_EQ(dictionary.size(), 3u);
    EXPECT_TRUE(GetFixturesDictionaryLoadStatus().fell_back_to_base);
    EXPECT_EQ(ReadFileBytes(UserPath()), baseText);
    auto kept = FilesStartingWith(userFixtures, "gdtf_dictionary.json.unreadable-");
    // Must be an ASSERT, since kept[0] is read next. The trailing hyphen in the prefix is followed
    // by a part of the name that the test does not fix.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadFileBytes(kept[0]), corrupt);
    // The console says once what was refused and where its bytes are; so
    // does the load status the editor shows.
    EXPECT_EQ(GetFixturesDictionaryLoadStatus().kept_copy, PathToUtf8String(kept[0]));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, Logger::WARN);
    EXPECT_NE(lines[0].text.find("User fixtures dictionary '" + PathToUtf8String(UserPath()) + "' could not be read ("),
              std::string::npos)
        << lines[0].text;
    EXPECT_NE(lines[0].text.find("the file is kept as '" + PathToUtf8String(kept[0]) + "'."), std::string::npos)
        << lines[0].text;
    LoadQuietly();
    // The first load put the base in place of the broken file, so this one reads a good file and
    // adds no second message.
    EXPECT_EQ(lines.size(), 1u);

    // A later merge writes its backup without touching the kept bytes.
    ASSERT_TRUE(WriteFileBytes(UserPath(), Root(R"({"Mine": {"category": "Spot"}})")));
    LoadQuietly();
    // "Mine" alone lacks the three base keys, so this load merges them and writes its backup under
    // the separate name .bak.
    EXPECT_TRUE(fs::exists(UserPath().string() + ".bak"));
    kept = FilesStartingWith(userFixtures, "gdtf_dictionary.json.unreadable-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadFileBytes(kept[0]), corrupt);
}

TEST_F(FixturesDictionaryTest, InvalidEntryCountsAsUnreadableToo) {
    // The colour has four digits after the # instead of six. One bad entry is enough to refuse the
    // file; it is not skipped to save the others.
    const std::string invalid = Root(R"({"Bad": {"color": "#F00F"}})");
    ASSERT_TRUE(WriteFileBytes(UserPath(), invalid));
    testing::internal::CaptureStderr();
    LoadFixturesDictionary();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("': Invalid entry 'Bad': color must be #RRGGBB when provided. Falling back"), std::string::npos)
        << err;
    const auto kept = FilesStartingWith(userFixtures, "gdtf_dictionary.json.unreadable-");
    ASSERT_EQ(kept.size(), 1u);
    // The refused file is kept with its bytes unchanged, just like one with a syntax error.
    EXPECT_EQ(ReadFileBytes(kept[0]), invalid);
}

TEST_F(FixturesDictionaryTest, BothFilesUnreadableGiveNothing) {
    // Valid JSON with the wrong root, so the failure comes from the dictionary check and not from
    // the parser. With the base removed there is nothing left to fall back to.
    ASSERT_TRUE(WriteFileBytes(UserPath(), "[]"));
    fs::remove(BasePath());
    testing::internal::CaptureStderr();
    const auto dictionary = LoadFixturesDictionary();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(dictionary.has_value());
    // Both reasons are joined into one message, user file first and base second.
    const std::string expected = "Failed to load user fixtures dictionary ('" + UserPath().string() +
                                 "'): root must be a JSON object. Failed to load base fixtures dictionary ('" +
                                 BasePath().string() + "'): Cannot open dictionary file";
    const auto status = GetFixturesDictionaryLoadStatus();
    EXPECT_EQ(status.error, expected);
    // Trying the base is not enough for the flag; it is set only when the base was really used.
    EXPECT_FALSE(status.fell_back_to_base);
    EXPECT_NE(err.find("Error: " + expected + "\n"), std::string::npos) << err;
    EXPECT_EQ(ReadFileBytes(UserPath()), "[]");

    // Every operation built on the load reports nothing and writes nothing.
    EXPECT_FALSE(LookupFixtureDictionaryEntry("Base Spot").has_value());
    EXPECT_FALSE(FindFixtureDictionaryColor("Base Beam", "", "").has_value());
    // If the failed load counted as an empty dictionary, this call would replace the user's file
    // with a single entry "New".
    SetFixtureDictionaryCategoryForType("New", "Spot");
    EXPECT_EQ(ReadFileBytes(UserPath()), "[]");
}

TEST_F(FixturesDictionaryTest, ConfiguredPaths) {
    EXPECT_EQ(GetFixturesDictionaryPath(), UserPath().string());
    EXPECT_EQ(GetFixturesDictionaryFileName(), "gdtf_dictionary.json");

    // A relative setting is resolved against the fixtures folder of the writable library. Asking
    // for the path also creates the missing parent folder, as the directory check below shows.
    SetSetting("dictionaries/mine.json");
    EXPECT_EQ(GetFixturesDictionaryPath(), (userFixtures / "dictionaries/mine.json").string());
    EXPECT_EQ(GetFixturesDictionaryFileName(), "mine.json");
    EXPECT_TRUE(fs::is_directory(userFixtures / "dictionaries"));

    // Surrounding blanks, tabs and line ends are trimmed, and an absolute path is used as it
    // stands, outside the library too.
    SetSetting("  " + (dir / "elsewhere/other.json").string() + "\t\n");
    EXPECT_EQ(GetFixturesDictionaryPath(), (dir / "elsewhere/other.json").string());

    // The path query answers with the default and no message; the reason appears in the load
    // status after the next load.
    SetSetting("x.txt");
    EXPECT_EQ(GetFixturesDictionaryPath(), UserPath().string());
    LoadQuietly();
    EXPECT_EQ(GetFixturesDictionaryLoadStatus().error,
              "Configured fixtures dictionary path is invalid. Expected a .json file path.");

    // "blocker" is a plain file, so no folder can be created below it and the configured path is
    // unusable whatever the user's rights are.
    ASSERT_TRUE(WriteFileBytes(dir / "blocker", "x"));
    SetSetting((dir / "blocker/sub/d.json").string());
    std::string error;
    EXPECT_EQ(GetActiveFixturesDictionaryPath(&error), UserPath());
    EXPECT_EQ(error, "Could not create dictionary directory for configured path: " + (dir / "blocker/sub").string());

    // An unusable path still lets a save succeed at the default, with the message.
    SetSetting("x.txt");
    EXPECT_TRUE(SaveUserFixturesDictionary({{"A", MakeEntry("", "m")}}, &error));
    // The text is set although the save returned true: callers must judge success by the return
    // value, not by an empty message.
    EXPECT_EQ(error, "Configured fixtures dictionary path is invalid. Expected a .json file path.");
    EXPECT_TRUE(UserJson()["entries"].contains("A"));

    // A setting of blanks counts as none.
    EXPECT_EQ(ResolveConfiguredDictionaryPath("/d/x.json", "   "), fs::path("/d/x.json"));
    // The extension check is case-sensitive: y.JSON is refused and the default path given comes
    // back.
    EXPECT_EQ(ResolveConfiguredDictionaryPath("/d/x.json", "y.JSON", &error), fs::path("/d/x.json"));
    EXPECT_FALSE(error.empty());
}

TEST_F(FixturesDictionaryTest, NoWritableLibraryMeansNoPath) {
    ScopedEnv noLibrary("CORVALUME_LIBRARY_PATH", std::nullopt);
    ASSERT_TRUE(WriteFileBytes(dir / "plain", "x"));
    // A temporary folder that is a plain file cannot hold a fallback library. Whether another user
    // library exists still depends on the machine, hence the skip further down.
    ScopedEnv noTemp("TMPDIR", (dir / "plain").string());
    testing::internal::CaptureStderr();
    const bool available = !GetDefaultUserFixturesDictionaryPath().empty();
    std::string error;
    const bool saved = SaveUserFixturesDictionary({}, &error);
    // Copied now because the next call writes to the same string.
    const std::string saveError = error;
    const bool selected = SelectFixturesDictionaryFile("a.json", &error);
    const auto dictionary = LoadFixturesDictionary();
    // The capture ends before the skip, as GTEST_SKIP returns from the test and would leave it
    // open.
    testing::internal::GetCapturedStderr();
    if (available) {
        GTEST_SKIP() << "a user library is available";
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(saveError, "User fixtures dictionary path is empty");
    EXPECT_FALSE(selected);
    EXPECT_EQ(error, "Default fixtures dictionary path is empty");
    // The base dictionary still answers; there is no user file to restore.
    ASSERT_TRUE(dictionary.has_value());
    EXPECT_EQ(dictionary->size(), 3u);
    const auto status = GetFixturesDictionaryLoadStatus();
    EXPECT_TRUE(status.fell_back_to_base);
    // Unlike a merely missing user file, a missing path sets the error text together with the
    // fallback flag.
    EXPECT_EQ(status.error, "Default fixtures dictionary path is empty");
}

TEST_F(FixturesDictionaryTest, SaveWritesFileNamesOnlyInTheStoredForm) {
    // Four kinds of entry: one with a foreign path, which is cut to its file name; one with only
    // category and colour; one with only time and digest; and an empty one. The last two carry
    // nothing to look up and are left out of the file.
    FixtureDictionary dictionary;
    dictionary["Zoom"] = MakeEntry("/somewhere/else/zoom.gdtf", "M", "", "", "T", "h");
    dictionary["Áccent"] = MakeEntry("", "", "Spot", "#ABCDEF");
    dictionary["Stamp only"] = MakeEntry("", "", "", "", "2024-01-01T00:00:00Z", "abc");
    dictionary["Empty"] = {};
    // Starts with text so that the check below proves a successful save clears it.
    std::string error = "stale";
    ASSERT_TRUE(SaveUserFixturesDictionary(dictionary, &error));
    EXPECT_EQ(error, "");
    // Compared as exact bytes: four-space indent, no final line end, and keys in byte order.
    // "Zoom" therefore precedes "Áccent", whose first UTF-8 byte C3 is greater than the 5A of "Z".
    EXPECT_EQ(ReadFileBytes(UserPath()), "{\n"
                                         "    \"dictionary_type\": \"fixtures\",\n"
                                         "    \"entries\": {\n"
                                         "        \"Zoom\": {\n"
                                         "            \"file\": \"zoom.gdtf\",\n"
                                         "            \"imported_at\": \"T\",\n"
                                         "            \"mode\": \"M\",\n"
                                         "            \"sha256\": \"h\"\n"
                                         "        },\n"
                                         "        \"Áccent\": {\n"
                                         "            \"category\": \"Spot\",\n"
                                         "            \"color\": \"#ABCDEF\"\n"
                                         "        }\n"
                                         "    },\n"
                                         "    \"kind\": \"corvalume.dictionary\",\n"
                                         "    \"schema_version\": 1\n"
                                         "}");
    // No temporary file may stay behind after a save, whether its name starts with a dot or with
    // that of the dictionary.
    EXPECT_TRUE(FilesStartingWith(userFixtures, ".").empty());
    EXPECT_TRUE(FilesStartingWith(userFixtures, "gdtf_dictionary.json.tmp").empty());
}

TEST_F(FixturesDictionaryTest, SaveThatCannotWriteLeavesTheOldFile) {
    ASSERT_TRUE(WriteFileBytes(UserPath(), baseText));
    // A folder in the place of the configured file cannot be replaced.
    fs::create_directories(userFixtures / "taken.json");
    // Points the save at the folder made above. The message must name this configured path, and
    // the folder must survive the failed attempt.
    SetSetting("taken.json");
    std::string error;
    EXPECT_FALSE(SaveUserFixturesDictionary({{"A", MakeEntry("", "m")}}, &error));
    EXPECT_EQ(error, "Failed while writing user fixtures dictionary: " + (userFixtures / "taken.json").string());
    EXPECT_TRUE(fs::is_directory(userFixtures / "taken.json"));

    // The path runs through a folder that does not exist yet. On POSIX systems such a path cannot
    // be opened even though ".." follows, so the save has to deal with the missing folder first.
    SetSetting("missing-folder-is-created/../x.json");
    EXPECT_TRUE(SaveUserFixturesDictionary({{"A", MakeEntry("", "m")}}, &error));
}

TEST_F(FixturesDictionaryTest, SelectingFiles) {
    std::string error;
    // A missing file starts as a copy of the base dictionary.
    ASSERT_TRUE(SelectFixturesDictionaryFile("studio/show.json", &error)) << error;
    const fs::path show = userFixtures / "studio/show.json";
    // The setting holds the resolved full path, not the relative text that was passed in.
    EXPECT_EQ(Setting(), show.string());
    EXPECT_EQ(ReadFileBytes(show), baseText);
    EXPECT_EQ(GetFixturesDictionaryPath(), show.string());

    // A file that is not a dictionary is refused and the setting stays.
    ASSERT_TRUE(WriteFileBytes(dir / "not_a_dictionary.json", "[1, 2]"));
    // Here the JSON is valid but its root is an array. The file is read before the setting
    // changes, so a refusal leaves the earlier choice active.
    EXPECT_FALSE(SelectFixturesDictionaryFile((dir / "not_a_dictionary.json").string(), &error));
    EXPECT_EQ(error, "Could not load selected fixtures dictionary: root must be a JSON object");
    EXPECT_EQ(Setting(), show.string());

    EXPECT_FALSE(SelectFixturesDictionaryFile("x.txt", &error));
    EXPECT_EQ(error, "Configured fixtures dictionary path is invalid. Expected a .json file path.");
    EXPECT_EQ(Setting(), show.string());

    // An existing valid file is taken as it is.
    const std::string other = Root(R"({"Other": {"mode": "x"}})");
    ASSERT_TRUE(WriteFileBytes(dir / "other.json", other));
    ASSERT_TRUE(SelectFixturesDictionaryFile((dir / "other.json").string(), &error)) << error;
    // Checked before the load below, because loading a user dictionary can itself add base entries
    // to the file.
    EXPECT_EQ(ReadFileBytes(dir / "other.json"), other);
    EXPECT_EQ(LoadQuietly().at("Other").mode, "x");

    // The default file or an empty text returns to the default.
    ASSERT_TRUE(SelectFixturesDictionaryFile(std::string(" ").append(UserPath().string()).append(" "), &error))
        << error;
    // Choosing the default removes the setting instead of storing the default path; the blanks
    // around the path are trimmed before the comparison.
    EXPECT_FALSE(Setting().has_value());
    // Sets a choice again, so that the empty text has something to clear.
    SetSetting(show.string());
    ASSERT_TRUE(SelectFixturesDictionaryFile("", &error)) << error;
    EXPECT_FALSE(Setting().has_value());
    EXPECT_TRUE(fs::exists(UserPath()));
}

TEST_F(FixturesDictionaryTest, SelectionThatCannotBePersistedIsUndone) {
    SetSetting("before.json");
    // No folder can hold the user settings file.
    ASSERT_TRUE(WriteFileBytes(dir / "plain", "x"));
    // With both folders replaced by a plain file no settings file can be created below them; if
    // the machine still offers another place, the test skips.
    ScopedEnv noTemp("TMPDIR", (dir / "plain").string());
    ScopedEnv noHome("HOME", (dir / "plain").string());
    if (!ConfigManager::GetUserConfigPath().empty()) {
        GTEST_SKIP() << "a settings folder is still available";
    }
    std::string error;
    EXPECT_FALSE(SelectFixturesDictionaryFile("after.json", &error));
    EXPECT_EQ(error, "Could not persist dictionary selection in user config");
    // The old text comes back exactly as it was, still relative, so the in-memory setting does not
    // run ahead of what is on disk.
    EXPECT_EQ(Setting(), "before.json");
    // The undo covers the file system too: a selection that failed must not leave a new dictionary
    // behind.
    EXPECT_FALSE(fs::exists(userFixtures / "after.json"));
}

TEST_F(FixturesDictionaryTest, SelectionIsSavedInTheUserSettings) {
    std::string error;
    ASSERT_TRUE(SelectFixturesDictionaryFile("saved.json", &error)) << error;
    // Reads the settings file itself; asking ConfigManager would only show the value in memory.
    const json settings = json::parse(ReadFileBytes(ConfigManager::GetUserConfigPath()));
    EXPECT_EQ(settings.value(kSetting, ""), (userFixtures / "saved.json").string());
}

TEST_F(FixturesDictionaryTest, SelectingWithoutABaseCreatesAnEmptyDictionary) {
    fs::remove(BasePath());
    std::string error;
    ASSERT_TRUE(SelectFixturesDictionaryFile("fresh.json", &error)) << error;
    std::string readError;
    // Reads the file directly instead of loading it, so neither fallback nor merge can hide what
    // the selection wrote. The result must be a valid dictionary with no entries, not an empty
    // file.
    const auto fresh = ReadFixturesDictionaryFile(userFixtures / "fresh.json", readError);
    ASSERT_TRUE(fresh.has_value()) << readError;
    EXPECT_TRUE(fresh->empty());
}

// --- Lookups and updates ---------------------------------------------------

TEST(FixtureDictionaryKeys, KeyFormAndPlaceholder) {
    // Spaces, tabs and line ends are removed everywhere, also inside the name, and ASCII letters
    // become upper case.
    EXPECT_EQ(NormalizeDictionaryKey(" Mac\tAura xb\n"), "MACAURAXB");
    // The bytes C3 84 are "Ä" in UTF-8 and pass through unchanged; digits, hyphen and underscore
    // stay as well. The hex escape ends before the R because R is no hex digit.
    EXPECT_EQ(NormalizeDictionaryKey("Ärger-1_a"), "\xC3\x84RGER-1_A");
    const FixtureDictionary dictionary = {{"MAC Aura XB", {}}, {"mac aura xb", {}}, {"Other", {}}};
    // Both spellings of the name normalise to MACAURAXB; the one returned is also the first in
    // byte order, since capitals sort before small letters.
    EXPECT_EQ(FindFixtureDictionaryKey(dictionary, "MacAuraXB"), "MAC Aura XB");
    // A name of blanks only normalises to an empty key, which must match nothing.
    EXPECT_EQ(FindFixtureDictionaryKey(dictionary, " \t "), std::nullopt);
    EXPECT_EQ(FindFixtureDictionaryKey(dictionary, "Missing"), std::nullopt);

    EXPECT_TRUE(IsDummyGdtfFile("/lib/Dummy_1ch.GDTF"));
    // A backslash counts as a folder separator on each platform, and a blank stands for the
    // underscore; case is ignored.
    EXPECT_TRUE(IsDummyGdtfFile("C:\\lib\\dummy 1CH.gdtf"));
    // The whole file name has to match, so a further extension makes it an ordinary file.
    EXPECT_FALSE(IsDummyGdtfFile("/lib/Dummy_1ch.gdtf.bak"));
    EXPECT_FALSE(IsDummyGdtfFile(""));
}

TEST_F(FixturesDictionaryTest, LookupsIgnoreBlanksAndCaseAndKeepEntriesWhoseFileIsAway) {
    ASSERT_TRUE(WriteFileBytes(userFixtures / "spot250.gdtf", "spot"));
    ASSERT_TRUE(WriteFileBytes(userFixtures / "gone.gdtf", "gone"));
    ASSERT_TRUE(WriteFileBytes(UserPath(), Root(R"({
        "Spot 250 XB": {"file": "spot250.gdtf", "mode": "Extended", "color": "#ff0000"},
        "Gone": {"file": "gone.gdtf"},
        "Category Only": {"category": "Wash"}
    })")));
    LoadQuietly();  // merges the base once

    const auto spot = LookupFixtureDictionaryEntry("spot 250 xb");
    ASSERT_TRUE(spot.has_value());
    // Found under another spelling; the bare name in the JSON comes back as a full path in the
    // user folder.
    EXPECT_EQ(spot->file, (userFixtures / "spot250.gdtf").string());
    EXPECT_EQ(spot->mode, "Extended");
    EXPECT_EQ(spot->color, "#FF0000");
    EXPECT_FALSE(LookupFixtureDictionaryEntry("   ").has_value());
    // The normalised keys are compared as a whole: SPOT250 is only the beginning of SPOT250XB.
    EXPECT_FALSE(LookupFixtureDictionaryEntry("Spot 250").has_value());
    // An entry without a file is still found; the check for a missing file applies only where one
    // is named.
    const auto categoryOnly = LookupFixtureDictionaryEntry("CATEGORYONLY");
    ASSERT_TRUE(categoryOnly.has_value());
    EXPECT_EQ(categoryOnly->category, "Wash");

    // A file out of reach (moved, an unmounted folder) makes the look-up
    // miss; the entry and the saved file stay as they were, and the entry is
    // found again once the file is back.
    const std::string saved = ReadFileBytes(UserPath());
    fs::rename(userFixtures / "gone.gdtf", dir / "gone.gdtf");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LookupFixtureDictionaryEntry("gone").has_value());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFileBytes(UserPath()), saved);
    // The miss must not be taken as a reason to remove the entry, or the user's mode, colour and
    // category would be lost with it.
    EXPECT_TRUE(UserJson()["entries"].contains("Gone"));
    fs::rename(dir / "gone.gdtf", userFixtures / "gone.gdtf");
    const auto back = LookupFixtureDictionaryEntry("Gone");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->file, (userFixtures / "gone.gdtf").string());
}

TEST_F(FixturesDictionaryTest, ColoursByNameElseByFileAndMode) {
    ASSERT_TRUE(WriteFileBytes(userFixtures / "lamp.gdtf", "lamp"));
    ASSERT_TRUE(WriteFileBytes(UserPath(), Root(R"({
        "Zed": {"file": "lamp.gdtf", "mode": "Mode 1", "color": "#0000FF"},
        "Able": {"file": "lamp.gdtf", "mode": "mode_1", "color": "#00FF00"},
        "Other Mode": {"file": "lamp.gdtf", "mode": "Mode 2", "color": "#FFFFFF"},
        "Named": {"color": "#111111"}
    })")));
    LoadQuietly();
    // The type name decides first; file and mode are asked only when the name gives no colour.
    EXPECT_EQ(FindFixtureDictionaryColor("named", "", ""), "#111111");
    // Colour propagation gives both "Able" and "Zed" the colour of "Able".
    EXPECT_EQ(FindFixtureDictionaryColor("Unknown", "/scene/gdtf/lamp.gdtf", "MODE 1"), "#00FF00");
    // The folder plays no part: the query path lies in /scene/gdtf, the entry's file in the
    // library, and only lamp.gdtf is compared. Mode 2 has its own colour and is not touched by the
    // propagation among the Mode 1 entries.
    EXPECT_EQ(FindFixtureDictionaryColor("Unknown", "/scene/gdtf/lamp.gdtf", "Mode 2"), "#FFFFFF");
    EXPECT_EQ(FindFixtureDictionaryColor("Unknown", "/scene/gdtf/lamp.gdtf", "Mode 3"), std::nullopt);
    // Modes match across case and underscores, but file names are compared exactly, so LAMP.gdtf
    // is a different file.
    EXPECT_EQ(FindFixtureDictionaryColor("Unknown", "/scene/gdtf/LAMP.gdtf", "Mode 1"), std::nullopt);
}

TEST_F(FixturesDictionaryTest, SeveralColourQuestionsGetTheAnswersOfSingleOnes) {
    ASSERT_TRUE(WriteFileBytes(userFixtures / "lamp.gdtf", "lamp"));
    ASSERT_TRUE(WriteFileBytes(UserPath(), Root(R"({
        "Able": {"file": "lamp.gdtf", "mode": "Mode 1", "color": "#00FF00"},
        "Named": {"color": "#111111"}
    })")));
    LoadQuietly();
    // One query for each outcome: found by name, found by file and mode, missed because of the
    // mode, and entirely empty.
    const std::vector<FixtureColorQuery> queries{{"named", "", ""},
                                                 {"Unknown", "/scene/gdtf/lamp.gdtf", "Mode 1"},
                                                 {"Unknown", "/scene/gdtf/lamp.gdtf", "Mode 3"},
                                                 {"", "", ""}};
    const std::vector<std::optional<std::string>> answers = FindFixtureDictionaryColors(queries);
    // The answers are matched to the queries by position, so the sizes must agree before anything
    // is indexed.
    ASSERT_EQ(answers.size(), queries.size());
    EXPECT_EQ(answers[0], "#111111");
    EXPECT_EQ(answers[1], "#00FF00");
    // Also compares the two misses, which must come back as empty answers in their places and not
    // be left out.
    for (std::size_t i = 0; i < queries.size(); ++i) {
        EXPECT_EQ(answers[i], FindFixtureDictionaryColor(queries[i].typeName, queries[i].gdtfPath, queries[i].mode))
            << i;
    }
    EXPECT_TRUE(FindFixtureDictionaryColors({}).empty());
}

TEST_F(FixturesDictionaryTest, AddingTheSameGdtfTwiceRefreshesTheTime) {
    CORVALUME_CORPUS_FILE_OR_SKIP(gdtf, "michaelhugi__gdtf_parser/test/ADJ@Mega_TriPar_Profile_Plus@28122021.gdtf");
    LoadQuietly();
    const std::string digest = *ComputeFileSha256(gdtf);
    AddFixtureGdtfToDictionary("Mega TriPar", gdtf.string(), "7 Channel", "Wash");
    const fs::path copy = userFixtures / gdtf.filename();
    // The file is copied into the library under its own name, and the entry below refers to that
    // copy and not to the source.
    EXPECT_EQ(ComputeFileSha256(copy), digest);
    auto entry = LookupFixtureDictionaryEntry("mega tripar");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->file, copy.string());
    EXPECT_EQ(entry->mode, "7 Channel");
    EXPECT_EQ(entry->category, "Wash");
    EXPECT_EQ(entry->sha256, digest);
    // The stamp has the form 2000-01-01T00:00:00Z: ten characters of date, T, eight of time and Z
    // make 20.
    EXPECT_EQ(entry->imported_at.size(), 20u);

    // Age the recorded time, then add again with empty mode and category.
    json saved = UserJson();
    // Aged in the file itself, so the test needs no waiting for the clock to move on to a later
    // second.
    saved["entries"]["Mega TriPar"]["imported_at"] = "2000-01-01T00:00:00Z";
    ASSERT_TRUE(WriteFileBytes(UserPath(), saved.dump(4)));
    // The other spelling must find the existing entry, and the empty mode and category mean "leave
    // as stored", not "clear".
    AddFixtureGdtfToDictionary("MEGA TRIPAR", gdtf.string(), "", "");
    entry = LookupFixtureDictionaryEntry("Mega TriPar");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->file, copy.string());
    EXPECT_EQ(entry->sha256, digest);
    EXPECT_EQ(entry->mode, "7 Channel");
    EXPECT_EQ(entry->category, "Wash");
    // Stamps of this fixed-width form sort as text in time order, so a string comparison is
    // enough.
    EXPECT_GT(entry->imported_at, "2000-01-01T00:00:00Z");
    EXPECT_FALSE(UserJson()["entries"].contains("MEGA TRIPAR"));
}

TEST_F(FixturesDictionaryTest, AddingADifferentFileOfTheSameNameKeepsBoth) {
    // The library already has a lamp.gdtf with other content, so the incoming file cannot take its
    // own name without destroying it.
    ASSERT_TRUE(WriteFileBytes(userFixtures / "lamp.gdtf", "the first lamp"));
    ASSERT_TRUE(WriteFileBytes(dir / "incoming/lamp.gdtf", "another lamp"));
    LoadQuietly();
    AddFixtureGdtfToDictionary("Lamp", (dir / "incoming/lamp.gdtf").string(), "M", "");
    const std::string digest = ComputeSha256Hex("another lamp");
    // The new name puts an underscore and the first eight hex digits of the content's SHA-256
    // before the extension.
    const fs::path hashed = userFixtures / ("lamp_" + digest.substr(0, 8) + ".gdtf");
    EXPECT_EQ(ReadFileBytes(userFixtures / "lamp.gdtf"), "the first lamp");
    EXPECT_EQ(ReadFileBytes(hashed), "another lamp");
    const auto entry = LookupFixtureDictionaryEntry("Lamp");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->file, hashed.string());
    // The entry has to point to the renamed copy; the plain lamp.gdtf would give this type the
    // wrong fixture.
    EXPECT_EQ(UserJson()["entries"]["Lamp"]["file"], hashed.filename().string());
}

TEST_F(FixturesDictionaryTest, PlaceholderAndUnusableInputsChangeNothing) {
    ASSERT_TRUE(WriteFileBytes(dir / "incoming/Dummy_1ch.GDTF", "dummy"));
    ASSERT_TRUE(WriteFileBytes(dir / "incoming/real.gdtf", "real"));
    // The merge of the base must be done before the bytes are recorded, or a later load would
    // change the file and fail the comparison.
    LoadQuietly();
    const std::string before = ReadFileBytes(UserPath());
    // Five reasons to refuse, in order: a placeholder type name with a real file, a real name with
    // a placeholder file, a blank name, an empty path, and a path without a file.
    AddFixtureGdtfToDictionary("Dummy 1CH", (dir / "incoming/real.gdtf").string(), "", "");
    AddFixtureGdtfToDictionary("Some Type", (dir / "incoming/Dummy_1ch.GDTF").string(), "", "");
    AddFixtureGdtfToDictionary("  ", (dir / "incoming/real.gdtf").string(), "", "");
    AddFixtureGdtfToDictionary("Some Type", "", "", "");
    AddFixtureGdtfToDictionary("Some Type", (dir / "incoming/none.gdtf").string(), "", "");
    EXPECT_EQ(ReadFileBytes(UserPath()), before);
    // The refusal has to come before the copying; an early copy would stay in the library with no
    // entry for it.
    EXPECT_FALSE(fs::exists(userFixtures / "real.gdtf"));
    EXPECT_FALSE(fs::exists(userFixtures / "Dummy_1ch.GDTF"));
}

TEST_F(FixturesDictionaryTest, CategoriesReachTypesOfTheSameFile) {
    ASSERT_TRUE(WriteFileBytes(userFixtures / "x.gdtf", "x"));
    ASSERT_TRUE(WriteFileBytes(dir / "elsewhere/x.gdtf", "x elsewhere"));
    ASSERT_TRUE(WriteFileBytes(userFixtures / "y.gdtf", "y"));
    ASSERT_TRUE(WriteFileBytes(UserPath(), Root(R"({
        "One": {"file": "x.gdtf", "mode": "a"},
        "Two": {"file": "x.gdtf", "mode": "b"},
        "Three": {"file": ")" + (dir / "elsewhere/x.gdtf").string() +
                                                R"("},
        "Four": {"file": "y.gdtf", "category": "Beam"},
        "No File": {"mode": "a"}
    })")));
    LoadQuietly();
    // "One" uses x.gdtf, and the category goes to the other entries whose file has that name.
    // "Three" is included although its file lies in another folder and has different content: only
    // the name counts.
    SetFixtureDictionaryCategoryForType("one", "Spot");
    auto dictionary = LoadQuietly();
    EXPECT_EQ(dictionary.at("One").category, "Spot");
    EXPECT_EQ(dictionary.at("Two").category, "Spot");
    EXPECT_EQ(dictionary.at("Three").category, "Spot");
    EXPECT_EQ(dictionary.at("Four").category, "Beam");
    // Entries without a file are not treated as sharing one, so an empty file name never spreads a
    // category.
    EXPECT_EQ(dictionary.at("No File").category, "");

    // A type without a file takes the given GDTF as the reference.
    SetFixtureDictionaryCategory("No File", (dir / "else/y.gdtf").string(), "Wash");
    // The test creates no file at else/y.gdtf; the path serves only for its name, which also
    // matches the file of "Four".
    dictionary = LoadQuietly();
    EXPECT_EQ(dictionary.at("No File").category, "Wash");
    // The spread replaces an existing category, here "Beam", and does not only fill empty ones.
    EXPECT_EQ(dictionary.at("Four").category, "Wash");
    EXPECT_EQ(dictionary.at("One").category, "Spot");

    // A new type gets a category-only entry; an empty one is not written.
    SetFixtureDictionaryCategoryForType("Brand New", "Strobe");
    // Compared with a complete object, so the new entry may hold no empty file, mode or other
    // member.
    EXPECT_EQ(UserJson()["entries"]["Brand New"], json({{"category", "Strobe"}}));
    SetFixtureDictionaryCategoryForType("Empty New", "");
    EXPECT_FALSE(UserJson()["entries"].contains("Empty New"));
}

TEST_F(FixturesDictionaryTest, OperationsHoldTheDictionaryLock) {
    LoadQuietly();
    {
        // The lock is recursive: the same thread goes through.
        std::lock_guard<std::recursive_mutex> hold(GetDictionaryMutex());
        EXPECT_FALSE(LookupFixtureDictionaryEntry("Nothing").has_value());
    }
    // Atomic because the second thread writes it while this one reads.
    std::atomic<bool> done{false};
    // A unique_lock can be released before the end of the scope, which the join below depends on.
    std::unique_lock<std::recursive_mutex> hold(GetDictionaryMutex());
    std::thread other([&] {
        LookupFixtureDictionaryEntry("Base Wash");
        done = true;
    });
    // Gives the other thread time to reach the lock. A slow start cannot fail the test, because
    // the flag is then still false as expected.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    // Must come before join(): the other thread waits for this lock, and joining while holding it
    // would block both for good.
    hold.unlock();
    other.join();
    EXPECT_TRUE(done.load());
}
