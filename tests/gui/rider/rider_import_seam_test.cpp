// The rider commands reach the rider import through the importer interface:
// the installed core importer adds to the open scene and reports its stages;
// the least form imports nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/config_manager.h"
#include "gui/rider/rider_importer_text.h"
#include "gui/seams/rider_text_importer.h"

// Sends one-line riders through the importer interface, first with no importer installed and then
// with the core one. The first import must fail and leave the scene empty; the second must add two
// trusses, report six stages and form one undo step. The importer and the ConfigManager outlive
// the test, so both are reset at its start and its end.
TEST(RiderImportSeam, TheInstalledImporterImportsThroughTheCore) {
    ConfigManager& config = ConfigManager::Get();
    config.GetScene().Clear();
    config.ClearHistory();
    SetRiderTextImporter(nullptr);
    EXPECT_FALSE(GetRiderTextImporter().ImportRiderText("1 truss 40x40 3m para LX1", {}));
    EXPECT_TRUE(config.GetScene().trusses.empty());

    InstallCoreRiderTextImporter();
    std::vector<std::string> stages;
    EXPECT_TRUE(GetRiderTextImporter().ImportRiderText(
        "2 truss 40x40 3m para LX", [&](const std::string& message, int current, int total) {
            EXPECT_EQ(total, 6);
            // Repeated reports of one stage are stored once: with one message held, current 1 is
            // skipped and current 2 is added.
            if (stages.empty() || current != static_cast<int>(stages.size()))
                stages.push_back(message);
        }));
    EXPECT_EQ(stages, (std::vector<std::string>{"Filtering text...", "Parsing lines...", "Resolving rigging data...",
                                                "Placing imported scene objects...", "Assigning fixture identities...",
                                                "Completed."}));
    EXPECT_EQ(config.GetScene().trusses.size(), 2u);
    EXPECT_FALSE(GetRiderTextImporter().ImportRiderFile("/nonexistent/rider.txt", {}));
    // A single undo empties the scene, so the failed file import just before has left no step of
    // its own.
    EXPECT_EQ(config.Undo(), "import rider");
    EXPECT_TRUE(config.GetScene().trusses.empty());
    SetRiderTextImporter(nullptr);
    config.ClearHistory();
}
