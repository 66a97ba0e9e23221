// A category typed in the fixtures table reaches the real fixtures
// dictionary of a temporary library once, and an untouched apply leaves the
// dictionary file alone.

#include <gtest/gtest.h>

#include "core/dictionaries/fixture_dictionary.h"
#include "tests/core/dictionaries/dictionary_test_library.h"
#include "tests/core/tables/fixture_table_test_support.h"

namespace {

using namespace fixture_table;

// Drives the edit service against a real dictionary file: one fixture gets a typed category, the
// other a typed name, and the outcome is read back with LoadFixturesDictionary. The file's bytes
// are kept after the first apply and compared after a second one on freshly filled rows.
class FixtureTableDictionaryTest : public dictionarytest::DictionaryLibraryTest {};

TEST_F(FixtureTableDictionaryTest, TypedCategoryIsRecordedForTheType) {
    // No categoryWriter is set, so RecordingAdapter passes the category on to
    // ISceneAdapter::RecordFixtureCategory.
    tabletest::RecordingAdapter adapter;
    Fixture fixture = tabletest::MakeFixture("F", "Wash 1", 1);
    fixture.typeName = "Wash Type";
    fixture.gdtfSpec = (dir / "wash.gdtf").string();
    adapter.scene.fixtures["F"] = fixture;
    Fixture other = tabletest::MakeFixture("G", "Spot 1", 2);
    other.typeName = "Spot Type";
    adapter.scene.fixtures["G"] = other;
    tabletest::SceneRows rows;
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    rows.Type("F", kCategory, "wash");
    rows.Type("G", kName, "Spot 9");
    rows.Record("F").categoryByHand = true;
    FixtureTableEditService::ApplyRows(adapter, rows, false);
    const auto dictionary = LoadFixturesDictionary();
    ASSERT_TRUE(dictionary.has_value());
    ASSERT_EQ(dictionary->count("Wash Type"), 1u);
    EXPECT_EQ(dictionary->at("Wash Type").category, "Wash");
    // The other row was edited too, but neither its category cell nor its by-hand mark was
    // touched.
    EXPECT_EQ(dictionary->count("Spot Type"), 0u);
    const std::string written = testsupport::ReadFileBytes(UserFixturesPath());

    // Refilling replaces the record marked by hand and makes the cells match the stored values
    // again.
    rows.Fill(adapter.scene, UnitSystem::Metric, UnitSystem::Metric);
    FixtureTableEditService::ApplyRows(adapter, rows, false);
    EXPECT_EQ(testsupport::ReadFileBytes(UserFixturesPath()), written);
    EXPECT_EQ(adapter.undoSteps.size(), 1u);
}

}  // namespace
