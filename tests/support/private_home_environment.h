#pragma once
// A private HOME and TMPDIR for a whole test program, set before the settings
// store and the logger are first used, so that no test reads or writes the
// user's files. Register it once per program:
//   [[maybe_unused]] ::testing::Environment* const kEnvironment =
//       ::testing::AddGlobalTestEnvironment(new testsupport::PrivateHomeEnvironment);

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "test_support.h"

namespace testsupport {

class PrivateHomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<TempDir>();
        std::filesystem::create_directories(home_->path() / "tmp");
        homeEnv_ = std::make_unique<ScopedEnv>("HOME", PathToUtf8String(home_->path()));
        tmpEnv_ = std::make_unique<ScopedEnv>("TMPDIR", PathToUtf8String(home_->path() / "tmp"));
        // Created now, so that their folders lie here and not in the
        // temporary folders the tests inspect.
        Logger::Instance();
        ConfigManager::Get();
    }
    void TearDown() override {
        tmpEnv_.reset();
        homeEnv_.reset();
        home_.reset();
    }

private:
    std::unique_ptr<TempDir> home_;
    std::unique_ptr<ScopedEnv> homeEnv_;
    std::unique_ptr<ScopedEnv> tmpEnv_;
};

}  // namespace testsupport
