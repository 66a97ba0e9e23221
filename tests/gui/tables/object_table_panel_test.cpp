// The "Objects" table under Xvfb: the real list control driven as a user
// does, its cells, selection, sorting, deletes, edits and write-back, and
// its pixels read back from the screen.

#include <gtest/gtest.h>

#include "core/scene/euler_angles.h"
#include "core/tables/object_table_rows.h"
#include "gui/dialogs/scene_object_geometry.h"
#include "gui/tables/object_table_panel.h"
#include "tests/core/tables/item_table_test_support.h"
#include "tests/gui/tables/item_table_test_support.h"

namespace {

using namespace object_table;
using itemtest::MakeObject;

// Drives the object table through the fixture's helpers: objects go straight into the scene, Show
// builds the panel, and synthetic control events stand in for the user. Answers for dialogs are
// queued in the scripted asker before the click that uses them. Results are then read from the
// cells, the scene, the undo history, the notices and, for colours, the screen. Scene, cells and
// row records can differ for a while, so many checks look at more than one of them.
const std::string kDegree = "\xC2\xB0";

class SceneObjectTablePanelTest : public itemgui::ItemTableTest<SceneObjectTablePanel> {
protected:
    // Replaces an object of the same UUID. The panel is not told, so call this before Show or
    // follow it with ReloadData.
    void Add(const SceneObject& object) { config.GetScene().sceneObjects[object.uuid] = object; }
    // A live reference into the scene: writing through it bypasses the panel, its undo steps and
    // its notices. An unknown UUID throws.
    SceneObject& Stored(const std::string& uuid) { return config.GetScene().sceneObjects.at(uuid); }
    // Objects "O1".."On" named "Cube 1".."Cube n" with their own model files.
    void AddNumbered(int count) {
        for (int i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            Add(MakeObject("O" + n, "Cube " + n, "", "/models/cube" + n + ".glb"));
        }
    }
};

TEST_F(SceneObjectTablePanelTest, RowsShowUnitsOrderAndModelFiles) {
    testsupport::ScopedEnv cacheEnv{"XDG_CACHE_HOME", PathToUtf8String(cache.path())};
    config.SetValue("ui_distance_unit_system", "imperial");
    SceneObject a = MakeObject("A", "Cube 10", "Truss 2");
    // Positions are stored in millimetres; 304.8 mm is one foot, hence the cell "1.000" below.
    a.transform.o = {304.8f, 0.0f, 0.0f};
    Add(a);
    Add(MakeObject("B", "Cube 9", "Truss 2"));
    Add(MakeObject("C", "Any", "Truss 10"));
    SceneObject parts = MakeObject("D", "Screen", "No Layer", "screen.glb");
    // With both a model file and a geometry present, the cell names the geometry's file,
    // panel.3ds, not screen.glb.
    parts.geometries.push_back({"panel.3ds", Matrix{}});
    Add(parts);
    Add(MakeObject("AB-12", "Box", "", "primitive:cube"));
    Show();
    EXPECT_EQ(Table()->GetColumnCount(), static_cast<unsigned int>(kColumnCount));
    EXPECT_EQ(Table()->GetColumn(kPosX)->GetTitle().ToUTF8(), std::string("Pos X (ft)"));
    // Objects without a layer come first, and "No Layer" counts as none. Then numbers inside names
    // compare by value: "Truss 2" before "Truss 10", and within it "Cube 9" before "Cube 10".
    EXPECT_EQ(DisplayedUuids(), (std::vector<std::string>{"AB-12", "D", "B", "A", "C"}));
    EXPECT_EQ(CellOf("A", kPosX), "1.000");
    EXPECT_EQ(CellOf("D", kLayer), "");
    EXPECT_EQ(CellOf("D", kModelFile), "panel.3ds");
    // The preview's file name is built from the shape and the UUID, lower-cased and with the dash
    // turned into an underscore: AB-12 becomes ab_12.
    EXPECT_EQ(CellOf("AB-12", kModelFile), "primitive_cube_ab_12.glb");
    // The preview lives in the user's cache, nothing in TMPDIR.
    const std::string preview = panel->GetRows()[RowOf("AB-12")].modelPath;
    // rfind with start 0 can match only at the beginning, so this is a prefix test on the path.
    EXPECT_EQ(preview.rfind(PathToUtf8String(cache.path() / "Corvalume" / "primitive-previews"), 0), 0u) << preview;
    EXPECT_TRUE(std::filesystem::is_regular_file(PathFromUtf8(preview)));
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
        EXPECT_EQ(PathToUtf8String(entry.path().filename()).find("primitive"), std::string::npos);
    }

    config.SetValue("ui_distance_unit_system", "metric");
    // Neither this write nor the new unit goes through the panel; ReloadData brings both into the
    // cells and the column title.
    Stored("A").transform.o[0] = 1234.0f;
    panel->ReloadData();
    EXPECT_EQ(Table()->GetColumn(kPosX)->GetTitle().ToUTF8(), std::string("Pos X (m)"));
    EXPECT_EQ(CellOf("A", kPosX), "1.234");
    // A changed cylinder gets a new preview.
    Stored("AB-12").modelFile = "primitive:cylinder;top=0.1;bottom=0.1;height=1";
    panel->ReloadData();
    const std::string thin = panel->GetRows()[RowOf("AB-12")].modelPath;
    Stored("AB-12").modelFile = "primitive:cylinder;top=0.4;bottom=0.4;height=1";
    panel->ReloadData();
    // The file name carries shape and UUID but not the dimensions, so the full paths are compared:
    // a preview reused at the same path would show the old size.
    EXPECT_NE(panel->GetRows()[RowOf("AB-12")].modelPath, thin);
    EXPECT_EQ(CellOf("AB-12", kModelFile), "primitive_cylinder_ab_12.glb");
}

TEST_F(SceneObjectTablePanelTest, SelectionMarksHighlightAndPixels) {
    AddNumbered(3);
    Show();
    SelectUuids({"O2", "O3"});
    EXPECT_EQ(config.GetSelectedSceneObjects(), (std::vector<std::string>{"O2", "O3"}));
    tablegui::ExpectOneNotice(notices, scene_views::kSelectionChanged, panel);
    ASSERT_TRUE(config.CanUndo());
    // Selecting is itself an undoable step. Undoing it here lets the next call make a real change
    // again.
    EXPECT_EQ(config.Undo(), "scene object selection");
    SelectUuids({"O2", "O3"});
    // UndoSteps undoes and redoes the whole history, so counting leaves the state as it was.
    // Selecting the same rows again must not add a step.
    const size_t steps = UndoSteps().size();
    SelectUuids({"O2", "O3"});
    EXPECT_EQ(UndoSteps().size(), steps);
    EXPECT_EQ(MarkedRows(), (std::vector<int>{RowOf("O2"), RowOf("O3")}));
    // The selection again after the undo: one more notice; the same rows
    // once more: none.
    tablegui::ExpectOneNotice(notices, scene_views::kSelectionChanged, panel);

    panel->HighlightUuid("O1");
    ASSERT_NE(Store()->FindRowAttr(RowOf("O1")), nullptr);
    // O1 is outside the selection, so its row attribute carries the highlight green and not the
    // selection colour.
    EXPECT_EQ(Store()->FindRowAttr(RowOf("O1"))->GetBackgroundColour(), wxColour(0, 200, 0));

    frame->Raise();
    // SelectedShare repaints and pumps events until the selection colour is on the screen, so the
    // grab of O1 that follows reads a painted table. The share is a fraction because the text
    // covers part of the cell.
    EXPECT_GT(SelectedShare(RowOf("O2")), 0.5);
    const wxImage hovered = itemgui::GrabCell(Table(), Store(), RowOf("O1"), kName);
    EXPECT_GT(itemgui::CountColour(hovered, 0, 200, 0), hovered.GetWidth() * hovered.GetHeight() / 2);

    // Writes cells only: the stored position stays at 0 until a write-back. The UUID with no row
    // is passed over.
    panel->UpdatePositionCells({{"O3", "7.000", "8.000", "9.000"}, {"missing", "1", "2", "3"}});
    EXPECT_EQ(CellOf("O3", kPosY), "8.000");
    EXPECT_FLOAT_EQ(Stored("O3").transform.o[1], 0.0f);
}

TEST_F(SceneObjectTablePanelTest, DeleteAndSortReachTheRowsShown) {
    AddNumbered(5);
    Show();
    SelectUuids({"O2", "O4"});  // rows 1 and 3
    // Drops the selection's undo step and notice, so that the checks below see the delete alone.
    config.ClearHistory();
    notices.Take();
    panel->DeleteSelected(true);
    EXPECT_EQ(UndoSteps(), std::vector<std::string>{"delete scene object"});
    tablegui::ExpectOneNotice(notices, scene_views::kSceneObjectsChanged | scene_views::kSelectionChanged, panel);
    EXPECT_EQ(panel->GetRowUuids(), (std::vector<std::string>{"O1", "O3", "O5"}));
    std::vector<std::string> modelPaths;
    for (const core::SceneObjectTableRow& row : panel->GetRows())
        modelPaths.push_back(row.modelPath);
    // Rows 1 and 3 must go as they stood before the delete. Removing row 1 first and then index 3
    // of the shortened list would take O5 instead of O4; the paths show whether the row records
    // moved along with the cells.
    EXPECT_EQ(modelPaths, (std::vector<std::string>{"/models/cube1.glb", "/models/cube3.glb", "/models/cube5.glb"}));
    EXPECT_EQ(config.GetScene().sceneObjects.size(), 3u);
    panel->SelectByUuids({"O1", "O5"}, false);
    EXPECT_EQ(panel->GetSelectedUuids(), (std::vector<std::string>{"O1", "O5"}));

    SortBy(kName, false);
    ASSERT_EQ(DisplayedUuids(), (std::vector<std::string>{"O5", "O3", "O1"}));
    // The selection stays with the objects and not with the positions on screen, where O5 now
    // stands first.
    EXPECT_EQ(panel->GetSelectedUuids(), (std::vector<std::string>{"O1", "O5"}));
    SelectUuids({"O3"});
    panel->DeleteSelected(false);
    EXPECT_EQ(config.GetScene().sceneObjects.count("O3"), 0u);
    // After a delete in a sorted view, cells and row records must still pair up index by index;
    // otherwise an edit would reach another object.
    for (unsigned int row = 0; row < Store()->GetItemCount(); ++row) {
        EXPECT_EQ(Cell(row, kName), Stored(panel->GetRows()[row].uuid).name);
        EXPECT_EQ(Cell(row, kModelFile), PathToUtf8String(PathFromUtf8(panel->GetRows()[row].modelPath).filename()));
    }
    // Selection steps lie above the delete, so undo runs until its name turns up. The first match
    // brings back five objects, not three: the later DeleteSelected(false) left no step of its
    // own.
    while (config.CanUndo()) {
        if (config.Undo() == "delete scene object")
            break;
    }
    EXPECT_EQ(config.GetScene().sceneObjects.size(), 5u);
}

TEST_F(SceneObjectTablePanelTest, ValueEditsRangesAndRejections) {
    AddNumbered(3);
    Stored("O1").transform = MatrixFromEulerDegrees(0.0f, 0.0f, 0.0f);
    Show();
    SelectUuids({"O1", "O2", "O3"});
    // Removes the selection step only from the history. Its notice has not been taken and still
    // counts below.
    config.ClearHistory();
    asker.texts.push_back("1t9");
    // "1t9" spreads evenly over the three selected rows in row order, whichever of them was
    // clicked: 1, 1 + 8/2 = 5, and 9 metres, the last stored as 9000 mm.
    RightClick(RowOf("O2"), kPosX);
    EXPECT_EQ(asker.asked.back().caption, "Pos X (m)");
    EXPECT_EQ(asker.asked.back().text, "Edit value:");
    EXPECT_EQ(CellOf("O1", kPosX), "1.000");
    EXPECT_EQ(CellOf("O2", kPosX), "5.000");
    EXPECT_EQ(CellOf("O3", kPosX), "9.000");
    EXPECT_FLOAT_EQ(Stored("O3").transform.o[0], 9000.0f);
    // One step covers all three rows, so a single undo takes the whole range back.
    EXPECT_EQ(UndoSteps(), std::vector<std::string>{"edit scene object"});
    EXPECT_EQ(panel->GetSelectedUuids(), (std::vector<std::string>{"O1", "O2", "O3"}));
    // The plans draw the objects anew (their models may have changed).
    {
        const auto given = notices.Take();
        // The selection made before the edit is still waiting, so its flag arrives in the same
        // notice as those of the edit.
        ASSERT_EQ(given.size(), 1u);
        EXPECT_EQ(given[0].changes,
                  scene_views::kSelectionChanged | scene_views::kSceneObjectsChanged | scene_views::kSymbolsChanged);
    }
    // After the notice the rows are those of the scene, still selected.
    EXPECT_EQ(CellOf("O2", kPosX), "5.000");
    EXPECT_EQ(panel->GetSelectedUuids(), (std::vector<std::string>{"O1", "O2", "O3"}));

    asker.texts.push_back("10 thru");
    // A range with no end counts up by one per row from its start: 10, 11, 12.
    RightClick(RowOf("O1"), kYaw);
    EXPECT_EQ(CellOf("O1", kYaw), "10.0" + kDegree);
    EXPECT_EQ(CellOf("O2", kYaw), "11.0" + kDegree);
    EXPECT_EQ(CellOf("O3", kYaw), "12.0" + kDegree);
    EXPECT_NEAR(PlacementEulerDegrees(Stored("O3").transform).yaw, 12.0f, 1e-3f);
    EXPECT_EQ(UndoSteps().size(), 2u);

    asker.texts.push_back("--2");
    // "--2" subtracts 2 from each row's own value, so O3 goes from 12 to 10.
    RightClick(RowOf("O1"), kYaw);
    EXPECT_EQ(CellOf("O3", kYaw), "10.0" + kDegree);

    const auto before = config.GetScene().sceneObjects;
    // Three ways to fail: a relative change without a number, a range without a start, and too
    // many values. The first has its own message.
    for (const char* text : {"++abc", "thru 10", "1 2 3"}) {
        asker.texts.push_back(std::string(text));
        RightClick(RowOf("O1"), kPosZ);
    }
    ASSERT_EQ(asker.messages.size(), 3u);
    EXPECT_EQ(asker.messages[0].text, "Invalid value");
    EXPECT_EQ(asker.messages[0].caption, "Error");
    EXPECT_EQ(asker.messages[1].text, "Invalid numeric value");
    EXPECT_EQ(asker.messages[2].text, "Invalid numeric value");
    EXPECT_EQ(config.GetScene().sceneObjects, before);
    // Still the three accepted edits (the even range, the open range and the subtraction); a
    // rejected text adds no step.
    EXPECT_EQ(UndoSteps().size(), 3u);
}

TEST_F(SceneObjectTablePanelTest, NameLayerAndModelEditsOfTheClickedRow) {
    AddNumbered(2);
    Layer layer;
    layer.uuid = "L";
    layer.name = "Set \xC3\xA9tage";
    config.GetScene().layers["L"] = layer;
    Stored("O1").layer = "Set \xC3\xA9tage";
    Stored("O2").layer = "Set \xC3\xA9tage";
    Show();
    // Nothing selected: the clicked row alone, selected afterwards (also
    // once the table has reloaded on its notice).
    asker.texts.push_back("  Riser  ");
    RightClick(RowOf("O2"), kName);
    // Blanks around the typed name are stripped before it is stored.
    EXPECT_EQ(Stored("O2").name, "Riser");
    EXPECT_EQ(panel->GetSelectedUuids(), std::vector<std::string>{"O2"});
    EXPECT_EQ(Stored("O1").name, "Cube 1");
    tablegui::ExpectOneNotice(notices, scene_views::kSceneObjectsChanged | scene_views::kSymbolsChanged, panel);
    EXPECT_EQ(panel->GetSelectedUuids(), std::vector<std::string>{"O2"});
    EXPECT_EQ(CellOf("O2", kName), "Riser");

    const std::vector<std::string> layers = config.GetLayerNames();
    // The asker answers a choice by its position in the list, so the index is looked up instead of
    // assumed.
    const auto noLayer = std::find(layers.begin(), layers.end(), "No Layer") - layers.begin();
    asker.picks.push_back(static_cast<int>(noLayer));
    RightClick(RowOf("O1"), kLayer);  // a row outside the selection: the selection is edited
    // Picking "No Layer" stores an empty layer, not that text.
    EXPECT_EQ(Stored("O2").layer, "");
    EXPECT_EQ(Stored("O1").layer, "Set \xC3\xA9tage");

    asker.files.push_back(std::string("/library/objects/riser.3ds"));
    RightClick(RowOf("O2"), kModelFile);
    EXPECT_EQ(asker.asked.back().caption, "Select Object Model");
    EXPECT_NE(asker.asked.back().choices.front().find("objects"), std::string::npos);
    EXPECT_EQ(Stored("O2").modelFile, "/library/objects/riser.3ds");
    // The scene keeps the full path while the cell shows the file name alone.
    EXPECT_EQ(CellOf("O2", kModelFile), "riser.3ds");
    // A cancelled dialog changes nothing.
    const size_t steps = UndoSteps().size();
    // Nothing is queued for these two clicks, which the scripted asker treats as a cancelled
    // dialog.
    RightClick(RowOf("O2"), kModelFile);
    RightClick(RowOf("O2"), kName);
    EXPECT_EQ(UndoSteps().size(), steps);
}

TEST_F(SceneObjectTablePanelTest, ActivationOpensTheGeometryEditor) {
    AddNumbered(2);
    Show();
    // The recorder is shared by the process, so calls left by earlier tests are cleared first.
    scene_object_geometry::RecordedCalls().Clear();
    wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_ACTIVATED, Table(), Table()->GetColumn(0), Store()->GetItem(RowOf("O2")));
    Table()->ProcessWindowEvent(event);
    EXPECT_EQ(scene_object_geometry::RecordedCalls().calls, std::vector<std::string>{"EditSceneObjectGeometry O2"});
    // Opening the editor alone records no undo step.
    EXPECT_FALSE(config.CanUndo());
}

TEST_F(SceneObjectTablePanelTest, UntouchedWriteBackKeepsEveryRecord) {
    config.SetValue("ui_distance_unit_system", "imperial");
    config.GetScene().basePath = PathToUtf8String(home.path());
    SceneObject relative = MakeObject("R", "Stage", "No Layer", "models/stage.3ds");
    relative.transform = MatrixFromEulerDegrees(12.345f, 67.891f, -3.21f);
    // Values finer than the cells show: 304.8001 mm reads as 1.000 ft, which parsed back would
    // give 304.8. The exact comparison below fails if untouched cells are written to the scene.
    relative.transform.o = {304.8001f, -12.3456f, 7.0f};
    Add(relative);
    Add(MakeObject("P", "Box", "Set", "primitive:cylinder;top=0.2;bottom=0.3;height=1.5"));
    Show();
    const auto before = config.GetScene().sceneObjects;
    panel->ApplyEdits(false);
    EXPECT_FALSE(config.CanUndo());
    EXPECT_EQ(config.GetScene().sceneObjects, before);
    // A drag's position cells are written by the next write-back.
    panel->UpdatePositionCells({{"R", "2.000", "0.000", "0.000"}});
    panel->ApplyEdits(false);
    EXPECT_EQ(UndoSteps(), std::vector<std::string>{"edit scene object"});
    // 2.000 ft is 609.6 mm.
    EXPECT_NEAR(Stored("R").transform.o[0], 609.6f, 1e-3f);
    // The cells show a bare file name and a blank layer. Writing the position must not copy those
    // shortened texts over the stored path and layer.
    EXPECT_EQ(Stored("R").modelFile, "models/stage.3ds");
    EXPECT_EQ(Stored("R").layer, "No Layer");
    EXPECT_EQ(Stored("P"), before.at("P"));
}

}  // namespace
