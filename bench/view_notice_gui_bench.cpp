// One fixture edit in the real main window over the generated rig of 5,000
// fixtures (three GDTF types of the corpus), with the 3D viewport, the 2D
// plan, the four tables and the side panes shown: the write-back of one
// Pos X cell of the fixtures table and the turn of the event loop that
// brings every view up to date (the scene notice delivered, the 3D
// resources current, both viewers drawn), against the baseline of the same
// run: each view's own rebuild timed alone after the same change of the
// scene (the four tables' ReloadData, the Layers, Summary and Rigging
// panes' rebuilds, the 3D viewport's UpdateScene and one frame, the plan's
// SyncSelectionFromScene(true) and one frame), summed. The edit's turn
// should stay within 1.2 times the sum, each view rebuilt once. Reports the
// milliseconds of the step ("step_ms"), of the sum ("alone_ms"), their
// ratio ("ratio"), each view's share of the sum and each view's rebuilds
// per edit ("rebuilds_<view>"). Runs under an X server (xvfb-run).
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/aui/aui.h>

#include "bench_generated_scene.h"
#include "bench_main_window.h"
#include "bench_private_folders.h"
#include "core/config/config_manager.h"
#include "core/scene/scene_view_refresh.h"
#include "core/tables/fixture_table_rows.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/panels/layer_panel.h"
#include "gui/panels/rigging_panel.h"
#include "gui/panels/summary_panel.h"
#include "gui/shell/scene_notice_turns.h"
#include "gui/tables/fixture_table_panel.h"
#include "gui/tables/hoist_table_panel.h"
#include "gui/tables/object_table_panel.h"
#include "gui/tables/truss_table_panel.h"
#include "gui/viewer2d/viewer2d_panel.h"

namespace {

constexpr int kFixtures = 5000;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders;
    return folders;
}

// Runs the event loop (pending, native and idle events) until the
// condition holds, without sleeping between the rounds.
void RunUntil(const std::function<bool()>& condition) {
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(30);
    while (!condition() && Clock::now() < give_up) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
    }
}

void RunFor(std::chrono::milliseconds duration) {
    const Clock::time_point end = Clock::now() + duration;
    RunUntil([end] { return Clock::now() >= end; });
}

MainWindow* Window() {
    static MainWindow* frame = [] {
        InstallSceneNoticeTurns();
        MvrScene& scene = ConfigManager::Get().GetScene();
        scene.Clear();
        if (!bench::AddGeneratedFixtures(scene, Folders().root / "rig", kFixtures)) {
            std::fprintf(stderr, "the corpus GDTF files of the generated rig are missing\n");
        }
        ConfigManager::Get().ClearHistory();
        auto* window = new MainWindow("Corvalume");
        window->SetSize(0, 0, 1600, 950);
        window->Show();
        window->SetStartupLoading(false);
        window->Ensure2DViewport();
        wxAuiManager& panes = *window->GetDockingManager();
        panes.GetPane("2DViewport").Right().Layer(0).Row(0).Position(0).BestSize(520, 600).MinSize(300, 300).Show();
        for (const char* name :
             {"3DViewport", "DataNotebook", "LayerPanel", "SummaryPanel", "RiggingPanel", "Console"}) {
            panes.GetPane(name).Show();
        }
        panes.Update();
        // Away from the pointer of the X server.
        window->WarpPointer(1590, 990);
        scene_views::Notify(scene_views::kEverythingChanged);
        const auto settled = [window] {
            return !scene_views::IsPending() && !window->GetViewport3D()->IsResourceUpdatePending() &&
                   window->GetViewport3D()->GetCounters().framesPainted > 0 &&
                   window->GetViewport2D()->GetFramesPainted() > 0;
        };
        RunUntil(settled);
        window->GetViewport3D()->ZoomToFit();
        window->GetViewport2D()->ZoomToFit();
        RunFor(std::chrono::milliseconds(1000));
        RunUntil(settled);
        return window;
    }();
    return frame;
}

std::size_t Frames3D(MainWindow* frame) { return frame->GetViewport3D()->GetCounters().framesPainted; }
std::uint64_t Frames2D(MainWindow* frame) { return frame->GetViewport2D()->GetFramesPainted(); }

// The 3D viewport's or the plan's next frame, asked for now.
void PaintAndWait3D(MainWindow* frame) {
    const std::size_t before = Frames3D(frame);
    frame->GetViewport3D()->Refresh();
    RunUntil([&] { return Frames3D(frame) > before; });
}
void PaintAndWait2D(MainWindow* frame) {
    const std::uint64_t before = Frames2D(frame);
    frame->GetViewport2D()->Refresh();
    RunUntil([&] { return Frames2D(frame) > before; });
}

// The views rebuilt alone, in the order of a notice's delivery.
enum AloneView {
    kFixtureTable,
    kTrussTable,
    kHoistTable,
    kObjectTable,
    kLayers,
    kSummary,
    kRigging,
    k3D,
    k2D,
    kAloneViews
};
constexpr const char* kAloneNames[] = {"fixtures_table", "truss_table",  "hoist_table", "object_table", "layers_pane",
                                       "summary_pane",   "rigging_pane", "viewport_3d", "plan_2d"};

std::array<double, kAloneViews> RebuildEachAlone(MainWindow* frame) {
    std::array<double, kAloneViews> ms{};
    const auto time = [&ms](AloneView view, const std::function<void()>& rebuild) {
        const Clock::time_point start = Clock::now();
        rebuild();
        ms[view] = Milliseconds(start);
    };
    time(kFixtureTable, [frame] { frame->GetFixturePanel()->ReloadData(); });
    time(kTrussTable, [frame] { frame->GetTrussPanel()->ReloadData(); });
    time(kHoistTable, [frame] { frame->GetHoistPanel()->ReloadData(); });
    time(kObjectTable, [frame] { frame->GetSceneObjectPanel()->ReloadData(); });
    time(kLayers, [frame] { frame->GetLayerPanel()->ReloadLayers(); });
    time(kSummary, [frame] {
        frame->GetSummaryPanel()->ShowSummary(SceneItemKind::Fixture);
        frame->GetSummaryPanel()->FlushPendingRefresh();
    });
    time(kRigging, [frame] {
        frame->GetRiggingPanel()->RefreshData();
        frame->GetRiggingPanel()->FlushPendingRefresh();
    });
    time(k3D, [frame] {
        frame->GetViewport3D()->UpdateScene();
        PaintAndWait3D(frame);
        RunUntil([frame] { return !frame->GetViewport3D()->IsResourceUpdatePending(); });
    });
    time(k2D, [frame] {
        frame->GetViewport2D()->SyncSelectionFromScene(true);
        PaintAndWait2D(frame);
    });
    return ms;
}

// Each view's count of the rebuilds a notice made, in the same order.
std::array<std::uint64_t, kAloneViews> NoticeRebuilds(MainWindow* frame) {
    return {static_cast<std::uint64_t>(frame->GetFixturePanel()->GetNoticeReloadCount()),
            static_cast<std::uint64_t>(frame->GetTrussPanel()->GetNoticeReloadCount()),
            static_cast<std::uint64_t>(frame->GetHoistPanel()->GetNoticeReloadCount()),
            static_cast<std::uint64_t>(frame->GetSceneObjectPanel()->GetNoticeReloadCount()),
            frame->GetLayerPanel()->GetRebuildCount(),
            frame->GetSummaryPanel()->GetRebuildCount(),
            frame->GetRiggingPanel()->GetRebuildCount(),
            frame->GetViewport3D()->GetCounters().noticeRebuilds,
            frame->GetViewport2D()->GetNoticeRebuilds()};
}

void BM_OneFixtureEditTurn(benchmark::State& state) {
    MainWindow* frame = Window();
    FixtureTablePanel* fixtures = frame->GetFixturePanel();
    ConfigManager& config = ConfigManager::Get();
    // The fixture of the first row, moved between two places.
    const std::string edited = fixtures->GetRowUuids().at(0);
    std::array<double, kAloneViews> rebuildsTotal{};
    double stepTotal = 0.0;
    double aloneTotal = 0.0;
    std::array<double, kAloneViews> aloneViews{};
    int steps = 0;
    for (auto _ : state) {
        const bool there = (steps % 2) == 0;
        const float x = there ? 2.5f : -2.5f;
        // The edit and its turn.
        RunFor(std::chrono::milliseconds(250));
        const std::size_t frames3D = Frames3D(frame);
        const std::uint64_t frames2D = Frames2D(frame);
        char text[32];
        std::snprintf(text, sizeof(text), "%.3f", x);
        const std::array<std::uint64_t, kAloneViews> rebuildsBefore = NoticeRebuilds(frame);
        const Clock::time_point start = Clock::now();
        fixtures->WriteCell(fixtures->FindRowByUuid(edited), fixture_table::kPosX, text);
        fixtures->ApplyEdits(false);
        RunUntil([&] {
            return !scene_views::IsPending() && Frames3D(frame) > frames3D && Frames2D(frame) > frames2D &&
                   !frame->GetViewport3D()->IsResourceUpdatePending();
        });
        const double step = Milliseconds(start);
        state.SetIterationTime(step / 1000.0);
        const std::array<std::uint64_t, kAloneViews> rebuildsAfter = NoticeRebuilds(frame);
        for (int v = 0; v < kAloneViews; ++v) {
            rebuildsTotal[v] += static_cast<double>(rebuildsAfter[v] - rebuildsBefore[v]);
        }
        if (std::abs(config.GetScene().fixtures.at(edited).transform.o[0] - x * 1000.0f) > 1.0f) {
            state.SkipWithError("the edit did not reach the scene");
            return;
        }

        // The same change once more, each view rebuilt alone.
        RunFor(std::chrono::milliseconds(250));
        config.GetScene().fixtures.at(edited).transform.o[0] = (there ? 3.0f : -3.0f) * 1000.0f;
        const std::array<double, kAloneViews> alone = RebuildEachAlone(frame);
        double sum = 0.0;
        for (int v = 0; v < kAloneViews; ++v) {
            aloneViews[v] += alone[v];
            sum += alone[v];
        }
        stepTotal += step;
        aloneTotal += sum;
        ++steps;
    }
    config.ClearHistory();
    if (steps == 0)
        return;
    state.counters["step_ms"] = stepTotal / steps;
    state.counters["alone_ms"] = aloneTotal / steps;
    state.counters["ratio"] = stepTotal / aloneTotal;
    for (int v = 0; v < kAloneViews; ++v) {
        state.counters[kAloneNames[v]] = aloneViews[v] / steps;
        state.counters[std::string("rebuilds_") + kAloneNames[v]] = rebuildsTotal[v] / steps;
    }
    std::printf("one fixture edit of %d and its turn: %.2f ms; every view rebuilt alone: %.2f ms; ratio %.3f "
                "(goal <= 1.2)\n",
                kFixtures, stepTotal / steps, aloneTotal / steps, stepTotal / aloneTotal);
    std::printf("%-14s %10s %16s\n", "view", "alone ms", "rebuilds/edit");
    for (int v = 0; v < kAloneViews; ++v) {
        std::printf("%-14s %10.2f %16.2f\n", kAloneNames[v], aloneViews[v] / steps, rebuildsTotal[v] / steps);
    }
}
BENCHMARK(BM_OneFixtureEditTurn)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Folders();
    return bench::RunMainWindowBenchmarks(argc, argv);
}
