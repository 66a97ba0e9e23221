/*
 * Shows a plain frame under the test display and checks its visibility and title.
 */
#include <gtest/gtest.h>
#include <wx/frame.h>

TEST(GuiSmoke, FrameCanBeShownUnderTheTestServer) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Corvalume");
    frame->Show();
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetTitle(), "Corvalume");
    frame->Destroy();
}
