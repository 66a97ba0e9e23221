// The scene-object and truss tables over an imported corpus show: every
// object and truss listed, an untouched write-back and a save changing
// nothing.

#include <gtest/gtest.h>
#include <wx/log.h>

#include "core/base/path_utils.h"
#include "gui/shell/framework_log.h"
#include "gui/tables/object_table_panel.h"
#include "gui/tables/truss_table_panel.h"
#include "mvr/import/mvr_importer.h"
#include "mvr/project/mvr_project_io.h"
#include "tests/gui/tables/item_table_test_support.h"

namespace {

// Imports a show into the process-wide scene and opens the object table, with the truss table as a
// second notebook page. Row counts and names are checked against the scene. ApplyEdits then runs
// on both tables with no cell touched, and the scene must equal copies taken beforehand. A save
// and load through the same ConfigManager closes the round trip, with records matched by UUID.
class ItemTablesCorpusTest : public itemgui::ItemTableTest<SceneObjectTablePanel> {
protected:
    testsupport::TempDir work;
};

TEST_F(ItemTablesCorpusTest, ImportedObjectsAndTrussesListedAndKeptBySave) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "open-stage__python-mvr/tests/demo_show.mvr");
    // The export's truss types log through the framework, as in the
    // application.
    struct FrameworkLog {
        // The returned target is kept because the destructor must put it back: SetActiveTarget
        // hands over the one it displaces, which is then deleted.
        wxLog* previous = InstallFrameworkLogTarget();
        ~FrameworkLog() { delete wxLog::SetActiveTarget(previous); }
    } frameworkLog;
    InstallMvrProjectSceneIo();
    ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(file), false, false));
    // Empties the undo history, so that CanUndo further down can be true only through a step
    // recorded after the import.
    config.ClearHistory();
    Show();
    auto* trusses = new TrussTablePanel(notebook, nullptr);
    notebook->AddPage(trusses, "Trusses", false);
    ASSERT_EQ(config.GetScene().sceneObjects.size(), 2078u);
    ASSERT_EQ(config.GetScene().trusses.size(), 13u);
    ASSERT_EQ(Store()->GetItemCount(), 2078u);
    ASSERT_EQ(trusses->GetStore()->GetItemCount(), 13u);
    for (unsigned int row = 0; row < 13; ++row) {
        const Truss& truss = config.GetScene().trusses.at(trusses->GetRows()[row].uuid);
        EXPECT_EQ(trusses->GetStore()->GetCellText(row, truss_table::kName), truss.name);
    }
    // A stride of 97 samples 22 of the 2078 rows, from row 0 to row 2037.
    for (unsigned int row = 0; row < Store()->GetItemCount(); row += 97) {
        const SceneObject& object = config.GetScene().sceneObjects.at(panel->GetRows()[row].uuid);
        EXPECT_EQ(Cell(row, object_table::kName), object.name);
    }

    // Copies, not references: the write-back and the load both act on the scene these are compared
    // with.
    const auto objects = config.GetScene().sceneObjects;
    const auto imported = config.GetScene().trusses;
    panel->ApplyEdits(false);
    trusses->ApplyEdits(false);
    EXPECT_FALSE(config.CanUndo());
    EXPECT_EQ(config.GetScene().sceneObjects, objects);
    EXPECT_EQ(config.GetScene().trusses, imported);
    const std::string saved = PathToUtf8String(work / "saved.cvlm");
    ASSERT_TRUE(config.SaveProject(saved));
    ASSERT_TRUE(config.LoadProject(saved));
    const MvrScene& reopened = config.GetScene();
    ASSERT_EQ(reopened.sceneObjects.size(), objects.size());
    ASSERT_EQ(reopened.trusses.size(), imported.size());
    // Looked up by UUID, so the order of records may differ after loading; a lost record makes
    // at() throw and fails the test.
    for (const auto& [uuid, object] : objects) {
        const SceneObject& back = reopened.sceneObjects.at(uuid);
        EXPECT_EQ(back.name, object.name);
        EXPECT_EQ(back.layer, object.layer);
        EXPECT_EQ(back.transform, object.transform) << uuid;
        EXPECT_EQ(back.geometries.size(), object.geometries.size());
    }
    for (const auto& [uuid, truss] : imported) {
        const Truss& back = reopened.trusses.at(uuid);
        EXPECT_EQ(back.name, truss.name);
        EXPECT_EQ(back.layer, truss.layer);
        EXPECT_EQ(back.transform, truss.transform) << uuid;
        EXPECT_EQ(back.lengthMm, truss.lengthMm);
        EXPECT_EQ(back.weightKg, truss.weightKg);
        EXPECT_EQ(back.manufacturer, truss.manufacturer);
        EXPECT_EQ(back.model, truss.model);
    }
}

}  // namespace
