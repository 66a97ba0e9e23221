// Every test leaves the process as it found it: after each test the scene,
// the selection, the settings and the undo history are those of a new
// project again, and the scene notice state and the shared hover are put
// back. A test program that runs many tests in one process (a whole run of a
// test program, as opposed to one test per process under CTest) then gives
// every test the same start.
#include <memory>

#include <gtest/gtest.h>

#include "core/config/config_manager.h"
#include "core/scene/scene_view_refresh.h"

namespace {

class StateResetListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        notices_ = std::make_unique<scene_views::ScopedNoticeState>();
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        ConfigManager::Get().Reset();
        scene_views::ClearHover();
        notices_.reset();
    }

private:
    std::unique_ptr<scene_views::ScopedNoticeState> notices_;
};

[[maybe_unused]] const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StateResetListener);
    return true;
}();

}  // namespace
