// The hoist table over an imported corpus file: its supports listed, an
// untouched write-back and save changing nothing.

#include "tests/gui/tables/hoist_table_test_support.h"

#include "core/base/path_utils.h"
#include "mvr/import/mvr_importer.h"
#include "mvr/project/mvr_project_io.h"

namespace {

// Imports an MVR file into the shared config, opens the hoist table on it and checks that a table
// nobody edited writes nothing back. The supports are compared with a copy taken after the import,
// first after ApplyEdits and again after a save and reload.
class HoistTableCorpusTest : public hoistgui::HoistTableTest {
protected:
    testsupport::TempDir work;
    testsupport::TempDir tmp;
    // The initialiser reads tmp.path(), so this member has to stay declared after tmp.
    testsupport::ScopedEnv tmpEnv{"TMPDIR", PathToUtf8String(tmp.path())};
};

TEST_F(HoistTableCorpusTest, ImportedSupportsListedAndKeptBySave) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "mvrdevelopment__libMVRgdtf/generated/testMvr.mvr");
    InstallMvrProjectSceneIo();
    ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(file), false, false));
    config.ClearHistory();
    Show();
    ASSERT_EQ(config.GetScene().supports.size(), 2u);
    ASSERT_EQ(Store()->GetItemCount(), 2u);
    for (unsigned int row = 0; row < 2; ++row) {
        // Found by uuid, because the table has its own row order.
        const Support& support = config.GetScene().supports.at(panel->GetRows()[row].uuid);
        EXPECT_EQ(Cell(row, hoist_table::kName), support.name);
        EXPECT_EQ(Cell(row, hoist_table::kHoistId), std::to_string(row + 1));
    }
    // A copy, not a reference: the live map is what the next steps could change.
    const auto imported = config.GetScene().supports;
    panel->ApplyEdits(false);
    EXPECT_FALSE(config.CanUndo());
    EXPECT_EQ(config.GetScene().supports, imported);
    const std::string saved = PathToUtf8String(work / "saved.cvlm");
    ASSERT_TRUE(config.SaveProject(saved));
    ASSERT_TRUE(config.LoadProject(saved));
    EXPECT_EQ(config.GetScene().supports, imported);
}

}  // namespace
