// The settings store together with the process's layouts collection: first
// start, reset and undo keep the collection and "layouts_collection" in step.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "config_store_test_support.h"
#include "core/config/config_manager.h"
#include "core/layouts/layout_collection.h"
#include "core/config/project_utils.h"

namespace {

// A store test whose installed library is a copy of the project's library
// beside a stand-in executable folder, with the real layouts collection.
class ConfigWithLayoutsTest : public configtest::ConfigStoreTest {
protected:
    // The base fixture is built first, so home_ exists here and the layouts hook goes in after
    // whatever the base set up. "install" has to exist before the copy, which creates only the
    // last folder of its target. The stores are built in the test bodies, after all of this, and
    // so find the copied library.
    ConfigWithLayoutsTest() : libraryEnv_("CORVALUME_LIBRARY_PATH", std::nullopt) {
        std::filesystem::create_directories(home_ / "install" / "bin");
        std::filesystem::copy(testsupport::SourceRoot() / "resources" / "library", home_ / "install" / "library",
                              std::filesystem::copy_options::recursive);
        ProjectUtils::SetExecutableDirForTesting(home_ / "install" / "bin");
        layouts::InstallLayoutsConfigHook();
    }
    // The executable folder is process-wide state; left in place, it would point later tests at
    // this fixture's folder.
    ~ConfigWithLayoutsTest() override { ProjectUtils::SetExecutableDirForTesting({}); }

    testsupport::ScopedEnv libraryEnv_;
};

TEST_F(ConfigWithLayoutsTest, FirstStartWritesTheGoldenSettingsFile) {
    ConfigManager store;
    EXPECT_FALSE(store.IsDirty());
    ASSERT_TRUE(store.SaveUserConfig());
    // The comparison is byte for byte, so a change in key order, indentation or the default
    // layouts means that the golden file has to be updated too.
    const std::string golden = testsupport::ReadFileBytes(testsupport::SourceRoot() / "tests" / "core" / "config" /
                                                          "data" / "user_config_first_start_layouts.json");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(testsupport::ReadFileBytes(store.GetUserConfigPath()), golden)
        << "tests/core/config/data/user_config_first_start_layouts.json holds the settings of a first start, "
           "the default layouts of resources/library/default_layouts included";
}

TEST_F(ConfigWithLayoutsTest, ResetAndUndoReloadTheCollection) {
    ConfigManager store;
    auto& collection = layouts::LayoutCollection::Instance();
    // Ties the shared collection to this store, so that AddLayout below also changes the store's
    // "layouts_collection".
    layouts::ScopedProcessSettingsStore process(store);
    const std::string before = *store.GetValue("layouts_collection");
    const std::size_t layoutCount = collection.GetLayouts().size();

    // The state is pushed before the change, as Undo returns to what was stored at the push.
    store.PushUndoState("add layout");
    layouts::LayoutDefinition extra = collection.GetLayouts().front();
    extra.name = "Extra";
    ASSERT_TRUE(collection.AddLayout(extra));
    const std::string changed = *store.GetValue("layouts_collection");
    ASSERT_NE(changed, before);

    EXPECT_EQ(store.Undo(), "add layout");
    // Text and collection are checked separately: restoring the text alone would leave the
    // collection with the extra layout.
    EXPECT_EQ(store.GetValue("layouts_collection"), before);
    EXPECT_EQ(collection.GetLayouts().size(), layoutCount);
    EXPECT_EQ(store.Redo(), "add layout");
    EXPECT_EQ(store.GetValue("layouts_collection"), changed);
    EXPECT_EQ(collection.GetLayouts().size(), layoutCount + 1);

    store.Reset();
    ASSERT_EQ(collection.GetLayouts().size(), 1u);
    EXPECT_EQ(collection.GetLayouts().front().name, "Layout 1");
    // A separate collection, untouched by the edits above, provides the text that a reset store
    // must hold. The reset leaves one layout, whatever layoutCount was.
    layouts::LayoutCollection fresh;
    ConfigManager other;
    fresh.SaveToConfig(other);
    EXPECT_EQ(store.GetValue("layouts_collection"), other.GetValue("layouts_collection"));
    EXPECT_FALSE(store.IsDirty());
}

}  // namespace
