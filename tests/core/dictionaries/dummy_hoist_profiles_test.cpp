// Dummy hoist profiles read from the library's hoists/dummy_profiles.json.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/base/text_caps.h"
#include "core/dictionaries/dummy_hoist_profiles.h"
#include "core/config/project_utils.h"
#include "scoped_wx_app.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Gives each test its own folder tree: an executable folder at installed/bin and a library at
// installed/library beside it, where the loader is expected to look. The load and look-up
// functions take no path, so the redirected executable folder and the environment are what tie a
// call to the file WriteProfiles wrote.
class DummyHoistProfilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "installed/bin");
        fs::create_directories(dir_ / "home");
        fs::create_directories(ProfilesFolder());
        ProjectUtils::SetExecutableDirForTesting(dir_ / "installed/bin");
    }
    // The override is static and outlives the fixture object, so it is cleared here; a later test
    // would otherwise look beside a folder that belongs to this one.
    void TearDown() override { ProjectUtils::SetExecutableDirForTesting({}); }

    fs::path ProfilesFolder() const { return dir_ / "installed/library/hoists"; }
    void WriteProfiles(const std::string& text) {
        // ASSERT_TRUE returns from this helper only: a failed write marks the test as failed, but
        // the calling test body carries on.
        ASSERT_TRUE(WriteFileBytes(ProfilesFolder() / "dummy_profiles.json", text));
    }

    // Declared first because the initialisers of home_ and library_ follow and home_ uses it;
    // members are destroyed in reverse, so the folder object goes last.
    TempDir dir_;
    ScopedEnv home_{"HOME", (dir_ / "home").string()};
    ScopedEnv library_{"CORVALUME_LIBRARY_PATH", std::nullopt};
};

}  // namespace

TEST_F(DummyHoistProfilesTest, ReadsPresetsInFileOrderWithDefaultsAndNormalisedFunction) {
    // Of eleven items five survive: p1 to p4 and the second p1. Dropped are the object without an
    // id, the one with an empty id, p5 for its missing displayName, and 42, "text" and null.
    WriteProfiles(R"([
        {"id": "p1", "displayName": "Chain hoist 1 t", "capacityKg": 1000},
        {"id": "p2", "displayName": "Half", "motorName": " M ", "motorManufacturer": "Acme", "motorModel": "D8",
         "capacityKg": "1000", "weightKg": 55.5, "hoistFunction": " audio ", "other": [1, 2]},
        {"id": "p3", "displayName": "Empty function", "hoistFunction": ""},
        {"id": "p4", "displayName": "Rigging", "hoistFunction": "Rigging"},
        {"displayName": "No id"},
        {"id": "", "displayName": "Empty id"},
        {"id": "p5"},
        42, "text", null,
        {"id": "p1", "displayName": "Duplicate id", "capacityKg": 2000}
    ] trailing text is ignored)");

    const auto profiles = LoadDummyHoistProfiles();
    ASSERT_EQ(profiles.size(), 5u);

    DummyHoistProfile first;
    first.id = "p1";
    first.displayName = "Chain hoist 1 t";
    first.capacityKg = 1000.0f;
    // Compares the whole object, so the members not set above must equal those of a
    // default-constructed profile.
    EXPECT_EQ(profiles[0], first);

    // Blanks around motorName are kept, while the function " audio " is trimmed and matched to
    // "Audio".
    EXPECT_EQ(profiles[1].motorName, " M ");
    EXPECT_EQ(profiles[1].motorManufacturer, "Acme");
    EXPECT_EQ(profiles[1].motorModel, "D8");
    EXPECT_EQ(profiles[1].capacityKg, 0.0f);  // a string is no number
    EXPECT_FLOAT_EQ(profiles[1].weightKg, 55.5f);
    EXPECT_EQ(profiles[1].hoistFunction, "Audio");
    EXPECT_EQ(profiles[2].hoistFunction, "Lighting");
    EXPECT_EQ(profiles[3].hoistFunction, "Rigging");
    // Loading keeps both entries with id p1; taking the first match is left to the look-ups.
    EXPECT_EQ(profiles[4].displayName, "Duplicate id");
}

TEST_F(DummyHoistProfilesTest, LookupsMatchExactlyAndTakeTheFirstMatch) {
    WriteProfiles(R"([
        {"id": "p1", "displayName": "Chain hoist 1 t", "capacityKg": 1000},
        {"id": "p1", "displayName": "Second", "capacityKg": 2000},
        {"displayName": "No id"}
    ])");

    const auto byName = FindDummyHoistProfileByName("Chain hoist 1 t");
    ASSERT_TRUE(byName.has_value());
    EXPECT_EQ(byName->id, "p1");
    EXPECT_FALSE(FindDummyHoistProfileByName("chain hoist 1 t").has_value());
    EXPECT_FALSE(FindDummyHoistProfileByName("Chain hoist 1 t ").has_value());
    EXPECT_FALSE(FindDummyHoistProfileByName("").has_value());
    // An entry without an id is dropped on loading, so its name cannot be found either.
    EXPECT_FALSE(FindDummyHoistProfileByName("No id").has_value());

    const auto byId = FindDummyHoistProfileById("p1");
    ASSERT_TRUE(byId.has_value());
    EXPECT_EQ(byId->displayName, "Chain hoist 1 t");
    EXPECT_FALSE(FindDummyHoistProfileById("").has_value());
    EXPECT_FALSE(FindDummyHoistProfileById("P1").has_value());
}

TEST_F(DummyHoistProfilesTest, EveryCallSeesTheCurrentFile) {
    WriteProfiles(R"([{"id": "a", "displayName": "A"}])");
    EXPECT_TRUE(FindDummyHoistProfileById("a").has_value());
    // Replaces the file within one process; a list cached by the look-ups above would still answer
    // "a".
    WriteProfiles(R"([{"id": "b", "displayName": "B"}])");
    EXPECT_FALSE(FindDummyHoistProfileById("a").has_value());
    EXPECT_TRUE(FindDummyHoistProfileById("b").has_value());
}

// A profile's texts are held to 4 KiB, as a dictionary's are.
TEST_F(DummyHoistProfilesTest, AnOverlongNameIsCut) {
    // One-byte letters, three times the limit: the first third must remain, and the cut cannot
    // fall inside a character.
    const std::string name(3 * kMaxNameTextBytes, 'D');
    WriteProfiles(R"([{"id": "a", "displayName": ")" + name + R"("}])");
    const auto profile = FindDummyHoistProfileById("a");
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->displayName, name.substr(0, kMaxNameTextBytes));
}

TEST_F(DummyHoistProfilesTest, UnusableFilesGiveAnEmptyListInsteadOfAnError) {
    testsupport::ScopedWxApp app;  // the logger's folder
    const char* cases[] = {
        "",                                                    // empty file
        "[{\"id\": \"p\", \"displayName\": ",                  // syntax error
        R"({"profiles": [{"id": "p", "displayName": "P"}]})",  // root is an object
        R"([{"id": 7, "displayName": "Numeric id"}])",         // text member of another type
        R"([{"id": "p", "displayName": "P", "hoistFunction": 3}])",
    };
    // In the last two cases one text member of the wrong type empties the whole list, whereas a
    // number given as a string, as in the first test, only falls back to 0.
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        WriteProfiles(text);
        // GoogleTest allows one stderr capture at a time, so each round must end its own before
        // the next begins.
        testing::internal::CaptureStderr();
        std::vector<DummyHoistProfile> profiles;
        EXPECT_NO_THROW(profiles = LoadDummyHoistProfiles());
        EXPECT_TRUE(profiles.empty());
        EXPECT_NO_THROW(EXPECT_FALSE(FindDummyHoistProfileByName("P").has_value()));
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(DummyHoistProfilesTest, MissingFileGivesAnEmptyList) {
    // SetUp makes the hoists folder but no file in it.
    EXPECT_TRUE(LoadDummyHoistProfiles().empty());
    EXPECT_FALSE(FindDummyHoistProfileById("p1").has_value());
}

TEST(DummyHoistProfilesShipped, TheInstalledPresetsAreReadable) {
    TempDir dir;
    ScopedEnv home{"HOME", (dir / "home").string()};
    ScopedEnv library{"CORVALUME_LIBRARY_PATH", std::nullopt};
    // The shipped file, found from a binary folder below the source tree.
    const fs::path installed = testsupport::SourceRoot() / "resources/library/hoists/dummy_profiles.json";
    ASSERT_TRUE(fs::exists(installed));
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "library/hoists");
    fs::copy_file(installed, dir / "library/hoists/dummy_profiles.json");
    ProjectUtils::SetExecutableDirForTesting(dir / "bin");
    const auto profiles = LoadDummyHoistProfiles();
    // Cleared before the assertions, because a failing ASSERT_GE leaves the test at once and would
    // skip it.
    ProjectUtils::SetExecutableDirForTesting({});
    ASSERT_GE(profiles.size(), 3u);
    for (const DummyHoistProfile& profile : profiles) {
        EXPECT_FALSE(profile.id.empty());
        EXPECT_GT(profile.capacityKg, 0.0f) << profile.id;
        EXPECT_GT(profile.weightKg, 0.0f) << profile.id;
    }
}
