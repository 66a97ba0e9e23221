// A change of the main window's arrangement reaches the screen whole in the
// next turn of the event loop, on the real main window at 1366 x 768 with
// the festival rig: after a sash drag every pane shows its own pixels at
// its new place (beside the 2D viewport too, whose plan is built after the
// paint); entering layout mode shows the page, never the 3D image inside the
// page's area; a newly shown 2D viewport never shows the 3D picture. And the
// window's start-up and a layout session hand the toolkit no size it cannot
// lay out (nothing on the error stream).
#include "tests/gui/mainwindow/main_window_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/aui/aui.h>
#include <wx/image.h>

#include "core/gdtf/gdtf_cache.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/mainwindow/mainwindow_print.h"
#include "gui/shell/wx_utf8.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "gui/viewer3d/viewer3d_panel.h"
#include "screen_read.h"
#include "viewer2d/pdf/print_jobs.h"

namespace {

constexpr const char* kFestival = "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr";

// What the toolkit writes to the error stream while it lives.
class CaughtErrorStream {
public:
    CaughtErrorStream() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        if (file_) {
            saved_ = ::dup(2);
            ::dup2(::fileno(file_), 2);
        }
    }
    ~CaughtErrorStream() { Text(); }
    CaughtErrorStream(const CaughtErrorStream&) = delete;
    CaughtErrorStream& operator=(const CaughtErrorStream&) = delete;
    bool ok() const { return file_ != nullptr; }
    // Ends the catching (once) and gives what was written.
    const std::string& Text() {
        if (file_) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            std::rewind(file_);
            char chunk[4096];
            for (std::size_t n = 0; (n = std::fread(chunk, 1, sizeof(chunk), file_)) > 0;)
                text_.append(chunk, n);
            std::fclose(file_);
            file_ = nullptr;
            // Shown again for whoever reads the test's log.
            std::fputs(text_.c_str(), stderr);
        }
        return text_;
    }

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
    std::string text_;
};

void ExpectNoToolkitComplaint(const std::string& written) {
    EXPECT_EQ(written.find("Gtk-CRITICAL"), std::string::npos) << written;
    EXPECT_EQ(written.find("pixman"), std::string::npos) << written;
}

// The share of an area's pixels that pass a test of their colour.
double Share(const wxImage& image, const wxRect& area, const std::function<bool(int, int, int)>& test) {
    const wxRect rect = area.Intersect(wxRect(wxSize(image.GetWidth(), image.GetHeight())));
    if (rect.IsEmpty()) {
        return 0.0;
    }
    long hits = 0;
    for (int y = rect.y; y < rect.GetBottom(); ++y)
        for (int x = rect.x; x < rect.GetRight(); ++x)
            hits += test(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) ? 1 : 0;
    return static_cast<double>(hits) / (static_cast<double>(rect.width - 1) * (rect.height - 1));
}

// The share of an area's pixels whose colour differs by more than 40 in any
// channel between two pictures of the same size.
double ChangedShare(const wxImage& a, const wxImage& b, const wxRect& area) {
    const wxRect rect = area.Intersect(wxRect(wxSize(a.GetWidth(), a.GetHeight())));
    if (rect.IsEmpty()) {
        return 0.0;
    }
    long changed = 0;
    for (int y = rect.y; y < rect.GetBottom(); ++y) {
        for (int x = rect.x; x < rect.GetRight(); ++x) {
            const int d =
                std::max({std::abs(a.GetRed(x, y) - b.GetRed(x, y)), std::abs(a.GetGreen(x, y) - b.GetGreen(x, y)),
                          std::abs(a.GetBlue(x, y) - b.GetBlue(x, y))});
            changed += d > 40 ? 1 : 0;
        }
    }
    return static_cast<double>(changed) / (static_cast<double>(rect.width) * rect.height);
}

// The rectangle `margin` pixels inside `rect`.
wxRect Inside(wxRect rect, int margin) { return rect.Deflate(margin); }

bool Dark(int r, int g, int b) { return r < 70 && g < 70 && b < 70; }
bool Light(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }

class PaneChanges : public mwtest::RealProjectIoFixture {
protected:
    void SetUp() override {
        RealProjectIoFixture::SetUp();
        frame->SetSize(0, 0, 1366, 768);
        shelltest::Pump(5);
    }
    void Import(const std::filesystem::path& file) {
        config.MarkSaved();
        files.Answer(PathToUtf8String(file));
        Command(cmd::ImportMvr);
        ASSERT_EQ(config.GetScene().fixtures.size(), 146u);
        Turn();
    }
    // The rig imported and shown in the 3D arrangement, settled.
    void ImportInThe3DView(const std::filesystem::path& file) {
        Viewer3DPanel* viewer = frame->GetViewport3D();
        const std::size_t complete = viewer ? viewer->GetCounters().completeFramesPainted : 0;
        Import(file);
        if (HasFatalFailure())
            return;
        Command(cmd::Layout3DView);
        Settle();
        // The 3D view's files are read on worker threads: the rig is settled
        // once a frame showed all of it and the symbol update that follows
        // that frame has written its lines.
        if (viewer) {
            shelltest::PumpUntil(
                [&] {
                    return viewer->GetCounters().completeFramesPainted > complete &&
                           !frame->IsFixtureSymbolAutoUpdateAwaitingFrame() &&
                           !frame->IsFixtureSymbolAutoUpdateRunning();
                },
                2000);
            Settle();
        }
    }
    // The rig imported in the 3D arrangement, then the 2D one asked for
    // with a light plan: the plan (just asked for, not drawn yet).
    Viewer2DPanel* ShowLightPlan(const std::filesystem::path& file) {
        ImportInThe3DView(file);
        if (HasFatalFailure())
            return nullptr;
        config.SetFloat("view2d_dark_mode", 0.0f);
        Command(cmd::Layout2DView);
        Viewer2DPanel* plan = frame->GetViewport2D();
        if (!plan)
            [] { FAIL() << "no 2D viewport"; }();
        return plan;
    }
    wxWindow* PaneWindow(const char* name) const {
        const wxAuiPaneInfo& pane = frame->GetDockingManager()->GetPane(name);
        return pane.IsOk() && pane.IsShown() ? pane.window : nullptr;
    }
    // Every shown pane but the toolbars, with its area in frame client
    // pixels.
    std::vector<std::pair<wxString, wxRect>> ShownPaneRects() const {
        std::vector<std::pair<wxString, wxRect>> rects;
        const wxAuiPaneInfoArray& panes = frame->GetDockingManager()->GetAllPanes();
        for (std::size_t i = 0; i < panes.GetCount(); ++i) {
            const wxAuiPaneInfo& pane = panes.Item(i);
            if (pane.IsShown() && !pane.IsToolbar() && pane.window) {
                rects.emplace_back(pane.name, pane.window->GetRect());
            }
        }
        return rects;
    }
    // A pane's area in frame client pixels.
    wxRect PaneRect(const char* name) const {
        wxWindow* window = PaneWindow(name);
        return window ? window->GetRect() : wxRect();
    }
    // The frame's client area as the X server shows it now.
    wxImage Screen() const {
        return testsupport::ReadScreen(
            wxRect(frame->GetClientAreaOrigin() + frame->GetScreenPosition(), frame->GetClientSize()));
    }
    void Settle() {
        shelltest::PumpUntil([] { return !scene_views::IsPending(); }, 200);
        shelltest::Pump(20);
    }
    void Mouse(wxEventType type, const wxPoint& at, bool leftDown) {
        wxMouseEvent event(type);
        event.m_x = at.x;
        event.m_y = at.y;
        event.m_leftDown = leftDown;
        event.SetEventObject(frame);
        // The docking manager sits on the frame's handler stack.
        frame->GetEventHandler()->ProcessEvent(event);
    }
};

TEST_F(PaneChanges, AfterASashDragEveryPaneShowsItsOwnPixelsAtItsNewPlaceInTheNextTurn) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, kFestival);
    ImportInThe3DView(file);
    if (HasFatalFailure())
        return;
    const wxRect table = PaneRect("DataNotebook");
    const wxRect view = PaneRect("3DViewport");
    ASSERT_FALSE(table.IsEmpty());
    ASSERT_FALSE(view.IsEmpty());
    ASSERT_LT(table.GetRight(), view.x);
    // The sash between the Data Views and the 3D view, dragged 160 px right
    // as a user drags it: pressed, moved in steps, released.
    const int y = view.y + view.height / 2;
    const wxPoint start((table.GetRight() + view.x) / 2, y);
    Mouse(wxEVT_LEFT_DOWN, start, true);
    for (int step = 1; step <= 4; ++step) {
        Mouse(wxEVT_MOTION, start + wxPoint(40 * step, 0), true);
    }
    Mouse(wxEVT_LEFT_UP, start + wxPoint(160, 0), false);
    shelltest::Pump(1);

    const wxRect grown = PaneRect("DataNotebook");
    const wxRect shrunk = PaneRect("3DViewport");
    ASSERT_GE(grown.width, table.width + 120) << "the sash moved";
    ASSERT_LE(shrunk.width, view.width - 120);
    const wxImage screen = Screen();
    ASSERT_TRUE(screen.IsOk());
    // The strip the table took from the 3D view shows the table's rows (a
    // light list), not the 3D view's dark picture left there.
    const wxRect strip(view.x + 4, grown.y + grown.height / 3, grown.GetRight() - view.x - 8, grown.height / 2);
    EXPECT_LT(Share(screen, strip, Dark), 0.1) << "the table drawn in its new strip";
    EXPECT_GT(Share(screen, strip, Light), 0.5) << "the table drawn in its new strip";
    EXPECT_GT(Share(screen, Inside(shrunk, 20), [](int r, int g, int b) { return !Light(r, g, b); }), 0.9)
        << "no light table pixels left inside the 3D view";
    // Every pane shows in that turn what it shows once everything has
    // settled: nothing of the arrangement before is left anywhere.
    Settle();
    const wxImage settled = Screen();
    ASSERT_TRUE(settled.IsOk());
    for (const auto& [name, rect] : ShownPaneRects()) {
        EXPECT_LT(ChangedShare(screen, settled, rect), 0.03)
            << WxToUtf8(name) << " was drawn at its new place in the turn of the drag";
    }
}

// What the screen shows in an area while the event loop is busy, read every
// few milliseconds on a thread of its own (the X server is asked on its own
// connection): for each reading, its time and the shares of light (never
// drawn: the toolkit's background) and dark (the 3D view's picture) pixels.
class ScreenWatch {
public:
    struct Reading {
        double seconds;
        double light;
        double dark;
    };
    explicit ScreenWatch(const wxRect& area) : area_(area), start_(std::chrono::steady_clock::now()) {
        thread_ = std::thread([this] {
            while (!stop_) {
                const wxImage image = testsupport::ReadScreen(area_);
                if (image.IsOk()) {
                    const wxRect all(wxSize(image.GetWidth(), image.GetHeight()));
                    Reading reading{Seconds(), Share(image, all, Light), Share(image, all, Dark)};
                    std::lock_guard<std::mutex> lock(mutex_);
                    readings_.push_back(reading);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~ScreenWatch() { Stop(); }
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;
    double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
    std::vector<Reading> Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        return readings_;
    }

private:
    wxRect area_;
    std::chrono::steady_clock::time_point start_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Reading> readings_;
    std::thread thread_;
};

TEST_F(PaneChanges, LayoutModeShowsItsPageAndNeverThe3DImageInsideIt) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, kFestival);
    ImportInThe3DView(file);
    if (HasFatalFailure())
        return;
    CaughtErrorStream errors;
    ASSERT_TRUE(errors.ok());
    // Where the page will be: the 3D view's place now (both are the centre
    // pane), a little inside.
    const wxRect centre = PaneRect("3DViewport");
    ASSERT_FALSE(centre.IsEmpty());
    const wxRect watched(frame->ClientToScreen(centre.GetPosition()) + wxPoint(centre.width / 4, centre.height / 4),
                         wxSize(centre.width / 2, centre.height / 2));
    ScreenWatch watch(watched);
    LayoutViewerPanel* page = frame->GetLayoutViewer();
    ASSERT_NE(page, nullptr);
    const std::uint64_t capturesBefore = page->GetViewCaptureCount();
    const std::uint64_t framesBefore = page->GetRenderCounters().framesPresented;
    Command(cmd::LayoutModeView);
    EXPECT_EQ(PaneWindow("3DViewport"), nullptr) << "layout mode hides the 3D view";
    // Turn by turn until the page's first frame is up and its first plan
    // has been captured.
    double presented = -1.0;
    double captured = -1.0;
    const auto look = [&] {
        if (presented < 0.0 && page->GetRenderCounters().framesPresented > framesBefore) {
            presented = watch.Seconds();
        }
        if (captured < 0.0 && page->GetViewCaptureCount() > capturesBefore) {
            captured = watch.Seconds();
        }
    };
    look();
    for (int turn = 0; watch.Seconds() < 60.0 && (presented < 0.0 || captured < 0.0); ++turn) {
        shelltest::Pump(1);
        EXPECT_EQ(PaneWindow("3DViewport"), nullptr) << "turn " << turn;
        look();
    }
    shelltest::Pump(5);
    const std::vector<ScreenWatch::Reading> readings = watch.Stop();
    ASSERT_GE(presented, 0.0) << "the page put up a frame";
    ASSERT_GE(captured, 0.0) << "the page's plan was captured";
    // The first frame goes up with what is kept; the plan captures (which
    // hold the window up while they run) start after it.
    EXPECT_GT(page->GetRenderCounters().framesAtFirstCapture, framesBefore)
        << "a frame of the page before its captures";
    ASSERT_FALSE(readings.empty());
    // The page shows on screen (drawn: neither the toolkit's bare background
    // nor the 3D picture) before its plan capture has ended, and once it has
    // put up a frame the 3D picture never shows where it is.
    double shown = -1.0;
    for (const ScreenWatch::Reading& reading : readings) {
        if (reading.seconds > presented + 0.05) {
            EXPECT_LT(reading.dark, 0.5) << "the 3D picture inside the page's area at " << reading.seconds << " s";
        }
        if (shown < 0.0 && reading.light < 0.3 && reading.dark < 0.3) {
            shown = reading.seconds;
        }
    }
    ASSERT_GE(shown, 0.0) << "the page was seen on screen";
    EXPECT_LT(shown, captured) << "page shown at " << shown << " s, its plan captured by " << captured << " s";
    // Back to the 3D view and into layout mode again: still no 3D pane.
    Command(cmd::Layout3DView);
    Settle();
    Command(cmd::LayoutModeView);
    Settle();
    EXPECT_EQ(PaneWindow("3DViewport"), nullptr);
    ExpectNoToolkitComplaint(errors.Text());
}

TEST_F(PaneChanges, ANewlyShown2DViewportNeverShowsThe3DPicture) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, kFestival);
    // A light plan beside a dark 3D picture: any frame of the plan's area
    // holding the 3D picture shows up dark.
    Viewer2DPanel* plan = ShowLightPlan(file);
    if (HasFatalFailure())
        return;
    for (int turn = 0; turn < 300 && plan->GetFramesPainted() == 0; ++turn) {
        shelltest::Pump(1);
        if (!plan->IsShownOnScreen()) {
            continue;
        }
        const wxImage screen = Screen();
        ASSERT_TRUE(screen.IsOk());
        EXPECT_LT(Share(screen, Inside(plan->GetRect(), 10), Dark), 0.3) << "turn " << turn;
    }
    EXPECT_GT(plan->GetFramesPainted(), 0u);
    // Its background went up first; the plan was built after the paints
    // (the window is on screen only once every paint has returned).
    EXPECT_GT(plan->GetPlanBuilds(), 0u);
    EXPECT_EQ(plan->GetPlanBuildsInPaint(), 0u) << "the first showing built the plan inside a paint";
}

// The 2D viewport shown the first time after the 3D view and the plan
// symbols: its first frame (the moment the plan is shown framed) draws the
// rig, from what the other views loaded (no GDTF file parsed again, though
// the symbols were written into the files after the 3D view read them), with
// the pixels of a plan built afresh from the files.
TEST_F(PaneChanges, TheFirstFrameOfANewlyShown2DViewportDrawsTheRigAsAPlanBuiltFromTheFiles) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, kFestival);
    ImportInThe3DView(file);
    if (HasFatalFailure())
        return;
    config.SetFloat("view2d_dark_mode", 0.0f);
    const auto cachedTypes = [] {
        std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
        return GdtfCache::Instance().entries.size();
    };
    const std::size_t typesBefore = cachedTypes();
    ASSERT_GT(typesBefore, 0u);
    Command(cmd::Layout2DView);
    Viewer2DPanel* plan = frame->GetViewport2D();
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return plan->GetFramesPainted() > 0 && !plan->IsFitPending(); }, 30000));
    const auto planOnScreen = [&] {
        return testsupport::ReadScreen(wxRect(plan->GetScreenPosition(), plan->GetClientSize()));
    };
    const wxImage first = planOnScreen();
    ASSERT_TRUE(first.IsOk());
    EXPECT_EQ(cachedTypes(), typesBefore) << "a GDTF file was unpacked and parsed again for the plan";
    const wxRect all(wxSize(first.GetWidth(), first.GetHeight()));
    const auto drawn = [](int r, int g, int b) { return !Light(r, g, b); };
    EXPECT_GT(Share(first, all, drawn), 0.01) << "the first frame holds the rig, not the background alone";

    // Every file read again: the type entries and the plan's own meshes and
    // context gone, the next frame loads the plan whole.
    GdtfCache::Instance().Clear();
    const std::uint64_t frames = plan->GetFramesPainted();
    plan->ReleaseSceneMemory(true);
    plan->Refresh();
    ASSERT_TRUE(
        shelltest::PumpUntil([&] { return plan->GetFramesPainted() > frames && !plan->IsPlanBuildPending(); }, 30000));
    Settle();
    EXPECT_GT(cachedTypes(), 0u) << "the types were read from the files again";
    const wxImage afresh = planOnScreen();
    ASSERT_TRUE(afresh.IsOk());
    ASSERT_EQ(afresh.GetSize(), first.GetSize());
    EXPECT_LT(ChangedShare(first, afresh, all), 0.002);
}

// A sash drag beside the 2D viewport: in the turn of the drag the plan shows
// its kept picture where its view puts it at the new size (no build of the
// plan inside a paint, which would hold the whole window back for the
// build's time), and once the drag pauses the plan is built at the new size
// with the pixels of that picture.
TEST_F(PaneChanges, ASashDragBesideThe2DViewportShowsTheKeptPlanAtOnceAndBuildsItAfterThePaint) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, kFestival);
    Viewer2DPanel* plan = ShowLightPlan(file);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(shelltest::PumpUntil(
        [&] { return plan->GetFramesPainted() > 0 && !plan->IsFitPending() && !plan->IsPlanBuildPending(); }, 30000));
    Settle();
    const auto planOnScreen = [&] {
        return testsupport::ReadScreen(wxRect(plan->GetScreenPosition(), plan->GetClientSize()));
    };
    // The pane at the plan's left, beside it: the sash between the two.
    const wxRect view = PaneRect("2DViewport");
    ASSERT_FALSE(view.IsEmpty());
    wxRect left;
    for (const auto& [name, rect] : ShownPaneRects()) {
        const int middle = view.y + view.height / 2;
        if (rect.GetRight() < view.x && rect.y <= middle && rect.GetBottom() >= middle &&
            (left.IsEmpty() || rect.GetRight() > left.GetRight())) {
            left = rect;
        }
    }
    ASSERT_FALSE(left.IsEmpty()) << "a pane beside the plan";
    const wxSize before = plan->GetClientSize();
    const std::uint64_t builds = plan->GetPlanBuilds();
    const std::uint64_t buildsInPaint = plan->GetPlanBuildsInPaint();
    ASSERT_GT(builds, 0u);

    const wxPoint start((left.GetRight() + view.x) / 2, view.y + view.height / 2);
    Mouse(wxEVT_LEFT_DOWN, start, true);
    for (int step = 1; step <= 4; ++step) {
        Mouse(wxEVT_MOTION, start + wxPoint(40 * step, 0), true);
    }
    Mouse(wxEVT_LEFT_UP, start + wxPoint(160, 0), false);
    shelltest::Pump(1);
    const wxSize after = plan->GetClientSize();
    ASSERT_LE(after.GetWidth(), before.GetWidth() - 120) << "the sash moved";
    EXPECT_EQ(plan->GetPlanBuildsInPaint(), buildsInPaint) << "the plan was built inside a paint";
    const wxImage shown = planOnScreen();
    ASSERT_TRUE(shown.IsOk());
    const wxRect all(wxSize(shown.GetWidth(), shown.GetHeight()));
    const auto drawn = [](int r, int g, int b) { return !Light(r, g, b); };
    EXPECT_GT(Share(shown, all, drawn), 0.01) << "the plan's items at its new place, not the background alone";

    ASSERT_TRUE(
        shelltest::PumpUntil([&] { return plan->GetPlanBuilds() > builds && !plan->IsPlanBuildPending(); }, 30000))
        << "the plan was built at its new size";
    Settle();
    EXPECT_EQ(plan->GetPlanBuildsInPaint(), buildsInPaint) << "the build ran after the paint";
    EXPECT_EQ(plan->GetClientSize(), after);
    const wxImage built = planOnScreen();
    ASSERT_TRUE(built.IsOk());
    ASSERT_EQ(built.GetSize(), shown.GetSize());
    EXPECT_LT(ChangedShare(shown, built, all), 0.02)
        << "the picture shown while the build waited is the plan where its view puts it";
    EXPECT_GT(Share(built, all, drawn), 0.01);
}

// Layout mode on the festival: the page ends with no work pending once every
// element is drawn (also while it is still empty, as the festival's own
// layout is), and the layout prints through the real command.
TEST_F(PaneChanges, LayoutModeCompletesItsPageAndThenPrintsTheLayout) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, kFestival);
    ImportInThe3DView(file);
    if (HasFatalFailure())
        return;
    // The imported types' plan symbols are made in turns after the import;
    // each one made changes what the page draws. They are all made first.
    ASSERT_TRUE(WaitForSymbolRun());
    LayoutViewerPanel* page = frame->GetLayoutViewer();
    ASSERT_NE(page, nullptr);
    const auto complete = [&](const char* what) {
        ASSERT_TRUE(shelltest::PumpUntil([&] { return !page->HasPendingRenderWork(); }, 30000))
            << what << ": the page still has work pending";
        // Nothing is left that would start again on its own.
        shelltest::Pump(10);
        EXPECT_FALSE(page->HasPendingRenderWork()) << what;
    };
    const std::uint64_t framesBefore = page->GetRenderCounters().framesPresented;
    Command(cmd::LayoutModeView);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return page->GetRenderCounters().framesPresented > framesBefore; }, 30000));
    complete("the empty page");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(page->GetLayout().has_value());
    const std::size_t viewsBefore = page->GetLayout()->view2dViews.size();
    const std::size_t legendsBefore = page->GetLayout()->legendViews.size();
    Command(cmd::AddLayout2DView);
    Command(cmd::AddLayoutLegend);
    ASSERT_GT(page->GetLayout()->view2dViews.size(), viewsBefore);
    ASSERT_GT(page->GetLayout()->legendViews.size(), legendsBefore);
    complete("a plan and a legend");
    if (HasFatalFailure())
        return;
    const int viewId = page->GetLayout()->view2dViews.back().id;
    const int legendId = page->GetLayout()->legendViews.back().id;
    EXPECT_GT(page->GetTextureSize(layouts::kLayoutElement2DView, viewId).value_or(wxSize()).GetWidth(), 0)
        << "the plan is drawn";
    EXPECT_GT(page->GetTextureSize(layouts::kLayoutElementLegend, legendId).value_or(wxSize()).GetWidth(), 0)
        << "the legend is drawn";

    // The 2D viewport and back: the page completes again and prints.
    Command(cmd::Layout2DView);
    Settle();
    Command(cmd::LayoutModeView);
    complete("shown again after the 2D viewport");
    if (HasFatalFailure())
        return;
    const std::filesystem::path pdf = home.path() / "festival layout.pdf";
    dialogs.shown.clear();
    files.Answer(PathToUtf8String(pdf));
    Command(cmd::PrintLayout);
    ASSERT_TRUE(shelltest::PumpUntil(
        [&] {
            return !LayoutPrintIsBeingPrepared() && !frame->GetPrintJobs().HasRunningJobs() && !dialogs.shown.empty();
        },
        60000))
        << "the layout print did not end";
    EXPECT_EQ(dialogs.shown.back().message, "Layout saved to " + PathToUtf8String(pdf));
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(testsupport::ReadFileBytes(pdf).rfind("%PDF", 0), 0u);
}

// Start-up as the application does it (a window shown, then maximised) and
// a layout session: the toolkit writes nothing to the error stream.
TEST(PaneSizesAtStartUp, TheStartUpAndALayoutSessionHandTheToolkitOnlyValidSizes) {
    CaughtErrorStream errors;
    ASSERT_TRUE(errors.ok());
    {
        shelltest::ScopedHome home;
        MainWindow* frame = new MainWindow("Corvalume");
        frame->Show();
        frame->Maximize();
        shelltest::Pump(20);
        frame->SetStartupLoading(false);
        for (const int command : {int(cmd::Layout2DView), int(cmd::LayoutModeView), int(cmd::Layout3DView),
                                  int(cmd::LayoutModeView), int(cmd::Toggle2DRenderOptions)}) {
            wxCommandEvent event(wxEVT_MENU, command);
            event.SetEventObject(frame);
            frame->GetEventHandler()->ProcessEvent(event);
            shelltest::Pump(10);
        }
        // The least frame, and back.
        frame->Maximize(false);
        frame->SetSize(MainWindow::MinimumFrameSize());
        shelltest::Pump(10);
        frame->SetSize(1366, 768);
        shelltest::Pump(10);
        frame->Destroy();
        shelltest::Pump(3);
    }
    ExpectNoToolkitComplaint(errors.Text());
}

}  // namespace
