// Pausing the continuous views while a modal dialog is up: nested pauses
// resume once, an exception resumes too, and a view that comes or goes
// meanwhile keeps its own handler.

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "gui/shell/modal_pause.h"

namespace {

class ModalPauseTest : public ::testing::Test {
protected:
    const int viewport = 0;
    std::vector<bool> told;

    void SetUp() override {
        modal_pause::Install(&viewport, [this](bool paused) { told.push_back(paused); });
    }
    void TearDown() override {
        modal_pause::Uninstall(&viewport);
        EXPECT_FALSE(modal_pause::IsPaused());
        EXPECT_FALSE(modal_pause::IsInstalled());
    }
};

TEST_F(ModalPauseTest, NestedPausesResumeOnceEvenWhenTheDialogThrows) {
    {
        modal_pause::ModalPause outer;
        EXPECT_TRUE(modal_pause::IsPaused());
        { modal_pause::ModalPause inner; }
        EXPECT_TRUE(modal_pause::IsPaused());
        EXPECT_EQ(told, std::vector<bool>{true});
    }
    EXPECT_EQ(told, (std::vector<bool>{true, false}));

    told.clear();
    auto dialogThatFails = [] {
        modal_pause::ModalPause pause;
        throw std::runtime_error("the dialog failed");
    };
    EXPECT_THROW(dialogThatFails(), std::runtime_error);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_FALSE(modal_pause::IsPaused());
}

TEST_F(ModalPauseTest, ViewsComingAndGoingWhilePaused) {
    modal_pause::ModalPause pause;
    // Another view's leaving does not take this one's handler.
    const int other = 0;
    modal_pause::Uninstall(&other);
    EXPECT_TRUE(modal_pause::IsInstalled());
    // A view made while a dialog is up starts paused.
    const int late = 0;
    std::vector<bool> lateTold;
    modal_pause::Install(&late, [&lateTold](bool paused) { lateTold.push_back(paused); });
    EXPECT_EQ(lateTold, std::vector<bool>{true});
    modal_pause::Uninstall(&late);
    EXPECT_FALSE(modal_pause::IsInstalled());
    // The first view back: paused at once too (and resumed when the pause
    // goes at the end).
    modal_pause::Install(&viewport, [this](bool paused) { told.push_back(paused); });
    EXPECT_EQ(told, (std::vector<bool>{true, true}));
}

}  // namespace
