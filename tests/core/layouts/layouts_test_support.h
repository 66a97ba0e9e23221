#pragma once
// Set-up of the layouts tests that need a settings store: a private HOME,
// temporary and library folders, and a store of their own that the save rule
// writes to.

#include <filesystem>
#include <memory>
#include <string>

#include "core/config/config_manager.h"
#include "core/layouts/layout_collection.h"
#include "core/config/project_utils.h"
#include "scoped_wx_app.h"
#include "test_support.h"

namespace layouts_test {

class LayoutsStoreTest : public ::testing::Test {
protected:
    LayoutsStoreTest()
        : homeEnv_("HOME", home_.path().string()), tmpEnv_("TMPDIR", (home_.path() / "tmp").string()),
          libraryEnv_("CORVALUME_LIBRARY_PATH", library_.path().string()) {
        std::filesystem::create_directories(home_.path() / "tmp");
        // The installed library is searched beside the executable first: make
        // it this test's folder, so that no built library is read in place.
        std::filesystem::create_directories(DefaultLayoutsFolder());
        ProjectUtils::SetExecutableDirForTesting(exeDir_.path());
        store_ = std::make_unique<ConfigManager>();
        scopedStore_ = std::make_unique<layouts::ScopedProcessSettingsStore>(*store_);
    }

    ~LayoutsStoreTest() override {
        scopedStore_.reset();
        store_.reset();
        ProjectUtils::SetExecutableDirForTesting({});
    }

    ConfigManager& store() { return *store_; }
    // Counts the changes of stored texts.
    std::uint64_t Revision() { return store_->GetProjectSession().Revision(); }
    std::string LayoutsText() { return store_->GetValue(layouts::kLayoutsCollectionKey).value_or(""); }
    // The library's "default_layouts" folder of this test.
    std::filesystem::path DefaultLayoutsFolder() const { return exeDir_.path() / "library" / "default_layouts"; }
    // Where the application's "resources" folder of this test goes.
    std::filesystem::path ResourcesFolder() const { return exeDir_.path() / "resources"; }

    testsupport::TempDir home_;
    testsupport::TempDir library_;
    testsupport::TempDir exeDir_;
    testsupport::ScopedEnv homeEnv_;
    testsupport::ScopedEnv tmpEnv_;
    testsupport::ScopedEnv libraryEnv_;
    testsupport::ScopedWxApp app_;
    std::unique_ptr<ConfigManager> store_;
    std::unique_ptr<layouts::ScopedProcessSettingsStore> scopedStore_;
};

}  // namespace layouts_test
