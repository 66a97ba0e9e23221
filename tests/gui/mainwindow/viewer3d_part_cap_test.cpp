// A small MVR can ask for millions of drawn parts: many fixtures of a type
// with tens of thousands of geometries. The type's geometry is read once for
// all its fixtures, the scene draws at most kMaxSceneDrawnParts parts and
// kMaxSceneDrawnTriangles triangles (the fixtures past that as boxes, said
// once on the console), and no viewer paints while the import is still
// under way.
#include "main_window_fixture.h"

#include <chrono>
#include <fstream>
#include <set>
#include <string>

#include "core/base/text_utils.h"
#include "core/scene/scene_types.h"
#include "gui/shell/modal_pause.h"
#include "tests/support/gdtf_test_archives.h"
#include "viewer3d/gdtf_geometry.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/resources/scene_resources.h"

namespace {

using mwtest::MainWindowFixture;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when unreadable.
std::size_t StatusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return static_cast<std::size_t>(std::stoull(line.substr(field.size() + 1)));
        }
    }
    return 0;
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

constexpr std::size_t kFixtures = 300;
constexpr std::size_t kGeometries = 50000;

TEST_F(MainWindowFixture, ManyFixturesOfAHugeTypeImportQuicklyWithinTheMemoryAndDrawAtMostTheCap) {
    testsupport::TempDir folder;
    const std::filesystem::path file = folder / "many.mvr";
    {
        std::ofstream out(file, std::ios::binary);
        out << gdtftest::BuildManyFixturesMvr(kFixtures, gdtftest::BuildManyGeometriesGdtf(kGeometries));
    }
    files.Answer(PathToUtf8String(file));

    // The window's own start costs what it costs (far more under the
    // sanitizers): the import's share is what the peak grew by.
    const std::size_t peakBeforeKb = StatusKilobytes("VmHWM");
    const auto start = std::chrono::steady_clock::now();
    Command(cmd::ImportMvr);
    // The import's turn and the paints after it.
    shelltest::Pump(5);
    Viewer3DPanel* viewer = frame->GetViewport3D();
    ASSERT_NE(viewer, nullptr);
    viewer->Refresh();
    viewer->Update();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(config.GetScene().fixtures.size(), kFixtures);
    EXPECT_GT(viewer->GetCounters().framesPainted, 0u);
    EXPECT_LT(seconds, 5.0);
    // One read of the type for all its fixtures, at the type's own cap
    // (read beside the first frames, stored by the frame after the read).
    const SceneResourceState& resources = viewer->GetController().GetResourceState();
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !resources.gdtfPartsCache.empty(); }, 30000));
    // The peak resident size of this process, the window's, the type read.
    const std::size_t peakKb = StatusKilobytes("VmHWM");
    ASSERT_GT(peakBeforeKb, 0u);
    EXPECT_LE(peakKb - peakBeforeKb, 600u * 1024u)
        << "VmHWM " << peakBeforeKb << " kB before, " << peakKb << " kB after";
    ASSERT_EQ(resources.gdtfPartsCache.size(), 1u);
    const std::vector<GdtfModelPart>& parts = resources.gdtfPartsCache.begin()->second;
    ASSERT_EQ(parts.size(), kMaxGdtfGeometryNodes);
    std::set<const Mesh*> meshes;
    for (const GdtfModelPart& part : parts) {
        meshes.insert(part.mesh.get());
    }
    ASSERT_EQ(meshes.size(), 1u);
    // One fixture of the type alone passes the scene's triangle cap: every
    // fixture draws its box.
    const std::size_t typeTriangles = parts.size() * (*meshes.begin())->indices.size() / 3;
    ASSERT_GT(typeTriangles, kMaxSceneDrawnTriangles);
    EXPECT_EQ(resources.fixturesPastPartCap.size(), kFixtures);

    // One warning however many viewers and repaints.
    viewer->UpdateScene();
    viewer->Refresh();
    viewer->Update();
    shelltest::Pump(3);
    const std::string warning = "[WARN] 3D view: the scene draws more than " +
                                FormatCountWithSeparators(kMaxSceneDrawnTriangles) + " triangles; " +
                                FormatCountWithSeparators(kFixtures) + " fixtures (" +
                                FormatCountWithSeparators(kFixtures * kMaxGdtfGeometryNodes) + " parts) drawn as boxes";
    EXPECT_EQ(CountOf(ConsoleText(), warning), 1u) << ConsoleText();
}

// The import's scene arrives item by item: the viewport is held paused from
// the first step to the last, also when a modal dialog closes in between or
// the import's progress lets the event loop run.
TEST_F(MainWindowFixture, NoViewportFrameIsPaintedWhileAnImportRuns) {
    Viewer3DPanel* viewer = frame->GetViewport3D();
    ASSERT_NE(viewer, nullptr);
    shelltest::Pump(3);
    std::size_t framesDuringImport = 0;
    bool pausedThroughout = true;
    project_io::Backend backend;
    backend.importMvr = [&](const std::string&, bool, bool, MvrImporter::ProgressCallback progress) {
        const std::size_t before = viewer->GetCounters().framesPainted;
        MvrScene& scene = ConfigManager::Get().GetScene();
        for (int i = 0; i < 3; ++i) {
            Fixture fixture;
            fixture.uuid = "6f1c2a00-0000-4000-8000-00000000000" + std::to_string(i + 1);
            fixture.name = "F" + std::to_string(i);
            scene.fixtures[fixture.uuid] = fixture;
            if (progress) {
                MvrImporter::ProgressState state;
                state.message = "Importing scene objects (Fixture)";
                state.current = i + 1;
                state.total = 3;
                progress(state);
            }
            {
                // A dialog of the import (a conflict question) comes and goes.
                modal_pause::ModalPause dialog;
            }
            scene_views::Notify(scene_views::kItemsChanged);
            viewer->RefreshView();
            viewer->Refresh();
            viewer->Update();
            shelltest::Pump(3);
            pausedThroughout = pausedThroughout && viewer->IsPaused();
        }
        framesDuringImport = viewer->GetCounters().framesPainted - before;
        return true;
    };
    project_io::SetBackend(backend);
    files.Answer(PathToUtf8String(std::filesystem::path(home.path()) / "any.mvr"));
    Command(cmd::ImportMvr);
    EXPECT_TRUE(pausedThroughout);
    EXPECT_EQ(framesDuringImport, 0u);
    // Done: the viewport paints again.
    EXPECT_FALSE(viewer->IsPaused());
    const std::size_t after = viewer->GetCounters().framesPainted;
    viewer->Refresh();
    viewer->Update();
    shelltest::Pump(3);
    EXPECT_GT(viewer->GetCounters().framesPainted, after);
}

}  // namespace
