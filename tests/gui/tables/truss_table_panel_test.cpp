// The "Trusses" table under Xvfb: the real list control driven as a user
// does, its cells and units, sorting and deletes, value and file edits,
// sizes passed on within a type, and its pixels read back from the screen.

#include <gtest/gtest.h>

#include "core/scene/euler_angles.h"
#include "core/tables/truss_table_rows.h"
#include "gui/tables/truss_table_panel.h"
#include "raw_zip_writer.h"
#include "tests/core/tables/item_table_test_support.h"
#include "tests/gui/tables/item_table_test_support.h"

namespace {

using namespace truss_table;
using itemtest::MakeTruss;

// Each test fills the configuration's scene with trusses, shows the panel and works it by row and
// column, then compares cell text, stored trusses and the names of the undo steps. Rows are looked
// up by UUID because a sort or a delete changes their numbers. An answer to a prompt is queued in
// `asker` before the right click that asks for it. Stored lengths are millimetres while the metric
// cells show metres, so 1500 in the scene reads "1.500".
const std::string kDegree = "\xC2\xB0";

class TrussTablePanelTest : public itemgui::ItemTableTest<TrussTablePanel> {
protected:
    // Writes straight into the scene without an undo step, so the tests call it before Show()
    // builds the rows. A truss whose UUID is already present replaces the earlier one.
    void Add(const Truss& truss) { config.GetScene().trusses[truss.uuid] = truss; }
    // A reference into the live scene, so assigning through it changes the stored truss. at()
    // throws for a UUID that is gone instead of adding an empty truss.
    Truss& Stored(const std::string& uuid) { return config.GetScene().trusses.at(uuid); }
    // Trusses "T1".."Tn" named "Truss 1".."Truss n".
    void AddNumbered(int count) {
        for (int i = 1; i <= count; ++i) {
            Truss truss = MakeTruss("T" + std::to_string(i), "Truss " + std::to_string(i));
            // A path of its own per truss, so that a row holding its neighbour's file is noticed.
            truss.modelFile = "/trusses/t" + std::to_string(i) + ".glb";
            Add(truss);
        }
    }
    // A truss GDTF as a truss maker writes it: 2.0 x 0.29 x 0.29 m, 12.5 kg,
    // with its model.
    std::string WriteTrussGdtf() {
        const std::filesystem::path path = library.path() / "made" / "Frame.gdtf";
        // Lengths are metres here: 2.0 must show as "2.000" and 0.29 as "0.290". File="frame"
        // carries no folder or ending; the archive holds it as models/gltf/frame.glb, and that is
        // the name the symbol path must end with.
        const std::string description =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GDTF DataVersion=\"1.2\"><FixtureType Name=\"Frame 29\" "
            "Manufacturer=\"Acme\"><Models><Model Name=\"Main\" Length=\"2.0\" Width=\"0.29\" Height=\"0.29\" "
            "File=\"frame\"/></Models><PhysicalDescriptions><Properties><Weight Value=\"12.5\"/></Properties>"
            "</PhysicalDescriptions></FixtureType></GDTF>\n";
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a string.
        EXPECT_TRUE(testsupport::WriteRawZip(
            path, {{"description.xml", description, true}, {"models/gltf/frame.glb", "glb bytes"}}));
        return PathToUtf8String(path);
    }
};

TEST_F(TrussTablePanelTest, RowsShowSizesInDisplayUnits) {
    Truss zero = MakeTruss("Z", "Truss 10");
    // Just the first angle, the yaw, is set. Roll and pitch must then read 0.0, so exchanged angle
    // columns would fail.
    zero.transform = MatrixFromEulerDegrees(90.0f, 0.0f, 0.0f);
    Add(zero);
    Truss symbol = MakeTruss("S", "Truss 2");
    // The model file cell must show this symbol's file name, without its folder.
    symbol.symbolFile = "/plans/symbol.svg";
    symbol.weightKg = 12.5f;
    // 3048 mm are exactly 10 ft (304.8 mm each), and the 12.5 kg above are 27.558 lb, so the
    // imperial cells read "10.000" and "27.56".
    symbol.lengthMm = 3048.0f;
    Add(symbol);
    Show();
    EXPECT_EQ(Table()->GetColumnCount(), static_cast<unsigned int>(kColumnCount));
    // "Truss 2" comes before "Truss 10": the numbers in names are compared by value, where plain
    // text order would put "Truss 10" first.
    EXPECT_EQ(DisplayedUuids(), (std::vector<std::string>{"S", "Z"}));
    // A zero length is written out, while an unset width or height leaves its cell empty.
    EXPECT_EQ(CellOf("Z", kLength), "0.000");
    EXPECT_EQ(CellOf("Z", kWidth), "");
    EXPECT_EQ(CellOf("Z", kHeight), "");
    EXPECT_EQ(CellOf("Z", kWeight), "0.00");
    EXPECT_EQ(CellOf("Z", kRoll), "0.0" + kDegree);
    EXPECT_EQ(CellOf("Z", kPitch), "0.0" + kDegree);
    EXPECT_EQ(CellOf("Z", kYaw), "90.0" + kDegree);
    EXPECT_EQ(CellOf("S", kModelFile), "symbol.svg");

    config.SetValue("ui_distance_unit_system", "imperial");
    config.SetValue("ui_weight_unit_system", "imperial");
    // The reload makes the cells and the column titles anew in the units just set.
    panel->ReloadData();
    EXPECT_EQ(Table()->GetColumn(kLength)->GetTitle().ToUTF8(), std::string("Length (ft)"));
    EXPECT_EQ(Table()->GetColumn(kWeight)->GetTitle().ToUTF8(), std::string("Weight (lb)"));
    EXPECT_EQ(CellOf("S", kLength), "10.000");
    EXPECT_EQ(CellOf("S", kWeight), "27.56");
    // Shown in imperial and written back untouched: nothing changes.
    const auto before = config.GetScene().trusses;
    // The cells hold rounded text: "27.56" lb read back would be 12.501 kg instead of 12.5. The
    // scene stays equal only if untouched cells are not parsed and stored.
    panel->ApplyEdits(false);
    EXPECT_FALSE(config.CanUndo());
    EXPECT_EQ(config.GetScene().trusses, before);
}

TEST_F(TrussTablePanelTest, SelectionSortDeleteAndPixels) {
    AddNumbered(5);
    Show();
    // Descending order makes the row numbers differ from the order of the scene, so the checks
    // below cannot pass by using one for the other.
    SortBy(kName, false);
    ASSERT_EQ(DisplayedUuids(), (std::vector<std::string>{"T5", "T4", "T3", "T2", "T1"}));
    SelectUuids({"T4"});
    EXPECT_EQ(config.GetSelectedTrusses(), std::vector<std::string>{"T4"});
    // The next checks read pixels from the screen, where a window in front would hide the rows.
    frame->Raise();
    EXPECT_GT(SelectedShare(RowOf("T4")), 0.5);
    const wxImage text = itemgui::GrabCell(Table(), Store(), RowOf("T4"), kName);
    EXPECT_GT(itemgui::CountColour(text, 0, 0, 0), 0);
    // Selecting is an undo step of its own; the sort before it added none.
    EXPECT_EQ(UndoSteps(), std::vector<std::string>{"truss selection"});

    panel->DeleteSelected(true);
    EXPECT_EQ(config.GetScene().trusses.count("T4"), 0u);
    EXPECT_EQ(UndoSteps().back(), "delete truss");
    // The shown cells and the panel's row data are two lists matched by row number. After T4
    // leaves row 1, T3 must move from row 2 to row 1 in both.
    for (unsigned int row = 0; row < Store()->GetItemCount(); ++row) {
        const std::string& uuid = panel->GetRows()[row].uuid;
        EXPECT_EQ(Cell(row, kName), Stored(uuid).name);
        EXPECT_EQ(panel->GetRows()[row].modelPath, Stored(uuid).modelFile);
    }
    // Every remaining row still edits its own truss.
    panel->ClearSelection();
    // With nothing selected, the right click edits the clicked row alone.
    asker.texts.push_back(std::string("Renamed"));
    RightClick(RowOf("T2"), kName);
    EXPECT_EQ(Stored("T2").name, "Renamed");
    // T2 now stands in row 2, where T3 stood before the delete, so a stale row mapping would have
    // renamed T3.
    EXPECT_EQ(Stored("T3").name, "Truss 3");
}

// Files picked for a row stay with that row's truss through a header sort
// made before the write-back, and once written they are what the row shows.
TEST_F(TrussTablePanelTest, PickedFilesFollowTheirRowThroughASort) {
    AddNumbered(3);
    Show();
    // The reference is used up to the sort and no further, as sorting moves the rows: T1 goes from
    // row 0 to row 2, and is looked up again afterwards.
    core::TrussTableRow& picked = panel->RowAt(RowOf("T1"));
    picked.modelPath = "/trusses/picked.glb";
    picked.symbolPath = "/plans/picked.svg";
    SortBy(kName, false);
    ASSERT_EQ(DisplayedUuids(), (std::vector<std::string>{"T3", "T2", "T1"}));
    EXPECT_EQ(panel->GetRows()[RowOf("T1")].modelPath, "/trusses/picked.glb");
    EXPECT_EQ(panel->GetRows()[RowOf("T3")].modelPath, "/trusses/t3.glb");

    panel->ApplyEdits(false);
    EXPECT_EQ(Stored("T1").modelFile, "/trusses/picked.glb");
    EXPECT_EQ(Stored("T1").symbolFile, "/plans/picked.svg");
    EXPECT_EQ(Stored("T2").modelFile, "/trusses/t2.glb");
    EXPECT_EQ(Stored("T3").modelFile, "/trusses/t3.glb");
    EXPECT_EQ(UndoSteps(), std::vector<std::string>{"edit truss"});
    // The scene already holds the picked files, so a second write-back finds no difference and
    // adds no step.
    panel->ApplyEdits(false);
    EXPECT_EQ(UndoSteps().size(), 1u);
}

TEST_F(TrussTablePanelTest, ValueEditsEachOneStep) {
    AddNumbered(5);
    Stored("T1").transform = MatrixFromEulerDegrees(90.0f, 0.0f, 0.0f);
    // An axis of length 2 scales the truss to double size; the yaw edit further down must keep
    // that.
    Stored("T2").transform.u = {2.0f, 0.0f, 0.0f};
    Show();
    SelectUuids({"T1", "T2", "T3", "T4", "T5"});
    // Drops the step that selecting made, leaving the value edit to be counted alone.
    config.ClearHistory();
    // A range is spread evenly over the selected rows: five rows from 1 to 3 are (3 - 1) / 4 = 0.5
    // apart, and the 1.5 m of T2 are stored as 1500 mm.
    asker.texts.push_back(std::string("1 thru 3"));
    RightClick(RowOf("T1"), kPosX);
    const std::vector<std::string> expected = {"1.000", "1.500", "2.000", "2.500", "3.000"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(CellOf("T" + std::to_string(i + 1), kPosX), expected[i]);
    }
    EXPECT_FLOAT_EQ(Stored("T2").transform.o[0], 1500.0f);
    EXPECT_EQ(UndoSteps(), std::vector<std::string>{"edit truss"});
    EXPECT_EQ(consoleLines.back(), "Updated 5 trusses");

    panel->SelectByUuids({"T1", "T2"}, true);
    // A leading "--" subtracts from each row's own value, so T1 goes from 90 to 75 degrees.
    asker.texts.push_back(std::string("--15"));
    RightClick(RowOf("T1"), kYaw);
    EXPECT_EQ(CellOf("T1", kYaw), "75.0" + kDegree);
    EXPECT_NEAR(PlacementEulerDegrees(Stored("T1").transform).yaw, 75.0f, 1e-3f);
    // T2 turns too, but its axis keeps its length: 2 squared is 4 in the horizontal plane.
    EXPECT_NEAR(Stored("T2").transform.u[0] * Stored("T2").transform.u[0] +
                    Stored("T2").transform.u[1] * Stored("T2").transform.u[1],
                4.0f, 1e-4f);

    const auto before = config.GetScene().trusses;
    const size_t steps = UndoSteps().size();
    // The length column does not take "++5" as a relative edit: the cell shows the text as typed,
    // while the scene and the history stay as they were.
    asker.texts.push_back(std::string("++5"));
    RightClick(RowOf("T1"), kLength);
    EXPECT_EQ(CellOf("T1", kLength), "++5");
    EXPECT_EQ(config.GetScene().trusses, before);
    EXPECT_EQ(UndoSteps().size(), steps);
    asker.texts.push_back(std::string("abc"));
    RightClick(RowOf("T1"), kPosY);
    // Exactly one message, from "abc": the "++5" before it was not announced as an error.
    ASSERT_EQ(asker.messages.size(), 1u);
    EXPECT_EQ(asker.messages[0].text, "Invalid value");
    EXPECT_EQ(config.GetScene().trusses, before);
}

TEST_F(TrussTablePanelTest, SizesFollowWithinATypeAndLoadsAreOffered) {
    for (int i = 0; i < 3; ++i) {
        // F0 to F2 share maker and model and start at 2000, 3000 and 4000 mm, so each has to
        // change to reach a common length.
        Truss truss = MakeTruss("F" + std::to_string(i), "F34", "Maker", "F34-2m", 2000.0f + 1000.0f * i);
        truss.positionName = "LX1";
        Add(truss);
    }
    for (int i = 0; i < 3; ++i)
        Add(MakeTruss("P" + std::to_string(i), "Truss", "", "", 1000.0f * (i + 1)));
    Show();
    panel->ClearSelection();
    asker.texts.push_back(std::string("3"));
    RightClick(RowOf("P1"), kLength);
    EXPECT_FLOAT_EQ(Stored("P1").lengthMm, 3000.0f);
    // P0 shares the name "Truss" with P1, but an empty maker and model make no type, so it keeps
    // its length. P2 had 3000 mm from the start.
    EXPECT_FLOAT_EQ(Stored("P0").lengthMm, 1000.0f);
    EXPECT_FLOAT_EQ(Stored("P2").lengthMm, 3000.0f);
    EXPECT_FLOAT_EQ(Stored("F0").lengthMm, 2000.0f);

    config.ClearHistory();
    panel->ClearSelection();
    asker.texts.push_back(std::string("5"));
    RightClick(RowOf("F1"), kLength);
    for (const char* uuid : {"F0", "F1", "F2"}) {
        EXPECT_FLOAT_EQ(Stored(uuid).lengthMm, 5000.0f) << uuid;
    }
    // The typed cell keeps its text; the others show the passed-on length.
    EXPECT_EQ(CellOf("F1", kLength), "5");
    EXPECT_EQ(CellOf("F0", kLength), "5.000");
    EXPECT_EQ(CellOf("F2", kLength), "5.000");
    EXPECT_EQ(UndoSteps(), std::vector<std::string>{"edit truss"});
    // The count takes in the two trusses that followed, not just the clicked one.
    EXPECT_EQ(consoleLines.back(), "Updated 3 trusses");

    // The length edits above may have left calls behind; what follows counts the weight edit's
    // call alone.
    hoist_prompt::ClearRecordedCalls();
    asker.texts.push_back(std::string("40"));
    RightClick(RowOf("F0"), kWeight);
    for (const char* uuid : {"F0", "F1", "F2"})
        EXPECT_FLOAT_EQ(Stored(uuid).weightKg, 40.0f);
    ASSERT_EQ(hoist_prompt::RecordedCalls().size(), 1u);
    // Three trusses changed weight, yet their common position is named once.
    EXPECT_EQ(hoist_prompt::RecordedCalls()[0].positions, std::set<std::string>{"LX1"});
}

TEST_F(TrussTablePanelTest, TrussFileFillsTypeDataForTargetsAndTheirModel) {
    // Keeps cache files of this test in a temporary folder until the test ends.
    testsupport::ScopedEnv cacheEnv{"XDG_CACHE_HOME", PathToUtf8String(cache.path())};
    Truss a = MakeTruss("A", "A", "Old", "Box 20", 1000.0f);
    Truss b = MakeTruss("B", "B", "Old", "Box 20", 1000.0f);
    Truss c = MakeTruss("C", "C", "Old", "Box 20", 1000.0f);   // same model, not selected
    Truss d = MakeTruss("D", "D", "Other", "Other", 1500.0f);  // selected
    Truss e = MakeTruss("E", "E", "", "", 1200.0f);            // empty model, no target
    for (auto* t : {&a, &b, &c, &d, &e})
        Add(*t);
    Show();
    // A and C are not selected: they must get the file's data because their model, "Box 20", is
    // that of the selected B.
    SelectUuids({"B", "D"});
    asker.files.push_back(WriteTrussGdtf());
    RightClick(RowOf("B"), kModelFile);
    EXPECT_EQ(asker.asked.back().caption, "Select Truss Model");
    for (const char* uuid : {"A", "B", "C", "D"}) {
        SCOPED_TRACE(uuid);
        EXPECT_EQ(CellOf(uuid, kModelFile), "Frame.gdtf");
        EXPECT_EQ(CellOf(uuid, kManufacturer), "Acme");
        EXPECT_EQ(CellOf(uuid, kModel), "Frame 29");
        EXPECT_EQ(CellOf(uuid, kLength), "2.000");
        EXPECT_EQ(CellOf(uuid, kWidth), "0.290");
        EXPECT_EQ(CellOf(uuid, kHeight), "0.290");
        EXPECT_EQ(CellOf(uuid, kWeight), "12.50");
        EXPECT_FLOAT_EQ(Stored(uuid).weightKg, 12.5f);
        EXPECT_EQ(PathFromUtf8(Stored(uuid).modelFile).filename(), "Frame.gdtf");
    }
    EXPECT_EQ(PathFromUtf8(Stored("B").modelFile).filename(), "Frame.gdtf");
    EXPECT_EQ(PathFromUtf8(Stored("B").symbolFile).filename(), "frame.glb");
    // An empty model matches nothing, so E stays out of the group.
    EXPECT_EQ(Stored("E").manufacturer, "");
    EXPECT_FLOAT_EQ(Stored("E").lengthMm, 1200.0f);
    EXPECT_EQ(CellOf("E", kModelFile), "");

    // A bare model: only the targets' file and paths.
    const std::filesystem::path glb = library.path() / "made" / "plain.glb";
    // These bytes are no real model. The expectations below concern the path alone, and E keeps
    // its 1200 mm.
    testsupport::WriteFileBytes(glb, "glb");
    SelectUuids({"E"});
    asker.files.push_back(PathToUtf8String(glb));
    RightClick(RowOf("E"), kModelFile);
    EXPECT_EQ(Stored("E").modelFile, PathToUtf8String(glb));
    EXPECT_EQ(Stored("E").symbolFile, PathToUtf8String(glb));
    EXPECT_FLOAT_EQ(Stored("E").lengthMm, 1200.0f);
    EXPECT_EQ(CellOf("E", kLength), "1.200");
    EXPECT_EQ(CellOf("E", kModelFile), "plain.glb");
    EXPECT_EQ(Stored("A").modelFile, Stored("B").modelFile);
}

}  // namespace
