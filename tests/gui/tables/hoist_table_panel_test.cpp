// The hoist table under Xvfb: rows, units and red loads, selection, sort,
// delete and undo, right-click edits and their write-back.

#include <cmath>

#include "core/scene/euler_angles.h"
#include "gui/shell/call_log.h"
#include "screen_read.h"
#include "tests/gui/tables/hoist_table_test_support.h"
#include "viewer2d/viewer2d_types.h"

using namespace hoistgui;
using namespace hoist_table;

namespace {

// Drives the hoist table through selections, sorting, right clicks and direct cell writes, then
// compares the cells with the scene, the undo history and the notices. Tests fill the scene first
// and call Show() after that, since the panel reads the supports when it opens or on ReloadData.
// Answers for a dialog are queued before the click that opens it. Where a test counts undo steps
// or notices, it first clears those left by its own preparation.
class HoistTablePanelTest : public HoistTableTest {
protected:
    // Narrow columns, so that the Load column is on screen.
    void Narrow() {
        // The 19 columns at 60 pixels take 1140, which fits the 1500 pixel width Show() gives the
        // frame by default.
        for (unsigned int i = 0; i < Table()->GetColumnCount(); ++i)
            Table()->GetColumn(i)->SetWidth(60);
        // Lets the control take up the new widths before cell rectangles are asked for.
        shelltest::Pump(5);
    }
    std::string TooltipOver(const std::string& uuid) {
        // The rectangle belongs to the cell as shown, so the tests call Narrow() before they use
        // this helper.
        const wxRect rect = Table()->GetItemRect(Store()->GetItem(RowOf(uuid)), Table()->GetColumn(kLoad));
        // The centre of the cell is passed straight to the panel, so no real mouse movement is
        // needed.
        panel->UpdateHoverTooltip(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
        return panel->GetTooltipText();
    }
    // Support H with capacity 500 (own) and the given load.
    Support Loaded(const std::string& uuid, const std::string& name, float load, const std::string& layer = "") {
        // The capacity is stored on the support and marked "Manual", so a load is judged against
        // 500 kg without any preset.
        Support support = MakeSupport(uuid, name, "LX1", layer);
        support.capacityKg = 500;
        support.capacitySource = "Manual";
        support.loadKg = load;
        return support;
    }
};

}  // namespace

TEST_F(HoistTablePanelTest, RowsOrderUnitsAndRedLoads) {
    config.SetValue("ui_distance_unit_system", "imperial");
    config.SetValue("ui_weight_unit_system", "imperial");
    Support far = Loaded("A", "Hoist 1", 1000, "Truss 10");
    // Positions are stored in millimetres: 3048 / 304.8 gives the 10.000 ft expected below.
    far.transform.o = {3048.0f, 0, 0};
    far.chainLength = 12.5f;
    Add(far);
    // 500 - 430 leaves 70 kg, just inside the 75 kg margin, so this load is red without being over
    // capacity.
    Add(Loaded("B", "Hoist 2", 430, "Truss 2"));
    Add(Loaded("C", "Hoist 3", 100, ""));
    Support preset = MakeSupport("D", "Hoist 4", "LX1", "Truss 2");
    preset.dummyProfileId = "p500";  // capacity 500 from the preset only
    // 20 kg below the preset's 500, so the cell turns red only if the inherited capacity is used
    // in the comparison.
    preset.loadKg = 480;
    Add(preset);
    Add(MakeSupport("E", "Hoist 5", "LX1", "No Layer"));
    Show();

    // Rows without a layer come first, and "No Layer" counts as none, so C and E lead in name
    // order. "Truss 2" goes before "Truss 10" because the numbers are compared as numbers; plain
    // text order would put A ahead of B and D.
    EXPECT_EQ(panel->GetRowUuids(), (std::vector<std::string>{"C", "E", "B", "D", "A"}));
    EXPECT_EQ(Table()->GetColumnCount(), 19u);
    EXPECT_EQ(Table()->GetColumn(kPosX)->GetTitle().ToUTF8(), std::string("Pos X (ft)"));
    EXPECT_EQ(Table()->GetColumn(kLoad)->GetTitle().ToUTF8(), std::string("Load (lb)"));
    // Chain length stays in metres even with imperial distances, so 12.5 is shown as 12.50 and not
    // converted.
    EXPECT_EQ(Table()->GetColumn(kChainLength)->GetTitle().ToUTF8(), std::string("Chain Length (m)"));
    EXPECT_EQ(CellOf("A", kPosX), "10.000");
    // 1000 kg times 2.20462 is 2204.62 lb. The stored load remains in kilograms.
    EXPECT_EQ(CellOf("A", kLoad), "2204.62");
    EXPECT_EQ(CellOf("A", kChainLength), "12.50");
    EXPECT_EQ(CellOf("E", kLayer), "");
    // D has neither a motor fixture nor a motor name of its own, so this text comes from the
    // preset.
    EXPECT_EQ(CellOf("D", kMotor), "Hoist 500");
    EXPECT_EQ(CellOf("D", kDummyPreset), "P500");
    // The running number, as text.
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(Cell(row, kHoistId), std::to_string(row + 1));

    EXPECT_TRUE(LoadIsRed(RowOf("A")));
    EXPECT_TRUE(LoadIsRed(RowOf("B")));
    EXPECT_TRUE(LoadIsRed(RowOf("D")));
    EXPECT_FALSE(LoadIsRed(RowOf("C")));
    // E has no load set, so there is nothing to warn about.
    EXPECT_FALSE(LoadIsRed(RowOf("E")));
    Narrow();
    EXPECT_EQ(TooltipOver("A"), "Load meets or exceeds hoist capacity.");
    // The margin is worded in kilograms although the Load column is in pounds here.
    EXPECT_EQ(TooltipOver("B"), "Load is within 75 kg of hoist capacity.");
    EXPECT_EQ(TooltipOver("C"), "");

    // The hover highlight keeps red text and marks.
    UserSelects({RowOf("B")});
    panel->HighlightUuid("A");
    // The highlight is an attribute of the whole row while the red text belongs to the Load cell,
    // so setting and clearing one must leave the other alone.
    EXPECT_EQ(Store()->FindRowAttr(RowOf("A"))->GetBackgroundColour(), wxColour(0, 200, 0));
    panel->HighlightUuid("");
    EXPECT_FALSE(Store()->FindRowAttr(RowOf("A"))->HasBackgroundColour());
    EXPECT_TRUE(LoadIsRed(RowOf("A")));
    // B was selected by the user and A only hovered, so the mark has to stay on B throughout.
    EXPECT_EQ(MarkedRows(), (std::vector<int>{RowOf("B")}));
}

TEST_F(HoistTablePanelTest, SortDeleteKeepsEachRowItsOwnHoist) {
    Add(Loaded("A", "Hoist 1", 100));
    // A load equal to the capacity already counts as over: 500 against 500.
    Add(Loaded("B", "Hoist 2", 500));  // over
    Add(Loaded("C", "Hoist 3", 100));
    // 500 - 450 leaves 50 kg, within the 75 kg margin.
    Add(Loaded("D", "Hoist 4", 450));  // near
    Add(Loaded("E", "Hoist 5", 100));
    Show();
    Narrow();
    wxDataViewColumn* name = Table()->GetColumn(kName);
    // False means descending, so the shown order becomes the reverse of the order the rows were
    // added in.
    name->SetSortOrder(false);
    Store()->Resort();
    // The sort is made in code, so the event that tells the panel about it is sent by hand.
    wxDataViewEvent sorted(wxEVT_DATAVIEW_COLUMN_SORTED, Table(), name);
    Table()->ProcessWindowEvent(sorted);
    shelltest::Pump(3);
    ASSERT_EQ(DisplayedUuids(), (std::vector<std::string>{"E", "D", "C", "B", "A"}));

    // Delete the second shown row.
    SelectUuids({"D"});
    // Drops the notice of the selection just made, so that the check after the delete sees the
    // delete's notice alone.
    notices.Take();
    panel->DeleteSelected(true);
    tablegui::ExpectOneNotice(notices, scene_views::kSupportsChanged | scene_views::kSelectionChanged, panel);
    shelltest::Pump(3);
    EXPECT_EQ(config.GetScene().supports.count("D"), 0u);
    EXPECT_EQ(config.GetScene().supports.size(), 4u);
    // The deleted hoist was the only one selected, and its uuid must not linger in the selection.
    EXPECT_EQ(config.GetSelectedSupports(), std::vector<std::string>{});
    for (unsigned int row = 0; row < Store()->GetItemCount(); ++row) {
        // Panel rows and store rows are parallel lists read with one index. If the delete removed
        // different positions from them, a name would appear beside another hoist's uuid.
        EXPECT_EQ(Cell(row, kName), config.GetScene().supports.at(panel->GetRows()[row].uuid).name);
    }
    // Each red Load cell explains its own hoist.
    EXPECT_EQ(TooltipOver("B"), "Load meets or exceeds hoist capacity.");
    EXPECT_EQ(TooltipOver("A"), "");
    EXPECT_EQ(TooltipOver("E"), "");

    // Every remaining row still edits its own support.
    for (const std::string uuid : {"A", "B", "C", "E"}) {
        asker.texts.push_back(std::string("Renamed ") + uuid);
        // With nothing selected a right click edits the clicked row alone, so each queued name
        // reaches one support.
        panel->ClearSelection();
        // The row is looked up again for every uuid, because a rename may change where the rows
        // stand.
        RightClick(RowOf(uuid), kName);
    }
    for (const std::string uuid : {"A", "B", "C", "E"}) {
        EXPECT_EQ(config.GetScene().supports.at(uuid).name, "Renamed " + uuid);
    }
    // The delete is one undo step.
    while (config.CanUndo()) {
        // The four renames came after the delete, so they are undone first. The loop stops at the
        // delete's own step, and D must then be back in the scene.
        const std::string step = config.Undo();
        if (step == "delete support")
            break;
    }
    EXPECT_EQ(config.GetScene().supports.count("D"), 1u);
}

TEST_F(HoistTablePanelTest, SelectionStepsOnlyOnARealChange) {
    AddNumbered(3);
    Show();
    UserSelects({0, 2});
    EXPECT_EQ(config.GetSelectedSupports(), (std::vector<std::string>{"H1", "H3"}));
    // Also empties the recorder, so the later checks begin from nothing.
    tablegui::ExpectOneNotice(notices, scene_views::kSelectionChanged, panel);
    EXPECT_EQ(MarkedRows(), (std::vector<int>{0, 2}));
    config.ClearHistory();
    UserSelects({0, 2});
    // The same rows in the same order are no change, so neither an undo step nor a notice may
    // follow.
    EXPECT_FALSE(config.CanUndo());
    EXPECT_TRUE(notices.Take().empty());
    // The same two hoists in the other order. Selecting rows 0 and 2 then stores H1, H3 again,
    // which differs as a list and so makes a step.
    config.SetSelectedSupports({"H3", "H1"});
    UserSelects({0, 2});
    ASSERT_TRUE(config.CanUndo());
    EXPECT_EQ(config.Undo(), "support selection");
    // Stored in row order: the list changed, and so one notice.
    tablegui::ExpectOneNotice(notices, scene_views::kSelectionChanged, panel);

    // From the viewers: rows selected and marked, no step, no store write.
    config.ClearHistory();
    // A uuid without a row is skipped, and the known one beside it is still selected.
    panel->SelectByUuids({"H2", "nothing"}, false);
    EXPECT_EQ(panel->GetSelectedUuids(), std::vector<std::string>{"H2"});
    EXPECT_EQ(MarkedRows(), std::vector<int>{1});
    EXPECT_FALSE(config.CanUndo());
    // When no uuid matches, the old selection is cleared, not kept.
    panel->SelectByUuids({"nothing"}, false);
    EXPECT_TRUE(MarkedRows().empty());
    EXPECT_TRUE(notices.Take().empty());

    // Dragging reaches only the position cells.
    const MvrScene before = config.GetScene();
    // The texts go into the cells as given, and the entry for a hoist that is not in the table is
    // ignored.
    panel->UpdatePositionCells({{"H2", "1.500", "2.500", "3.500"}, {"gone", "9", "9", "9"}});
    EXPECT_EQ(CellOf("H2", kPosX), "1.500");
    EXPECT_EQ(CellOf("H2", kPosZ), "3.500");
    // Compared as a whole, so a write to any part of the scene would show up here.
    EXPECT_EQ(config.GetScene(), before);
}

TEST_F(HoistTablePanelTest, ValueEditsRangesIncrementsAndRejections) {
    AddNumbered(5);
    for (int i = 1; i <= 5; ++i) {
        // The first argument is the yaw, so H1 to H5 start at 10, 20, 30, 40 and 50 degrees for
        // the relative edit further down.
        Stored("H" + std::to_string(i)).transform = MatrixFromEulerDegrees(static_cast<float>(i * 10), 0, 0);
    }
    Show();
    UserSelects({0, 1, 2, 3, 4});
    // Spread over the five selected rows this gives 1, 2, 3, 4 and 5 metres, in row order and
    // regardless of which row was clicked.
    asker.texts.push_back("1 thru 5");
    config.ClearHistory();
    RightClick(2, kPosX);
    ASSERT_FALSE(asker.asked.empty());
    EXPECT_EQ(asker.asked.back().caption, "Pos X (m)");
    EXPECT_EQ(asker.asked.back().text, "Edit value:");
    // The prompt starts with the text of the clicked cell, which the asker records as its only
    // choice.
    EXPECT_EQ(asker.asked.back().choices, std::vector<std::string>{"0.000"});
    for (int i = 1; i <= 5; ++i) {
        const std::string uuid = "H" + std::to_string(i);
        EXPECT_EQ(CellOf(uuid, kPosX), FormatFixed(i, 3));
        // The table shows metres and the transform holds millimetres, hence the factor 1000.
        EXPECT_FLOAT_EQ(Stored(uuid).transform.o[0], 1000.0f * i);
    }
    EXPECT_EQ(config.Undo(), "edit support");
    // Five supports were changed in one step, so a single undo has to empty the history.
    EXPECT_FALSE(config.CanUndo());
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(Stored("H" + std::to_string(i)).transform.o[0], 0.0f);
    // The undo put the scene back; this refills the cells from it before the next edits.
    panel->ReloadData();

    UserSelects({0, 1, 2});
    // Two numbers are the ends of an even spread: over three rows the step is (5 - 1) / 2 = 2,
    // which gives 1, 3 and 5.
    asker.texts.push_back("1 5");
    RightClick(0, kPosY);
    EXPECT_EQ(Cell(0, kPosY), "1.000");
    EXPECT_EQ(Cell(1, kPosY), "3.000");
    EXPECT_EQ(Cell(2, kPosY), "5.000");
    UserSelects({0, 1, 2});
    // An open range counts up by one from its start: 10, 11 and 12.
    asker.texts.push_back("10 thru");
    RightClick(0, kPosZ);
    EXPECT_EQ(Cell(0, kPosZ), "10.000");
    EXPECT_EQ(Cell(2, kPosZ), "12.000");
    EXPECT_FLOAT_EQ(Stored("H3").transform.o[2], 12000.0f);

    // "--90" on Yaw: each its own angle.
    UserSelects({0, 1, 2, 3, 4});
    asker.texts.push_back("--90");
    RightClick(0, kYaw);
    for (int i = 1; i <= 5; ++i) {
        const std::string uuid = "H" + std::to_string(i);
        // Row 1 goes from 10 to -80 and row 5 from 50 to -40. One shared result for all rows would
        // fail here. The two escaped bytes are the UTF-8 degree sign.
        EXPECT_EQ(CellOf(uuid, kYaw), FormatFixed(i * 10 - 90, 1) + "\xC2\xB0");
        // The angle is worked out again from a float matrix, so it is compared with a small
        // tolerance.
        EXPECT_NEAR(PlacementEulerDegrees(Stored(uuid).transform).yaw, i * 10 - 90, 0.01);
    }

    // Rejected texts: a message, nothing changed.
    const MvrScene before = config.GetScene();
    config.ClearHistory();
    // A range without a start, three numbers and an empty text get the numeric message, while a
    // word gets the general one.
    const std::vector<std::pair<std::string, std::string>> rejected = {{"thru 5", "Invalid numeric value"},
                                                                       {"1 2 3", "Invalid numeric value"},
                                                                       {"", "Invalid numeric value"},
                                                                       {"abc", "Invalid value"}};
    for (const auto& [text, message] : rejected) {
        // Cleared in every round so that the count of one below belongs to this text.
        asker.messages.clear();
        asker.texts.push_back(text);
        RightClick(0, kPosX);
        ASSERT_EQ(asker.messages.size(), 1u) << text;
        EXPECT_EQ(asker.messages[0].caption, "Error");
        EXPECT_EQ(asker.messages[0].text, message) << text;
    }
    EXPECT_EQ(config.GetScene(), before);
    EXPECT_FALSE(config.CanUndo());
    // Still the value from before the first edit, because that edit was undone.
    EXPECT_EQ(Cell(0, kPosX), "0.000");

    // The clicked row alone when nothing is selected; names take "++" as text.
    panel->ClearSelection();
    asker.texts.push_back("++x");
    RightClick(3, kName);
    EXPECT_EQ(Stored(panel->GetRowUuids()[3]).name, "++x");
    EXPECT_EQ(Stored(panel->GetRowUuids()[2]).name, "Hoist 3");
}

TEST_F(HoistTablePanelTest, ChoiceEditsSourcePresetAndLayer) {
    Support linked = MakeSupport("M", "Hoist 1", "LX1");
    // The link to F makes M take its motor name from that fixture and rules out a preset.
    linked.motorFixtureUuid = "F";
    Fixture motor;
    motor.uuid = "F";
    motor.typeName = "Motor type";
    motor.weightKg = 50;
    config.GetScene().fixtures["F"] = motor;
    Add(linked);
    Support inherited = MakeSupport("P", "Hoist 2", "LX1");
    inherited.dummyProfileId = "p500";
    Add(inherited);
    Show();

    // Presets only for rows without a motor fixture.
    UserSelects({RowOf("M")});
    // Index 1 is "P500". The list is still offered for M, and the refusal comes after the choice.
    asker.picks.push_back(1);
    RightClick(RowOf("M"), kDummyPreset);
    ASSERT_EQ(asker.messages.size(), 1u);
    EXPECT_EQ(asker.messages[0].caption, "Dummy Preset");
    EXPECT_EQ(asker.messages[0].text, "Dummy preset can only be assigned when there is no linked motor fixture.");
    EXPECT_EQ(asker.asked.back().choices, (std::vector<std::string>{"", "P500", "P1000LB"}));
    EXPECT_EQ(Stored("M").dummyPreset, "");
    EXPECT_EQ(CellOf("M", kDummyPreset), "");
    EXPECT_EQ(CellOf("M", kMotor), "Motor type");

    // "Manual" stores what the row shows, with six manual sources.
    UserSelects({RowOf("P")});
    asker.picks.push_back(1);
    RightClick(RowOf("P"), kDataSource);
    // Runs the pending refresh before the stored support and its cell are compared.
    scene_views::Flush();
    const Support& p = Stored("P");
    EXPECT_EQ(p.valueSource, "Manual");
    for (const std::string& s : {p.motorNameSource, p.motorManufacturerSource, p.motorModelSource, p.capacitySource,
                                 p.weightSource, p.functionSource}) {
        EXPECT_EQ(s, "Manual");
    }
    // These four values came from the preset and were not stored on the support. The switch to
    // "Manual" copies them in, so they no longer depend on the preset.
    EXPECT_EQ(p.motorName, "Hoist 500");
    EXPECT_EQ(p.capacityKg, 500.0f);
    EXPECT_EQ(p.weightKg, 36.5f);
    EXPECT_EQ(p.hoistFunction, "Lighting");
    EXPECT_EQ(CellOf("P", kDataSource), "Manual");

    // Function "Other..." with a typed name; the choice starts at the cell.
    UserSelects({RowOf("P")});
    // Index 5 is "Other...", which opens a second dialog for the name. That is why a text is
    // queued as well.
    asker.picks.push_back(5);
    asker.texts.push_back("  Pyro  ");
    RightClick(RowOf("P"), kFunction);
    // The typed name is the last question asked and the function list the one before it. Index 0
    // is "Lighting", the function the cell already showed.
    EXPECT_EQ(asker.asked[asker.asked.size() - 2].initial, 0);
    EXPECT_EQ(asker.asked[asker.asked.size() - 2].choices,
              (std::vector<std::string>{"Lighting", "Audio", "Video", "Scenic", "Extra", "Other..."}));
    // The blanks around the typed name are trimmed.
    EXPECT_EQ(Stored("P").hoistFunction, "Pyro");

    // "No Layer" stores an empty layer name.
    const std::vector<std::string> layers = config.GetLayerNames();
    const auto noLayer = std::find(layers.begin(), layers.end(), "No Layer");
    // The layer list comes from the config, so the position of "No Layer" is looked up and this
    // part runs only if it is there.
    if (noLayer != layers.end()) {
        // Starts from a filled layer name, so that the empty result proves a write.
        Stored("P").layer = "Old";
        panel->ReloadData();
        UserSelects({RowOf("P")});
        asker.picks.push_back(static_cast<int>(noLayer - layers.begin()));
        RightClick(RowOf("P"), kLayer);
        EXPECT_EQ(Stored("P").layer, "");
    }
}

TEST_F(HoistTablePanelTest, SaveWithoutEditsChangesNothing) {
    for (const char* units : {"metric", "imperial"}) {
        // The second round must compare against freshly added supports, not against what the first
        // one left.
        config.GetScene().Clear();
        config.SetValue("ui_weight_unit_system", units);
        config.SetValue("ui_distance_unit_system", units);
        Support a = MakeSupport("A", "Hoist 1", "LX1");
        a.dummyProfileId = "p1000lb";  // 453.592 kg
        // Does not survive the two decimals of its column, so rebuilding it from the cell text
        // would change it.
        a.chainLength = 12.345f;
        // At a pitch of 90 degrees yaw and roll turn about the same axis, so the angles of a
        // matrix are not unique and an unneeded rebuild from the cells could alter it.
        a.transform = MatrixFromEulerDegrees(0.0f, 90.0f, 30.0f);
        // Doubles the length of one axis, a scale that the yaw, pitch and roll cells cannot
        // express.
        a.transform.u = {a.transform.u[0] * 2, a.transform.u[1] * 2, a.transform.u[2] * 2};
        // In metres with three decimals 1234.56 mm reads 1.235, which would come back as 1235.
        a.transform.o = {1234.56f, 7.7f, 8000.04f};
        Support b = MakeSupport("B", "Hoist 2", "LX2");
        b.dummyProfileId = "p500";
        b.loadKg = 333.333f;
        Add(a);
        Add(b);
        // The frame is opened once. The imperial round reloads the same panel, so it also covers a
        // change of units while the table is open.
        if (!panel)
            Show();
        else
            panel->ReloadData();
        EXPECT_EQ(CellOf("A", kRoll), "30.0\xC2\xB0") << units;
        const MvrScene before = config.GetScene();
        config.ClearHistory();
        panel->ApplyEdits(false);
        // Both ways of calling the write-back have to leave the untouched table without effect.
        panel->ApplyEdits(true);
        EXPECT_FALSE(config.CanUndo()) << units;
        EXPECT_EQ(config.GetScene(), before) << units;
        // Writing the shown capacity back as an own value would turn this into "Manual".
        EXPECT_EQ(Stored("A").capacitySource, "Inherited");
        EXPECT_TRUE(hoist_prompt::RecordedCalls().empty());
    }

    // One typed Pos X moves that support alone; |u| = 2 stays exactly.
    const MvrScene before = config.GetScene();
    // The loop ended with imperial units, so the text means 20 feet: 20 * 304.8 = 6096 mm.
    Table()->SetValue(wxVariant(wxString("20.000")), RowOf("A"), kPosX);
    panel->ApplyEdits(false);
    EXPECT_NEAR(Stored("A").transform.o[0], 20.0 * 304.8, 0.01);
    // Compared exactly: only the Pos X text differs, so the axes must not be rebuilt from the
    // angle cells.
    EXPECT_EQ(Stored("A").transform.u, before.supports.at("A").transform.u);
    EXPECT_EQ(Stored("A").transform.v, before.supports.at("A").transform.v);
    // The neighbouring coordinate keeps its unrounded value for the same reason.
    EXPECT_EQ(Stored("A").transform.o[1], before.supports.at("A").transform.o[1]);
    EXPECT_EQ(Stored("B"), before.supports.at("B"));
    EXPECT_EQ(Stored("A").chainLength, 12.345f);
    EXPECT_EQ(config.Undo(), "edit support");
}

TEST_F(HoistTablePanelTest, WeightEditAsksAboutTheLoads) {
    Support a = MakeSupport("A", "Hoist 1", "LX1");
    // Below the 315 kg worked out later, so the new load exceeds it and brings up the warning.
    a.capacityKg = 300;
    a.capacitySource = "Manual";
    Add(a);
    Fixture fixture;
    fixture.uuid = "F";
    fixture.positionName = "LX1";
    fixture.weightKg = 280;
    config.GetScene().fixtures["F"] = fixture;
    Show();
    asker.texts.push_back("20");
    // Says yes to recalculating the loads. With an empty queue the asker would answer no.
    asker.answers.push_back(true);
    RightClick(0, kWeight);
    ASSERT_EQ(hoist_prompt::RecordedCalls().size(), 1u);
    EXPECT_EQ(hoist_prompt::RecordedCalls()[0].positions, std::set<std::string>{"LX1"});
    // The question is told not to announce the supports itself, because the edit sends one notice
    // for both changes.
    EXPECT_FALSE(hoist_prompt::RecordedCalls()[0].notifySupports);
    // 280 + 20 kg, five percent on top: 315 kg.
    EXPECT_FLOAT_EQ(Stored("A").loadKg, 315.0f);
    // One notice for the edit and the loads; the table shows them after it.
    const int reloads = panel->GetNoticeReloadCount();
    tablegui::ExpectOneNotice(notices, scene_views::kSupportsChanged, panel);
    EXPECT_EQ(panel->GetNoticeReloadCount(), reloads + 1);
    EXPECT_EQ(Cell(0, kLoad), "315.00");
    EXPECT_TRUE(LoadIsRed(0));
    ASSERT_EQ(asker.messages.size(), 1u);
    EXPECT_EQ(asker.messages[0].caption, "Hoist load warning");
}

// The painted control: a red Load cell, a selected row in the highlight
// colour.
TEST_F(HoistTablePanelTest, PaintedRowsShowRedLoadsAndTheSelection) {
    // 900 kg against a capacity of 500 makes this Load cell red, while the 10 kg of B leaves its
    // cell plain.
    Add(Loaded("A", "WWWWWWWW", 900));
    Add(Loaded("B", "WWWWWWWW", 10));
    Show();
    Narrow();
    frame->Raise();
    UserSelects({1});
    Table()->Refresh();
    Table()->Update();
    shelltest::Pump(20);
    // Cell rectangles are relative to the control, so the position is turned into screen
    // coordinates before the pixels are read.
    auto grab = [&](int row, int column) {
        const wxRect rect = Table()->GetItemRect(Store()->GetItem(row), Table()->GetColumn(column));
        return testsupport::ReadScreen(wxRect(Table()->ClientToScreen(rect.GetPosition()), rect.GetSize()));
    };
    // Counts exact matches only, so blended pixels at the edges of letters are left out.
    auto count = [](const wxImage& image, unsigned char r, unsigned char g, unsigned char b) {
        int n = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b)
                    ++n;
        return n;
    };
    // Wait until the selection is on the screen.
    shelltest::PumpUntil([&] {
        // Repeated in every poll, because the pixels are read from the screen and another window
        // could cover the frame.
        frame->Raise();
        Table()->Refresh();
        return count(grab(RowOf("B"), kName), 0, 255, 255) > 0;
    });
    const wxImage load = grab(RowOf("A"), kLoad);
    ASSERT_TRUE(load.IsOk());
    EXPECT_GT(count(load, 255, 0, 0), 0);
    const wxImage selected = grab(RowOf("B"), kName);
    // The background has to fill more than half of the cell; for the text, a single exact pixel is
    // enough.
    EXPECT_GT(count(selected, 0, 255, 255), selected.GetWidth() * selected.GetHeight() / 2);
    EXPECT_GT(count(selected, 0, 0, 0), 0);
    EXPECT_EQ(count(grab(RowOf("B"), kLoad), 255, 0, 0), 0);
}

// The recorder of the hoist-load question keeps the latest calls only, so a
// long session does not grow it without end.
TEST(HoistLoadPromptRecorder, KeepsTheLatestCallsWithinItsBound) {
    ConfigManager config;  // a scene without hoists: nothing is asked
    hoist_prompt::ClearRecordedCalls();
    // More than twice the limit, so old calls must be dropped repeatedly. The last index, twice
    // the limit plus 6, is even, so the newest call carries true.
    const std::size_t total = shell::kCallLogLimit * 2 + 7;
    for (std::size_t i = 0; i < total; ++i) {
        // Returns false as no question comes up, yet the call is recorded all the same.
        EXPECT_FALSE(PromptRecalculateHoistLoads(config, nullptr, {"P" + std::to_string(i)}, i % 2 == 0));
    }
    const std::vector<HoistLoadPromptCall>& calls = hoist_prompt::RecordedCalls();
    // An upper bound, not an exact size: trimming may leave fewer calls than the limit.
    EXPECT_LE(calls.size(), shell::kCallLogLimit);
    ASSERT_FALSE(calls.empty());
    // The newest call stays at the back, so it is the oldest ones that are dropped.
    EXPECT_EQ(calls.back().positions, std::set<std::string>{"P" + std::to_string(total - 1)});
    EXPECT_EQ(calls.back().notifySupports, (total - 1) % 2 == 0);
    hoist_prompt::ClearRecordedCalls();
    EXPECT_TRUE(hoist_prompt::RecordedCalls().empty());
}
