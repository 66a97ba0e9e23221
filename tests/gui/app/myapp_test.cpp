// The application object: the start-up hand-over to the main window, the
// start-up completion, the record of the last event and the logging of
// exceptions that escape event handlers.
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "core/config/project_utils.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/mainwindow_events.h"
#include "gui/mainwindow/mainwindow_io_controller.h"
#include "gui/app/myapp.h"
#include "gui/shell/splash_screen.h"
#include "tests/gui/shell/shell_test_support.h"

namespace {

// Counts newline characters, so text after the last newline is not counted: "Stack trace:\na\nb"
// gives 2. The limits on the stack length below are meant in this sense.
std::size_t CountLines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// With 0 as the search position, rfind can match at the very start and nowhere else, so a prefix
// found later in the text does not count.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A main window with the project-loaded events it received recorded.
class StartupTest : public ::testing::Test {
protected:
    // The mark that a project-loaded event was posted outlives a window, so it is cleared before
    // each new one; otherwise the single post it permits could already be used up by an earlier
    // test.
    void SetUp() override {
        ResetProjectLoadedPostedForTesting();
        frame = new MainWindow("Corvalume");
        frame->Show();
        // Skip passes the event on to the handlers the window bound before this one. Without it
        // the recorder would consume the event and the start-up would stop here.
        frame->Bind(EVT_PROJECT_LOADED, [this](wxCommandEvent& event) {
            events.push_back(std::string(event.GetString().utf8_str()));
            ids.push_back(event.GetId());
            event.Skip();
        });
    }
    // Destroy on a top-level window deletes it later, from the event loop, so the loop is pumped
    // to have it gone before the next test starts. The mark is cleared last, after events still
    // queued have been handled.
    void TearDown() override {
        SplashScreen::Close();
        frame->Destroy();
        shelltest::Pump(3);
        ResetProjectLoadedPostedForTesting();
    }
    // Writes a file that exists but holds two bytes, too few for a project. It is enough to get
    // the path accepted for loading, while the loading itself fails. Repeated calls write the same
    // file again.
    std::string ExistingProject() {
        const std::filesystem::path path = home.path() / "last.cvlm";
        testsupport::WriteFileBytes(path, "PK");
        return path.string();
    }

    // These helpers are members so that they are built before SetUp creates the window and
    // destroyed after TearDown has pumped it away; the window can log or open a dialog during its
    // whole life.
    shelltest::ScopedHome home;
    shelltest::CapturedShellLog log;
    shelltest::CapturedWxLog wxlog;
    shelltest::ModalResponder dialogs;  // the failed opening's message box
    // Released through Destroy, not by a destructor of the fixture. TearDown dereferences it, so a
    // test that lets the window go has to store a new one here.
    MainWindow* frame = nullptr;
    // The text of each received event, in order of arrival; `ids` gets its entry in the same
    // handler, so equal indexes belong to the same event.
    std::vector<std::string> events;
    std::vector<int> ids;
};

}  // namespace

// Follows the path with neither a file nor a last project: one event is queued, the loop delivers
// it, and the window then completes its start-up and takes the splash down.
TEST_F(StartupTest, NothingToOpenPostsOneEmptyEventAndClosesTheSplash) {
    SplashScreen::Show();
    ASSERT_TRUE(SplashScreen::GetWindow());
    HandOverStartupProject(frame, std::nullopt, std::nullopt);
    PostProjectLoadedEvent(frame, "/other.cvlm");  // a second request is ignored
    EXPECT_TRUE(events.empty());                   // queued, not processed at once
    EXPECT_TRUE(shelltest::PumpUntil([&] { return !frame->IsStartupSplashPending(); }));
    // A few more turns after completion, so that a second event, had one been queued for
    // "/other.cvlm", would arrive before the list is compared.
    shelltest::Pump(5);
    EXPECT_EQ(events, std::vector<std::string>{""});
    EXPECT_EQ(ids, std::vector<int>{0});
    EXPECT_TRUE(frame->GetStartupLoadRequests().empty());
    EXPECT_FALSE(frame->IsStartupLoading());
    EXPECT_EQ(SplashScreen::GetWindow(), nullptr);
    EXPECT_TRUE(frame->GetIoController()->GetOpenedStartupFiles().empty());
}

// Gives both a command-line file and a last project. The event carries the first, and the empty
// list of load requests shows that the second was dropped rather than put off.
TEST_F(StartupTest, CommandLineFileWinsOverTheLastProjectAndOpensAfterTheSplash) {
    SplashScreen::Show();
    HandOverStartupProject(frame, std::string("/shows/plan.mvr"), ExistingProject());
    // The wait is for the opening itself, since the file is opened in a later turn than the one
    // that delivers the event. The path need not exist: the controller records what it was asked
    // to open.
    EXPECT_TRUE(shelltest::PumpUntil([&] { return !frame->GetIoController()->GetOpenedStartupFiles().empty(); }));
    shelltest::Pump(5);
    EXPECT_EQ(events, std::vector<std::string>{"/shows/plan.mvr"});
    EXPECT_TRUE(frame->GetStartupLoadRequests().empty());
    EXPECT_EQ(frame->GetIoController()->GetOpenedStartupFiles(), std::vector<std::string>{"/shows/plan.mvr"});
    EXPECT_FALSE(frame->GetPendingStartupFile());
    EXPECT_EQ(SplashScreen::GetWindow(), nullptr);
}

// Each start-up path, with the viewers held from the window's showing: no 3D
// frame is drawn before the path has opened (or failed to open) its file,
// and the first one follows once it has.
TEST_F(StartupTest, TheFirst3DFrameFollowsTheStartupFile) {
    // The name labels failures through SCOPED_TRACE; the two flags choose which arguments the
    // hand-over gets and which counts are expected afterwards.
    struct Case {
        const char* name;
        bool commandLine;
        bool lastProject;
    };
    const Case cases[] = {{"nothing to open", false, false},
                          {"a command-line file", true, false},
                          {"a last project that fails to load", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new window and a cleared posted mark. The framework has already run
        // SetUp once, so the first round discards that window unused. `events` is not cleared
        // between cases, which is harmless as this test does not read it.
        TearDown();
        SetUp();
        Viewer3DPanel* viewer = frame->GetViewport3D();
        ASSERT_TRUE(viewer);
        // The hold comes before the loop turns for the first time, so no paint can slip in between
        // the showing of the window and the hand-over.
        frame->HoldViewersForStartup();
        // The counter runs on from the window's creation, so later checks use the difference to
        // this value and not the count itself.
        const std::size_t painted = viewer->GetCounters().framesPainted;
        const std::optional<std::string> file =
            c.commandLine ? std::optional<std::string>("/shows/plan.mvr") : std::nullopt;
        const std::optional<std::string> last = c.lastProject ? std::optional(ExistingProject()) : std::nullopt;
        HandOverStartupProject(frame, file, last);
        // Asked to paint on every turn while held; none is drawn until the
        // path has ended.
        std::size_t paintedWhileHeld = 0;
        // While a hold is in place the predicate notes the frames painted so far, asks for another
        // paint and keeps waiting. Once the hold is released it stops noting, so a frame drawn
        // after the release is not counted as held, and it waits for the splash to finish.
        ASSERT_TRUE(shelltest::PumpUntil([&] {
            if (frame->GetViewerSuspensionCount() > 0) {
                paintedWhileHeld = viewer->GetCounters().framesPainted - painted;
                viewer->Refresh();
                return false;
            }
            return !frame->IsStartupSplashPending();
        }));
        EXPECT_EQ(paintedWhileHeld, 0u);
        // The command-line case gives 1 opened file and 0 load requests, the last-project case 0
        // and 1, and the case with nothing to open 0 and 0.
        EXPECT_EQ(frame->GetIoController()->GetOpenedStartupFiles().size(), c.commandLine ? 1u : 0u);
        EXPECT_EQ(frame->GetStartupLoadRequests().size(), c.lastProject ? 1u : 0u);
        EXPECT_FALSE(viewer->IsPaused());
        // Refresh merely marks the panel for painting; the frame is drawn in a later turn, hence
        // the wait on the counter.
        viewer->Refresh();
        EXPECT_TRUE(shelltest::PumpUntil([&] { return viewer->GetCounters().framesPainted > painted; }));
    }
}

// A last project takes another route than a command-line file: the load is requested straight from
// a later loop turn and no project-loaded event is sent. The list is therefore empty right after
// the hand-over and filled after pumping.
TEST_F(StartupTest, LastProjectIsLoadedOnTheFirstTurnWithoutAnEvent) {
    const std::string last = ExistingProject();
    HandOverStartupProject(frame, std::nullopt, last);
    EXPECT_TRUE(frame->GetStartupLoadRequests().empty());
    EXPECT_TRUE(shelltest::PumpUntil([&] { return !frame->GetStartupLoadRequests().empty(); }));
    shelltest::Pump(5);
    EXPECT_EQ(frame->GetStartupLoadRequests(), std::vector<std::string>{last});
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(frame->IsStartupSplashPending());
    EXPECT_FALSE(frame->IsStartupLoading());
    // The project-loaded event could still be posted once.
    PostProjectLoadedEvent(frame, "");
    shelltest::Pump(3);
    // One event arrives, which shows that loading the last project left the single permitted post
    // unused.
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(StartupTest, WindowGoneBeforeTheHandOver) {
    // The weak reference turns null when the window is deleted, which lets the deferred part of
    // the hand-over find out that its window is gone.
    wxWeakRef<MainWindow> weak(frame);
    HandOverStartupProject(weak, std::nullopt, ExistingProject());
    // Destroyed before the loop has turned, so the work handed over is still waiting at this
    // point. The load must not reach the replacement window created next.
    frame->Destroy();
    frame = new MainWindow("Corvalume");  // TearDown's frame
    shelltest::Pump(10);
    EXPECT_FALSE(weak);
    EXPECT_TRUE(frame->GetStartupLoadRequests().empty());

    wxWeakRef<MainWindow> empty;
    PostProjectLoadedEvent(empty, "");  // does not use up the one post
    PostProjectLoadedEvent(frame, "x.cvlm");
    // Binding after the post is early enough, because the event waits in the queue until Pump. It
    // has to be done again here since the recorder from SetUp went with the first window.
    frame->Bind(EVT_PROJECT_LOADED, [this](wxCommandEvent& event) {
        events.push_back(std::string(event.GetString().utf8_str()));
        event.Skip();
    });
    shelltest::Pump(5);
    EXPECT_EQ(events, std::vector<std::string>{"x.cvlm"});
}

TEST_F(StartupTest, CompletionRunsOnceAndOnlyWhenArmed) {
    SplashScreen::Show();
    // Ending the loading state alone does not complete the start-up; it takes the call to
    // ScheduleStartupCompletion further down, followed by a loop turn.
    frame->SetStartupLoading(false);
    shelltest::Pump(5);
    EXPECT_TRUE(frame->IsStartupSplashPending());  // idle without arming does nothing
    EXPECT_TRUE(SplashScreen::GetWindow());
    frame->ScheduleStartupCompletion();
    EXPECT_TRUE(shelltest::PumpUntil([&] { return !frame->IsStartupSplashPending(); }));
    EXPECT_EQ(SplashScreen::GetWindow(), nullptr);
    // A new splash serves as the probe: a second completion would close it, so its survival shows
    // that the later request had no effect.
    SplashScreen::Show();
    frame->ScheduleStartupCompletion();  // completed already: the new splash stays
    shelltest::Pump(5);
    EXPECT_TRUE(SplashScreen::GetWindow());
}

// Event type numbers are handed out at run time, so the expected text is built from the constants.
// An event without an object is described with "None", and the idle event has id 0.
TEST(LastEvent, DescribesClassTypeIdAndObject) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "x");
    wxCommandEvent command(wxEVT_MENU, 6003);
    command.SetEventObject(frame);
    EXPECT_EQ(DescribeEventForLog(command),
              "Last event: class=wxCommandEvent type=" + std::to_string(static_cast<int>(wxEVT_MENU)) +
                  " id=6003 object=wxFrame");
    wxIdleEvent idle;
    EXPECT_EQ(DescribeEventForLog(idle), "Last event: class=wxIdleEvent type=" +
                                             std::to_string(static_cast<int>(wxEVT_IDLE)) + " id=0 object=None");
    frame->Destroy();
}

TEST(MainLoopException, StandardExceptionLogsLastEventMessageAndStack) {
    shelltest::CapturedShellLog log;
    bool keepRunning = false;
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        // The function receives just the event text and takes the exception from the one being
        // handled, so it must be called inside a catch block. `keepRunning` starts as false so
        // that a true result can come from nowhere but the call.
        keepRunning = LogMainLoopException("Last event: class=wxMouseEvent type=1 id=2 object=wxPanel");
    }
    EXPECT_TRUE(keepRunning);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0].text, "Last event: class=wxMouseEvent type=1 id=2 object=wxPanel");
    EXPECT_EQ(log.lines[1].text, "Unhandled exception in main loop: boom");
    EXPECT_TRUE(StartsWith(log.lines[2].text, "Stack trace:\n"));
    // The heading contributes one newline, so the bounds 2 and 201 leave between 1 and 200
    // newlines for the stack itself.
    EXPECT_GE(CountLines(log.lines[2].text), 2u);
    EXPECT_LE(CountLines(log.lines[2].text), 201u);
    for (const auto& line : log.lines) {
        EXPECT_EQ(line.level, Logger::INFO);
    }
}

TEST(MainLoopException, OutOfMemoryComesFirstAndUnknownEndsTheLoop) {
    {
        shelltest::CapturedShellLog log;
        bool keepRunning = false;
        try {
            throw std::bad_alloc();
        } catch (...) {
            keepRunning = LogMainLoopException("Last event: x");
        }
        EXPECT_TRUE(keepRunning);
        ASSERT_GE(log.lines.size(), 3u);
        EXPECT_EQ(log.lines[0].text, "Unhandled exception in main loop: bad allocation.");
        EXPECT_EQ(log.lines[1].text, "Last event: x");
        EXPECT_TRUE(StartsWith(log.lines[2].text, "Unhandled exception in main loop: "));
    }
    {
        shelltest::CapturedShellLog log;
        bool keepRunning = true;
        try {
            // An int is not a std::exception, so there is no message to read: one fixed line is
            // logged, without the event text, and the false result tells the loop to end.
            throw 42;
        } catch (...) {
            keepRunning = LogMainLoopException("Last event: x");
        }
        EXPECT_FALSE(keepRunning);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].text, "Unhandled exception in main loop: unknown error.");
    }
    {
        shelltest::CapturedShellLog log;
        try {
            throw std::bad_alloc();
        } catch (...) {
            // The variant for exceptions outside the main loop returns nothing and leaves "in main
            // loop" out of its lines. Here bad_alloc gives a single line, not the longer report
            // seen above.
            LogUnhandledException("");
        }
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].text, "Unhandled exception: bad allocation.");
    }
    {
        shelltest::CapturedShellLog log;
        try {
            throw std::logic_error("late");
        } catch (...) {
            LogUnhandledException("Last event: y");
        }
        ASSERT_EQ(log.lines.size(), 3u);
        EXPECT_EQ(log.lines[1].text, "Unhandled exception: late");
    }
}

namespace {

// Runs the main loop of a MyApp in which a window event's handler throws
// the given value while the event is dispatched; a timer a little later
// ends the loop unless the exception did. Returns whether the timer ran.
bool RunLoopWithThrowingHandler(const std::function<void()>& thrower, bool queued = false) {
    // The test program already has an application object. It is kept aside while the MyApp under
    // test takes its place, because wxWidgets passes exceptions from event handlers to the current
    // instance.
    wxAppConsole* previous = wxApp::GetInstance();
    auto* app = new MyApp;
    wxApp::SetInstance(app);
    bool continued = false;
    {
        // The inner block ends the life of the timer before the application object is deleted. The
        // handlers capture locals by reference, which holds because MainLoop returns before any of
        // them goes out of scope.
        auto* frame = new wxFrame(nullptr, wxID_ANY, "thrower");
        frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { thrower(); });
        wxTimer later;
        later.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            continued = true;
            app->ExitMainLoop();
        });
        // CallAfter delays this until the loop is running, so the throw happens under the loop's
        // exception handling and not in the caller.
        frame->CallAfter([&] {
            // Started before the event is sent, so the timer is armed however the throw leaves the
            // callback. If the exception ends the loop, that happens well within the 300 ms and
            // `continued` stays false.
            later.StartOnce(300);
            wxCommandEvent click(wxEVT_BUTTON, 77);
            click.SetEventObject(frame);
            if (queued) {
                // AddPendingEvent stores a copy, so the local event may go out of scope; the
                // handler then throws in a later turn. The other branch runs the handler right
                // here, inside this callback.
                frame->GetEventHandler()->AddPendingEvent(click);
            } else {
                frame->HandleWindowEvent(click);
            }
        });
        app->MainLoop();
        // When the exception ended the loop the timer may still be pending, and it must not fire
        // into a later loop.
        later.Stop();
        frame->Destroy();
    }
    delete app;  // clears the framework's instance
    // Has to come after the delete, which would otherwise wipe the restored pointer.
    wxApp::SetInstance(previous);
    return continued;
}

}  // namespace

// The whole path in one run: the button handler throws, the application logs three lines, and the
// timer still fires. Unlike in the tests above, the event description is the one the running
// application recorded itself.
TEST(MainLoopException, StandardExceptionInAHandlerKeepsTheLoopRunning) {
    shelltest::CapturedShellLog log;
    const bool continued = RunLoopWithThrowingHandler([] { throw std::runtime_error("boom"); });
    EXPECT_TRUE(continued);
    std::vector<std::string> texts;
    for (const auto& line : log.lines) {
        texts.push_back(line.text);
    }
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
    EXPECT_TRUE(StartsWith(texts[0], "Last event: class=wxCommandEvent type=" +
                                         std::to_string(static_cast<int>(wxEVT_BUTTON)) + " id=77 object=wxFrame"))
        << texts[0];
    EXPECT_EQ(texts[1], "Unhandled exception in main loop: boom");
    EXPECT_TRUE(StartsWith(texts[2], "Stack trace:\n"));
    EXPECT_LE(CountLines(texts[2]), 200u);
}

// The same result when the handler is called from the queue of pending events, a separate dispatch
// path in the toolkit.
TEST(MainLoopException, QueuedEventHandlerThrowingKeepsTheLoopRunning) {
    shelltest::CapturedShellLog log;
    EXPECT_TRUE(RunLoopWithThrowingHandler([] { throw std::out_of_range("queued"); }, true));
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_TRUE(StartsWith(log.lines[0].text, "Last event: class=wxCommandEvent"));
    EXPECT_EQ(log.lines[1].text, "Unhandled exception in main loop: queued");
}

// Run in a child process by the next test.
TEST(MainLoopExceptionChild, ThrowsANonStandardValue) {
    // Without this guard a normal run of all tests would reach the _Exit below and stop there,
    // losing the tests after it.
    if (!std::getenv("CORVALUME_EXCEPTION_CHILD")) {
        GTEST_SKIP() << "runs only as the child of UnknownValueEndsTheApplication";
    }
    shelltest::CapturedShellLog log;
    const bool continued = RunLoopWithThrowingHandler([] { throw 42; });
    for (const auto& line : log.lines) {
        // The parent sees nothing of this process but its output and exit code, so the captured
        // log is printed for it.
        std::printf("%s\n", Logger::FormatLine(line.level, line.text).c_str());
    }
    std::printf("loop ended, later call %s\n", continued ? "ran" : "did not run");
    // _Exit does not flush stdio buffers, so unflushed text would be lost in the pipe. It also
    // skips destructors and the rest of the test run. The code is 0 when the exception ended the
    // loop and 1 when the timer got to run.
    std::fflush(stdout);
    std::_Exit(continued ? 1 : 0);
}

TEST(MainLoopException, UnknownValueEndsTheApplication) {
    // The link names the running test binary, so the child is the same program whatever folder the
    // test is started from.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The variables are set for the child alone, the path is quoted in case it holds spaces, and
    // the error stream is merged into the pipe. Leak detection is off because the child leaves
    // without tearing anything down.
    const std::string command = "CORVALUME_EXCEPTION_CHILD=1 ASAN_OPTIONS=detect_leaks=0 '" + self +
                                "' --gtest_filter=MainLoopExceptionChild.ThrowsANonStandardValue 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[4096];
    // Reads to the end before pclose; a child with more output than the pipe holds would otherwise
    // block while the parent waits for it. fread gives 0 at the end, which stops the loop.
    while (std::size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) {
        output.append(buffer, n);
    }
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("[INFO] Unhandled exception in main loop: unknown error."), std::string::npos) << output;
    EXPECT_NE(output.find("loop ended, later call did not run"), std::string::npos) << output;
}

TEST_F(StartupTest, AFreshUntitledWindowIsUnmodifiedAndClosesWithoutAQuestion) {
    HandOverStartupProject(frame, std::nullopt, std::nullopt);
    EXPECT_TRUE(shelltest::PumpUntil([&] { return !frame->IsStartupSplashPending(); }));
    shelltest::Pump(10);
    EXPECT_EQ(std::string(frame->GetTitle().utf8_str()), "Corvalume - Untitled");
    EXPECT_FALSE(ConfigManager::Get().IsDirty());

    // Close(false) lets the window veto the closing, which is where a question about unsaved
    // changes would come up. The weak reference afterwards tells a window really deleted from one
    // that stayed open.
    wxWeakRef<MainWindow> weak(frame);
    frame->Close(false);
    shelltest::Pump(5);
    // Reports the text of each dialog that appeared, which says more in a failure than a count
    // would.
    for (const auto& shown : dialogs.shown) {
        ADD_FAILURE() << "asked: " << shown.message;
    }
    EXPECT_FALSE(weak);
    frame = new MainWindow("Corvalume");  // TearDown's frame
}
