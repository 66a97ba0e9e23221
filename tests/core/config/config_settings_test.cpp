// The settings store: registry, storing and reading rules, the settings file
// form, refused files, the legacy password and the dirty marking of writes.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config_store_test_support.h"
#include "core/config/config_manager.h"
#include "core/config/credential_scramble.h"
#include "core/base/logger.h"
#include "core/base/string_set_json.h"
#include "core/base/text_caps.h"

namespace {

using configtest::ConfigStoreTest;
using configtest::FakeLayouts;

// Follows the settings store from its first start through reading, refusing and writing files to
// reset and construction. The usual path is to write a settings file, construct a ConfigManager,
// which reads that file, and compare the stored texts or the bytes on disk; file, credential store
// and layouts hook therefore have to be in place before the store is constructed. Golden supplies
// the expected bytes of a first start, while RefusedCopies and AnyFileHolds look through folders
// for kept copies and for traces of a password. Cases that check log output run the store in a
// child process, where the logger can be drained before exit.
std::string Golden(const std::string& name) {
    return testsupport::ReadFileBytes(testsupport::SourceRoot() / "tests" / "core" / "config" / "data" / name);
}

// --- First start ---------------------------------------------------------------

TEST_F(ConfigStoreTest, FirstStartWritesTheGoldenSettingsFile) {
    ConfigManager store;
    // Filling in the defaults during construction is no unsaved change.
    EXPECT_FALSE(store.IsDirty());
    // Construction loads the layouts exactly once.
    EXPECT_EQ(FakeLayouts::loads, 1);
    ASSERT_TRUE(store.SaveUserConfig());
    const std::string written = testsupport::ReadFileBytes(store.GetUserConfigPath());
    const std::string golden = Golden("user_config_first_start.json");
    // An empty reference text would point at the data file rather than at the store, so it is
    // ruled out before the comparison.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(written, golden);
    // 94 registered numbers, 5 text defaults, 4 column lists, the layouts.
    EXPECT_EQ(store.GetAllValues().size(), 94u + 5u + 4u + 1u);
    // The file ends with the closing brace, without a line feed.
    EXPECT_EQ(written.back(), '}');
}

TEST_F(ConfigStoreTest, FirstStartDefaultsInPercentFForm) {
    ConfigManager store;
    // Numbers are held as text with six decimals, defaults included, so comparisons elsewhere have
    // to use this form.
    EXPECT_EQ(store.GetValue("camera_pitch"), "20.000000");
    EXPECT_EQ(store.GetValue("grid_color_r"), "0.350000");
    EXPECT_EQ(store.GetValue("view2d_offset_x"), "0.000000");
    EXPECT_EQ(store.GetValue("rider_lx4_height"), "8.500000");
    EXPECT_EQ(store.GetValue("rider_lx1_pos"), "-2.000000");
    EXPECT_EQ(store.GetValue("label_max_fixtures"), "250.000000");
    EXPECT_EQ(store.GetValue("rider_layer_mode"), "position");
    EXPECT_EQ(store.GetValue("fixture_print_columns"), "position,id,type");
    // FindVariable can answer with a null pointer, so this must hold before the aliases are read.
    // Their order is the order in which they are tried.
    ASSERT_NE(store.FindVariable("print_viewer2d_page_size"), nullptr);
    EXPECT_EQ(store.FindVariable("print_viewer2d_page_size")->aliases,
              (std::vector<std::string>{"print_plan_page_size", "print_page_size"}));
}

// --- Reading a settings file ---------------------------------------------------

struct ReadCase {
    // Also becomes the last part of the test name, so it must stay unique after its spaces and
    // commas are replaced.
    const char* name;
    // The complete text of the settings file, written before the store is constructed.
    const char* file;
    const char* key;
    // An empty optional would mean that the key must be absent.
    std::optional<std::string> expected;
};

// The first base brings the test folders and WriteUserConfig, the second the row of the table;
// each row gets a fixture and a store of its own.
class SettingsReadTable : public ConfigStoreTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsReadTable, ReadsTheFileByTheRules) {
    const ReadCase& c = GetParam();
    // The constructor reads the file, so writing it any later would have no effect on the values.
    WriteUserConfig(c.file);
    ConfigManager store;
    EXPECT_EQ(store.GetValue(c.key), c.expected) << c.name;
}

// A readable number is clamped and rewritten, "120" to "89.000000"; "-Infinity" clamps too, while
// "1e99" and "45deg" give the default. Aliases count only if the key itself is absent, and the
// first readable one wins: "x" then "1" gives "1.000000". The alias keeps its own entry and text.
// A member that is no string refuses the whole file, so the valid "30" beside it is not taken
// either. Column lists are seeded when absent but stay empty when present and empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsReadTable,
    ::testing::Values(
        ReadCase{"clamped", R"({"camera_pitch": "120"})", "camera_pitch", "89.000000"},
        ReadCase{"trimmed", R"({"camera_pitch": " 45 "})", "camera_pitch", "45.000000"},
        ReadCase{"not a number", R"({"camera_pitch": "45deg"})", "camera_pitch", "20.000000"},
        ReadCase{"plus sign", R"({"camera_pitch": "+5"})", "camera_pitch", "20.000000"},
        ReadCase{"hex", R"({"camera_pitch": "0x10"})", "camera_pitch", "20.000000"},
        ReadCase{"comma decimal", R"({"camera_pitch": "4,5"})", "camera_pitch", "20.000000"},
        ReadCase{"nan", R"({"camera_pitch": "nan"})", "camera_pitch", "20.000000"},
        ReadCase{"infinity clamps", R"({"camera_pitch": "-Infinity"})", "camera_pitch", "-89.000000"},
        ReadCase{"beyond float", R"({"camera_pitch": "1e99"})", "camera_pitch", "20.000000"},
        ReadCase{"second alias", R"({"print_page_size": "1"})", "print_viewer2d_page_size", "1.000000"},
        ReadCase{"alias kept", R"({"print_page_size": "1"})", "print_page_size", "1"},
        ReadCase{"unreadable first alias", R"({"print_plan_page_size": "x", "print_page_size": "1"})",
                 "print_viewer2d_page_size", "1.000000"},
        ReadCase{"key present, aliases ignored", R"({"print_viewer2d_page_size": "x", "print_page_size": "1"})",
                 "print_viewer2d_page_size", "0.000000"},
        ReadCase{"first alias wins", R"({"use_simplified_footprints": "0"})", "print_use_simplified_footprints",
                 "0.000000"},
        ReadCase{"number member refuses all", R"({"camera_yaw": 10, "camera_pitch": "30"})", "camera_pitch",
                 "20.000000"},
        ReadCase{"trailing garbage ignored", R"({"a": "b"} garbage)", "a", "b"},
        ReadCase{"unknown text kept", R"({"gdtf_username": "jo wörd"})", "gdtf_username", "jo wörd"},
        ReadCase{"present empty columns kept", R"({"truss_print_columns": ""})", "truss_print_columns", ""},
        ReadCase{"absent columns seeded", R"({"a": "b"})", "support_print_columns", "position,type,height"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
        std::string name = info.param.name;
        // GoogleTest allows only letters, digits and underscores here, so "not a number" becomes
        // "not_a_number". The cast is needed because isalnum is undefined for a negative char.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// The refused copies beside "user_config.json", by name.
std::vector<std::filesystem::path> RefusedCopies(const std::filesystem::path& settings) {
    std::vector<std::filesystem::path> copies;
    const std::string prefix = settings.filename().string() + ".refused";
    // A match at position 0 means that the file name starts with the prefix, so the settings file
    // itself is not listed.
    for (const auto& entry : std::filesystem::directory_iterator(settings.parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            copies.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes the result repeatable.
    std::sort(copies.begin(), copies.end());
    return copies;
}

TEST_F(ConfigStoreTest, RefusedFileIsKeptBesideTheNewOne) {
    // Three ways to be refused: a member that is no string, text that is no JSON, and JSON whose
    // top level is an array.
    for (const char* file : {R"({"camera_yaw": 10})", "not json at all", R"(["a", "b"])"}) {
        WriteUserConfig(file);
        // Copies from the previous round have to go before the store is constructed, or the count
        // of one below would not hold.
        for (const auto& old : RefusedCopies(UserConfigPath()))
            std::filesystem::remove(old);
        ConfigManager store;
        const auto copies = RefusedCopies(UserConfigPath());
        // Guards the access to the first entry.
        ASSERT_EQ(copies.size(), 1u);
        const std::filesystem::path refused = copies[0];
        EXPECT_EQ(testsupport::ReadFileBytes(refused), file);
        // Nothing of a refused file is used; the store starts from its defaults.
        EXPECT_EQ(store.GetValue("camera_yaw"), "0.000000");
        EXPECT_FALSE(store.IsDirty());
        // The original stays in place until a save replaces it.
        EXPECT_EQ(testsupport::ReadFileBytes(UserConfigPath()), file);
        // The save replaces the refused file under its own name, and from then on the copy alone
        // holds the old bytes.
        ASSERT_TRUE(store.SaveUserConfig());
        EXPECT_EQ(testsupport::ReadFileBytes(refused), file);
    }
}

TEST_F(ConfigStoreTest, RefusedFileIsNamedInAWarning) {
    // In this style the child runs the test binary again up to the statement under test instead of
    // carrying on from a fork. Whatever stands before that statement therefore runs twice.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteUserConfig(R"({"camera_yaw": 10})");
    // In a child process, so that the logger can be drained before exit.
    EXPECT_EXIT(
        {
            ConfigManager store;
            Logger::Instance().Shutdown();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[WARN\\] Settings file '[^']*/\\.Corvalume/user_config\\.json' was refused \\(member "
        "\"camera_yaw\" is not a string\\)");
}

TEST_F(ConfigStoreTest, MissingFileIsSilent) {
    // Capturing starts before construction, as that is when a warning would be written.
    testing::internal::CaptureStderr();
    ConfigManager store;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A missing file is reported through the return value.
    EXPECT_FALSE(store.LoadValuesFromJsonFile(home_ / "missing.json"));
}

TEST_F(ConfigStoreTest, ProjectFileReplacesTheWholeMap) {
    ConfigManager store;
    // A key that the file lacks shows whether loading replaces the map or merges into it.
    store.SetValue("only_in_memory", "1");
    // Clears the mark left by the write above, so that the later check of the dirty flag speaks
    // for the load alone.
    store.MarkSaved();
    ASSERT_TRUE(
        testsupport::WriteFileBytes(home_ / "config.json", R"({"camera_yaw": "400", "gdtf_password": "secret"})"));
    ASSERT_TRUE(store.LoadValuesFromJsonFile(home_ / "config.json"));
    EXPECT_FALSE(store.HasValue("only_in_memory"));
    EXPECT_FALSE(store.HasValue("gdtf_password"));
    // Construction had set this key. It goes too because the file does not hold it, while the
    // print columns are seeded again.
    EXPECT_FALSE(store.HasValue("layouts_collection"));
    // A project file is held to the same ranges as the user's settings: "400" becomes 180.
    EXPECT_EQ(store.GetValue("camera_yaw"), "180.000000");
    EXPECT_EQ(store.GetValue("fixture_print_columns"), "position,id,type");
    EXPECT_FALSE(store.IsDirty());
    // A refused file leaves the map alone.
    ASSERT_TRUE(testsupport::WriteFileBytes(home_ / "bad.json", R"({"x": 1})"));
    // The file has to be judged as a whole before the map is touched; otherwise a refusal halfway
    // through would leave a mixture.
    EXPECT_FALSE(store.LoadValuesFromJsonFile(home_ / "bad.json"));
    EXPECT_EQ(store.GetValue("camera_yaw"), "180.000000");
}

// A settings file's texts are held to their caps: a short setting to 64 KiB
// and a key to 4 KiB (cut on a whole character), a setting that holds a
// document whole up to 16 MiB and left out beyond; each with a warning that
// names the file by its name alone (a project's lies in a scratch folder).
TEST_F(ConfigStoreTest, OverlongSettingsAreCutOrLeftOutWithAWarning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The filler is one byte short of the cap and the character after it takes two, which makes
    // 65537 bytes. A cut at 65536 would split that character, so 65535 bytes are kept.
    const std::string shortSetting = std::string(kMaxSettingTextBytes - 1, 'v') + "\xC3\xA9";
    // Four bytes over the cap for names, hence the 4100 and 4096 in the warning.
    const std::string longKey(kMaxNameTextBytes + 4, 'k');
    // Two MiB, far beyond the cap for a short setting but below the one for documents; it must
    // come through whole.
    const std::string selection(2u << 20, 's');
    // One byte over the cap for documents. Such a setting is left out rather than cut, since part
    // of a document would be of no use.
    const std::string layouts(kMaxSettingDocumentBytes + 1, 'l');
    const std::string text = "{\"rider_layer_mode\": \"" + shortSetting + "\", \"" + longKey + "\": \"1\", " +
                             "\"selected_fixtures\": \"" + selection + "\", \"layouts_collection\": \"" + layouts +
                             "\"}";
    ASSERT_TRUE(testsupport::WriteFileBytes(home_ / "config.json", text));
    // In a child process, so that the logger can be drained before exit (and
    // first, as the child runs the test up to here).
    EXPECT_EXIT(
        {
            ConfigManager store;
            store.LoadValuesFromJsonFile(home_ / "config.json");
            Logger::Instance().Shutdown();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[WARN\\] Settings config\\.json: the key of a member at the top is 4100 bytes long; only its first 4096 "
        "bytes are read\\.\n"
        "(.*\n)*\\[WARN\\] Settings config\\.json: the text at rider_layer_mode is 65537 bytes long; only its first "
        "65535 bytes are read\\.\n"
        "(.*\n)*\\[WARN\\] Settings config\\.json: the setting \"layouts_collection\" is 16777217 bytes long, "
        "beyond its 16 MiB; it is left out\\.");
    {
        // The child's store is out of reach here, so the parent loads the same file again to check
        // the values.
        ConfigManager store;
        ASSERT_TRUE(store.LoadValuesFromJsonFile(home_ / "config.json"));
        EXPECT_EQ(store.GetValue("rider_layer_mode"), shortSetting.substr(0, kMaxSettingTextBytes - 1));
        // An overlong key is stored under its first 4096 bytes and cannot be found by its full
        // name.
        EXPECT_EQ(store.GetValue(longKey.substr(0, kMaxNameTextBytes)), "1");
        EXPECT_FALSE(store.HasValue(longKey));
        EXPECT_EQ(store.GetValue("selected_fixtures"), selection);
        EXPECT_FALSE(store.HasValue("layouts_collection"));
    }
}

// --- The legacy password -------------------------------------------------------

bool AnyFileHolds(const std::filesystem::path& root, const std::string& bytes) {
    // With an error code the iteration ends on a failure instead of throwing, and the answer is
    // then false.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The file type is checked first, so folders are not read as files. The bytes are searched
        // for anywhere in the file, whatever its format.
        if (it->is_regular_file() && testsupport::ReadFileBytes(it->path()).find(bytes) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(ConfigStoreTest, LegacyPasswordGoesToTheStoreAndLeavesEveryFile) {
    auto fake = std::make_shared<InMemoryCredentialStore>();
    // Has to be in place before the store below, because the constructor is what hands the
    // password over.
    configtest::ScopedCredentialStore scoped(fake);
    // Older versions kept it scrambled; the store receives the plain text.
    const std::string password = "p@ss wörd";
    const std::string scrambled = ScrambleCredential(password);
    WriteUserConfig(R"({"gdtf_username": "jo", "gdtf_password": ")" + scrambled + R"(", "camera_yaw": "5"})");
    ConfigManager store;
    // The entry is filed under the user name from the same settings file, in plain text rather
    // than in the scrambled form of the file.
    EXPECT_EQ(fake->Find(kGdtfShareCredentialService, "jo"), password);
    EXPECT_FALSE(store.HasValue("gdtf_password"));
    EXPECT_EQ(store.GetValue("camera_yaw"), "5.000000");
    // Rewritten at once, before any save.
    const std::string rewritten = testsupport::ReadFileBytes(UserConfigPath());
    EXPECT_EQ(rewritten.find("gdtf_password"), std::string::npos);
    // The rewrite takes out the password alone; the other members stay.
    EXPECT_NE(rewritten.find("\"gdtf_username\": \"jo\""), std::string::npos);

    // Writing the key directly is ignored: it is not stored and does not mark the store.
    store.SetValue("gdtf_password", password);
    EXPECT_FALSE(store.HasValue("gdtf_password"));
    EXPECT_FALSE(store.IsDirty());
    ASSERT_TRUE(store.SaveUserConfig());
    // A project's settings file is written by a different call from the user's, so both are
    // produced before the search.
    ASSERT_TRUE(store.SaveValuesToJsonFile(home_ / "config.json"));
    EXPECT_FALSE(AnyFileHolds(home_.path(), password));
    // The process's temporary folder (TMPDIR points into the test's own tree,
    // so other programs' files never take part).
    EXPECT_FALSE(AnyFileHolds(std::filesystem::temp_directory_path(), password));
    // The scrambled form must be gone as well, as it stood in the file at the start.
    EXPECT_FALSE(AnyFileHolds(home_.path(), scrambled));
}

TEST_F(ConfigStoreTest, LegacyPasswordIsDroppedWithoutAStore) {
    // With the null store in place the password still has to leave the settings file, in its plain
    // and in its scrambled form.
    configtest::ScopedCredentialStore scoped(std::make_shared<NullCredentialStore>());
    WriteUserConfig(R"({"gdtf_password": ")" + ScrambleCredential("hunter2-x") + R"("})");
    ConfigManager store;
    EXPECT_FALSE(AnyFileHolds(home_.path(), "hunter2-x"));
    EXPECT_FALSE(AnyFileHolds(home_.path(), ScrambleCredential("hunter2-x")));
}

TEST_F(ConfigStoreTest, RefusedFileWithPasswordKeepsNoPassword) {
    const std::string scrambled = ScrambleCredential("hunter3-y");
    struct Case {
        const char* what;
        std::string bytes;
        // The account under which the password is expected; empty when the file names no user.
        const char* account;
        const char* keptText;  // a part of the file the copy still holds
    };
    // The first row is valid JSON that is refused for another member. The other two cannot be
    // parsed, so the password has to be found in the raw text, and in the second row the user name
    // "jo" as well.
    const Case cases[] = {
        {"a member that is no string", R"({"gdtf_password": ")" + scrambled + R"(", "camera_yaw": 3})", "",
         "camera_yaw"},
        {"not JSON: cut short after the password",
         "{\n    \"gdtf_username\": \"jo\",\n    \"gdtf_password\": \"" + scrambled + "\",\n    \"camera_y", "jo",
         "gdtf_username"},
        {"not JSON: the password itself cut short", "{\"camera_pitch\": \"4\", \"gdtf_password\": \"" + scrambled, "",
         "camera_pitch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fake = std::make_shared<InMemoryCredentialStore>();
        configtest::ScopedCredentialStore scoped(fake);
        // Leaves the copy made in this round as the only one.
        for (const auto& old : RefusedCopies(UserConfigPath()))
            std::filesystem::remove(old);
        WriteUserConfig(c.bytes);
        // Keeps the expected refusal warnings out of the test output.
        testing::internal::CaptureStderr();
        ConfigManager store;
        testing::internal::GetCapturedStderr();
        // Where the password itself is cut short, the case asks nothing of the credential store;
        // the checks on the copy apply all the same.
        if (std::string(c.what).find("itself cut short") == std::string::npos) {
            EXPECT_EQ(fake->Find(kGdtfShareCredentialService, c.account), "hunter3-y");
        }
        const auto copies = RefusedCopies(UserConfigPath());
        ASSERT_EQ(copies.size(), 1u);
        const std::string kept = testsupport::ReadFileBytes(copies[0]);
        EXPECT_NE(kept.find(c.keptText), std::string::npos) << kept;
        EXPECT_EQ(kept.find("hunter3-y"), std::string::npos) << kept;
        // Four characters are enough to fail, so a copy that kept just the beginning of the
        // scrambled text is caught too.
        EXPECT_EQ(kept.find(scrambled.substr(0, 4)), std::string::npos) << kept;
        // The name of the member has to go along with its value.
        EXPECT_EQ(kept.find("gdtf_password"), std::string::npos) << kept;
        struct stat info {};
        ASSERT_EQ(::stat(copies[0].c_str(), &info), 0);
        // The mask leaves the permission bits: the owner may read and write the copy, nobody else
        // may do either.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // The notice names the copy, once.
        const std::optional<std::string> notice = store.TakeRefusedSettingsNotice();
        ASSERT_TRUE(notice);
        EXPECT_NE(notice->find(copies[0].string()), std::string::npos) << *notice;
        // Nor does the notice (which the log and the console show) quote it.
        EXPECT_EQ(notice->find(scrambled.substr(0, 4)), std::string::npos) << *notice;
        // Taking the notice also clears it, so a second call has nothing to give.
        EXPECT_FALSE(store.TakeRefusedSettingsNotice());
        // The save replaces the refused file itself, so the search through the whole folder comes
        // after it.
        ASSERT_TRUE(store.SaveUserConfig());
        EXPECT_FALSE(AnyFileHolds(home_.path(), "hunter3-y"));
        EXPECT_FALSE(AnyFileHolds(home_.path(), scrambled));
    }
}

TEST_F(ConfigStoreTest, EveryRefusalKeepsACopyOfItsOwn) {
    configtest::ScopedCredentialStore scoped(std::make_shared<InMemoryCredentialStore>());
    WriteUserConfig(R"({"first": 1})");
    testing::internal::CaptureStderr();
    { ConfigManager store; }
    // Cut off after the colon, so this one is refused for its form, whereas the first was refused
    // for a number. The store from before is already gone, as its braces end its life at once.
    WriteUserConfig(R"({"second": )");
    { ConfigManager store; }
    testing::internal::GetCapturedStderr();
    const auto copies = RefusedCopies(UserConfigPath());
    // The second refusal must not write over the copy from the first.
    ASSERT_EQ(copies.size(), 2u);
    // The contents are joined because the test does not depend on which copy sorts first.
    std::string both;
    for (const auto& copy : copies)
        both += testsupport::ReadFileBytes(copy);
    EXPECT_NE(both.find("first"), std::string::npos);
    EXPECT_NE(both.find("second"), std::string::npos);
    // A file that is read leaves no notice.
    WriteUserConfig(R"({"fine": "1"})");
    ConfigManager store;
    EXPECT_FALSE(store.TakeRefusedSettingsNotice());
}

// --- Writing a settings file ---------------------------------------------------

TEST_F(ConfigStoreTest, WrittenFormIsSortedIndentedWithoutFinalLineFeed) {
    ConfigManager store;
    // The members are out of order, and the value holds an accented letter, quotes, a line feed
    // and a slash, to show which characters the writer escapes.
    ASSERT_TRUE(testsupport::WriteFileBytes(home_ / "two.json", R"({"zeta": "é \"q\"\n/", "alpha": "1"})"));
    ASSERT_TRUE(store.LoadValuesFromJsonFile(home_ / "two.json"));
    // Loading has also filled in defaults, which would end up in the written file. Their keys are
    // gathered first, as removing entries while walking the map could invalidate the loop.
    std::vector<std::string> others;
    for (const auto& [key, value] : store.GetAllValues())
        if (key != "alpha" && key != "zeta")
            others.push_back(key);
    for (const auto& key : others)
        store.RemoveValue(key);
    ASSERT_TRUE(store.SaveValuesToJsonFile(home_ / "out.json"));
    // Quotes and the line feed are escaped, the slash and the accented letter are written as they
    // are, and members are indented by four spaces.
    EXPECT_EQ(testsupport::ReadFileBytes(home_ / "out.json"),
              "{\n    \"alpha\": \"1\",\n    \"zeta\": \"é \\\"q\\\"\\n/\"\n}");
    store.RemoveValue("alpha");
    store.RemoveValue("zeta");
    // An empty map gives the two braces alone, without a line break between them.
    ASSERT_TRUE(store.SaveValuesToJsonFile(home_ / "out.json"));
    EXPECT_EQ(testsupport::ReadFileBytes(home_ / "out.json"), "{}");
}

TEST_F(ConfigStoreTest, FailedWriteKeepsTheOldFileAndReportsFalse) {
    ConfigManager store;
    ASSERT_TRUE(store.SaveUserConfig());
    const std::string before = testsupport::ReadFileBytes(UserConfigPath());

    // These bytes are not valid UTF-8 and cannot go into JSON. The write has to fail before the
    // existing file is touched.
    store.SetValue("bad_text", std::string("\xff\xfe", 2));
    EXPECT_FALSE(store.SaveUserConfig());
    EXPECT_EQ(testsupport::ReadFileBytes(UserConfigPath()), before);
    // Removed so that the failures below come from the target paths and not from this text.
    store.RemoveValue("bad_text");

    // A folder where the file should be: the rename fails, nothing is left.
    std::filesystem::create_directories(home_ / "blocked.json");
    EXPECT_FALSE(store.SaveValuesToJsonFile(home_ / "blocked.json"));
    EXPECT_TRUE(std::filesystem::is_directory(home_ / "blocked.json"));
    // A missing parent folder is not created; the write just fails, as it does for an empty path.
    EXPECT_FALSE(store.SaveValuesToJsonFile(home_ / "no_such_folder" / "x.json"));
    EXPECT_FALSE(store.SaveValuesToJsonFile({}));
    // A file is first written under a temporary name containing ".tmp."; a failed write has to
    // remove it again.
    for (const auto& entry : std::filesystem::directory_iterator(home_.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
}

TEST_F(ConfigStoreTest, NoUsableFolderMeansNoFile) {
    // HOME names a regular file: no data folder can be made below it.
    ASSERT_TRUE(testsupport::WriteFileBytes(home_ / "plain", "x"));
    // Both variables name the regular file, so the temporary folder is no way out either.
    testsupport::ScopedEnv home("HOME", (home_ / "plain").string());
    testsupport::ScopedEnv tmp("TMPDIR", (home_ / "plain").string());
    ConfigManager store;
    // An empty path stands for having no settings file. Saving then reports false, while the
    // defaults work as usual.
    EXPECT_TRUE(store.GetUserConfigPath().empty());
    EXPECT_FALSE(store.SaveUserConfig());
    EXPECT_EQ(store.GetValue("camera_pitch"), "20.000000");
}

// --- Storing and reading rules -----------------------------------------------------

TEST_F(ConfigStoreTest, StoringAndFloatRules) {
    ConfigManager store;
    // A number for a registered name is clamped as it is stored, here from 400 to 180.
    store.SetValue("camera_yaw", "400");
    EXPECT_EQ(store.GetValue("camera_yaw"), "180.000000");
    // Text that is no number is stored unchanged. GetFloat then answers with the registered
    // default, which is 0 for camera_yaw and 20 for camera_pitch.
    store.SetValue("camera_yaw", "abc");
    EXPECT_EQ(store.GetValue("camera_yaw"), "abc");
    EXPECT_EQ(store.GetFloat("camera_yaw"), 0.0f);
    store.SetValue("camera_pitch", "abc");
    EXPECT_EQ(store.GetFloat("camera_pitch"), 20.0f);
    // An unregistered name has no range to clamp to but gets the same form with six decimals;
    // reading one that is absent gives 0.
    store.SetFloat("unregistered", 1234.5f);
    EXPECT_EQ(store.GetValue("unregistered"), "1234.500000");
    EXPECT_EQ(store.GetFloat("absent_unregistered"), 0.0f);
    // SetFloat clamps as SetValue does, at the lower end to 0.5 here and at the upper end to
    // 1000000 below.
    store.SetFloat("camera_distance", -3.0f);
    EXPECT_EQ(store.GetValue("camera_distance"), "0.500000");
    store.SetFloat("view2d_offset_x", 1e9f);
    EXPECT_EQ(store.GetValue("view2d_offset_x"), "1000000.000000");
    // The limit itself belongs to the range and is kept.
    store.SetFloat("camera_yaw", -180.0f);
    EXPECT_EQ(store.GetValue("camera_yaw"), "-180.000000");
    // GetFloat reads the stored number as it is, without clamping.
    store.SetValue("unclamped", "2.5e3");
    EXPECT_EQ(store.GetFloat("unclamped"), 2500.0f);
    // Registering a name later does not rewrite a value that is already stored.
    store.RegisterVariable("unclamped", "float", 0, 0, 1);
    EXPECT_EQ(store.GetFloat("unclamped"), 2500.0f);
}

TEST_F(ConfigStoreTest, NumbersIgnoreTheUserLocale) {
    // This locale writes a decimal comma. Formatting and parsing both have to keep to the point,
    // or settings files could not be exchanged between users.
    testsupport::ScopedGlobalLocale locale("de_DE.UTF-8");
    // Without the locale the checks would pass without testing anything, so the case is skipped.
    if (!locale.ok())
        GTEST_SKIP() << "de_DE.UTF-8 not installed";
    ConfigManager store;
    store.SetFloat("grid_color_g", 0.25f);
    EXPECT_EQ(store.GetValue("grid_color_g"), "0.250000");
    store.SetValue("grid_color_b", "0.75");
    EXPECT_EQ(store.GetFloat("grid_color_b"), 0.75f);
}

TEST_F(ConfigStoreTest, WritesMarkOnlyWhenTheTextChanges) {
    ConfigManager store;
    struct Step {
        const char* what;
        std::function<void(ConfigManager&)> write;
        // Whether the write must leave the store dirty, starting from a saved state.
        bool marks;
    };
    // The comparison is made on the text as it would be stored: "20" becomes "20.000000" and "7"
    // is clamped, so neither changes anything. The order matters, since "fresh" has to be added
    // before it can be removed, and rider_autopatch must still be "1" when that same text is
    // written.
    const Step steps[] = {
        {"same number text", [](ConfigManager& s) { s.SetValue("camera_pitch", "20.000000"); }, false},
        {"same number other form", [](ConfigManager& s) { s.SetValue("camera_pitch", "20"); }, false},
        {"same float", [](ConfigManager& s) { s.SetFloat("camera_pitch", 20.0f); }, false},
        {"clamped to the same", [](ConfigManager& s) { s.SetValue("grid_show", "7"); }, false},
        {"remove absent", [](ConfigManager& s) { s.RemoveValue("never_there"); }, false},
        {"same text", [](ConfigManager& s) { s.SetValue("rider_autopatch", "1"); }, false},
        {"password", [](ConfigManager& s) { s.SetValue("gdtf_password", "x"); }, false},
        {"new text", [](ConfigManager& s) { s.SetValue("rider_autopatch", "0"); }, true},
        {"new key", [](ConfigManager& s) { s.SetValue("fresh", ""); }, true},
        {"remove present", [](ConfigManager& s) { s.RemoveValue("fresh"); }, true},
        {"new float", [](ConfigManager& s) { s.SetFloat("camera_pitch", 21.0f); }, true},
        {"same columns",
         [](ConfigManager& s) {
             // The names and their order equal the seeded default, and yet this setter marks the
             // store.
             s.SetFixturePrintColumns({"position", "id", "type"});
         },
         true},
        {"same hidden types", [](ConfigManager& s) { s.SetHiddenFixtureTypes({}); }, true},
        {"same hidden types again", [](ConfigManager& s) { s.SetHiddenFixtureTypes({}); }, false},
    };
    for (const auto& step : steps) {
        // Starts each row from a clean flag, so a mark from an earlier write cannot pass for one
        // from this write.
        store.MarkSaved();
        step.write(store);
        EXPECT_EQ(store.IsDirty(), step.marks) << step.what;
    }
    // With marking suppressed no write marks, an undo step still does.
    store.MarkSaved();
    {
        // Suppression lasts as long as this object lives, and the check after the block makes sure
        // that it ends with it.
        ConfigManager::ScopedSuppressModified suppress(store);
        for (const auto& step : steps)
            step.write(store);
        // The rows have left "0" here, so this is certain to be a new text; if it does not mark,
        // the suppression is the reason.
        store.SetValue("rider_autopatch", "5");
        EXPECT_FALSE(store.IsDirty());
        store.PushUndoState("step");
        EXPECT_TRUE(store.IsDirty());
    }
    EXPECT_FALSE(store.IsModifiedSuppressed());
}

// --- Print columns and hidden fixture types -------------------------------------

TEST_F(ConfigStoreTest, PrintColumnsSplitTrimAndJoin) {
    ConfigManager store;
    // Splitting at the commas gives five pieces. Trimming leaves two of them empty, and those are
    // dropped, so three names remain.
    store.SetValue("fixture_print_columns", " position , ,id,type ,");
    EXPECT_EQ(store.GetFixturePrintColumns(), (std::vector<std::string>{"position", "id", "type"}));
    // Spaces inside a name survive the joining.
    store.SetTrussPrintColumns({"a b", " c"});
    EXPECT_EQ(store.GetValue("truss_print_columns"), "a b, c");
    // A removed setting reads as an empty list; the default columns are not brought back.
    store.RemoveValue("support_print_columns");
    EXPECT_TRUE(store.GetSupportPrintColumns().empty());
    EXPECT_EQ(store.GetSceneObjectPrintColumns(), (std::vector<std::string>{"position", "name", "type"}));
}

TEST_F(ConfigStoreTest, HiddenFixtureTypes) {
    ConfigManager store;
    // Given out of order on purpose: the stored array is sorted, so equal sets give equal text and
    // a repeated write does not count as a change.
    store.SetHiddenFixtureTypes({"Wash B", "Spot A"});
    EXPECT_EQ(store.GetValue("view_hidden_fixture_types"), R"(["Spot A","Wash B"])");
    EXPECT_FALSE(store.IsFixtureTypeVisible("Spot A"));
    // Types are compared by their whole name; "Spot A" does not hide "Spot".
    EXPECT_TRUE(store.IsFixtureTypeVisible("Spot"));
    // Text that is no JSON array hides nothing, and the same goes for a missing setting.
    for (const char* text : {"not json", "{}", ""}) {
        store.SetValue("view_hidden_fixture_types", text);
        EXPECT_TRUE(store.GetHiddenFixtureTypes().empty()) << text;
    }
    store.RemoveValue("view_hidden_fixture_types");
    EXPECT_TRUE(store.GetHiddenFixtureTypes().empty());
    // Members that are no strings are passed over, and the rest of the array still counts.
    store.SetValue("view_hidden_fixture_types", R"(["A", 3, "B"])");
    EXPECT_EQ(store.GetHiddenFixtureTypes(), (std::unordered_set<std::string>{"A", "B"}));
}

TEST(StringSetJson, SortedCompactArrays) {
    EXPECT_EQ(StringSetToJson(std::unordered_set<std::string>{}), "[]");
    // The order is by bytes: "B" comes before the lower-case letters, and the accented letter,
    // which starts with a byte above 0x7F, comes last.
    EXPECT_EQ(StringSetToJson(std::unordered_set<std::string>{"b", "B", "\xc3\xa9", "a\"q"}),
              R"(["B","a\"q","b","é"])");
    // A text that JSON cannot carry is left out, the others stay.
    EXPECT_EQ(StringSetToJson(std::set<std::string>{"ok", std::string("\xff", 1)}), R"(["ok"])");
    EXPECT_TRUE(ParseStringSetJson(std::nullopt).empty());
    EXPECT_TRUE(ParseStringSetJson(std::string("\"x\"")).empty());
    // Repeated entries fall together in the set, and null is passed over.
    EXPECT_EQ(ParseStringSetJson(std::string(R"(["x","x",null,"y"])")), (std::unordered_set<std::string>{"x", "y"}));
}

// --- Reset --------------------------------------------------------------------------

TEST_F(ConfigStoreTest, ResetGivesANewProject) {
    ConfigManager store;
    // From here to the push, settings, layers, selection, scene and history all leave their
    // initial state, so that a part the reset forgets is noticed.
    store.SetValue("camera_pitch", "45");
    store.SetValue("gdtf_username", "jo");
    store.SetHiddenLayers({"Truss"});
    store.SetCurrentLayer("FOH");
    store.SetSelectedFixtures({"a"});
    Fixture fixture;
    fixture.uuid = "f";
    store.GetScene().fixtures["f"] = fixture;
    store.PushUndoState("add");
    // The counter is shared between tests, so the check is made against its value just before the
    // call.
    const int resetsBefore = FakeLayouts::resets;
    store.Reset();
    EXPECT_EQ(FakeLayouts::resets, resetsBefore + 1);
    EXPECT_FALSE(store.IsDirty());
    EXPECT_FALSE(store.CanUndo());
    EXPECT_FALSE(store.HasValue("gdtf_username"));
    // A first start fills in this text and the print columns, but a reset leaves them out.
    EXPECT_FALSE(store.HasValue("rider_layer_mode"));
    for (const char* key :
         {"fixture_print_columns", "truss_print_columns", "support_print_columns", "sceneobject_print_columns"})
        EXPECT_FALSE(store.HasValue(key)) << key;
    EXPECT_EQ(store.GetValue("camera_pitch"), "20.000000");
    EXPECT_EQ(store.GetValue("viewer3d_render_style"), "standard");
    EXPECT_EQ(store.GetValue("layouts_collection"), FakeLayouts::kDefaultText);
    // That makes 99 entries against the 104 of a first start; the five missing are the rider layer
    // mode and the four column lists checked above.
    EXPECT_EQ(store.GetAllValues().size(), 94u + 4u + 1u);
    EXPECT_TRUE(store.GetScene().fixtures.empty());
    EXPECT_TRUE(store.GetSelectedFixtures().empty());
    EXPECT_EQ(store.GetCurrentLayer(), "No Layer");
    // Of what was set above, the hidden layers are the one thing that survives the reset.
    EXPECT_EQ(store.GetHiddenLayers(), (std::unordered_set<std::string>{"Truss"}));
    // Suppression left on after the reset would keep later writes from marking the project.
    EXPECT_FALSE(store.IsModifiedSuppressed());
}

// --- Construction ----------------------------------------------------------------

TEST_F(ConfigStoreTest, LayoutsLoadSeesTheFileValues) {
    WriteUserConfig(R"({"layouts_collection": "stored"})");
    ConfigManager store;
    // The constructor has to read the file before it calls the layouts hook; in the other order
    // the hook would not see "stored".
    EXPECT_EQ(FakeLayouts::lastLoadedText, "stored");
    EXPECT_EQ(store.GetValue("layouts_collection"), "stored");
    EXPECT_FALSE(store.IsDirty());
}

// Reaches back for the process-wide store from inside a constructor that is still running.
void CallGetFromTheHook(ConfigManager&) { ConfigManager::Get(); }

TEST_F(ConfigStoreTest, GetDuringConstructionStopsWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process is expected to stop with a message that names the cause, instead of going on
    // with a store that is only half built.
    EXPECT_DEATH(
        {
            configtest::ScopedLayoutsHook hook(LayoutsConfigHook{&CallGetFromTheHook, nullptr});
            ConfigManager store;
        },
        "ConfigManager::Get was called while the settings store is being constructed");
}

// Each kind of file dialog keeps the folder it last chose a file in, with
// the user's settings: no change of the project, not written into one, and
// kept when a project is opened.
TEST_F(ConfigStoreTest, RememberedFoldersAreTheUsersNotTheProjects) {
    ConfigManager store;
    EXPECT_EQ(store.RememberedFolder("Import MVR file"), "");
    store.RememberFolder("Import MVR file", "/shows/mvr");
    store.RememberFolder("Export CSV", "/shows/csv");
    // A second folder for the same dialog replaces the first; the entry for "Export CSV" is not
    // affected.
    store.RememberFolder("Import MVR file", "/shows/mvr2");
    store.RememberFolder("", "/ignored");
    EXPECT_EQ(store.RememberedFolder("Import MVR file"), "/shows/mvr2");
    EXPECT_EQ(store.RememberedFolder("Export CSV"), "/shows/csv");
    // A dialog that has not been used yet has no folder, and that reads as an empty text.
    EXPECT_EQ(store.RememberedFolder("Open Project"), "");
    EXPECT_FALSE(store.IsDirty());
    // Damaged text reads as no folders at all, and the next RememberFolder starts a fresh list
    // instead of failing on it.
    store.SetValue("file_dialog_folders", "not json");
    EXPECT_EQ(store.RememberedFolder("Export CSV"), "");
    store.RememberFolder("Export CSV", "/again");
    EXPECT_EQ(store.RememberedFolder("Export CSV"), "/again");
}

}  // namespace
