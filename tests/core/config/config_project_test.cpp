// The settings store's side of the project package: what goes into
// "config.json", what opening a project keeps of the user's settings, and
// the state after a save or an open. The scene is read and written by a
// stand-in for the MVR import and export.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config_store_test_support.h"
#include "core/config/config_manager.h"
#include "core/base/path_utils.h"
#include "core/base/zip_utils.h"
#include "project_package_test_support.h"
#include "raw_zip_writer.h"

namespace {

namespace fs = std::filesystem;
using configtest::FakeLayouts;

// The text of one entry of an archive; empty when it is missing.
std::string EntryText(const fs::path& archive, const std::string& name) {
    zip_utils::ZipReader reader(archive);
    zip_utils::ZipEntryInfo entry;
    std::string data;
    // Only the entry with the wanted name is read, up to 1 << 24 = 16777216 bytes. An entry that
    // cannot be read is passed over like one with another name, so an empty result can also mean a
    // failed read or an entry without data.
    while (reader.Next(entry)) {
        if (entry.name == name && zip_utils::ReadCurrentEntry(reader, data, 1 << 24))
            return data;
    }
    return {};
}

// Runs a real store against a scene that is just one string, the provider, so a test can tell from
// that text whether a scene was written, read or left alone.
class ConfigProjectTest : public configtest::ConfigStoreTest {
protected:
    ConfigProjectTest() : io_(StandInIo()) {}

    // Writes the scene's provider as the "MVR file"; an import resets the
    // project as the real one does and takes the file's text as provider.
    // The text "broken" cannot be imported.
    ProjectSceneIo StandInIo() {
        ProjectSceneIo io;
        // Captures this, not a copy of the flag, so a test can set exportFails_ after the fixture
        // is built and still make the next save fail.
        io.exportScene = [this](const std::string& path) {
            return !exportFails_ && testsupport::WriteFileBytes(PathFromUtf8(path), store_.GetScene().provider);
        };
        io.importScene = [this](const std::string& path, const ProjectSceneIo::Progress& progress) {
            const std::string text = testsupport::ReadFileBytes(PathFromUtf8(path));
            // Progress is optional: LoadProject can be called without a callback, and calling an
            // empty function would throw.
            if (progress)
                progress("Parsing scene data...", 1, 3);
            // Leaves before the reset, so a refused scene changes nothing in the store.
            // FailedOpenReportsAndKeepsTheHistory relies on this when it expects the undo history
            // to survive.
            if (text == "broken")
                return false;
            // The reset comes first, since the new provider text belongs to the project that
            // follows it.
            store_.Reset();
            store_.GetScene().provider = text;
            return true;
        };
        return io;
    }

    // An empty text leaves its entry out, which is how the tests get packages without a scene.
    // Each call writes the same path, so a new package replaces the one before; open it before
    // asking for the next.
    fs::path WritePackage(const std::string& configJson, const std::string& scene = "SCENE") {
        const fs::path path = home_.path() / "project.cvlm";
        std::vector<testsupport::RawZipEntry> entries;
        if (!configJson.empty())
            entries.push_back({"config.json", configJson, true});
        if (!scene.empty())
            entries.push_back({"scene.mvr", scene, true});
        // EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(testsupport::WriteRawZip(path, entries));
        return path;
    }

    ConfigManager store_;
    bool exportFails_ = false;
    projecttest::ScopedProjectSceneIo io_;
};

// A package's settings as its author had them.
const char* const kPackageSettings = R"({
    "gdtf_username": "author",
    "gdtf_password": "author-secret",
    "fixtures_dictionary_active_path": "/elsewhere/fixtures.json",
    "trusses_dictionary_active_path": "/elsewhere/trusses.json",
    "view2d_dark_mode": "0.000000",
    "view_hidden_layers": "[\"Truss\",\"Floor\"]",
    "view_hidden_fixture_types": "[\"b\",\"a\",\"a\"]",
    "project_note": "from the package"
})";

// --- Saving ---------------------------------------------------------------------

TEST_F(ConfigProjectTest, SavedSettingsCarryTheProjectButNotTheMachine) {
    store_.SetValue("gdtf_username", "me");
    store_.SetValue("gdtf_password", "my-secret");
    store_.SetValue("fixtures_dictionary_active_path", "/mine/fixtures.json");
    store_.SetValue("trusses_dictionary_active_path", "/mine/trusses.json");
    store_.SetValue("project_note", "kept");
    // Given out of order, and the fixture types below with a duplicate, to show that the package
    // gets sorted lists without repeats: ["z","y","z"] is saved as ["y","z"].
    store_.SetHiddenLayers({"B", "A"});
    store_.SetValue("view_hidden_fixture_types", R"(["z","y","z"])");
    store_.GetScene().provider = "the scene";
    // Makes sure that the clean state after saving is the work of SaveProject and was not there
    // before.
    ASSERT_TRUE(store_.IsDirty());

    const fs::path package = home_.path() / "show.cvlm";
    ASSERT_TRUE(store_.SaveProject(PathToUtf8String(package)));
    EXPECT_FALSE(store_.IsDirty());

    EXPECT_TRUE(projecttest::IsProjectPackage(package, /*sceneMayBeStored=*/true));
    EXPECT_EQ(EntryText(package, "scene.mvr"), "the scene");
    const std::string config = EntryText(package, "config.json");
    EXPECT_NE(config.find("\n    \""), std::string::npos) << "indented by four blanks";
    const nlohmann::json settings = nlohmann::json::parse(config);
    // These keys belong to the user or the machine: account data and paths that mean nothing
    // elsewhere. They are left out of the package only, as the checks at the end find them still
    // in the store.
    for (const char* key :
         {"gdtf_username", "gdtf_password", "fixtures_dictionary_active_path", "trusses_dictionary_active_path"})
        EXPECT_FALSE(settings.contains(key)) << key;
    // The lists are strings that hold JSON text, not JSON arrays. With "" as the default, a
    // missing key fails the comparison instead of throwing.
    EXPECT_EQ(settings.value("view_hidden_layers", ""), R"(["A","B"])");
    EXPECT_EQ(settings.value("view_hidden_fixture_types", ""), R"(["y","z"])");
    EXPECT_TRUE(settings.contains("layouts_collection"));
    EXPECT_EQ(settings.value("project_note", ""), "kept");
    // The user's own settings stay in the store.
    EXPECT_EQ(store_.GetValue("gdtf_username"), "me");
    EXPECT_EQ(store_.GetValue("fixtures_dictionary_active_path"), "/mine/fixtures.json");
}

TEST_F(ConfigProjectTest, FailedSaveKeepsTheOldPackageAndTheDirtyState) {
    const fs::path package = home_.path() / "show.cvlm";
    // Stands for an earlier save. It is not even a zip, so any write to the file would show in the
    // comparison below.
    ASSERT_TRUE(testsupport::WriteFileBytes(package, "old package"));
    store_.SetValue("project_note", "changed");
    exportFails_ = true;
    EXPECT_FALSE(store_.SaveProject(PathToUtf8String(package)));
    EXPECT_TRUE(store_.IsDirty());
    EXPECT_EQ(testsupport::ReadFileBytes(package), "old package");

    // Without the scene writing installed nothing is written either.
    projecttest::ScopedProjectSceneIo none{ProjectSceneIo{}};
    EXPECT_FALSE(store_.SaveProject(PathToUtf8String(home_.path() / "new.cvlm")));
    EXPECT_FALSE(fs::exists(home_.path() / "new.cvlm"));
    EXPECT_TRUE(store_.IsDirty());
}

// --- Opening ----------------------------------------------------------------------

TEST_F(ConfigProjectTest, OpenedProjectKeepsTheUsersOwnSettings) {
    store_.SetValue("gdtf_username", "me");
    store_.SetValue("fixtures_dictionary_active_path", "/mine/fixtures.json");
    store_.SetFloat("view2d_dark_mode", 1.0f);
    store_.SetHiddenLayers({"Old"});
    store_.PushUndoState("edit");
    store_.SetSelectedFixtures({"f"});
    store_.SetSelectedTrusses({"t"});
    ASSERT_TRUE(store_.CanUndo());
    // The counter is static and goes on counting across tests, so only the difference says
    // something about this one.
    const int loadsBefore = FakeLayouts::loads;

    ASSERT_TRUE(store_.LoadProject(PathToUtf8String(WritePackage(kPackageSettings))));
    EXPECT_EQ(store_.GetScene().provider, "SCENE");
    EXPECT_EQ(store_.GetValue("project_note"), "from the package");
    EXPECT_EQ(store_.GetValue("gdtf_username"), "me");
    // The user had no password, and the author's must not fill the gap: for these keys the user's
    // state wins, even when that state is "not set".
    EXPECT_FALSE(store_.HasValue("gdtf_password"));
    EXPECT_EQ(store_.GetValue("fixtures_dictionary_active_path"), "/mine/fixtures.json");
    EXPECT_FALSE(store_.HasValue("trusses_dictionary_active_path"));
    // The package says 0, the user 1, and the user's value stays.
    EXPECT_EQ(store_.GetFloat("view2d_dark_mode"), 1.0f);
    EXPECT_EQ(store_.GetHiddenLayers(), (std::unordered_set<std::string>{"Floor", "Truss"}));
    // The package holds ["b","a","a"]; opening sorts the list and drops the repeat, as saving
    // does.
    EXPECT_EQ(store_.GetValue("view_hidden_fixture_types"), R"(["a","b"])");
    EXPECT_EQ(FakeLayouts::loads, loadsBefore + 1);
    // The history and the selection belong to the project that was open before, so a successful
    // open clears both. A failed one keeps the history.
    EXPECT_FALSE(store_.CanUndo());
    EXPECT_FALSE(store_.CanRedo());
    EXPECT_TRUE(store_.GetSelectedFixtures().empty());
    EXPECT_TRUE(store_.GetSelectedTrusses().empty());
    EXPECT_FALSE(store_.IsDirty());
}

// The GDTF Share address is the user's: a package can neither bring one
// (a shared project must not send the download command and its password
// elsewhere) nor take the user's along.
TEST_F(ConfigProjectTest, PackageNeitherSetsNorCarriesTheGdtfShareAddress) {
    const std::string foreign = R"({"gdtf_share_base_address": "http://127.0.0.1:1/", "project_note": "n"})";
    // Both states of the user have to survive: an address of their own, and none at all. In the
    // second pass an empty optional is compared, so a value taken from the package would fail the
    // test.
    for (const std::optional<std::string>& mine :
         {std::optional<std::string>("https://mine.example"), std::optional<std::string>()}) {
        if (mine)
            store_.SetValue("gdtf_share_base_address", *mine);
        else
            store_.RemoveValue("gdtf_share_base_address");
        ASSERT_TRUE(store_.LoadProject(PathToUtf8String(WritePackage(foreign))));
        EXPECT_EQ(store_.GetValue("project_note"), "n");
        EXPECT_EQ(store_.GetValue("gdtf_share_base_address"), mine);
    }
    store_.SetValue("gdtf_share_base_address", "https://mine.example");
    const fs::path package = home_.path() / "out.cvlm";
    ASSERT_TRUE(store_.SaveProject(PathToUtf8String(package)));
    // Searches the raw text, so the key would be found at any depth.
    EXPECT_EQ(EntryText(package, "config.json").find("gdtf_share_base_address"), std::string::npos);
}

TEST_F(ConfigProjectTest, OpenedProjectKeepsItsDarkModeWhenTheUserHadNone) {
    // Without a value of the user's, dark mode is taken from the package, whereas the account name
    // and dictionary paths are dropped. The two kinds of keys follow different rules and should
    // not be merged into one list.
    store_.RemoveValue("view2d_dark_mode");
    store_.RemoveValue("gdtf_username");
    ASSERT_TRUE(store_.LoadProject(PathToUtf8String(WritePackage(kPackageSettings))));
    EXPECT_EQ(store_.GetValue("view2d_dark_mode"), "0.000000");
    EXPECT_FALSE(store_.HasValue("gdtf_username"));
    EXPECT_FALSE(store_.HasValue("fixtures_dictionary_active_path"));

    // Missing or broken hidden fixture types become an empty list.
    ASSERT_TRUE(store_.LoadProject(PathToUtf8String(WritePackage(R"({"view_hidden_fixture_types": "[oops"})", ""))));
    EXPECT_EQ(store_.GetValue("view_hidden_fixture_types"), "[]");
    // The package opened before had hidden "Truss" and "Floor"; a package without the key clears
    // them, so nothing carries over from one project to the next.
    EXPECT_TRUE(store_.GetHiddenLayers().empty());
    // A package without a scene leaves the scene as it was.
    EXPECT_EQ(store_.GetScene().provider, "SCENE");
}

TEST_F(ConfigProjectTest, SavedProjectOpensWithTheSameSettings) {
    store_.SetValue("project_note", "round trip");
    store_.SetHiddenLayers({"A", "B"});
    store_.SetHiddenFixtureTypes({"Spot"});
    store_.GetScene().provider = "round-trip scene";
    const fs::path package = home_.path() / "round.cvlm";
    ASSERT_TRUE(store_.SaveProject(PathToUtf8String(package)));

    store_.Reset();
    // Cleared explicitly, so that the layers found after loading can come only from the package,
    // whatever Reset leaves in place.
    store_.SetHiddenLayers({});
    ASSERT_TRUE(store_.LoadProject(PathToUtf8String(package)));
    EXPECT_EQ(store_.GetValue("project_note"), "round trip");
    EXPECT_EQ(store_.GetHiddenLayers(), (std::unordered_set<std::string>{"A", "B"}));
    EXPECT_EQ(store_.GetHiddenFixtureTypes(), std::unordered_set<std::string>{"Spot"});
    EXPECT_EQ(store_.GetScene().provider, "round-trip scene");
    // A second save of the opened project works as well.
    EXPECT_TRUE(store_.SaveProject(PathToUtf8String(package)));
}

// Records each report as "message current/total", which puts order, text and numbers into one
// comparison.
TEST_F(ConfigProjectTest, ProgressPassesTheImportsReportsOn) {
    std::vector<std::string> messages;
    const auto record = [&messages](const std::string& message, int current, int total) {
        messages.push_back(message + " " + std::to_string(current) + "/" + std::to_string(total));
    };
    ASSERT_TRUE(store_.LoadProject(PathToUtf8String(WritePackage(R"({"a": "b"})")), record));
    EXPECT_EQ(messages, (std::vector<std::string>{"Opening project package... 0/0", "Extracting project package... 1/2",
                                                  "Extracting project package... 2/2", "Importing project scene... 0/0",
                                                  "Scene import: Parsing scene data... 1/3",
                                                  "Loading project configuration... 0/0"}));
}

TEST_F(ConfigProjectTest, FailedOpenReportsAndKeepsTheHistory) {
    store_.SetValue("gdtf_username", "me");
    store_.PushUndoState("edit");
    struct Case {
        const char* what;
        std::string config;
        std::string scene;
        std::string errors;
    };
    // Each case breaks one part only: the first has no scene that could fail, the second has
    // settings that load. The errors are compared in full, so their order matters: the store's
    // line comes first, then the session's.
    const std::vector<Case> cases = {
        {"settings that are not JSON", "{\"a\": ", "",
         "ConfigManager::LoadProject failed to load config.json from project package.\n"
         "ProjectSession::LoadProject failed while loading config.json from extracted project package.\n"},
        {"a scene that cannot be imported", kPackageSettings, "broken",
         "ConfigManager::LoadProject failed to import scene.mvr (check previous MVR extraction/import log "
         "lines).\n"
         "ProjectSession::LoadProject failed while loading scene.mvr from extracted project package.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path package = WritePackage(c.config, c.scene);
        // Created inside the loop, after the package is written, so each case sees only the output
        // of its own open.
        projecttest::StderrRecorder recorder;
        EXPECT_FALSE(store_.LoadProject(PathToUtf8String(package)));
        EXPECT_EQ(recorder.Text(), c.errors);
        EXPECT_TRUE(store_.CanUndo());
        // The second package brings the name "author", so the user's own value is protected even
        // when the open fails.
        EXPECT_EQ(store_.GetValue("gdtf_username"), "me");
    }
    // The settings were loaded after the scene failed; the history stays
    // (a scene import that got under way would have reset it).
    EXPECT_EQ(store_.GetValue("project_note"), "from the package");

    // Nothing to open and no scene reading installed: nothing changes.
    const auto before = store_.GetAllValues();
    EXPECT_FALSE(store_.LoadProject(PathToUtf8String(home_.path() / "missing.cvlm")));
    const fs::path text = home_.path() / "notes.txt";
    ASSERT_TRUE(testsupport::WriteFileBytes(text, "notes"));
    // The file exists but is neither a zip nor JSON, a different path from the missing file above.
    EXPECT_FALSE(store_.LoadProject(PathToUtf8String(text)));
    projecttest::ScopedProjectSceneIo none{ProjectSceneIo{}};
    int reports = 0;
    EXPECT_FALSE(store_.LoadProject(PathToUtf8String(WritePackage(kPackageSettings)),
                                    [&reports](const std::string&, int, int) { ++reports; }));
    // The open is turned down before the first progress message, so a caller never shows progress
    // for it.
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(store_.GetAllValues(), before);
    EXPECT_TRUE(store_.CanUndo());
}

TEST_F(ConfigProjectTest, BareSettingsFileOpensAsAProject) {
    store_.SetValue("gdtf_username", "me");
    store_.GetScene().provider = "kept scene";
    const fs::path file = home_.path() / "settings.json";
    // The blanks and the line break show that leading white space does not keep the file from
    // being recognized as JSON.
    ASSERT_TRUE(testsupport::WriteFileBytes(file, std::string("  \n") + kPackageSettings));
    ASSERT_TRUE(store_.LoadProject(PathToUtf8String(file)));
    // A bare settings file has no scene, so the current one stays, as with a package without
    // "scene.mvr". The user's account name is kept by the same rule as for packages.
    EXPECT_EQ(store_.GetScene().provider, "kept scene");
    EXPECT_EQ(store_.GetValue("project_note"), "from the package");
    EXPECT_EQ(store_.GetValue("gdtf_username"), "me");
    EXPECT_FALSE(store_.IsDirty());

    // An array goes to the settings loader too, which refuses it.
    const auto before = store_.GetAllValues();
    // Valid JSON, but not an object, so it has no keys to take settings from.
    ASSERT_TRUE(testsupport::WriteFileBytes(file, " \n [\"a\", \"b\"]"));
    projecttest::StderrRecorder recorder;
    EXPECT_FALSE(store_.LoadProject(PathToUtf8String(file)));
    // One line only: nothing was extracted here, so the session's message about an extracted
    // package does not follow.
    EXPECT_EQ(recorder.Text(), "ConfigManager::LoadProject failed to load config.json from project package.\n");
    EXPECT_EQ(store_.GetAllValues(), before);
}

}  // namespace
