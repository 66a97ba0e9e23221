// The fixtures table on a shown frame: rows and marks from the scene, the
// write-back of edited cells and its notice, selection in step with the
// settings store, hover, drag selection, sorting, deleting and the painted
// selection colours.

#include "tests/gui/tables/fixture_table_test_support.h"
#include "tests/gui/tables/hoist_table_test_support.h"
#include "tests/gui/tables/table_scroll_support.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "core/scene/euler_angles.h"
#include "gui/tables/colorful_renderers.h"
#include "gdtf_test_archives.h"
#include "screen_read.h"
#include "viewer2d/viewer2d_types.h"

namespace {

using namespace fixture_table;
using tablegui::FixtureTableTest;
using tablegui::MakeFixture;

// Drives the fixtures table on a real shown frame, and its list store and icon renderer without
// one. A table test fills the process-wide scene first, then calls Show, which builds the panel
// from it and discards the notices of the start. After that the test types, selects or sends mouse
// events through the control, and compares four places that must agree: the store's cells and
// marks, the control's selection, the scene with its undo history, and the recorded notices.
// Taking the notices also empties the record, so a later check sees just what happened since the
// last one.
class FixtureTablePanelTest : public FixtureTableTest {};

// The ids 3, 1 and 2 are added out of order, so the expected rows B, C, A show that the fixture id
// sets the row order, not the UUID or the order of adding.
TEST_F(FixtureTablePanelTest, RowsFollowTheSceneInRowOrder) {
    config.SetValue("ui_distance_unit_system", "imperial");
    Fixture a = MakeFixture("A", "Three", 3);
    // The origin is held in millimetres: 304.8 is exactly one foot, shown as 1.000, and the same
    // value shows as 0.305 once the unit is metres.
    a.transform.o = {304.8f, 0.0f, 0.0f};
    AddFixtures({a, MakeFixture("B", "One", 1), MakeFixture("C", "Two", 2)});
    Show();
    ASSERT_EQ(Table()->GetColumnCount(), 20u);
    EXPECT_EQ(Table()->GetColumn(kPosX)->GetTitle(), "Pos X (ft)");
    EXPECT_EQ(Table()->GetColumn(kWeight)->GetTitle(), "Weight (kg)");
    EXPECT_EQ(panel->GetRowUuids(), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(Cell(2, kPosX), "1.000");
    EXPECT_EQ(Cell(0, kName), "One");
    EXPECT_EQ(panel->FindRowByUuid(""), -1);
    EXPECT_EQ(panel->FindRowByUuid("missing"), -1);
    // The caller's order A, B is replaced by the row order, where B (id 1) stands above A (id 3).
    EXPECT_EQ(scene_views::InTableOrder(SceneItemKind::Fixture, {"A", "B"}), (std::vector<std::string>{"B", "A"}));

    config.SetValue("ui_distance_unit_system", "metric");
    // The new unit reaches the column titles and the cells through this reload; the stored
    // transform stays the same.
    panel->ReloadData();
    EXPECT_EQ(Table()->GetColumn(kPosX)->GetTitle(), "Pos X (m)");
    EXPECT_EQ(Cell(2, kPosX), "0.305");
}

TEST_F(FixtureTablePanelTest, MarksAndTooltips) {
    auto patched = [](const std::string& uuid, int id, const std::string& address, const std::string& count) {
        Fixture f = MakeFixture(uuid, uuid, id);
        f.address = address;
        f.gdtfMode = count;  // the footprint lookup is the GDTF cache: counts are set in the cells below
        return f;
    };
    // D1 and D2 share id 5, so both rows are marked, not just the later one; D3 with id 12 is the
    // unmarked control.
    AddFixtures({patched("D1", 5, "", ""), patched("D2", 5, "", ""), patched("D3", 12, "", "")});
    Fixture fallback = MakeFixture("CAT", "Cat", 20);
    fallback.category = "Spot";
    fallback.categorySource = "AutoFallback";
    fallback.categoryReason = "by name";
    // Without a category reason the tooltip must end after "fallback" with a full stop and leave
    // out the colon.
    Fixture fallbackBare = MakeFixture("CAT2", "Cat2", 21);
    fallbackBare.categorySource = "AutoFallback";
    AddFixtures({fallback, fallbackBare});
    Show();
    EXPECT_TRUE(CellIsRed(RowOf("D1"), kFixtureId));
    EXPECT_TRUE(CellIsRed(RowOf("D2"), kFixtureId));
    EXPECT_FALSE(CellIsRed(RowOf("D3"), kFixtureId));
    EXPECT_TRUE(CellIsRed(RowOf("CAT"), kCategory));

    // Asks for the tooltip at the centre of a cell, in the control's own coordinates, so the panel
    // has to find row and column from the point as it does for a real pointer.
    auto tooltipAt = [&](const std::string& uuid, int column) {
        const wxRect rect = Table()->GetItemRect(Store()->GetItem(RowOf(uuid)), Table()->GetColumn(column));
        panel->UpdateCellTooltip(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
        return panel->GetTooltipText();
    };
    EXPECT_EQ(tooltipAt("D1", kFixtureId), "Duplicate Fixture ID. Each fixture must have a unique ID.");
    EXPECT_EQ(tooltipAt("D3", kFixtureId), "");
    EXPECT_EQ(tooltipAt("CAT", kCategory), "Category auto-assigned by fallback: by name.");
    EXPECT_EQ(tooltipAt("CAT2", kCategory), "Category auto-assigned by fallback.");
    EXPECT_EQ(tooltipAt("CAT", kName), "");

    // DMX overlaps, with the channel counts as the table holds them.
    struct Case {
        const char* label;
        std::string addressA, countA, addressB, countB;
        bool red;
    };
    // A footprint runs from its start to start + count - 1. With 16 channels from 1.1 the last one
    // is 1.16, so a fixture at 1.16 collides and one at 1.17 is free. An empty count stands for
    // one channel: two fixtures at 1.5 collide, 1.5 and 1.6 do not.
    const Case cases[] = {
        {"B inside A", "1.1", "16", "1.16", "1", true},
        {"B after A", "1.1", "16", "1.17", "1", false},
        {"other universe", "2.1", "16", "1.16", "1", false},
        {"empty count is 1", "1.5", "", "1.5", "", true},
        {"empty count ends at start", "1.5", "", "1.6", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The fixtures of the previous case would add overlaps of their own, so each case starts
        // from an empty list.
        config.GetScene().fixtures.clear();
        AddFixtures({patched("A", 1, c.addressA, ""), patched("B", 2, c.addressB, "")});
        // The rows must exist before the counts can be set in them, and the counts must be there
        // before RecolourRows works out the overlaps from the cells. In another order the marks
        // would describe the old counts.
        panel->ReloadData();
        Store()->SetValueByRow(wxVariant(wxString(c.countA)), RowOf("A"), kChannelCount);
        Store()->SetValueByRow(wxVariant(wxString(c.countB)), RowOf("B"), kChannelCount);
        panel->RecolourRows();
        shelltest::Pump(3);
        // A conflict marks both partners, and in both address columns, so neither side can be
        // missed in the table.
        for (const char* uuid : {"A", "B"}) {
            EXPECT_EQ(CellIsRed(RowOf(uuid), kUniverse), c.red) << uuid;
            EXPECT_EQ(CellIsRed(RowOf(uuid), kChannel), c.red) << uuid;
        }
        if (c.red) {
            EXPECT_EQ(tooltipAt("B", kChannel),
                      "DMX patch conflict detected. Universe and channel overlap with another fixture.");
        }
    }
}

TEST_F(FixtureTablePanelTest, ApplyWritesOnlyWhatWasTyped) {
    config.SetValue("ui_distance_unit_system", "imperial");
    config.SetValue("ui_weight_unit_system", "imperial");
    config.GetScene() = tabletest::RoundTripScene();
    // A full copy of the scene. With imperial units the cells hold converted and rounded texts, so
    // writing back an untouched cell would shift its value and break the comparison below.
    const MvrScene before = config.GetScene();
    Show();
    panel->ApplyEdits(true);
    EXPECT_FALSE(config.CanUndo());
    EXPECT_TRUE(consoleLines.empty());
    EXPECT_EQ(config.GetScene(), before);
    EXPECT_TRUE(hoist_prompt::RecordedCalls().empty());
    EXPECT_TRUE(notices.Take().empty());

    // Three names typed: one step, one line, only the names changed.
    for (const char* uuid : {"A", "B", "C"}) {
        // The names carry an accented letter and a degree sign in UTF-8, so a lossy conversion
        // between the cell and the scene would show up as a difference.
        TypeCell(RowOf(uuid), kName, std::string("N\xC3\xA9w\xC2\xB0 ") + uuid);
    }
    panel->ApplyEdits(true);
    EXPECT_EQ(config.GetHistory().UndoCount(), 1u);
    EXPECT_EQ(consoleLines, std::vector<std::string>{"Updated 3 fixtures"});
    tablegui::ExpectOneNotice(notices, scene_views::kFixturesChanged, panel);
    // Compares whole fixtures, not just names: the old copy with the new name put in must equal
    // the scene. This also needs A, B and C to be the scene's only fixtures, since each entry is
    // expected to be renamed.
    for (const auto& [uuid, old] : before.fixtures) {
        Fixture expected = old;
        expected.name = std::string("N\xC3\xA9w\xC2\xB0 ") + uuid;
        EXPECT_EQ(config.GetScene().fixtures.at(uuid), expected) << uuid;
    }
    // Applying again changes nothing more, and says nothing.
    panel->ApplyEdits(true);
    EXPECT_EQ(config.GetHistory().UndoCount(), 1u);
    EXPECT_TRUE(notices.Take().empty());
    // Undo returns the label of the step it took back. It changes the scene beneath the table, so
    // the rows are reloaded before more is typed.
    EXPECT_EQ(config.Undo(), "edit fixture");

    // A weight: the hoist question for its position.
    panel->ReloadData();
    TypeCell(RowOf("B"), kWeight, "3");
    TypeCell(RowOf("A"), kWeight, "30");
    panel->ApplyEdits(false);
    // Two weights typed on fixtures of different positions still lead to one question, which names
    // both positions together.
    ASSERT_EQ(hoist_prompt::RecordedCalls().size(), 1u);
    EXPECT_EQ(hoist_prompt::RecordedCalls()[0].positions, (std::set<std::string>{"Unassigned", "LX1"}));
    // The table names the change itself: the question gives no notice.
    EXPECT_FALSE(hoist_prompt::RecordedCalls()[0].notifySupports);
    // The cell is in pounds and the scene in kilograms: 3 / 2.2046226 is about 1.3608 kg.
    EXPECT_NEAR(config.GetScene().fixtures.at("B").weightKg, 3.0f / 2.2046226f, 1e-4);
    // No hoist hangs there: no loads recalculated, the fixtures alone.
    tablegui::ExpectOneNotice(notices, scene_views::kFixturesChanged, panel);
}

// A weight change under hoists that the user lets recalculate: one notice
// names the fixtures and the hoists.
TEST_F(FixtureTablePanelTest, RecalculatedLoadsJoinTheNoticeOfTheEdit) {
    hoistgui::ScriptedTableAsker asker;
    // The scripted answer yes to the question whether loads may be recalculated; without it the
    // hoist's load would not be part of this edit.
    asker.answers.push_back(true);
    table_asker::Set(&asker);
    // Takes the scripted asker out again even when an assertion leaves the test early. It is
    // declared after the asker, so it is destroyed first and the global pointer does not outlive
    // the object.
    struct Restore {
        ~Restore() { table_asker::Set(nullptr); }
    } restore;
    Fixture spot = MakeFixture("F", "Spot", 1);
    spot.positionName = "LX1";
    AddFixtures({spot});
    Support hoist;
    hoist.uuid = "H";
    hoist.name = "Hoist";
    hoist.positionName = "LX1";
    config.GetScene().supports["H"] = hoist;
    Show();
    TypeCell(RowOf("F"), kWeight, "40");
    panel->ApplyEdits(false);
    // The bound is strict: the load must come out above the typed number, so a plain copy of the
    // fixture's weight into the hoist would fail.
    EXPECT_GT(config.GetScene().supports.at("H").loadKg, 40.0f);
    // Both flags must arrive in a single notice. Two notices, one for each kind, would fail the
    // count inside the helper.
    tablegui::ExpectOneNotice(notices, scene_views::kFixturesChanged | scene_views::kSupportsChanged, panel);
}

TEST_F(FixtureTablePanelTest, SelectionFollowsTheUserAndFeedsTheViewers) {
    AddNumbered(8);
    Show();
    // Rows count from 0 and the names from 1, so rows 1 and 3 are F2 and F4. The selection goes to
    // the settings store as UUIDs, and the change is an undo step of its own.
    UserSelects({1, 3});
    EXPECT_EQ(config.GetSelectedFixtures(), (std::vector<std::string>{"F2", "F4"}));
    EXPECT_EQ(config.GetHistory().UndoCount(), 1u);
    tablegui::ExpectOneNotice(notices, scene_views::kSelectionChanged, panel);
    // The store's marks, which give the painted highlight, and the control's own selection are
    // kept separately, so both are checked.
    EXPECT_EQ(MarkedRows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 3}));

    // The same rows again: no step and nothing to tell.
    UserSelects({1, 3});
    EXPECT_EQ(config.GetHistory().UndoCount(), 1u);
    EXPECT_TRUE(notices.Take().empty());

    // Pushed in from elsewhere: the given order, no step, no echo.
    panel->SelectByUuids({"F8", "F4", "unknown"}, false);
    EXPECT_EQ(panel->GetSelectionOrder(), (std::vector<int>{7, 3}));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{3, 7}));
    EXPECT_EQ(MarkedRows(), (std::vector<int>{3, 7}));
    EXPECT_EQ(config.GetHistory().UndoCount(), 1u);
    EXPECT_TRUE(notices.Take().empty());
    // A selection pushed in with false stays in the table: the settings store still holds what the
    // user chose before.
    EXPECT_EQ(config.GetSelectedFixtures(), (std::vector<std::string>{"F2", "F4"}));

    // Selection order: 4, then 2, then 7; 2 unselected.
    panel->ClearSelection();
    // UserSelects clears the control and selects the full set again, so an event carries the set
    // but not the order of the clicks. The panel has to compare it with what it knew: rows still
    // selected keep their place, new ones go to the end. Hence {2, 4} after {4} gives 4, 2, and
    // taking 2 out leaves 4, 7.
    UserSelects({4});
    UserSelects({2, 4});
    UserSelects({2, 4, 7});
    EXPECT_EQ(panel->GetSelectionOrder(), (std::vector<int>{4, 2, 7}));
    UserSelects({4, 7});
    EXPECT_EQ(panel->GetSelectionOrder(), (std::vector<int>{4, 7}));
    EXPECT_EQ(panel->GetSelectedUuids(), (std::vector<std::string>{"F5", "F8"}));
    // The table's own notice keeps the order the rows were selected in.
    scene_views::Flush();
    EXPECT_EQ(panel->GetSelectionOrder(), (std::vector<int>{4, 7}));
    UserSelects({0});
    EXPECT_EQ(config.GetSelectedFixtures(), (std::vector<std::string>{"F1"}));
}

TEST_F(FixtureTablePanelTest, HoverDragAndDelete) {
    AddNumbered(6);
    Show();
    // Gives an invalid colour when the row has no attributes or no background of its own, so IsOk
    // tells whether a highlight is left.
    auto background = [&](int row) {
        const wxDataViewItemAttr* attr = Store()->FindRowAttr(row);
        return attr && attr->HasBackgroundColour() ? attr->GetBackgroundColour() : wxColour();
    };
    panel->HighlightUuid("F1");
    EXPECT_EQ(background(0), wxColour(0, 200, 0));
    // One row is highlighted at a time: moving to F2 has to clear F1, and an empty UUID clears the
    // last one.
    panel->HighlightUuid("F2");
    EXPECT_FALSE(background(0).IsOk());
    EXPECT_EQ(background(1), wxColour(0, 200, 0));
    panel->HighlightUuid("");
    EXPECT_FALSE(background(1).IsOk());

    // A drag from row 6 up to row 3 (indices 5 and 2), the events placed
    // as GTK places them (a header higher than the pointer).
    auto centre = [&](int row) {
        const wxRect rect = Table()->GetItemRect(Store()->GetItem(row));
        const wxPoint at = rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
        Table()->WarpPointer(at.x, at.y);
        shelltest::Pump(2);
        return tablegui::RowsAreaPosition(Table(), at);
    };
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(centre(5));
    down.SetEventObject(Table());
    Table()->ProcessWindowEvent(down);
    wxMouseEvent drag(wxEVT_MOTION);
    drag.SetPosition(centre(2));
    // A made motion event has no button pressed by default; without this it would be plain
    // hovering and not a drag.
    drag.SetLeftDown(true);
    drag.SetEventObject(Table());
    Table()->ProcessWindowEvent(drag);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(centre(2));
    up.SetEventObject(Table());
    Table()->ProcessWindowEvent(up);
    // The range includes both ends and is filled upwards from the starting row: from 5 to 2 gives
    // rows 2, 3, 4 and 5.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{2, 3, 4, 5}));
    // A mouse capture kept after the button went up would hold back the mouse from the other
    // windows.
    EXPECT_FALSE(panel->HasCapture());

    // Deleting rows 2 and 5 of 6.
    config.ClearHistory();
    // Selecting adds an undo step and a notice of its own, so the notice is dropped and the steps
    // are counted after it. The checks below then see the deletion alone.
    UserSelects({1, 4});
    notices.Take();
    const size_t steps = config.GetHistory().UndoCount();
    panel->DeleteSelected(true);
    EXPECT_EQ(config.GetHistory().UndoCount(), steps + 1);
    EXPECT_EQ(config.GetScene().fixtures.size(), 4u);
    EXPECT_EQ(config.GetScene().fixtures.count("F2"), 0u);
    EXPECT_EQ(config.GetScene().fixtures.count("F5"), 0u);
    EXPECT_TRUE(config.GetSelectedFixtures().empty());
    ASSERT_EQ(Store()->GetItemCount(), 4u);
    EXPECT_EQ(panel->GetRowUuids(), (std::vector<std::string>{"F1", "F3", "F4", "F6"}));
    ASSERT_EQ(panel->GetRows().size(), 4u);
    // Three lists have to shrink together: the store's rows, the panel's row records and the shown
    // texts in them. If one kept a deleted row, the names after it would be off by one against the
    // scene.
    for (unsigned int row = 0; row < 4; ++row) {
        const Fixture& fixture = config.GetScene().fixtures.at(panel->GetRows()[row].uuid);
        EXPECT_EQ(Cell(row, kName), fixture.name);
        EXPECT_EQ(panel->GetRows()[row].shown.cells[kName], fixture.name);
    }
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_TRUE(panel->GetSelectionOrder().empty());
    // The deleted fixtures were also the selected ones, so one notice carries both the fixture and
    // the selection change.
    tablegui::ExpectOneNotice(notices, scene_views::kFixturesChanged | scene_views::kSelectionChanged, panel);
    EXPECT_EQ(config.Undo(), "delete fixture");
    EXPECT_EQ(config.GetScene().fixtures.size(), 6u);
    // Nothing selected: nothing deleted, no step.
    panel->ReloadData();
    // The reload after the undo brings the rows back with none selected, which this part relies
    // on: deleting must then leave the history as it is.
    const size_t before = config.GetHistory().UndoCount();
    panel->DeleteSelected(true);
    EXPECT_EQ(config.GetHistory().UndoCount(), before);
    EXPECT_TRUE(notices.Take().empty());
}

TEST_F(FixtureTablePanelTest, SortingByNameKeepsRowsAndSelection) {
    AddFixtures({MakeFixture("A", "Spot 10", 1), MakeFixture("B", "Spot 2", 2), MakeFixture("C", "Spot 1", 3),
                 MakeFixture("D", "Wash", 4)});
    Show();
    UserSelects({RowOf("B"), RowOf("D")});
    wxDataViewColumn* name = Table()->GetColumn(kName);
    // Does by hand what a click on the header leads to: the column's sort order, the sort in the
    // store, then the event from which the panel brings its own rows into step.
    name->SetSortOrder(true);
    Store()->Resort();
    wxDataViewEvent sorted(wxEVT_DATAVIEW_COLUMN_SORTED, Table(), name);
    Table()->ProcessWindowEvent(sorted);
    shelltest::Pump(3);
    // Natural order compares the numbers inside the names: Spot 1, Spot 2, Spot 10. Plain text
    // order would put Spot 10 before Spot 2. The helper orders the rows by their painted position,
    // so this is what the user sees.
    EXPECT_EQ(DisplayedUuids(), (std::vector<std::string>{"C", "B", "A", "D"}));
    // Each row record must have moved with its cells; otherwise an edit in one row would be
    // written to another fixture.
    for (unsigned int row = 0; row < Store()->GetItemCount(); ++row) {
        EXPECT_EQ(Cell(row, kName), config.GetScene().fixtures.at(panel->GetRows()[row].uuid).name);
    }
    EXPECT_EQ(panel->GetSelectedUuids(), (std::vector<std::string>{"B", "D"}));
}

// Rows selected one after another keep that order through a header sort:
// the order names the rows, not the places they had.
TEST_F(FixtureTablePanelTest, SelectionOrderMovesWithItsRowsWhenSorted) {
    AddFixtures({MakeFixture("A", "Spot 10", 1), MakeFixture("B", "Spot 2", 2), MakeFixture("C", "Spot 1", 3),
                 MakeFixture("D", "Wash", 4)});
    Show();
    // The order D, A, C matches neither the ids nor the names, so a selection order rebuilt from
    // the rows would be noticed.
    panel->SelectByUuids({"D", "A", "C"}, false);
    EXPECT_EQ(panel->GetSelectedUuids(), (std::vector<std::string>{"D", "A", "C"}));
    wxDataViewColumn* name = Table()->GetColumn(kName);
    // Descending, so the rows become Wash, Spot 10, Spot 2, Spot 1, that is D, A, B, C. The
    // selected C moves from row 2 to row 3 and its place in the order must follow it.
    name->SetSortOrder(false);
    Store()->Resort();
    wxDataViewEvent sorted(wxEVT_DATAVIEW_COLUMN_SORTED, Table(), name);
    Table()->ProcessWindowEvent(sorted);
    shelltest::Pump(3);
    ASSERT_EQ(DisplayedUuids(), (std::vector<std::string>{"D", "A", "B", "C"}));
    EXPECT_EQ(panel->GetSelectionOrder(), (std::vector<int>{RowOf("D"), RowOf("A"), RowOf("C")}));
    EXPECT_EQ(panel->GetSelectedUuids(), (std::vector<std::string>{"D", "A", "C"}));
    // A row the user adds afterwards comes last.
    UserSelects({RowOf("D"), RowOf("A"), RowOf("B"), RowOf("C")});
    EXPECT_EQ(panel->GetSelectedUuids(), (std::vector<std::string>{"D", "A", "C", "B"}));
}

TEST_F(FixtureTablePanelTest, PositionCellsFromThePlan) {
    AddNumbered(2);
    Show();
    // An entry with an unknown UUID is skipped, and a row that is not named keeps its cells.
    panel->UpdatePositionCells({{"F2", "1.500", "2.000", "-0.250"}, {"nobody", "9", "9", "9"}});
    EXPECT_EQ(Cell(1, kPosX), "1.500");
    EXPECT_EQ(Cell(1, kPosZ), "-0.250");
    EXPECT_EQ(Cell(0, kPosX), "0.000");
    // Only the display changes here; the fixture's transform in the scene is left as it was.
    EXPECT_EQ(config.GetScene().fixtures.at("F2").transform.o[0], 0.0f);
}

// The painted control: a selected row in the highlight colour with black
// text, its red cells still red.
TEST_F(FixtureTablePanelTest, SelectedRowPaintsTheHighlight) {
    // The wide letters give large strokes with pixels of pure text colour. A and B share id 5 and
    // so have red id cells, while C is the row left unselected for comparison.
    AddFixtures({MakeFixture("A", "WWWWWWWW", 5), MakeFixture("B", "WWWWWWWW", 5), MakeFixture("C", "C", 6)});
    Show();
    // The pixels are read from the screen, so a window lying over the frame would be read in its
    // place.
    frame->Raise();
    UserSelects({0});
    Table()->Refresh();
    Table()->Update();
    shelltest::Pump(20);

    // Read the screen where the control shows the row.
    auto grab = [&](int row, int column) {
        const wxRect rect = Table()->GetItemRect(Store()->GetItem(row), Table()->GetColumn(column));
        return testsupport::ReadScreen(wxRect(Table()->ClientToScreen(rect.GetPosition()), rect.GetSize()));
    };
    // Counts exact colour matches. The softened edges of letters match none of the colours asked
    // for, so the checks use lower bounds or zero, not exact numbers.
    auto count = [](const wxImage& image, unsigned char r, unsigned char g, unsigned char b) {
        int n = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b)
                    ++n;
        return n;
    };
    const wxImage name = grab(0, kName);
    ASSERT_TRUE(name.IsOk());
    const int area = name.GetWidth() * name.GetHeight();
    EXPECT_GT(count(name, 0, 255, 255), area / 2);
    EXPECT_GT(count(name, 0, 0, 0), 0);
    const wxImage id = grab(0, kFixtureId);
    EXPECT_GT(count(id, 0, 255, 255), area / 8);
    EXPECT_GT(count(id, 255, 0, 0), 0);
    // Not one black pixel: the black text of the highlight must not replace the red of a marked
    // cell, even in part.
    EXPECT_EQ(count(id, 0, 0, 0), 0);
    const wxImage unselected = grab(2, kName);
    EXPECT_EQ(count(unselected, 0, 255, 255), 0);
}

TEST(ColorfulStore, AttributesMarksAndSideTables) {
    // The store is reference counted and starts with one reference, which this pointer takes over
    // and releases at the end.
    wxObjectDataPtr<ColorfulDataViewListStore> store(new ColorfulDataViewListStore());
    store->AppendColumn("string");
    store->AppendColumn("string");
    for (int i = 0; i < 3; ++i) {
        wxVector<wxVariant> values;
        values.push_back(wxVariant(wxString("x")));
        values.push_back(wxVariant(wxString("y")));
        store->AppendRow(values, i);
    }
    wxDataViewItemAttr attr;
    EXPECT_FALSE(store->GetAttrByRow(0, 0, attr));
    store->SetHighlightBackground(wxColour(0, 255, 255), true);
    store->SetHighlightText(wxColour(0, 0, 0), true);
    // The list may be shorter than the table: it covers rows 0 and 1 of the three.
    store->SetMarkedRows({true, false});
    EXPECT_TRUE(store->IsMarked(0));
    ASSERT_TRUE(store->GetAttrByRow(0, 0, attr));
    EXPECT_EQ(attr.GetBackgroundColour(), wxColour(0, 255, 255));
    EXPECT_EQ(attr.GetColour(), wxColour(0, 0, 0));
    // A cell's own text colour wins over the highlight's text, while its background stays that of
    // the highlight. Cell 0 has no attributes of its own and shows the row's green background,
    // which there wins over the highlight.
    store->SetCellTextColour(0, 1, *wxRED);
    store->RowAttr(0).SetBackgroundColour(wxColour(0, 200, 0));
    wxDataViewItemAttr cell;
    ASSERT_TRUE(store->GetAttrByRow(0, 1, cell));
    EXPECT_EQ(cell.GetColour(), *wxRED);
    EXPECT_EQ(cell.GetBackgroundColour(), wxColour(0, 255, 255));
    wxDataViewItemAttr row;
    ASSERT_TRUE(store->GetAttrByRow(0, 0, row));
    EXPECT_EQ(row.GetBackgroundColour(), wxColour(0, 200, 0));
    // Beyond the last row: stored, nothing to tell.
    store->SetCellTextColour(9, 0, *wxRED);
    ASSERT_NE(store->FindCellAttr(9, 0), nullptr);
    // Neither row 5 nor column 7 exists. The variable still holds the background from the earlier
    // call, so an answer of true that left it untouched would fail too.
    EXPECT_FALSE(store->GetAttrByRow(5, 7, attr) && attr.HasBackgroundColour());
    // The marks move up with the rows: the new row 0 is the old row 1, which was not marked. A
    // mark tied to the row number would stay behind on the wrong row.
    store->DeleteRow(0);
    EXPECT_FALSE(store->IsMarked(0));
    EXPECT_EQ(store->GetItemCount(), 2u);
    store->SetValueByRow(wxVariant(wxString("z")), 1, 0);
    EXPECT_TRUE(store->IsRowWritten(1));
    EXPECT_FALSE(store->IsRowWritten(0));
    store->Clear();
    EXPECT_EQ(store->GetItemCount(), 0u);
    // Clear also drops attributes stored beyond the last row, so rows added later do not inherit a
    // stray colour.
    EXPECT_EQ(store->FindCellAttr(9, 0), nullptr);
    EXPECT_FALSE(store->IsMarked(0));
}

// Rows filled from texts: each column type made on demand, writes kept as
// texts; a sort moves each row's attributes, marks, notes and item data
// with it; after a sort or a delete row r is again item r + 1.
TEST(ColorfulStore, TextRowsSortAndDelete) {
    wxObjectDataPtr<ColorfulDataViewListStore> store(new ColorfulDataViewListStore());
    store->AppendColumn("long");
    store->AppendColumn("string");
    store->AppendColumn("wxDataViewIconText");
    std::vector<std::string> made;
    // Records each text it is asked for, which shows when and how often icons are made. The added
    // "!" tells a made value from the plain cell text.
    store->SetIconTextMaker([&made](const std::string& text) {
        made.push_back(text);
        wxVariant value;
        value << wxDataViewIconText(wxString::FromUTF8(text + "!"));
        return value;
    });
    store->ReplaceTextRows({{"3", "Spot 10", "#FF0000"}, {"1", "Spot 9", ""}, {"2", "Sp\xc3\xb6t 1", "#00FF00"}}, 0);
    ASSERT_EQ(store->GetItemCount(), 3u);
    EXPECT_TRUE(made.empty());  // nothing made before the view asks

    struct Case {
        unsigned int row;
        unsigned int column;
        const char* type;
        const char* text;
    };
    const Case cases[] = {{0, 0, "long", "3"},
                          {1, 1, "string", "Spot 9"},
                          {2, 1, "string", "Sp\xc3\xb6t 1"},
                          {0, 2, "wxDataViewIconText", "#FF0000"}};
    // The view gets a value of the column's own type, while GetCellText returns the text as it was
    // filled in.
    for (const Case& c : cases) {
        wxVariant value;
        store->GetValueByRow(value, c.row, c.column);
        EXPECT_EQ(value.GetType(), c.type) << c.row << "/" << c.column;
        EXPECT_EQ(store->GetCellText(c.row, c.column), c.text) << c.row << "/" << c.column;
    }
    wxVariant id;
    store->GetValueByRow(id, 0, 0);
    EXPECT_EQ(id.GetLong(), 3);
    wxVariant icon;
    store->GetValueByRow(icon, 0, 2);
    wxDataViewIconText iconText;
    iconText << icon;
    EXPECT_EQ(iconText.GetText(), "#FF0000!");
    // Made for the asked cell only, on each request.
    EXPECT_EQ(made, (std::vector<std::string>{"#FF0000", "#FF0000"}));

    // Whole numbers: number columns as they read, texts only when whole.
    store->ReplaceTextRows({{"3", "Spot 10", "#FF0000"}, {"1", "Spot 9", ""}, {"2", "Sp\xc3\xb6t 1", "#00FF00"}}, 0);
    EXPECT_EQ(store->GetCellNumber(0, 0), 3);
    // The third argument is the answer when the text is not a whole number: "Spot 10" contains
    // digits but is not one, so 1 comes back.
    EXPECT_EQ(store->GetCellNumber(0, 1, 1), 1);    // "Spot 10"
    EXPECT_EQ(store->GetCellNumber(1, 2, -1), -1);  // empty
    store->SetValueByRow(wxVariant(wxString("16")), 1, 1);
    EXPECT_EQ(store->GetCellNumber(1, 1, 1), 16);
    // Puts the old name back and forgets the writes, so that the checks on written rows below
    // start from a clean record.
    store->SetValueByRow(wxVariant(wxString("Spot 9")), 1, 1);
    store->ClearWrittenRows();

    store->SetValueByRow(wxVariant(wxString::FromUTF8("Wash \xc3\xa9")), 1, 1);
    // The number is kept as the text "7", and row 1, once id 1, therefore sorts last in the next
    // step.
    store->SetValueByRow(wxVariant(7L), 1, 0);
    EXPECT_EQ(store->GetCellText(1, 1), "Wash \xc3\xa9");
    EXPECT_EQ(store->GetCellText(1, 0), "7");
    EXPECT_TRUE(store->IsRowWritten(1));
    EXPECT_FALSE(store->IsRowWritten(0));

    store->SetCellTextColour(0, 0, *wxRED, false);
    store->SetMarkedRows({false, false, true});
    // The old rows 2, 0, 1 become rows 0, 1, 2. The mark set on old row 2 is then on row 0, the
    // red cell of old row 0 on row 1, and the written note of old row 1 on row 2.
    store->SortRows(0, true);  // ids 2, 3, 7
    const char* names[] = {"Sp\xc3\xb6t 1", "Spot 10", "Wash \xc3\xa9"};
    // The item data still names the row a line was filled from, so it shows where each line came
    // from after the sort.
    const wxUIntPtr data[] = {2, 0, 1};
    for (unsigned int row = 0; row < 3; ++row) {
        EXPECT_EQ(store->GetCellText(row, 1), names[row]);
        EXPECT_EQ(store->GetItemData(store->GetItem(row)), data[row]);
        EXPECT_EQ(store->GetRow(store->GetItem(row)), row);
    }
    EXPECT_TRUE(store->IsMarked(0));
    EXPECT_FALSE(store->IsMarked(2));
    ASSERT_NE(store->FindCellAttr(1, 0), nullptr);
    EXPECT_EQ(store->FindCellAttr(1, 0)->GetColour(), *wxRED);
    EXPECT_TRUE(store->IsRowWritten(2));
    EXPECT_FALSE(store->IsRowWritten(1));

    store->SortRows(1, false);  // names in natural order, descending
    EXPECT_EQ(store->GetCellText(0, 1), "Wash \xc3\xa9");
    EXPECT_TRUE(store->IsRowWritten(0));

    // Removes the Wash row, the only written one, so no remaining row may report a write. The red
    // cell has to stay with Spot 10, whichever row that is now.
    store->DeleteRow(0);
    ASSERT_EQ(store->GetItemCount(), 2u);
    for (unsigned int row = 0; row < 2; ++row) {
        EXPECT_EQ(store->GetRow(store->GetItem(row)), row);
        EXPECT_FALSE(store->IsRowWritten(row));
        const bool red = store->FindCellAttr(row, 0) && store->FindCellAttr(row, 0)->HasColour();
        EXPECT_EQ(red, store->GetCellText(row, 1) == "Spot 10") << row;
    }
}

// The icon-and-text renderer: swatch at left + 2, text from left + 24.
TEST(ColorfulRenderers, IconTextPlacementAndColours) {
    ColorfulIconTextRenderer renderer;
    wxBitmap swatch(16, 16);
    {
        // The inner block ends the drawing context before the bitmap is used, because a bitmap
        // should not be used elsewhere while still selected into a memory context.
        wxMemoryDC dc(swatch);
        dc.SetBackground(*wxBLUE_BRUSH);
        dc.Clear();
    }
    wxVariant value;
    value << wxDataViewIconText("#0000FF", wxBitmapBundle(swatch));
    renderer.SetValue(value);
    EXPECT_EQ(renderer.GetAccessibleDescription(), "#0000FF");
    wxBitmap target(120, 20);
    wxMemoryDC dc(target);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    renderer.Render(wxRect(0, 0, 120, 20), &dc, 0);
    // Releases the target so that its finished pixels can be read as an image.
    dc.SelectObject(wxNullBitmap);
    const wxImage image = target.ConvertToImage();
    // Column 2 is the first of the swatch and column 1 is still white, which pins the left edge to
    // the pixel. Row 10 is the middle of the 20 pixel cell.
    EXPECT_EQ(image.GetBlue(2, 10), 255);
    EXPECT_EQ(image.GetRed(2, 10), 0);
    EXPECT_EQ(image.GetRed(1, 10), 255);
    int firstText = -1;
    // The swatch covers columns 2 to 17, so the search starts at 18. Blue has a red value of 0 and
    // would otherwise be taken for dark text.
    for (int x = 18; x < 120 && firstText < 0; ++x)
        for (int y = 0; y < 20; ++y)
            if (image.GetRed(x, y) < 128) {
                firstText = x;
                break;
            }
    // Allows a few pixels after 24, since a glyph may begin with a little empty space that depends
    // on the font.
    EXPECT_GE(firstText, 24);
    EXPECT_LT(firstText, 30);
    EXPECT_EQ(DegreeSign().ToUTF8(), std::string("\xC2\xB0"));
}

}  // namespace

namespace {

// A GDTF file with the modes "Ext" (5 channels) and "Standard" (3).
std::string WriteTwoModeType(const std::filesystem::path& path) {
    // Writes one channel for each offset from 1 to the count, so the number of channels is also
    // the footprint the table should show.
    auto mode = [](const std::string& name, int channels) {
        std::string text = "<DMXMode Name=\"" + name + "\"><DMXChannels>";
        for (int i = 1; i <= channels; ++i) {
            text +=
                "<DMXChannel Offset=\"" + std::to_string(i) + "\"><LogicalChannel Attribute=\"Dimmer\"/></DMXChannel>";
        }
        return text + "</DMXChannels></DMXMode>";
    };
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a string.
    EXPECT_TRUE(gdtftest::WriteZip(
        path, {{"description.xml",
                gdtftest::GdtfDescription("Name=\"Two Mode\"",
                                          "<DMXModes>" + mode("Ext", 5) + mode("Standard", 3) + "</DMXModes>")}}));
    return path.string();
}

TEST_F(FixtureTablePanelTest, ModesAndFootprintsFromTheGdtfFile) {
    testsupport::TempDir dir;
    const std::string path = WriteTwoModeType(dir / "two_mode.gdtf");
    Fixture x = MakeFixture("X", "X", 1);
    x.gdtfSpec = path;
    x.gdtfMode = "Ext";
    x.address = "1.1";
    Fixture y = MakeFixture("Y", "Y", 2);
    y.gdtfSpec = path;
    // This mode is not in the file, so the channel count of Y stays empty until a mode that exists
    // is chosen.
    y.gdtfMode = "Gone";
    Fixture w = MakeFixture("W", "W", 3);
    w.gdtfSpec = path;
    w.gdtfMode = "Ext";
    w.address = "1.5";
    AddFixtures({x, y, w});
    Show();
    EXPECT_EQ(Cell(RowOf("X"), kChannelCount), "5");
    EXPECT_EQ(Cell(RowOf("Y"), kChannelCount), "");
    EXPECT_EQ(Cell(RowOf("X"), kType), "two_mode");
    EXPECT_EQ(Cell(RowOf("X"), kModelFile), "two_mode.gdtf");
    // 1.1 with 5 channels reaches 1.5.
    EXPECT_TRUE(CellIsRed(RowOf("X"), kChannel));
    EXPECT_TRUE(CellIsRed(RowOf("W"), kUniverse));

    // With no mode given, a row whose mode exists in the file keeps it: X stays on Ext. Y's mode
    // does not exist and becomes Standard, although Ext comes first in the file, and its count
    // follows to 3.
    panel->RefreshModeForGdtf(path, "");
    EXPECT_EQ(Cell(RowOf("X"), kMode), "Ext");
    EXPECT_EQ(Cell(RowOf("Y"), kMode), "Standard");
    EXPECT_EQ(Cell(RowOf("Y"), kChannelCount), "3");
    panel->RefreshModeForGdtf(path, "Standard");
    EXPECT_EQ(Cell(RowOf("X"), kMode), "Standard");
    // A mode the file does not have, or a file that is missing, leaves the cells as they are.
    panel->RefreshModeForGdtf(path, "Unknown");
    EXPECT_EQ(Cell(RowOf("X"), kMode), "Standard");
    panel->RefreshModeForGdtf((dir / "missing.gdtf").string(), "Ext");
    EXPECT_EQ(Cell(RowOf("X"), kMode), "Standard");

    panel->ApplyEdits(false);
    EXPECT_EQ(config.GetScene().fixtures.at("X").gdtfMode, "Standard");
    EXPECT_EQ(config.GetScene().fixtures.at("Y").gdtfMode, "Standard");
    EXPECT_EQ(config.GetScene().fixtures.at("X").gdtfSpec, path);
    // The type shown from the file name was not typed by the user, so applying the edits must not
    // store it.
    EXPECT_EQ(config.GetScene().fixtures.at("X").typeName, "");
}

// Scrolled sideways, the hovered cell explains itself: a motion over the
// rows comes a header higher and moved by the scroll (GTK), the tooltip is
// that of the cell under the pointer.
TEST_F(FixtureTablePanelTest, ScrolledSidewaysTheHoveredCellExplainsItself) {
    Fixture a = MakeFixture("A", "A", 1);
    a.address = "1.1";
    Fixture b = MakeFixture("B", "B", 2);
    b.address = "1.1";
    AddFixtures({a, b});
    // Narrow enough that the address and mode columns have to be scrolled into view.
    Show(wxSize(420, 400));
    for (const char* uuid : {"A", "B"}) {
        Store()->SetValueByRow(wxVariant(wxString("5")), RowOf(uuid), kChannelCount);
    }
    panel->RecolourRows();
    shelltest::Pump(3);
    ASSERT_TRUE(CellIsRed(RowOf("A"), kChannel));
    const std::string conflict = "DMX patch conflict detected. Universe and channel overlap with another fixture.";
    struct Case {
        unsigned int column;
        std::string tooltip;
    };
    const wxDataViewItem item = Store()->GetItem(static_cast<unsigned int>(RowOf("B")));
    // The column without a conflict comes between the two with one, so a tooltip left over from
    // the cell before would be noticed.
    for (const Case& c : {Case{kChannel, conflict}, Case{kMode, ""}, Case{kUniverse, conflict}}) {
        SCOPED_TRACE(c.column);
        // Leaves about 60 pixels between the left edge and the column, so the cell is not cut off
        // at its start.
        tablegui::ScrollSideways(Table(), Table()->GetItemRect(item, Table()->GetColumn(c.column)).x - 60);
        // The control takes the new scroll position while events run, so the test waits until the
        // cell's start lies inside the visible width.
        ASSERT_TRUE(shelltest::PumpUntil(
            [&] {
                const wxRect cell = Table()->GetItemRect(item, Table()->GetColumn(c.column));
                return cell.width > 0 && cell.x >= 0 && cell.x < Table()->GetClientSize().x;
            },
            3000));
        EXPECT_LT(Table()->GetItemRect(item, Table()->GetColumn(0)).x, 0);
        const wxRect cell = Table()->GetItemRect(item, Table()->GetColumn(c.column));
        // Stays within 20 pixels of the cell's left edge, because the right part of a wide cell
        // may lie outside the narrow frame.
        const wxPoint at(cell.x + std::min(cell.width / 2, 20), cell.y + cell.height / 2);
        Table()->WarpPointer(at.x, at.y);
        shelltest::Pump(3);
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(tablegui::RowsAreaPosition(Table(), at));
        motion.SetEventObject(Table());
        Table()->ProcessWindowEvent(motion);
        EXPECT_EQ(panel->GetTooltipText(), c.tooltip);
        // A distance far beyond the left end brings the table back to its start, so the next
        // column is measured from there.
        tablegui::ScrollSideways(Table(), -100000);
    }
}

// The texts of the Layer and Hang Pos columns show whole against their
// column's width; a position without a name shows blank, not its UUID; a
// column the user widened keeps its width.
TEST_F(FixtureTablePanelTest, LayerAndHangPosTextsShowWhole) {
    const std::string position = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    Fixture a = MakeFixture("A", "Spot 1", 1);
    a.layer = "Festival Main Stage Lights";
    a.positionName = "Downstage Truss Left Wing";
    a.position = "11111111-2222-3333-4444-555555555555";
    Fixture b = MakeFixture("B", "Spot 2", 2);
    b.position = position;
    // The name is the position's own UUID, the case of a position without a real name; the cell
    // must be blank.
    b.positionName = position;
    AddFixtures({a, b});
    config.GetScene().positions[position] = position;
    Show(wxSize(1366, 700));
    panel->ReloadData();
    // The control takes a new width on a later layout.
    shelltest::PumpUntil([&] { return Table()->GetColumn(kHangPos)->GetWidth() > 120; }, 3000);
    EXPECT_EQ(Cell(RowOf("B"), kHangPos), "");
    struct Case {
        unsigned int column;
        std::string text;
    };
    for (const Case& c : {Case{kLayer, a.layer}, Case{kHangPos, a.positionName}}) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Cell(RowOf("A"), c.column), c.text);
        const int extent = Table()->GetTextExtent(wxString::FromUTF8(c.text)).x;
        wxDataViewColumn* column = Table()->GetColumn(c.column);
        const wxRect cell = Table()->GetItemRect(Store()->GetItem(RowOf("A")), column);
        // The 8 pixels stand for the space around the text: a column exactly as wide as its text
        // would still cut it off.
        EXPECT_GE(column->GetWidth(), extent + 8);
        EXPECT_GE(cell.width, extent + 8);
    }
    // Much wider than the text needs, so a reload that fitted the column to its text again would
    // change the width and fail the last check.
    Table()->GetColumn(kLayer)->SetWidth(500);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return Table()->GetColumn(kLayer)->GetWidth() == 500; }, 3000));
    panel->ReloadData();
    shelltest::Pump(5);
    EXPECT_EQ(Table()->GetColumn(kLayer)->GetWidth(), 500);
}

}  // namespace
