// The 3D viewport's renderer follows the scene the main window imports: each
// missing GDTF file reaches the console once, and later scene refreshes and
// repaints add no line; with the plan viewers open too, still once.
#include "main_window_fixture.h"

#include <string>

#include "core/base/text_utils.h"
#include "core/scene/scene_types.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

using mwtest::MainWindowFixture;

std::size_t CountOf(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) {
        ++count;
    }
    return count;
}

TEST_F(MainWindowFixture, ImportedShowReportsEachMissingGdtfOnceInTheConsole) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
    files.Answer(PathToUtf8String(file));
    Command(cmd::ImportMvr);
    shelltest::Pump(5);
    ASSERT_EQ(config.GetScene().fixtures.size(), 146u);

    // The import keeps unresolved GDTF references in lower case.
    const std::string console = ToLower(ConsoleText());
    EXPECT_EQ(
        CountOf(console, "failed to load gdtf robe lighting@robin esprite.gdtf (3 fixtures): gdtf file not found"), 1u)
        << ConsoleText();
    EXPECT_EQ(CountOf(console, "failed to load gdtf cluster s2: "), 1u);

    Viewer3DPanel* viewer = frame->GetViewport3D();
    ASSERT_NE(viewer, nullptr);
    // The import's symbol pass, which follows it, says what it made.
    ASSERT_TRUE(shelltest::PumpUntil(
        [&] { return !frame->IsFixtureSymbolAutoUpdateAwaitingFrame() && !frame->IsFixtureSymbolAutoUpdateRunning(); },
        300000));
    const std::string before = ConsoleText();
    // A colour edit and repaints: the resources are unchanged.
    config.GetScene().fixtures.begin()->second.color = "#123456";
    viewer->UpdateScene();
    viewer->Refresh();
    viewer->Update();
    viewer->UpdateScene();
    shelltest::Pump(5);
    EXPECT_EQ(ConsoleText(), before);
    EXPECT_FALSE(viewer->GetController().GetFixtureBounds().empty());
    EXPECT_FALSE(viewer->GetController().GetResourceState().modelCache.empty());
}

TEST_F(MainWindowFixture, EveryViewerOfOneLoadLeavesEachMissingGdtfToOneLine) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
    Command(cmd::Toggle2DViewport);
    shelltest::Pump(5);
    files.Answer(PathToUtf8String(file));
    Command(cmd::ImportMvr);
    shelltest::Pump(5);
    ASSERT_EQ(config.GetScene().fixtures.size(), 146u);

    // Each viewer has a renderer of its own; each brings its resources up
    // to date (the plan viewers through their fit).
    Viewer2DPanel* plan = frame->GetViewport2D();
    ASSERT_NE(plan, nullptr);
    EXPECT_TRUE(plan->ZoomToFit());
    Viewer2DOffscreenRenderer* offscreen = frame->GetViewer2DOffscreenRenderer();
    ASSERT_NE(offscreen, nullptr);
    EXPECT_TRUE(offscreen->GetViewer()->ZoomToFit());
    frame->GetViewport3D()->UpdateScene();
    shelltest::Pump(5);
    EXPECT_FALSE(plan->GetController().GetFixtureBounds().empty());
    EXPECT_FALSE(offscreen->GetViewer()->GetController().GetFixtureBounds().empty());

    const std::string console = ToLower(ConsoleText());
    EXPECT_EQ(
        CountOf(console, "failed to load gdtf robe lighting@robin esprite.gdtf (3 fixtures): gdtf file not found"), 1u)
        << ConsoleText();
    EXPECT_EQ(CountOf(console, "failed to load gdtf cluster s2: "), 1u) << ConsoleText();
}

}  // namespace
