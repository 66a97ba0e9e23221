// The rigging pane and the fixture summary over a scene of 5,000 fixtures
// (40 types, 60 hanging positions) and 200 hoists, next to a bare baseline in
// the same run: the rounded totals per position (ComputeRoundedPositionTotals)
// and the fixtures counted per type, appended as text rows to plain list
// controls. The two panes together should stay within 2 times the baseline.
// Runs under an X server (xvfb-run).

#include <map>
#include <string>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "bench_gui_main.h"
#include "bench_private_folders.h"
#include "core/base/units.h"
#include "core/config/config_manager.h"
#include "core/scene/rigging.h"
#include "gui/panels/rigging_panel.h"
#include "gui/panels/summary_panel.h"

namespace {

// With these numbers each type has 125 fixtures. 5,000 = 60 x 83 + 20, so LX0 to LX19 hold 84
// fixtures and the other positions 83. The hoists spread likewise, four on LX0 to LX19 and three
// elsewhere.
constexpr int kFixtures = 5000;
constexpr int kHoists = 200;
constexpr int kPositions = 60;
constexpr int kTypes = 40;

bench::PrivateFolders& Folders() {
    static bench::PrivateFolders folders;
    return folders;
}

void FillScene() {
    ConfigManager& config = ConfigManager::Get();
    MvrScene& scene = config.GetScene();
    scene.Clear();
    for (int i = 0; i < kFixtures; ++i) {
        Fixture f;
        // The large offset keeps the last group at twelve digits: i = 4999 gives 100000004999. The
        // hoists use 9000 in the fourth group, so their ids never equal a fixture's.
        f.uuid = "00000000-0000-4000-8000-" + std::to_string(100000000000LL + i);
        f.name = "Fixture " + std::to_string(i + 1);
        f.typeName = "Type " + std::to_string(i % kTypes);
        f.positionName = "LX" + std::to_string(i % kPositions);
        // Every 97th fixture, starting with the first, weighs nothing. That makes 52 of the 5,000,
        // so the panes also meet fixtures without a weight.
        f.weightKg = (i % 97) ? 12.5f : 0.0f;
        f.color = (i % 3) ? "#336699" : "";
        scene.fixtures[f.uuid] = f;
    }
    for (int i = 0; i < kHoists; ++i) {
        Support s;
        s.uuid = "00000000-0000-4000-9000-" + std::to_string(100000000000LL + i);
        s.positionName = "LX" + std::to_string(i % kPositions);
        s.weightKg = 36.0f;
        s.function = (i % 2) ? "Chain" : "";
        scene.supports[s.uuid] = s;
    }
    // Adds a manual 25 kg to one position, so the setting that BareRows parses on each pass isn't
    // empty.
    config.SetValue(kRiggingExtraWeightsSetting, R"({"LX1":{"source":"manual","valueKg":25.0}})");
}

// These are plain pointers because wxWidgets parents own their children: destroying the frame
// deletes the two panes and both lists.
struct Panes {
    wxFrame* frame = nullptr;
    RiggingPanel* rigging = nullptr;
    SummaryPanel* summary = nullptr;
    wxDataViewListCtrl* bareRigging = nullptr;
    wxDataViewListCtrl* bareSummary = nullptr;
};

// The first call needs a running wxApp, as it creates windows. Later calls return the same panes,
// so all cases work on one window and one scene. The scene is filled before the panels are
// created.
Panes& Shown() {
    static Panes panes = [] {
        Panes p;
        FillScene();
        p.frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1500, 800));
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        p.rigging = new RiggingPanel(p.frame);
        p.summary = new SummaryPanel(p.frame, nullptr, nullptr);
        p.bareRigging = new wxDataViewListCtrl(p.frame, wxID_ANY);
        // The column count must match the values in each row that BareRows appends: ten here, four
        // in the summary list.
        for (int c = 0; c < 10; ++c)
            p.bareRigging->AppendTextColumn("c" + std::to_string(c));
        p.bareSummary = new wxDataViewListCtrl(p.frame, wxID_ANY);
        for (int c = 0; c < 4; ++c)
            p.bareSummary->AppendTextColumn("c" + std::to_string(c));
        // The casts give the braced list a single element type; a range-for can't deduce one from
        // three different pointer types.
        for (wxWindow* w : {static_cast<wxWindow*>(p.rigging), static_cast<wxWindow*>(p.summary),
                            static_cast<wxWindow*>(p.bareRigging), static_cast<wxWindow*>(p.bareSummary)}) {
            sizer->Add(w, 1, wxEXPAND);
        }
        p.frame->SetSizer(sizer);
        p.frame->Show();
        p.frame->Layout();
        // Handles the pending show, size and paint events now, so that they don't land in the
        // first timed iteration.
        wxTheApp->Yield(true);
        return p;
    }();
    return panes;
}

// The same rows computed the plain way and appended as texts.
void BareRows(Panes& p) {
    ConfigManager& config = ConfigManager::Get();
    const MvrScene& scene = config.GetScene();
    const PositionKgMap totals = ComputeRoundedPositionTotals(
        scene, PositionExtraWeightsToKg(ParsePositionExtraWeights(config.GetValue(kRiggingExtraWeightsSetting))));
    // Without clearing, each iteration would add another full set of rows and the baseline would
    // grow as it runs.
    p.bareRigging->DeleteAllItems();
    for (const auto& [position, rounded] : totals) {
        wxVector<wxVariant> values;
        values.push_back(wxVariant(wxString::FromUTF8(position)));
        // The weight is formatted once per position and reused for nine columns, which keeps the
        // baseline at little more than the cost of the rows themselves.
        const wxString weight = wxString::FromUTF8(FormatWeight(rounded, UnitSystem::Metric, UnitPrecision::Standard));
        for (int c = 1; c < 10; ++c)
            values.push_back(wxVariant(weight));
        p.bareRigging->AppendItem(values);
    }
    std::map<std::string, int> types;
    // A missing key starts at zero, so one pass yields 40 entries of 125, already sorted by type
    // name for the rows below.
    for (const auto& [uuid, fixture] : scene.fixtures)
        ++types[fixture.typeName];
    p.bareSummary->DeleteAllItems();
    for (const auto& [type, count] : types) {
        wxVector<wxVariant> values;
        values.push_back(wxVariant(wxString::Format("%d", count)));
        values.push_back(wxVariant(wxString::Format("%d", count)));
        values.push_back(wxVariant(wxString::FromUTF8(type)));
        values.push_back(wxVariant(wxString()));
        p.bareSummary->AppendItem(values);
    }
}

void BM_BareBaseline(benchmark::State& state) {
    Panes& p = Shown();
    for (auto _ : state) {
        BareRows(p);
        benchmark::DoNotOptimize(p.bareRigging->GetItemCount());
    }
}

void BM_RiggingRefreshData(benchmark::State& state) {
    Panes& p = Shown();
    for (auto _ : state) {
        p.rigging->RefreshData();
        // Emptied on each pass, so nothing a refresh leaves there carries over into the next
        // iteration.
        p.rigging->calls.Clear();
        benchmark::DoNotOptimize(p.rigging->GetRowPositions().size());
    }
}

void BM_FixtureSummary(benchmark::State& state) {
    Panes& p = Shown();
    for (auto _ : state) {
        p.summary->ShowFixtureSummary();
        p.summary->calls.Clear();
        benchmark::DoNotOptimize(p.summary->GetList()->GetItemCount());
    }
}

// Compare this case with BM_BareBaseline, which also fills both lists in one iteration: a baseline
// of 5 ms allows 10 ms here. The two single-pane cases show which pane the time goes to.
void BM_BothPanes(benchmark::State& state) {
    Panes& p = Shown();
    for (auto _ : state) {
        p.rigging->RefreshData();
        p.summary->ShowFixtureSummary();
        p.rigging->calls.Clear();
        p.summary->calls.Clear();
        benchmark::DoNotOptimize(p.summary->GetList()->GetItemCount());
    }
}

BENCHMARK(BM_BareBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RiggingRefreshData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixtureSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BothPanes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Runs before anything touches the ConfigManager, which FillScene later changes.
    Folders();
    return bench::RunGuiBenchmarks(argc, argv, {}, [] {
        if (Shown().frame) {
            Shown().frame->Destroy();
            // Destroying a top-level window only queues it for deletion. The idle pass carries the
            // deletion out while the application still exists.
            wxTheApp->ProcessIdle();
        }
    });
}
