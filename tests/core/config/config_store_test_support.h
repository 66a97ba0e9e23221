#pragma once
// Shared set-up of the settings-store tests: a private HOME, a stand-in for
// the layouts collection and an in-memory credential store.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/config/config_manager.h"
#include "core/config/credential_store.h"
#include "core/config/layouts_config_hook.h"
#include "scoped_wx_app.h"
#include "test_support.h"

namespace configtest {

// Stands in for the layouts collection: a load keeps a default text when the
// setting is absent, a reset stores the default text. Counts the calls.
struct FakeLayouts {
    static inline int loads = 0;
    static inline int resets = 0;
    static inline std::optional<std::string> lastLoadedText;
    static constexpr const char* kDefaultText = R"({"layouts":[{"name":"Layout 1"}]})";

    static void Load(ConfigManager& store) {
        ++loads;
        lastLoadedText = store.GetValue("layouts_collection");
        if (!lastLoadedText)
            store.SetValue("layouts_collection", kDefaultText);
    }
    static void ResetToDefault(ConfigManager& store) {
        ++resets;
        store.SetValue("layouts_collection", kDefaultText);
    }
};

class ScopedLayoutsHook {
public:
    explicit ScopedLayoutsHook(LayoutsConfigHook hook) : previous_(SetLayoutsConfigHook(hook)) {}
    ~ScopedLayoutsHook() { SetLayoutsConfigHook(previous_); }
    ScopedLayoutsHook(const ScopedLayoutsHook&) = delete;
    ScopedLayoutsHook& operator=(const ScopedLayoutsHook&) = delete;

private:
    LayoutsConfigHook previous_;
};

class ScopedCredentialStore {
public:
    explicit ScopedCredentialStore(std::shared_ptr<ICredentialStore> store)
        : previous_(SetCredentialStore(std::move(store))) {}
    ~ScopedCredentialStore() { SetCredentialStore(previous_); }
    ScopedCredentialStore(const ScopedCredentialStore&) = delete;
    ScopedCredentialStore& operator=(const ScopedCredentialStore&) = delete;

private:
    std::shared_ptr<ICredentialStore> previous_;
};

// A temporary HOME and temporary folder (so the user data folder is
// "$HOME/.Corvalume") with the fake layouts installed.
class ConfigStoreTest : public ::testing::Test {
protected:
    ConfigStoreTest()
        : home_(), homeEnv_("HOME", home_.path().string()), tmpEnv_("TMPDIR", (home_.path() / "tmp").string()),
          hook_(LayoutsConfigHook{&FakeLayouts::Load, &FakeLayouts::ResetToDefault}) {
        FakeLayouts::loads = 0;
        FakeLayouts::resets = 0;
        FakeLayouts::lastLoadedText.reset();
        std::filesystem::create_directories(home_.path() / "tmp");
    }

    // Where a store built now reads and writes "user_config.json".
    std::filesystem::path UserConfigPath() const { return ConfigManager::GetUserConfigPath(); }

    void WriteUserConfig(const std::string& bytes) {
        ASSERT_TRUE(testsupport::WriteFileBytes(UserConfigPath(), bytes));
    }

    testsupport::TempDir home_;
    testsupport::ScopedEnv homeEnv_;
    testsupport::ScopedEnv tmpEnv_;
    testsupport::ScopedWxApp app_;
    ScopedLayoutsHook hook_;
};

}  // namespace configtest
