// The three side panes as listeners of the scene notice: one rebuild for a
// turn of several notices, none for what they do not show, a hidden pane
// catching up when it is shown, and the summary taking the kind of the
// table page shown (or keeping its own).

#include <functional>
#include <memory>

#include "core/scene/rigging.h"
#include "gui/panels/layer_panel.h"
#include "gui/panels/rigging_panel.h"
#include "gui/panels/summary_panel.h"
#include "gui/tables/colorful_store.h"
#include "tests/gui/panels/pane_test_support.h"

using namespace panetest;

namespace {

// One pane of each kind, how to read its rebuilds and what a rebuild shows.
struct PaneCase {
    const char* name;
    std::function<wxWindow*(wxWindow* parent)> make;
    std::function<std::uint64_t(wxWindow*)> rebuilds;
    // The rows' first cells, as the pane shows them now.
    std::function<std::vector<std::string>(wxWindow*)> rows;
    // A notice the pane shows (it rebuilds) and one it does not.
    scene_views::SceneChanges shown;
    scene_views::SceneChanges notShown;
};

std::vector<std::string> FirstCells(ColorfulDataViewListStore* store, unsigned int column) {
    std::vector<std::string> cells;
    for (unsigned int row = 0; row < store->GetItemCount(); ++row)
        cells.push_back(store->GetCellText(row, column));
    return cells;
}

const std::vector<PaneCase>& Cases() {
    static const std::vector<PaneCase> cases = {
        {"Layers", [](wxWindow* parent) -> wxWindow* { return new LayerPanel(parent, true, nullptr); },
         [](wxWindow* pane) { return static_cast<LayerPanel*>(pane)->GetRebuildCount(); },
         [](wxWindow* pane) {
             auto* layers = static_cast<LayerPanel*>(pane);
             std::vector<std::string> names;
             for (int row = 0; row < layers->GetList()->GetItemCount(); ++row)
                 names.push_back(layers->RowName(row));
             return names;
         },
         scene_views::kLayersChanged, scene_views::kSelectionChanged | scene_views::kHoverChanged},
        {"Summary",
         [](wxWindow* parent) -> wxWindow* {
             auto* summary = new SummaryPanel(parent, nullptr, nullptr);
             summary->ShowFixtureSummary();
             return summary;
         },
         [](wxWindow* pane) { return static_cast<SummaryPanel*>(pane)->GetRebuildCount(); },
         [](wxWindow* pane) {
             return FirstCells(static_cast<SummaryPanel*>(pane)->GetStore(), SummaryPanel::kFixtureType);
         },
         scene_views::kFixturesChanged,
         scene_views::kTrussesChanged | scene_views::kSelectionChanged | scene_views::kLayersChanged},
        {"Rigging", [](wxWindow* parent) -> wxWindow* { return new RiggingPanel(parent); },
         [](wxWindow* pane) { return static_cast<RiggingPanel*>(pane)->GetRebuildCount(); },
         [](wxWindow* pane) {
             return FirstCells(static_cast<RiggingPanel*>(pane)->GetStore(), RiggingPanel::kPosition);
         },
         scene_views::kSupportsChanged,
         scene_views::kSceneObjectsChanged | scene_views::kSelectionChanged | scene_views::kLayersChanged},
    };
    return cases;
}

class PaneNoticeTest : public PaneTest {
protected:
    void AddFixture(const std::string& uuid, const std::string& layer, const std::string& type,
                    const std::string& position) {
        Fixture f;
        f.uuid = uuid;
        f.layer = layer;
        f.typeName = type;
        f.positionName = position;
        f.weightKg = 10.0f;
        config.GetScene().fixtures[uuid] = f;
    }
    // Lets the loop hand out the notices of the turn, as the application's.
    static void NextTurn() {
        shelltest::PumpUntil([] { return !scene_views::IsPending(); });
        shelltest::Pump(2);
    }
};

}  // namespace

TEST_F(PaneNoticeTest, EachPaneRebuildsOnceForATurnOfSeveralNotices) {
    for (const PaneCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        wxWindow* pane = c.make(frame);
        Show(pane, 500);
        NextTurn();
        AddFixture("f1", "Front", "Spot", "LX1");
        const std::uint64_t before = c.rebuilds(pane);

        // Several steps of one turn, each telling what it changed.
        scene_views::Notify(scene_views::kFixturesChanged);
        scene_views::Notify(scene_views::kLayersChanged, &config);
        scene_views::Notify(c.shown);
        scene_views::Notify(scene_views::kSupportsChanged | scene_views::kSelectionChanged);
        EXPECT_EQ(c.rebuilds(pane), before) << "nothing before the turn ends";
        NextTurn();
        EXPECT_EQ(c.rebuilds(pane), before + 1);
        const std::vector<std::string> rows = c.rows(pane);
        EXPECT_NE(std::find(rows.begin(), rows.end(),
                            c.name == std::string("Layers")    ? "Front"
                            : c.name == std::string("Summary") ? "Spot"
                                                               : "LX1"),
                  rows.end());

        // What the pane does not show leaves it as it is.
        scene_views::Notify(c.notShown);
        NextTurn();
        EXPECT_EQ(c.rebuilds(pane), before + 1);

        row->Detach(pane);
        pane->Destroy();
        config.GetScene().Clear();
        NextTurn();
    }
}

TEST_F(PaneNoticeTest, AHiddenPaneRebuildsWhenItIsShownAgain) {
    for (const PaneCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        wxWindow* pane = c.make(frame);
        Show(pane, 500);
        NextTurn();
        const std::uint64_t before = c.rebuilds(pane);

        pane->Hide();
        AddFixture("f1", "Front", "Spot", "LX1");
        scene_views::Notify(c.shown | scene_views::kFixturesChanged);
        NextTurn();
        scene_views::Notify(scene_views::kSceneReplaced);
        NextTurn();
        EXPECT_EQ(c.rebuilds(pane), before) << "a hidden pane waits";

        pane->Show();
        NextTurn();
        EXPECT_EQ(c.rebuilds(pane), before + 1);
        const std::vector<std::string> rows = c.rows(pane);
        EXPECT_FALSE(rows.empty());

        row->Detach(pane);
        pane->Destroy();
        config.GetScene().Clear();
        NextTurn();
    }
}

TEST_F(PaneNoticeTest, TheSummaryShowsTheKindOfTheTablePageShown) {
    AddFixture("f1", "", "Spot", "");
    Truss truss;
    truss.uuid = "t1";
    truss.model = "F34";
    config.GetScene().trusses["t1"] = truss;
    auto* summary = new SummaryPanel(frame, nullptr, nullptr);
    auto* pinned = new SummaryPanel(frame, nullptr, nullptr);
    pinned->SetFollowsTablePage(false);
    Show(summary, 400);
    row->Add(pinned, 0, wxEXPAND);
    frame->Layout();
    summary->ShowFixtureSummary();
    pinned->ShowFixtureSummary();
    NextTurn();
    ASSERT_FALSE(summary->IsCountLayout());

    scene_views::SetActiveTableKind(SceneItemKind::Truss);
    NextTurn();
    EXPECT_EQ(summary->GetShownKind(), SceneItemKind::Truss);
    EXPECT_TRUE(summary->IsCountLayout());
    EXPECT_EQ(FirstCells(summary->GetStore(), SummaryPanel::kType), (std::vector<std::string>{"F34"}));
    // The editor's summary keeps the fixture types.
    EXPECT_EQ(pinned->GetShownKind(), SceneItemKind::Fixture);
    EXPECT_EQ(FirstCells(pinned->GetStore(), SummaryPanel::kFixtureType), (std::vector<std::string>{"Spot"}));

    // Now a fixture change is nothing the truss summary shows; a truss
    // change is.
    const std::uint64_t rebuilds = summary->GetRebuildCount();
    scene_views::Notify(scene_views::kFixturesChanged);
    NextTurn();
    EXPECT_EQ(summary->GetRebuildCount(), rebuilds);
    config.GetScene().trusses["t2"] = truss;
    scene_views::Notify(scene_views::kTrussesChanged);
    NextTurn();
    EXPECT_EQ(summary->GetRebuildCount(), rebuilds + 1);
    EXPECT_EQ(summary->GetStore()->GetCellText(0, SummaryPanel::kCount), "2");
    scene_views::SetActiveTableKind(std::nullopt);
}
