// A private HOME and TMPDIR for the whole renderer test program, set before
// the settings store and the logger are first used, so no test reads or
// writes the user's files.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "test_support.h"

namespace {

class Viewer3DTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<testsupport::TempDir>();
        std::filesystem::create_directories(home_->path() / "tmp");
        homeEnv_ = std::make_unique<testsupport::ScopedEnv>("HOME", PathToUtf8String(home_->path()));
        tmpEnv_ = std::make_unique<testsupport::ScopedEnv>("TMPDIR", PathToUtf8String(home_->path() / "tmp"));
        Logger::Instance();
        ConfigManager::Get();
    }
    void TearDown() override {
        tmpEnv_.reset();
        homeEnv_.reset();
        home_.reset();
    }

private:
    std::unique_ptr<testsupport::TempDir> home_;
    std::unique_ptr<testsupport::ScopedEnv> homeEnv_;
    std::unique_ptr<testsupport::ScopedEnv> tmpEnv_;
};

const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Viewer3DTestEnvironment);

}  // namespace
