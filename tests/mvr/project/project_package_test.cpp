// Opening and saving projects through the MVR import: packages whose scene
// is a real MVR file, MVR files opened as projects, scenes that cannot be
// imported, and the dictionary location a package cannot redirect.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/config_manager.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/base/path_utils.h"
#include "mvr/project/mvr_project_io.h"
#include "tests/mvr/mvr_test_support.h"
#include "project_package_test_support.h"
#include "raw_zip_writer.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RawZipEntry;

// Path inside the test corpus. The tests that open this show expect seven fixtures from it.
constexpr const char* kSevenRobes = "MomentFactory__Omniverse-MVR-GDTF-converter/resources/7xRobe.mvr";

class ProjectPackageTest : public mvrtest::ImportTest {
protected:
    // Runs before the body of each test, so the scene reading and writing is in place by the first
    // Open().
    ProjectPackageTest() { InstallMvrProjectSceneIo(); }

    bool Open(const fs::path& file, const ConfigManager::ProgressCallback& progress = {}) {
        return ConfigManager::Get().LoadProject(PathToUtf8String(file), progress);
    }

    // The name is a parameter because the extension decides how a file is opened; one test passes
    // "x.zip" to have it refused. A failed write is reported but does not end the test.
    fs::path WritePackage(const std::vector<RawZipEntry>& entries, const std::string& name = "project.cvlm") {
        const fs::path path = Work() / name;
        EXPECT_TRUE(testsupport::WriteRawZip(path, entries));
        return path;
    }

    std::vector<std::string> ProjectScratchFolders() const { return projecttest::EntriesWithPrefix(Tmp(), "cvp_"); }
};

TEST_F(ProjectPackageTest, PackageSceneIsImportedAndItsSettingsApplied) {
    CORVALUME_CORPUS_FILE_OR_SKIP(mvr, kSevenRobes);
    ConfigManager& config = ConfigManager::Get();
    // Set before opening, and to another value than the package holds, so that an overwrite by
    // "them" would show.
    config.SetValue("gdtf_username", "me");
    // The hidden layers are a JSON array kept as text inside a JSON string, hence the escaped
    // quotes. GetHiddenLayers() has to parse that inner text to return the one name.
    const fs::path package = WritePackage(
        {{"config.json", R"({"project_note": "robes", "gdtf_username": "them", "view_hidden_layers": "[\"Hidden\"]"})",
          true},
         {"scene.mvr", testsupport::ReadFileBytes(mvr)}});
    std::vector<std::string> messages;
    // Keeps only the text of each progress call and drops the two numbers. The order of the list
    // is what the checks at the end rely on.
    ASSERT_TRUE(Open(package, [&messages](const std::string& message, int, int) { messages.push_back(message); }));
    EXPECT_EQ(Scene().fixtures.size(), 7u);
    EXPECT_EQ(config.GetValue("project_note"), "robes");
    EXPECT_EQ(config.GetValue("gdtf_username"), "me");
    EXPECT_EQ(config.GetHiddenLayers(), std::unordered_set<std::string>{"Hidden"});
    EXPECT_FALSE(config.IsDirty());
    EXPECT_FALSE(config.CanUndo());
    EXPECT_TRUE(ProjectScratchFolders().empty());
    const auto scene = std::find(messages.begin(), messages.end(), "Importing project scene...");
    const auto settings = std::find(messages.begin(), messages.end(), "Loading project configuration...");
    ASSERT_NE(scene, messages.end());
    ASSERT_NE(settings, messages.end());
    // The search ends before `settings` and returns `settings` when nothing matches. Inequality
    // thus means that the importer's own message, with its "Scene import: " prefix, came after the
    // scene step began and before the settings step.
    EXPECT_NE(std::find(scene, settings, "Scene import: Parsing scene data..."), settings);
}

TEST_F(ProjectPackageTest, MvrFileOpensAsAProjectButOnlyUnderItsOwnExtension) {
    CORVALUME_CORPUS_FILE_OR_SKIP(mvr, kSevenRobes);
    ConfigManager::Get().Reset();
    ASSERT_TRUE(Open(mvr));
    EXPECT_EQ(Scene().fixtures.size(), 7u);
    EXPECT_FALSE(ConfigManager::Get().IsDirty());

    // The import takes ".mvr" files only: a ZIP of another name holding a
    // scene description is refused.
    const fs::path zip = WritePackage({{"GeneralSceneDescription.xml", mvrtest::SceneXml("")}}, "x.zip");
    projecttest::StderrRecorder recorder;
    EXPECT_FALSE(Open(zip));
    // The seven fixtures are those of the first opening: a refused file leaves the open scene as
    // it was.
    EXPECT_EQ(Scene().fixtures.size(), 7u);
}

TEST_F(ProjectPackageTest, UnreadableSceneFailsWithBothLinesInOrder) {
    ConfigManager& config = ConfigManager::Get();
    // Gives CanUndo() something to lose, so the check after the failed open can tell a kept
    // history from a cleared one.
    config.PushUndoState("before");
    // The outer package is a valid ZIP and only its scene.mvr is not. Unpacking therefore succeeds
    // and the failure arises in the import step.
    const fs::path package =
        WritePackage({{"config.json", R"({"project_note": "after a broken scene"})"}, {"scene.mvr", "not an archive"}});
    projecttest::StderrRecorder recorder;
    EXPECT_FALSE(Open(package));
    const std::string errors = recorder.Text();
    const auto importLine = errors.find(
        "ConfigManager::LoadProject failed to import scene.mvr (check previous MVR extraction/import log lines).");
    const auto sessionLine =
        errors.find("ProjectSession::LoadProject failed while loading scene.mvr from extracted project package.");
    ASSERT_NE(importLine, std::string::npos) << errors;
    ASSERT_NE(sessionLine, std::string::npos) << errors;
    // Both positions are in the same recorded text, so the smaller one was printed first: the
    // import reports its failure before the session that called it.
    EXPECT_LT(importLine, sessionLine);
    // The settings were still loaded; the failed open clears nothing.
    EXPECT_EQ(config.GetValue("project_note"), "after a broken scene");
    EXPECT_TRUE(config.CanUndo());
    EXPECT_TRUE(ProjectScratchFolders().empty());
    // The reason names the package's scene, not the scratch folder it was
    // unpacked into.
    EXPECT_EQ(config.LastProjectLoadFailure(),
              "The project's scene (scene.mvr) cannot be read.\nNot an MVR file (no ZIP archive): scene.mvr");
}

TEST_F(ProjectPackageTest, PackageCannotRedirectTheDictionaries) {
    ConfigManager& config = ConfigManager::Get();
    // Both values are read before opening, because the expectation is "unchanged" and not a fixed
    // path, which depends on the machine.
    const std::string before = GetFixturesDictionaryPath();
    const auto configuredBefore = config.GetValue("fixtures_dictionary_active_path");
    const fs::path package = WritePackage(
        {{"config.json",
          R"({"fixtures_dictionary_active_path": "/elsewhere/fixtures.json", "trusses_dictionary_active_path": "/elsewhere/trusses.json"})"}});
    // A package with settings but no scene.mvr still opens.
    ASSERT_TRUE(Open(package));
    EXPECT_EQ(GetFixturesDictionaryPath(), before);
    EXPECT_EQ(config.GetValue("fixtures_dictionary_active_path"), configuredBefore);
    // Only the package's path is ruled out here. Whatever value was configured before, or none, is
    // accepted.
    EXPECT_NE(config.GetValue("trusses_dictionary_active_path"), "/elsewhere/trusses.json");
}

}  // namespace
