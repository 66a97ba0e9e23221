// The dialog's own "Use example" rider imported through the installed core
// importer, against a library with empty dictionaries: what it makes, the ids
// in rider order and the summary it leaves for the console.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/config/config_manager.h"
#include "core/tables/fixture_table_rows.h"
#include "gui/rider/rider_importer_text.h"
#include "gui/rider/rider_text_dialog.h"
#include "gui/seams/rider_text_importer.h"
#include "tests/core/dictionaries/dictionary_test_library.h"

namespace {

// Runs the dialog's built-in example text through the core importer and checks the scene, the
// fixture ids and the import summary that come out. The fixture and the importer share one
// ConfigManager, so the scene, the undo history and three settings are cleared both before and
// after the test. The core importer is installed last in SetUp and taken away first in TearDown,
// so it is in place only while the scene is prepared. The results are read back from that scene
// and from the importer's last summary.
class RiderExampleImport : public dictionarytest::DictionaryLibraryTest {
protected:
    ConfigManager& config = ConfigManager::Get();

    void SetUp() override {
        DictionaryLibraryTest::SetUp();
        Clear();
        InstallCoreRiderTextImporter();
    }
    void TearDown() override {
        SetRiderTextImporter(nullptr);
        Clear();
        DictionaryLibraryTest::TearDown();
    }
    void Clear() {
        config.GetScene().Clear();
        config.ClearHistory();
        for (const char* key : {"rider_layer_mode", "rider_autopatch", "ui_distance_unit_system"})
            config.RemoveValue(key);
    }
};

TEST_F(RiderExampleImport, TheExampleRiderMakesItsRigWithIdsInRiderOrder) {
    ASSERT_TRUE(GetRiderTextImporter().ImportRiderText(RiderExampleText(), {}));
    const MvrScene& scene = config.GetScene();

    // Each type's ids from the next hundred, the types in the order the
    // rider names them first; the table lists the fixtures in that order.
    std::vector<const Fixture*> rows;
    // The rows point at the scene's own fixtures, so the scene must not change while they are in
    // use.
    for (const auto& [uuid, f] : scene.fixtures)
        rows.push_back(&f);
    SortFixtureRows(rows);
    std::vector<std::string> typeOrder;
    std::map<std::string, std::vector<int>> ids;
    for (const Fixture* f : rows) {
        // Only a change from the previous row adds a name, so a type whose rows were split by
        // another type would appear twice and fail the comparison below.
        if (typeOrder.empty() || typeOrder.back() != f->typeName)
            typeOrder.push_back(f->typeName);
        ids[f->typeName].push_back(f->fixtureId);
        EXPECT_EQ(f->fixtureIdNumeric, f->fixtureId) << f->name;
    }
    const std::vector<std::string> expectedOrder = {"Blinder 2", "Spiider",      "Megapointe",   "Mac Viper Profile",
                                                    "Q-7",       "Quantum Wash", "Quantum Spot", "Tour Hazer 2"};
    EXPECT_EQ(typeOrder, expectedOrder);
    // The counts add up to 87, the number of fixtures the summary line must give.
    const std::map<std::string, int> counts = {{"Blinder 2", 8},          {"Spiider", 20},    {"Megapointe", 18},
                                               {"Mac Viper Profile", 12}, {"Q-7", 8},         {"Quantum Wash", 14},
                                               {"Quantum Spot", 3},       {"Tour Hazer 2", 4}};
    for (std::size_t t = 0; t < expectedOrder.size(); ++t) {
        const std::string& type = expectedOrder[t];
        std::vector<int> expected(static_cast<std::size_t>(counts.at(type)));
        // Blinder 2 (t = 0) expects 101 to 108, and Tour Hazer 2 (t = 7) expects 801 to 804.
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = static_cast<int>((t + 1) * 100 + 1 + i);
        EXPECT_EQ(ids[type], expected) << type;
    }

    std::map<std::string, int> hoists;
    for (const auto& [uuid, s] : scene.supports)
        ++hoists[s.positionName];
    // Comparing whole maps also fails on a hoist at a position not listed here. The six counts add
    // up to the 18 hoists of the summary.
    EXPECT_EQ(hoists, (std::map<std::string, int>{
                          {"LX1", 4}, {"LX2", 2}, {"LX3", 2}, {"LX4", 2}, {"LX SIDES", 4}, {"SCREEN", 4}}));
    std::map<std::string, float> trussLength;
    // Lengths are summed per position, so the test fixes the total and not how many pieces make it
    // up. Sums of whole millimetres this small are exact in a float, which allows the plain
    // comparison.
    for (const auto& [uuid, t] : scene.trusses)
        trussLength[t.positionName] += t.lengthMm;
    EXPECT_EQ(trussLength, (std::map<std::string, float>{{"LX1", 14000.0f},
                                                         {"LX2", 12000.0f},
                                                         {"LX3", 12000.0f},
                                                         {"LX4", 12000.0f},
                                                         {"LX SIDES", 12000.0f},
                                                         {"SCREEN", 10000.0f}}));

    const RiderTextImporter::ImportSummary summary = GetRiderTextImporter().LastImportSummary();
    ASSERT_FALSE(summary.consoleLines.empty());
    // The truss count comes from the scene because no fixed number of pieces is expected.
    EXPECT_EQ(summary.consoleLines[0], "[INFO] 87 fixtures, " + std::to_string(scene.trusses.size()) +
                                           " trusses, 18 hoists; 0 lines not understood");
    EXPECT_NE(
        std::find(summary.consoleLines.begin(), summary.consoleLines.end(), "[INFO] Also made: 1 screen, 1 pipe."),
        summary.consoleLines.end());
    EXPECT_TRUE(summary.nothingMade.empty());
    EXPECT_TRUE(summary.failure.empty());
}

}  // namespace
