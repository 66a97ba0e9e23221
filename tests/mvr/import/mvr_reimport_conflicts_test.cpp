// An MVR file imported again after the symbol update wrote the plan symbols
// of its fixture type into the type's library copy: the copy is that type's
// file with this application's views, no conflict to ask about; a GDTF in
// the file that really changed is still asked about.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/symbol_store/symbol_apply.h"
#include "gdtf_test_archives.h"
#include "mvr/import/mvr_gdtf_conflicts.h"
#include "mvr_fixture_test_support.h"
#include "symbol_view_samples.h"
#include "tests/mvr/mvr_test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSpot1 = "e0000000-0000-4000-8000-000000000001";
constexpr const char* kSpot2 = "e0000000-0000-4000-8000-000000000002";

// The maker's GDTF of the type: a model with its mesh and the given modes.
std::string SpotGdtf(const std::string& modes) {
    return gdtftest::BuildZip(
        {{"description.xml",
          gdtftest::GdtfDescription("Name=\"Test Spot\" Manufacturer=\"Acme\"",
                                    "<Models><Model Name=\"Main\" File=\"main\"/></Models><DMXModes>" + modes +
                                        "</DMXModes>"),
          true},
         {"models/3ds/main.3ds", "mesh bytes", true}});
}

class ReimportAfterSymbolUpdate : public mvrtest::ImportTest {
protected:
    fs::path WriteShow(const std::string& gdtf, const std::string& name) {
        const std::string children =
            mvrtest::FixtureElement(kSpot1, "Spot 1", "<GDTFSpec>Spot.gdtf</GDTFSpec><GDTFMode>Standard</GDTFMode>") +
            mvrtest::FixtureElement(kSpot2, "Spot 2", "<GDTFSpec>Spot.gdtf</GDTFSpec><GDTFMode>Standard</GDTFMode>");
        return WriteMvr(mvrtest::SceneXml(mvrtest::LayerXml("L", children)), {{"Spot.gdtf", gdtf, false}}, name);
    }
    // Imports as the user does (the question on, the dictionary on),
    // answering any question with its default.
    bool ImportAsked(const fs::path& mvr) {
        reports_.clear();
        ScopedGdtfConflictPrompt prompt([this](const std::vector<GdtfConflict>& rows) {
            asked_.push_back(rows);
            return SelectGdtfConflictSide(rows, false);
        });
        return MvrImporter::ImportFromFile(
            PathToUtf8String(mvr), true, true,
            [this](const MvrImporter::ProgressState& state) { reports_.push_back(state.message); });
    }
    std::size_t Reported(const std::string& message) const {
        return static_cast<std::size_t>(std::count(reports_.begin(), reports_.end(), message));
    }

    mvrtest::DictionaryLibrary library_;
    std::vector<std::vector<GdtfConflict>> asked_;
    std::vector<std::string> reports_;
};

TEST_F(ReimportAfterSymbolUpdate, OwnSymbolViewsAreNoConflictARealChangeIs) {
    const std::string standard = gdtftest::DmxModeXml("Standard", 3);
    const fs::path show = WriteShow(SpotGdtf(standard), "show.mvr");
    ASSERT_TRUE(ImportAsked(show));
    EXPECT_TRUE(asked_.empty());

    // The symbol update after the import: the views go into the scene's
    // copy and, as the library has none yet, into a new library copy with
    // its dictionary entry.
    std::string error;
    SymbolApplyReport report;
    ASSERT_TRUE(ApplySymbolViewsToFixtureGdtf(ConfigManager::Get(), symboltest::FourViews(), kSpot1, error,
                                              {true, true}, &report))
        << error;
    ASSERT_TRUE(library_.UserEntries().contains("Test Spot")) << library_.UserEntries().dump();

    // Imported again: nothing to ask, and the type takes its library copy,
    // whose views the next update finds in place.
    ASSERT_TRUE(ImportAsked(show));
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(Reported("Conflict dialog:show"), 0u);
    for (const char* uuid : {kSpot1, kSpot2}) {
        const Fixture& fixture = Scene().fixtures.at(uuid);
        EXPECT_EQ(fixture.typeName, "Test Spot");
        EXPECT_EQ(fixture.gdtfMode, "Standard");
        FixtureSymbolInspection inspection;
        ASSERT_TRUE(InspectFixtureSymbolViews(fixture, Scene(), inspection, error)) << error;
        EXPECT_TRUE(inspection.hasCorvalumeViews) << fixture.gdtfSpec;
        EXPECT_FALSE(inspection.needsUpdate);
    }

    // A file whose GDTF gained a mode is another file of the type: asked.
    const fs::path changed = WriteShow(SpotGdtf(standard + gdtftest::DmxModeXml("Extended", 9)), "changed.mvr");
    ASSERT_TRUE(ImportAsked(changed));
    ASSERT_EQ(asked_.size(), 1u);
    ASSERT_EQ(asked_[0].size(), 1u);
    EXPECT_EQ(asked_[0][0].typeName, "Test Spot");
    EXPECT_EQ(asked_[0][0].mvrFile, "Spot.gdtf");
    EXPECT_EQ(Reported("Conflict dialog:show"), 1u);
}

}  // namespace
