// main() of the test programs that need the GUI framework: starts a wxApp
// without a main loop (under xvfb-run in ./test.sh), installs the image
// handlers and runs the tests on the GUI thread.
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "core/scene/scene_view_refresh.h"

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("GDK_BACKEND", "x11", 0);
    wxDisableAsserts();
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the GUI framework (no display?)\n");
        return 1;
    }
    wxLog::EnableLogging(false);
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    // As in the application: the scene notices of one turn of the event
    // loop reach the views together on the next one.
    scene_views::SetScheduler([](std::function<void()> deliver) { wxTheApp->CallAfter(std::move(deliver)); });
    const int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
