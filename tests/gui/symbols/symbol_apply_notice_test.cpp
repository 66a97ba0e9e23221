// An applied symbol is told to the views through the scene notice, once:
// the plan symbols, and the fixtures too when a scene copy repointed them;
// a refused apply tells nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/config/config_manager.h"
#include "core/config/project_utils.h"
#include "core/scene/scene_view_refresh.h"
#include "gdtf_test_archives.h"
#include "gui/symbols/fixture_symbol_services.h"
#include "symbol_view_samples.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Keeps a copy of each notice in order of arrival, until Told() takes them out.
struct Heard : scene_views::SceneViewListener {
    std::vector<scene_views::SceneNotice> notices;
    void OnSceneChanged(const scene_views::SceneNotice& notice) override { notices.push_back(notice); }
};

// The model entry holds just a few bytes of text, since the test looks at notices and file
// references and not at geometry.
bool WriteType(const fs::path& path, const std::string& typeName) {
    return gdtftest::WriteZip(path,
                              {{"description.xml",
                                gdtftest::GdtfDescription("Name=\"" + typeName + "\"",
                                                          "<Models><Model Name=\"Main\" File=\"main\"/></Models>"),
                                true},
                               {"models/3ds/main.3ds", "mesh", true}});
}

class SymbolApplyNotice : public ::testing::Test {
protected:
    // The folders and environment variables are set up by the member initialisers, so the
    // ConfigManager made in the body already starts with the temporary HOME and library path.
    SymbolApplyNotice()
        : homeEnv_("HOME", home_.path().string()), libraryEnv_("CORVALUME_LIBRARY_PATH", library_.path().string()) {
        ProjectUtils::SetExecutableDirForTesting(exeDir_.path());
        config_ = std::make_unique<ConfigManager>();
        fs::create_directories(SceneDir());
        config_->GetScene().basePath = SceneDir().string();
        scene_views::Subscribe(&heard_, scene_views::ViewOrder::Viewer);
    }
    // The listener was registered by address, so it must be unsubscribed before heard_ goes away.
    // The configuration is released next, while its folders and environment variables still exist.
    ~SymbolApplyNotice() override {
        scene_views::Unsubscribe(&heard_);
        config_.reset();
        ProjectUtils::SetExecutableDirForTesting({});
    }
    fs::path SceneDir() const { return work_.path() / "scene"; }
    void AddFixture(const std::string& uuid, const std::string& reference) {
        Fixture& fixture = config_->GetScene().fixtures[uuid];
        fixture.uuid = uuid;
        fixture.typeName = "Spot";
        fixture.gdtfSpec = reference;
    }
    bool Apply(const std::string& uuid, std::string& error) {
        return ApplySymbolViewsAndTell(*config_, symboltest::FourViews(), uuid, error, {true, false});
    }
    // Flush delivers what is still waiting, and the swap empties the listener. Each call therefore
    // returns only the notices since the previous one, which lets the test count them per apply.
    std::vector<scene_views::SceneNotice> Told() {
        scene_views::Flush();
        std::vector<scene_views::SceneNotice> told;
        told.swap(heard_.notices);
        return told;
    }

    // Members are built in this order and destroyed in reverse: the folders must come before the
    // ScopedEnv members that take their paths.
    scene_views::ScopedNoticeState noticeState_;
    testsupport::TempDir home_;
    testsupport::TempDir library_;
    testsupport::TempDir exeDir_;
    testsupport::TempDir work_;
    testsupport::ScopedEnv homeEnv_;
    testsupport::ScopedEnv libraryEnv_;
    std::unique_ptr<ConfigManager> config_;
    Heard heard_;
};

}  // namespace

TEST_F(SymbolApplyNotice, TheSymbolsAndRepointedFixturesAreToldOnce) {
    // In place inside the scene folder: only the symbols changed.
    fs::create_directories(SceneDir() / "gdtf");
    ASSERT_TRUE(WriteType(SceneDir() / "gdtf" / "x.gdtf", "Spot"));
    // The reference is relative to the scene's base path, so the file is already inside the scene
    // folder and needs no copy.
    AddFixture("A", "gdtf/x.gdtf");
    std::string error;
    ASSERT_TRUE(Apply("A", error)) << error;
    std::vector<scene_views::SceneNotice> told = Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].changes, scene_views::kSymbolsChanged);

    // A file outside the scene is copied in and the fixtures point to it.
    const fs::path outside = work_.path() / "elsewhere" / "y.gdtf";
    fs::create_directories(outside.parent_path());
    ASSERT_TRUE(WriteType(outside, "Spot"));
    AddFixture("B", outside.string());
    ASSERT_TRUE(Apply("B", error)) << error;
    // Makes sure that the fixture really was repointed; otherwise the fixtures bit expected below
    // would have no cause.
    ASSERT_NE(config_->GetScene().fixtures["B"].gdtfSpec, outside.string());
    told = Told();
    ASSERT_EQ(told.size(), 1u);
    // Both bits must arrive in one notice, not as two notices with one bit each.
    EXPECT_EQ(told[0].changes, scene_views::kSymbolsChanged | scene_views::kFixturesChanged);

    // Nothing written, nothing told.
    AddFixture("C", "missing.gdtf");
    // No file of this name was written to the scene folder, so the apply must fail, and the flush
    // inside Told() must then find nothing waiting.
    EXPECT_FALSE(Apply("C", error));
    EXPECT_TRUE(Told().empty());
}
