// What the 2D print renderer keeps between prints, on the real main window
// under Xvfb with Mesa: a plan print hands its recorded symbols to the worker
// and gives back the renderer's meshes and GPU objects; the next print reads
// them again and records the same plan. A replaced scene frees the
// renderer's caches at once, and File > New forgets the parsed GDTF files.
#include "main_window_fixture.h"

#include <mutex>

#include "core/gdtf/gdtf_cache.h"
#include "gui/mainwindow/mainwindow_print.h"
#include "viewer2d/pdf/print_jobs.h"
#include "tests/support/gdtf_test_archives.h"
#include "tests/viewer3d/model_fixtures.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/resources/scene_resource_state.h"

namespace fs = std::filesystem;

namespace {

// What one print's worker was given.
struct PrintedJob {
    std::size_t commands = 0;
    std::size_t symbols = 0;
    std::size_t symbolCommands = 0;
};

class PrintRelease : public mwtest::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Two fixtures of one type whose five geometries share a model, and
        // two trusses of one 3DS model.
        testsupport::WriteFileBytes(dir.path() / "shared.gdtf", gdtftest::BuildManyGeometriesGdtf(5));
        testsupport::WriteFileBytes(
            dir.path() / "truss.3ds",
            fixtures::File3ds(fixtures::Object3ds("tri", {0, 0, 0, 1000, 0, 0, 0, 1000, 0}, {0, 1, 2})));
        MvrScene& scene = config.GetScene();
        scene.basePath = PathToUtf8String(dir.path());
        for (const char* uuid : {"F1", "F2"}) {
            Fixture& fixture = scene.fixtures[uuid];
            fixture.uuid = uuid;
            fixture.name = std::string("Spot ") + uuid;
            fixture.gdtfSpec = "shared.gdtf";
        }
        scene.fixtures["F2"].transform.o = {3000.0f, 0.0f, 0.0f};
        for (const char* uuid : {"T1", "T2"}) {
            Truss& truss = scene.trusses[uuid];
            truss.uuid = uuid;
            truss.symbolFile = "truss.3ds";
        }
        scene.trusses["T2"].transform.o = {0.0f, 2000.0f, 0.0f};
        frame->RefreshAll();
        Turn();
        config.MarkSaved();
        print_hooks::SetPlanExporter([this](const PlanPrintJob& job) {
            PrintedJob seen;
            seen.commands = job.buffer.commands.size();
            if (job.symbols) {
                seen.symbols = job.symbols->size();
                for (const auto& [id, definition] : *job.symbols) {
                    seen.symbolCommands += definition.buffer.commands.size();
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                jobs_.push_back(seen);
            }
            return RunPlanPrintJob(job);
        });
    }
    void TearDown() override {
        if (frame) {
            frame->GetPrintJobs().Shutdown();
        }
        print_hooks::SetPlanExporter({});
        MainWindowFixture::TearDown();
    }
    Viewer2DPanel& Offscreen() {
        Viewer2DOffscreenRenderer* renderer = frame->GetViewer2DOffscreenRenderer();
        EXPECT_NE(renderer, nullptr);
        return *renderer->GetViewer();
    }
    const SceneResourceState& OffscreenResources() { return Offscreen().GetController().GetResourceState(); }
    // One plan print to `name`, waited for until its result was reported
    // and the turns after it have run.
    void Print(const std::string& name) {
        const fs::path pdf = dir.path() / name;
        files.Answer(pdf.string());
        dialogs.shown.clear();
        Command(cmd::PrintViewer2D);
        ASSERT_TRUE(shelltest::PumpUntil([&] { return !dialogs.shown.empty(); }, 20000));
        EXPECT_EQ(dialogs.shown.back().message, "2D view saved to " + pdf.string());
        Turn();
        EXPECT_TRUE(fs::exists(pdf));
    }
    std::vector<PrintedJob> Jobs() {
        std::lock_guard<std::mutex> lock(mutex_);
        return jobs_;
    }

    scene_views::ScopedNoticeState notices;
    testsupport::TempDir dir;
    std::mutex mutex_;
    std::vector<PrintedJob> jobs_;
};

TEST_F(PrintRelease, EachPrintGivesBackTheRenderersMeshesAndSymbolsAndTheNextRecordsTheSamePlan) {
    Print("first.pdf");
    Print("second.pdf");

    const std::vector<PrintedJob> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_GT(jobs[0].commands, 0u);
    // The fixture type and the truss model are each one symbol, drawn.
    EXPECT_GE(jobs[0].symbols, 2u);
    EXPECT_GT(jobs[0].symbolCommands, 0u);
    EXPECT_EQ(jobs[1].commands, jobs[0].commands);
    EXPECT_EQ(jobs[1].symbols, jobs[0].symbols);
    EXPECT_EQ(jobs[1].symbolCommands, jobs[0].symbolCommands);

    // Nothing of the prints stays with the renderer.
    EXPECT_TRUE(OffscreenResources().modelCache.empty());
    EXPECT_TRUE(OffscreenResources().gdtfPartsCache.empty());
    EXPECT_TRUE(Offscreen().GetSymbolSnapshot()->empty());
}

TEST_F(PrintRelease, AReplacedSceneFreesTheRenderersCachesAndNewForgetsTheGdtfFiles) {
    // The renderer frames the plan: it reads the scene's models.
    float offsetX = 0.0f, offsetY = 0.0f, zoom = 1.0f;
    Offscreen().FitWholePlan(800, 600, offsetX, offsetY, zoom);
    ASSERT_EQ(OffscreenResources().modelCache.size(), 1u);
    ASSERT_EQ(OffscreenResources().gdtfPartsCache.size(), 1u);
    {
        std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
        ASSERT_FALSE(GdtfCache::Instance().entries.empty());
    }

    Command(cmd::NewProject);
    Turn();
    EXPECT_TRUE(config.GetScene().fixtures.empty());
    EXPECT_TRUE(OffscreenResources().modelCache.empty());
    EXPECT_TRUE(OffscreenResources().gdtfPartsCache.empty());
    {
        std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
        EXPECT_TRUE(GdtfCache::Instance().entries.empty());
    }
}

}  // namespace
