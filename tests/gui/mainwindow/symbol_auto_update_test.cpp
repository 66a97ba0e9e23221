// The fixture-symbol auto-update on the real main window, with the symbol
// steps faked: what is queued and inspected, in which order, what the status
// bar and the console report, and how a run ends.
#include "main_window_fixture.h"

#include <functional>

#include <wx/timer.h>

#include "core/config/gui_config_services.h"
#include "core/config/scene_selection.h"
#include "gdtf_test_archives.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "gui/shell/splash_screen.h"
#include "gui/symbols/fixture_symbol_services.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace fs = std::filesystem;

namespace {

struct FakeSymbolServices : FixtureSymbolServices {
    bool InspectFixtureSymbolViews(const Fixture& fixture, const MvrScene& scene, FixtureSymbolInspection& inspection,
                                   std::string& error) override {
        inspected.push_back(fixture.typeName);
        if (viewer) {
            completeFramesAtInspection.push_back(viewer->GetCounters().completeFramesPainted);
        }
        if (realInspection) {
            return FixtureSymbolServices::InspectFixtureSymbolViews(fixture, scene, inspection, error);
        }
        inspection = FixtureSymbolInspection{};
        inspection.gdtfFound = true;
        inspection.needsUpdate = true;
        inspection.scenePath = sceneFolder.empty() ? "/scene/" + fixture.typeName + ".gdtf"
                                                   : (sceneFolder / (fixture.typeName + ".gdtf")).string();
        return true;
    }
    bool CaptureFixtureSymbolViews(Viewer2DOffscreenRenderer& renderer, const SymbolCaptureRequest& request,
                                   std::vector<TracedSymbolView>& views, std::string& error) override {
        captures.push_back(request);
        if (drawOnPanel && renderer.GetViewer()) {
            std::vector<std::uint8_t> pixels;
            int width = 0;
            int height = 0;
            renderer.GetViewer()->CapturePixels(pixels, width, height);
            contextAfterCapture.push_back(renderer.GetViewer()->HasInitialisedContext());
        }
        if (onCapture) {
            onCapture();
        }
        if (captureFails) {
            error = "";
            return false;
        }
        views.resize(4);
        // Which capture made the views.
        views[0].strokeWidth = static_cast<float>(captures.size());
        return true;
    }
    bool CalibrateSymbolViews(std::vector<TracedSymbolView>&, const std::string&, std::string&) override {
        return true;
    }
    bool ApplySymbolViewsToFixtureGdtf(const std::vector<TracedSymbolView>& views, const std::string& uuid,
                                       std::string&, const SymbolApplyOptions& options) override {
        applied.push_back(uuid);
        appliedCaptures.push_back(views.empty() ? 0.0f : views[0].strokeWidth);
        EXPECT_TRUE(options.writeSceneCopy && options.updateLibrary);
        EXPECT_EQ(views.size(), 4u);
        return true;
    }
    bool realInspection = false;
    bool captureFails = false;
    // Each capture draws a frame on the offscreen panel, as the real one.
    bool drawOnPanel = false;
    std::vector<bool> contextAfterCapture;
    // Where the faked inspection finds each type's file (none when empty).
    fs::path sceneFolder;
    std::function<void()> onCapture;
    std::vector<std::string> inspected;
    // The 3D view whose complete frames are counted at each inspection.
    const Viewer3DPanel* viewer = nullptr;
    std::vector<std::size_t> completeFramesAtInspection;
    std::vector<SymbolCaptureRequest> captures;
    std::vector<std::string> applied;
    // The capture (its number, from 1) whose views each apply got.
    std::vector<float> appliedCaptures;
};

class SymbolAutoUpdate : public mwtest::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        SetFixtureSymbolServices(services);
    }
    void TearDown() override {
        SetFixtureSymbolServices(nullptr);
        MainWindowFixture::TearDown();
    }
    void AddFixtures(const std::string& prefix, const std::string& typeName, int count) {
        for (int i = 0; i < count; ++i) {
            Fixture& fixture = config.GetScene().fixtures[prefix + std::to_string(100 + i)];
            fixture.typeName = typeName;
            fixture.gdtfSpec = typeName + ".gdtf";
        }
    }
    // A saved project whose load gives one fixture of the type "Spot One";
    // empty when it could not be saved.
    std::string SaveProjectThatLoadsOneSpot() {
        const std::string saved = (home.path() / "tour.cvlm").string();
        if (!mwtest::FakeSaveProject(config, saved)) {
            return {};
        }
        project_io::Backend backend;
        backend.loadProject = [](ConfigManager& store, const std::string& path,
                                 const ConfigManager::ProgressCallback&) {
            if (!store.LoadValuesFromJsonFile(PathFromUtf8(path))) {
                return false;
            }
            store.GetScene().fixtures["F1"].typeName = "Spot One";
            store.ClearHistory();
            return true;
        };
        project_io::SetBackend(backend);
        return saved;
    }
    // Starts a run and waits for its end; true when the callback ran.
    bool RunToEnd() {
        bool called = false;
        frame->SetPostLoadCallback([&called] { called = true; });
        frame->StartFixtureSymbolAutoUpdateForLoadedScene();
        shelltest::PumpUntil([&] { return called; }, 3000);
        return called;
    }
    std::shared_ptr<FakeSymbolServices> services = std::make_shared<FakeSymbolServices>();
};

TEST_F(SymbolAutoUpdate, OneCapturePerTypeInReverseOrderOfDiscovery) {
    AddFixtures("A", "Wash Two", 25);
    AddFixtures("B", "Spot One", 25);
    bool called = false;
    frame->SetPostLoadCallback([&called] { called = true; });
    frame->StartFixtureSymbolAutoUpdateForLoadedScene();
    // Nothing before the first deferred turn.
    EXPECT_TRUE(services->inspected.empty());
    EXPECT_TRUE(frame->IsFixtureSymbolAutoUpdateRunning());
    EXPECT_EQ(Status(), "Fixture symbol auto-update: started.");
    EXPECT_FALSE(called);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return called; }, 3000));

    EXPECT_EQ(services->inspected, (std::vector<std::string>{"Spot One", "Wash Two"}));
    EXPECT_EQ(services->applied, (std::vector<std::string>{"B100", "A100"}));
    ASSERT_EQ(services->captures.size(), 2u);
    for (const SymbolCaptureRequest& request : services->captures) {
        EXPECT_TRUE(request.stripRotation);
        EXPECT_EQ(request.highlightColor, "#3FA9F5");
        EXPECT_EQ(request.width, 1200);
        EXPECT_EQ(request.height, 1200);
    }
    const std::string summary =
        "Fixture symbol auto-update summary: generated 2 fixture type(s): Spot One, Wash Two. Errors: none.";
    EXPECT_EQ(Status(), summary);
    EXPECT_TRUE(ConsoleHas(summary));
    EXPECT_FALSE(frame->IsFixtureSymbolAutoUpdateRunning());
    EXPECT_EQ(frame->BuildFixtureSymbolAutoUpdateSummary(), summary);
}

// The offscreen panel gives back its context as the run ends, not only once
// it has been idle for a while.
TEST_F(SymbolAutoUpdate, TheCapturesContextGoesWhenTheRunEnds) {
    AddFixtures("A", "Wash Two", 1);
    AddFixtures("B", "Spot One", 1);
    services->drawOnPanel = true;
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(services->contextAfterCapture, (std::vector<bool>{true, true}));
    Viewer2DOffscreenRenderer* renderer = frame->GetViewer2DOffscreenRenderer();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->GetViewer(), nullptr);
    EXPECT_FALSE(renderer->GetViewer()->HasInitialisedContext());
}

TEST_F(SymbolAutoUpdate, FailuresAreSummedUpWithTheFirstThree) {
    for (const char* type : {"T1", "T2", "T3", "T4", "T5"}) {
        AddFixtures(type, type, 1);
    }
    services->captureFails = true;
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(services->captures.size(), 5u);
    EXPECT_TRUE(services->applied.empty());
    EXPECT_TRUE(ConsoleHas("Fixture symbol auto-update summary: no fixture types generated. Errors (5): "
                           "Capture failed for 'T5' | Capture failed for 'T4' | Capture failed for 'T3' | ...."));
}

TEST_F(SymbolAutoUpdate, NothingTypedRunsTheCallbackAtOnce) {
    config.GetScene().fixtures["F1"].name = "untyped";
    bool called = false;
    frame->SetPostLoadCallback([&called] { called = true; });
    frame->StartFixtureSymbolAutoUpdateForLoadedScene();
    EXPECT_TRUE(called);
    EXPECT_FALSE(frame->IsFixtureSymbolAutoUpdateRunning());
    EXPECT_EQ(Status(), "Fixture symbol auto-update summary: no fixtures queued.");
    EXPECT_TRUE(ConsoleHas("Fixture symbol auto-update summary: no fixtures queued."));
    EXPECT_FALSE(ConsoleHas("Fixture symbol auto-update: no fixtures queued."));
    EXPECT_TRUE(services->inspected.empty());
}

TEST_F(SymbolAutoUpdate, WithoutAnOffscreenRendererTheRunStops) {
    frame->SetOffscreenRendererFactory([](wxWindow*) { return std::unique_ptr<Viewer2DOffscreenRenderer>(); });
    AddFixtures("A", "Wash Two", 1);
    AddFixtures("B", "Spot One", 1);
    ASSERT_TRUE(RunToEnd());
    // The rest of the queue is abandoned.
    EXPECT_EQ(services->inspected, (std::vector<std::string>{"Spot One"}));
    EXPECT_TRUE(services->captures.empty());
    EXPECT_TRUE(ConsoleHas("Fixture symbol auto-update summary: no fixture types generated. Errors (1): "
                           "Stopped: offscreen renderer unavailable."));
    EXPECT_FALSE(frame->IsFixtureSymbolAutoUpdateRunning());
}

TEST_F(SymbolAutoUpdate, AProjectResetEndsARunSilently) {
    AddFixtures("A", "Wash Two", 3);
    frame->StartFixtureSymbolAutoUpdateForLoadedScene();
    frame->ResetProject();
    shelltest::Pump(20);
    EXPECT_TRUE(services->inspected.empty());
    EXPECT_FALSE(ConsoleHas("Fixture symbol auto-update summary"));
    EXPECT_FALSE(frame->IsFixtureSymbolAutoUpdateRunning());
}

TEST_F(SymbolAutoUpdate, GdtfFilesThatCarrySymbolsAreLeftAlone) {
    testsupport::TempDir scene;
    // A maker's own symbol of the whole fixture, drawn by this program.
    ASSERT_TRUE(gdtftest::WriteZip(
        scene / "maker.gdtf",
        {{"description.xml",
          gdtftest::GdtfDescription("Name=\"Maker\"", "<Models><Model Name=\"Body\" File=\"body\"/></Models>"), true},
         {"models/svg/body.svg",
          "<svg viewBox=\"0 0 100 100\"><polygon points=\"0,0 100,0 100,100\" fill=\"#ccc\"/></svg>", true}}));
    // One of ours with top, side and front views, without the bottom view.
    ASSERT_TRUE(gdtftest::WriteZip(
        scene / "ours.gdtf",
        {{"description.xml",
          gdtftest::GdtfDescription("Name=\"Ours\"",
                                    "<Revisions><Revision ModifiedBy=\"Corvalume 1.0.0\" Text=\"t\"/></Revisions>"
                                    "<Models><Model Name=\"Main\" File=\"main\"/></Models>"),
          true},
         {"models/svg/main.svg", "<svg/>", true},
         {"models/svg_side/main.svg", "<svg/>", true},
         {"models/svg_front/main.svg", "<svg/>", true}}));
    const std::string makerBytes = testsupport::ReadFileBytes(scene / "maker.gdtf");
    const std::string oursBytes = testsupport::ReadFileBytes(scene / "ours.gdtf");
    config.GetScene().basePath = scene.path().string();
    config.GetScene().fixtures["F1"].typeName = "Maker";
    config.GetScene().fixtures["F1"].gdtfSpec = "maker.gdtf";
    config.GetScene().fixtures["F2"].typeName = "Ours";
    config.GetScene().fixtures["F2"].gdtfSpec = "ours.gdtf";
    services->realInspection = true;
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(services->inspected.size(), 2u);
    EXPECT_TRUE(services->captures.empty());
    EXPECT_EQ(testsupport::ReadFileBytes(scene / "maker.gdtf"), makerBytes);
    EXPECT_EQ(testsupport::ReadFileBytes(scene / "ours.gdtf"), oursBytes);
    EXPECT_TRUE(ConsoleHas("Fixture symbol auto-update summary: no fixture types generated. Errors: none."));
    // The type left without symbols of ours is named with the reason; ours
    // already has them and is not named.
    EXPECT_TRUE(ConsoleHas("Fixture symbol auto-update: no symbols generated for 'Maker': its GDTF carries its "
                           "maker's own symbol files, which are kept as they are."));
    EXPECT_FALSE(ConsoleHas("no symbols generated for 'Ours'"));
}

// The festival's moving head carries its maker's views of its base, yoke and
// head, no symbol of the fixture: its symbols are made like those of a type
// without any.
TEST_F(SymbolAutoUpdate, AMakersViewsOfSinglePartsGetSymbolsOfOurs) {
    const auto viper = testsupport::CorpusFile(gdtftest::kViperCorpus);
    if (!viper) {
        GTEST_SKIP() << "Viper corpus file missing";
    }
    testsupport::TempDir scene;
    ASSERT_TRUE(gdtftest::CopyWritable(*viper, scene / "viper.gdtf"));
    config.GetScene().basePath = scene.path().string();
    config.GetScene().fixtures["F1"].typeName = "Viper";
    config.GetScene().fixtures["F1"].gdtfSpec = "viper.gdtf";
    services->realInspection = true;
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(services->captures.size(), 1u);
    EXPECT_EQ(services->applied, (std::vector<std::string>{"F1"}));
    EXPECT_TRUE(ConsoleHas("Fixture symbol auto-update summary: generated 1 fixture type(s): Viper. Errors: none."));
    EXPECT_FALSE(ConsoleHas("no symbols generated for 'Viper'"));
}

// Each type is a turn of its own: what the window has to do (a frame, the
// user's input, here a timer) gets its turn between two captures.
TEST_F(SymbolAutoUpdate, TheWindowTakesItsEventsBetweenTwoTypes) {
    AddFixtures("A", "Wash Two", 1);
    AddFixtures("B", "Spot One", 1);
    wxTimer probe;
    bool probeRan = false;
    probe.Bind(wxEVT_TIMER, [&probeRan](wxTimerEvent&) { probeRan = true; });
    std::vector<bool> probeRanAtCapture;
    services->onCapture = [&] {
        probeRanAtCapture.push_back(probeRan);
        if (probeRanAtCapture.size() == 1) {
            probe.StartOnce(1);
        }
    };
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(probeRanAtCapture, (std::vector<bool>{false, true}));
}

// A load or an import walks the scene while the loop turns for its
// progress: no type is taken in the meantime, and the run goes on after it.
TEST_F(SymbolAutoUpdate, ARunWaitsWhileTheViewersAreSuspendedForALoad) {
    AddFixtures("A", "Wash Two", 1);
    AddFixtures("B", "Spot One", 1);
    bool called = false;
    frame->SetPostLoadCallback([&called] { called = true; });
    frame->StartFixtureSymbolAutoUpdateForLoadedScene();
    frame->SuspendViewers();
    shelltest::Pump(200);
    EXPECT_TRUE(services->inspected.empty());
    EXPECT_TRUE(frame->IsFixtureSymbolAutoUpdateRunning());
    frame->ResumeViewers();
    ASSERT_TRUE(shelltest::PumpUntil([&] { return called; }, 3000));
    EXPECT_EQ(services->inspected, (std::vector<std::string>{"Spot One", "Wash Two"}));
}

// A type captured before in this window gets its views again while its file,
// mode and scale are as they were; a changed one is captured anew.
TEST_F(SymbolAutoUpdate, AnUnchangedTypeGetsItsViewsAgainWithoutASecondCapture) {
    testsupport::TempDir scene;
    services->sceneFolder = scene.path();
    ASSERT_TRUE(testsupport::WriteFileBytes(scene / "Spot One.gdtf", "spot"));
    ASSERT_TRUE(testsupport::WriteFileBytes(scene / "Wash Two.gdtf", "wash"));
    AddFixtures("A", "Wash Two", 1);
    AddFixtures("B", "Spot One", 1);
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(services->applied, (std::vector<std::string>{"B100", "A100"}));
    ASSERT_EQ(services->appliedCaptures, (std::vector<float>{1.0f, 2.0f}));

    struct Case {
        const char* name;
        std::function<void()> change;
        std::size_t captures;            // in all, after the run
        std::vector<float> fromCapture;  // the spot's views, then the wash's
    } cases[] = {
        {"loaded again unchanged", [] {}, 2, {1.0f, 2.0f}},
        {"the wash's file changed",
         [&] { ASSERT_TRUE(testsupport::WriteFileBytes(scene / "Wash Two.gdtf", "wash, edited")); },
         3,
         {1.0f, 3.0f}},
        {"the spot in another mode",
         [&] { config.GetScene().fixtures["B100"].gdtfMode = "Extended"; },
         4,
         {4.0f, 3.0f}},
        {"the spot scaled",
         [&] {
             config.GetScene().fixtures["B100"].transform.u = {1.5f, 0.0f, 0.0f};
         },
         5,
         {5.0f, 3.0f}},
        {"the spot turned",
         [&] {
             Matrix& m = config.GetScene().fixtures["B100"].transform;
             m.u = {0.0f, 1.5f, 0.0f};
             m.v = {-1.0f, 0.0f, 0.0f};
         },
         5,
         {5.0f, 3.0f}},
    };
    for (const Case& c : cases) {
        c.change();
        services->applied.clear();
        services->appliedCaptures.clear();
        ASSERT_TRUE(RunToEnd()) << c.name;
        EXPECT_EQ(services->captures.size(), c.captures) << c.name;
        EXPECT_EQ(services->applied, (std::vector<std::string>{"B100", "A100"})) << c.name;
        EXPECT_EQ(services->appliedCaptures, c.fromCapture) << c.name;
        EXPECT_TRUE(ConsoleHas("Fixture symbol auto-update summary: generated 2 fixture type(s): Spot One, Wash Two. "
                               "Errors: none."))
            << c.name;
    }
}

TEST_F(SymbolAutoUpdate, TheStatusClearsAfterItsPeriodUnlessReplaced) {
    frame->SetFixtureAutoUpdateStatusPeriod(30);
    ReportFixtureAutoUpdate(*frame, nullptr, "Fixture symbol auto-update: started.", false);
    EXPECT_EQ(Status(), "Fixture symbol auto-update: started.");
    EXPECT_TRUE(shelltest::PumpUntil([&] { return Status().empty(); }, 200));

    ReportFixtureAutoUpdate(*frame, nullptr, "Fixture symbol auto-update: started.", false);
    frame->GetStatusBar()->SetStatusText("Project loaded: show.cvlm", 0);
    shelltest::Pump(60);
    EXPECT_EQ(Status(), "Project loaded: show.cvlm");
    EXPECT_FALSE(ConsoleHas("Fixture symbol auto-update: started."));
}

TEST_F(SymbolAutoUpdate, ClosingTheWindowWithATimerPendingIsClean) {
    frame->SetFixtureAutoUpdateStatusPeriod(20);
    ReportFixtureAutoUpdate(*frame, frame->GetConsolePanel(), "Fixture symbol auto-update: started.", true);
    frame->Destroy();
    frame = nullptr;
    shelltest::Pump(40);
    SUCCEED();
}

TEST_F(SymbolAutoUpdate, AStartupProjectClosesTheSplashAtItsFirstFrameAndRunsBehindIt) {
    const std::string saved = SaveProjectThatLoadsOneSpot();
    ASSERT_FALSE(saved.empty());
    SplashScreen::Show();
    ASSERT_TRUE(frame->GetViewport3D());
    services->viewer = frame->GetViewport3D();
    const std::size_t framesBefore = frame->GetViewport3D()->GetCounters().completeFramesPainted;
    frame->SetStartupLoading(true);
    frame->LoadStartupProjectFromPath(saved);
    EXPECT_TRUE(frame->IsStartupSplashPending());
    // The loaded scene is shown first: the run waits for its complete frame.
    EXPECT_TRUE(frame->IsFixtureSymbolAutoUpdateAwaitingFrame());
    EXPECT_FALSE(frame->IsFixtureSymbolAutoUpdateRunning());
    EXPECT_TRUE(services->inspected.empty());
    // The splash goes with the scene's first complete frame, before the
    // symbols are made.
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !frame->IsStartupSplashPending(); }, 1500));
    EXPECT_EQ(SplashScreen::GetWindow(), nullptr);
    EXPECT_GT(frame->GetViewport3D()->GetCounters().completeFramesPainted, framesBefore);
    ASSERT_TRUE(shelltest::PumpUntil(
        [&] { return !services->inspected.empty() && !frame->IsFixtureSymbolAutoUpdateRunning(); }, 1500));
    EXPECT_EQ(services->inspected, (std::vector<std::string>{"Spot One"}));
    ASSERT_EQ(services->completeFramesAtInspection.size(), 1u);
    EXPECT_GT(services->completeFramesAtInspection[0], framesBefore);
    EXPECT_FALSE(frame->IsFixtureSymbolAutoUpdateAwaitingFrame());
    EXPECT_FALSE(frame->IsFixtureSymbolAutoUpdateRunning());
    EXPECT_EQ(SplashScreen::GetWindow(), nullptr);
}

// A project opened from the menu is shown and usable at once; its symbols
// are made after its first complete frame, in the window the user works in.
TEST_F(SymbolAutoUpdate, AnOpenedProjectIsUsableAtOnceAndItsSymbolsFollowItsFirstFrame) {
    const std::string saved = SaveProjectThatLoadsOneSpot();
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(frame->GetViewport3D());
    services->viewer = frame->GetViewport3D();
    const std::size_t framesBefore = frame->GetViewport3D()->GetCounters().completeFramesPainted;
    ASSERT_TRUE(frame->LoadProjectFromPath(saved, true));
    EXPECT_FALSE(frame->HasLoadWindowLock());
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(frame->IsFixtureSymbolAutoUpdateAwaitingFrame());
    EXPECT_TRUE(services->inspected.empty());
    ASSERT_TRUE(shelltest::PumpUntil(
        [&] { return !services->inspected.empty() && !frame->IsFixtureSymbolAutoUpdateRunning(); }, 3000));
    EXPECT_EQ(services->inspected, (std::vector<std::string>{"Spot One"}));
    ASSERT_EQ(services->completeFramesAtInspection.size(), 1u);
    EXPECT_GT(services->completeFramesAtInspection[0], framesBefore);
    EXPECT_FALSE(config.IsDirty());
}

}  // namespace

namespace {

TEST_F(SymbolAutoUpdate, AWaitingRunStartsOnceWhateverComesFirst) {
    AddFixtures("A", "Wash Two", 1);
    int callbacks = 0;
    frame->SetPostLoadCallback([&callbacks] { ++callbacks; });
    // Asked again while waiting for the frame: the run starts at once and
    // the frame (or the time limit) starts no second one.
    frame->StartFixtureSymbolAutoUpdateAfterFirstFrame();
    frame->RequestFixtureSymbolAutoUpdate();
    EXPECT_FALSE(frame->IsFixtureSymbolAutoUpdateAwaitingFrame());
    ASSERT_TRUE(shelltest::PumpUntil([&] { return callbacks > 0; }, 400));
    frame->GetViewport3D()->Refresh();
    shelltest::Pump(100);
    EXPECT_EQ(services->inspected, (std::vector<std::string>{"Wash Two"}));
    EXPECT_EQ(callbacks, 1);
}

TEST_F(SymbolAutoUpdate, AResetForgetsARunWaitingForTheFrame) {
    AddFixtures("A", "Wash Two", 1);
    frame->StartFixtureSymbolAutoUpdateAfterFirstFrame();
    frame->ResetProject();
    frame->GetViewport3D()->Refresh();
    shelltest::Pump(100);
    EXPECT_FALSE(frame->IsFixtureSymbolAutoUpdateAwaitingFrame());
    EXPECT_TRUE(services->inspected.empty());
}

TEST_F(SymbolAutoUpdate, ARestartedRunGoesOnWithThePostedTurn) {
    AddFixtures("A", "Wash Two", 2);
    frame->StartFixtureSymbolAutoUpdateForLoadedScene();
    AddFixtures("B", "Spot One", 2);
    // Started again before the first turn: the new queue, each type once.
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(services->inspected, (std::vector<std::string>{"Spot One", "Wash Two"}));
    EXPECT_EQ(services->captures.size(), 2u);
}

// The 3D view over a rig of three types, shown and settled: a new
// selection alone is drawn from its kept image.
class SymbolRunIn3DView : public SymbolAutoUpdate {
protected:
    void SetUp() override {
        SymbolAutoUpdate::SetUp();
        viewer = frame->GetViewport3D();
        ASSERT_NE(viewer, nullptr);
        AddFixtures("A", "Wash Two", 2);
        AddFixtures("B", "Spot One", 2);
        AddFixtures("C", "Beam Three", 2);
        scene_views::Notify(scene_views::kFixturesChanged);
        Turn();
        ASSERT_TRUE(viewer->IsShownOnScreen());
        ASSERT_TRUE(Settled());
    }
    void Select(const std::string& uuid) {
        auto& services = ConfigManagerGuiConfigServices::Instance();
        SelectSceneItems(services.GetSelection(), services.GetHistory(), SceneItemKind::Fixture, {uuid}, nullptr);
    }
    // Selects `uuid` and runs the loop until the next 3D frame; true when
    // that frame was drawn from the kept image.
    bool SelectionDrawnFromKeptImage(const std::string& uuid) {
        const Viewer3DPanel::Counters before = viewer->GetCounters();
        Select(uuid);
        shelltest::PumpUntil([&] { return viewer->GetCounters().framesPainted > before.framesPainted; });
        return viewer->GetCounters().keptImageFrames > before.keptImageFrames;
    }
    // Selects one of two fixtures in turn until a selection is drawn from
    // the kept image (the scene's files read, the camera at rest).
    bool Settled() {
        for (int i = 0; i < 40; ++i) {
            const bool first = viewer->GetController().GetSelectedUuids().count("A100") == 0;
            if (SelectionDrawnFromKeptImage(first ? "A100" : "A101")) {
                return true;
            }
        }
        return false;
    }
    Viewer3DPanel* viewer = nullptr;
};

// The run's notices of new plan symbols arrive while the user selects: the
// 3D view, which draws no plan symbols, reads nothing again for them, and
// each selection, even one that comes in the same turn as such a notice,
// reaches a frame drawn from the kept image with its highlight.
TEST_F(SymbolRunIn3DView, SelectionsDuringTheRunAreDrawnFromTheKeptImage) {
    const Viewer3DPanel::Counters before = viewer->GetCounters();
    const std::vector<std::string> picks = {"B101", "C100", "A101"};
    std::size_t next = 0;
    // Within the type's turn: the selection is told with the symbols the
    // turn applies.
    services->onCapture = [&] {
        if (next < picks.size()) {
            Select(picks[next++]);
        }
    };
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(services->applied.size(), 3u);
    ASSERT_EQ(next, picks.size());
    ASSERT_TRUE(
        shelltest::PumpUntil([&] { return viewer->GetController().GetSelectedUuids().count(picks.back()) != 0; }, 500));
    shelltest::PumpUntil([&] { return viewer->GetCounters().keptImageFrames > before.keptImageFrames; }, 500);
    shelltest::Pump(5);
    const Viewer3DPanel::Counters after = viewer->GetCounters();
    EXPECT_EQ(after.updateScene, before.updateScene) << "files read again for plan symbols";
    EXPECT_GT(after.keptImageFrames, before.keptImageFrames);
    EXPECT_EQ(after.framesPainted - before.framesPainted, after.keptImageFrames - before.keptImageFrames)
        << "a whole frame drawn again during the run";
    EXPECT_EQ(viewer->GetController().GetSelectedUuids(), (std::unordered_set<std::string>{picks.back()}));
    EXPECT_TRUE(SelectionDrawnFromKeptImage("C101"));
}

// What a notice that names the plan symbols does to the 3D view: alone it
// changes nothing drawn there; with the fixtures (a type given a new file)
// the scene is brought up to date and drawn whole; with a selection the
// selection is drawn from the kept image.
TEST_F(SymbolRunIn3DView, ANoticeOfPlanSymbolsRedrawsOnlyWhatTheViewDraws) {
    using namespace scene_views;
    struct Case {
        const char* name;
        SceneChanges changes;
        bool readsScene;
        bool draws;
        bool fromKeptImage;
    };
    const Case cases[] = {
        {"symbols alone", kSymbolsChanged, false, false, false},
        {"symbols and fixtures", kSymbolsChanged | kFixturesChanged, true, true, false},
        {"symbols and selection", kSymbolsChanged | kSelectionChanged, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Settled());
        const Viewer3DPanel::Counters before = viewer->GetCounters();
        if ((c.changes & kSelectionChanged) != 0) {
            Select("B100");
        }
        Notify(c.changes & ~kSelectionChanged);
        Turn();
        shelltest::PumpUntil([&] { return viewer->GetCounters().framesPainted > before.framesPainted; });
        shelltest::Pump(3);
        const Viewer3DPanel::Counters after = viewer->GetCounters();
        EXPECT_EQ(after.updateScene > before.updateScene, c.readsScene);
        EXPECT_EQ(after.framesPainted > before.framesPainted, c.draws);
        EXPECT_EQ(after.keptImageFrames > before.keptImageFrames, c.fromKeptImage);
    }
}

}  // namespace
