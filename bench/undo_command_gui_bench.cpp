// Undo and redo of a 5,000-fixture scene through the main window's Edit
// commands (console line, tables reloaded and reselected, layouts list, 3D
// and 2D views, summary), with stand-in tables and viewers in the view
// slots, next to the settings store's own undo and redo of the same scene in
// the same run (a dozen fixtures selected, and all of them), and the two
// console lines alone. The console writes its lines into the text control,
// and the summary and rigging panes rebuild their rows, on the event loop's
// next turn: the commands case does the panes' turn after each timed undo
// and redo (and the console's every 256 steps); the commands should stay
// within 1.5 times the store's own steps, which are timed in a loop of
// their own and between the same panes' turns (the turn walks the whole
// scene, and the next step starts on cold caches). Two cases bound what a
// command through the window can reach: the commands in a hot loop like the
// store's, and the dispatch of an undo and redo with an empty history. The
// last case times what one keystroke costs in all, the next turn included:
// undo, turn, redo, turn.
// Runs under an X server (xvfb-run).
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/app.h>

#include "bench_fixture_scene.h"
#include "bench_main_window.h"
#include "bench_private_folders.h"
#include "core/config/config_manager.h"
#include "core/layouts/layout_collection.h"
#include "core/scene/scene_view_refresh.h"
#include "gui/console/console_panel.h"
#include "gui/shell/command_ids.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/panels/rigging_panel.h"
#include "gui/panels/summary_panel.h"

namespace {

constexpr int kFixtures = 5000;

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders;
    return folders;
}

struct Setup {
    MainWindow* frame = nullptr;
    // The window's own views hear nothing: the steps are timed alone.
    std::unique_ptr<scene_views::ScopedNoticeState> views;
};

Setup& Shown() {
    static Setup setup = [] {
        Setup s;
        s.frame = new MainWindow("Corvalume");
        s.frame->Show();
        s.frame->SetStartupLoading(false);
        wxTheApp->Yield(true);
        return s;
    }();
    if (!setup.views) {
        setup.views = std::make_unique<scene_views::ScopedNoticeState>();
    }
    return setup;
}

// One step to undo: the scene with `selectedCount` fixtures selected (a
// dozen, or every one), then a change.
void PrepareHistory(std::size_t selectedCount) {
    ConfigManager& config = ConfigManager::Get();
    bench::FillFixtureScene(config.GetScene(), kFixtures);
    std::vector<std::string> selected;
    for (const auto& [uuid, fixture] : config.GetScene().fixtures) {
        if (selected.size() < selectedCount)
            selected.push_back(uuid);
    }
    config.SetSelectedFixtures(selected);
    config.ClearHistory();
    config.PushUndoState("edit fixture");
    config.GetScene().fixtures.begin()->second.name = "Changed";
}

void Command(MainWindow* frame, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(event);
}

// What the event loop's next turn does for the side panes.
void PaneTurn(MainWindow* frame) {
    frame->GetSummaryPanel()->FlushPendingRefresh();
    frame->GetRiggingPanel()->FlushPendingRefresh();
}

void BM_StoreUndoRedo(benchmark::State& state) {
    Shown();
    PrepareHistory(static_cast<std::size_t>(state.range(0)));
    ConfigManager& config = ConfigManager::Get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(config.Undo());
        benchmark::DoNotOptimize(config.Redo());
    }
    config.ClearHistory();
}
BENCHMARK(BM_StoreUndoRedo)->Arg(12)->Arg(kFixtures)->Unit(benchmark::kMicrosecond);

// The store's own steps under the conditions of the commands case: the
// same panes' turn (which walks the whole scene) between the timed steps.
void BM_StoreUndoRedoBetweenTurns(benchmark::State& state) {
    Setup& setup = Shown();
    PrepareHistory(static_cast<std::size_t>(state.range(0)));
    ConfigManager& config = ConfigManager::Get();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(config.Undo());
        benchmark::DoNotOptimize(config.Redo());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        setup.frame->GetSummaryPanel()->ShowFixtureSummary();
        setup.frame->GetRiggingPanel()->RefreshData();
        PaneTurn(setup.frame);
    }
    config.ClearHistory();
}
// The untimed turns cost far more than the timed steps: a fixed number of
// steps keeps the run to seconds instead of the library's default of timed
// work, which would take minutes of turns.
constexpr benchmark::IterationCount kStepsBetweenTurns = 2000;
BENCHMARK(BM_StoreUndoRedoBetweenTurns)
    ->Arg(12)
    ->Arg(kFixtures)
    ->UseManualTime()
    ->Iterations(kStepsBetweenTurns)
    ->Unit(benchmark::kMicrosecond);

// Times undo and redo through the commands, the panes' turn after each
// pair (unless `turns` is false: a hot loop like the store's own) and the
// console's every 256 pairs.
void TimeCommandSteps(benchmark::State& state, Setup& setup, bool turns = true) {
    PrepareHistory(static_cast<std::size_t>(state.range(0)));
    ConsolePanel* console = setup.frame->GetConsolePanel();
    std::size_t steps = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Command(setup.frame, cmd::Undo);
        Command(setup.frame, cmd::Redo);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (turns)
            PaneTurn(setup.frame);
        if (++steps % 256 == 0)
            console->FlushPendingLines();
    }
    console->FlushPendingLines();
    ConfigManager::Get().ClearHistory();
}

void BM_UndoRedoCommands(benchmark::State& state) { TimeCommandSteps(state, Shown()); }
BENCHMARK(BM_UndoRedoCommands)
    ->Arg(12)
    ->Arg(kFixtures)
    ->UseManualTime()
    ->Iterations(kStepsBetweenTurns)
    ->Unit(benchmark::kMicrosecond);

// The commands in a hot loop, no panes' turn in between: beside the store's
// hot loop, what the window's own work costs when nothing has left the
// caches.
void BM_UndoRedoCommandsHot(benchmark::State& state) { TimeCommandSteps(state, Shown(), false); }
BENCHMARK(BM_UndoRedoCommandsHot)->Arg(12)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The floor of any command: an undo and a redo through the window's event
// dispatch with nothing to undo or redo (each handler asks the history and
// returns).
void BM_EmptyHistoryCommands(benchmark::State& state) {
    Setup& setup = Shown();
    ConfigManager::Get().ClearHistory();
    for (auto _ : state) {
        Command(setup.frame, cmd::Undo);
        Command(setup.frame, cmd::Redo);
    }
}
BENCHMARK(BM_EmptyHistoryCommands)->Unit(benchmark::kMicrosecond);

// The commands with the layout page on a page that shows the scene: a 2D
// view and a text (the viewer hidden, as outside layout mode). Each step
// changes a fixture's name, which the plan shows, so the page checks its
// view against the scene on every step.
void BM_UndoRedoCommandsOverAPlanPage(benchmark::State& state) {
    Setup& setup = Shown();
    layouts::LayoutCollection& collection = layouts::LayoutCollection::Instance();
    layouts::LayoutDefinition page;
    page.name = "Bench plan";
    page.view2dViews.resize(1);
    page.view2dViews[0].id = 1;
    page.view2dViews[0].frame = {20, 20, 400, 300};
    page.textViews.resize(1);
    page.textViews[0].id = 1;
    page.textViews[0].frame = {440, 20, 200, 60};
    page.textViews[0].text = "Light Plot";
    collection.RemoveLayout(page.name);
    collection.AddLayout(page);
    const std::string previous = setup.frame->GetCurrentLayoutName();
    setup.frame->OnLayoutSelected(page.name);
    TimeCommandSteps(state, setup);
    if (!previous.empty())
        setup.frame->OnLayoutSelected(previous);
    collection.RemoveLayout(page.name);
}
BENCHMARK(BM_UndoRedoCommandsOverAPlanPage)
    ->Arg(12)
    ->UseManualTime()
    ->Iterations(kStepsBetweenTurns)
    ->Unit(benchmark::kMicrosecond);

// Undo and redo, each followed by the next turn's work (console line and
// side panes), as two keystrokes.
void BM_UndoRedoWithNextTurns(benchmark::State& state) {
    Setup& setup = Shown();
    PrepareHistory(static_cast<std::size_t>(state.range(0)));
    ConsolePanel* console = setup.frame->GetConsolePanel();
    for (auto _ : state) {
        Command(setup.frame, cmd::Undo);
        PaneTurn(setup.frame);
        console->FlushPendingLines();
        Command(setup.frame, cmd::Redo);
        PaneTurn(setup.frame);
        console->FlushPendingLines();
    }
    ConfigManager::Get().ClearHistory();
}
BENCHMARK(BM_UndoRedoWithNextTurns)->Arg(12)->Unit(benchmark::kMicrosecond);

// The two console lines of one undo and redo alone, written into the text
// control as the event loop's next turn does.
void BM_ConsoleLinesAlone(benchmark::State& state) {
    ConsolePanel* console = Shown().frame->GetConsolePanel();
    for (auto _ : state) {
        console->AppendMessage("Undo edit fixture");
        console->AppendMessage("Redo edit fixture");
        console->FlushPendingLines();
    }
}
BENCHMARK(BM_ConsoleLinesAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    Folders();
    return bench::RunMainWindowBenchmarks(argc, argv, [] { Shown().views.reset(); });
}
