// Label texts without drawing: word wrapping, support lines in both unit
// systems, hover texts, truss heights and the count settings.
#include <gtest/gtest.h>

#include <string>

#include "core/config/config_manager.h"
#include "core/scene/scene_types.h"
#include "viewer2d/labels/label_texts.h"

namespace {

// Compares the strings built for labels with exact expected texts, and the numeric settings with
// the values they are read as. Nothing is drawn: each test fills a Support, a Fixture or a
// ConfigManager and calls the builder or reader on it. The wrapping cases show that runs of spaces
// collapse, that outer spaces go, and that a text without spaces stays on one line.
TEST(LabelTexts, WordsWrapTwoToALine) {
    const std::pair<const char*, const char*> cases[] = {
        {"Front Wash Left 1", "Front Wash\nLeft 1"},
        {"One two three four five", "One two\nthree four\nfive"},
        {"  Spot   1 ", "Spot 1"},
        {"8f1c2d3e-0000-4000-8000-000000000001", "8f1c2d3e-0000-4000-8000-000000000001"},
        {"", ""},
    };
    for (const auto& [text, wrapped] : cases) {
        EXPECT_EQ(WrapLabelWords(text), wrapped) << text;
    }
}

TEST(LabelTexts, SupportLinesInBothUnitSystems) {
    Support support;
    // Positions are in millimetres: 1500 becomes 1.50 m, or 1500 / 304.8 = 4.92 ft in the imperial
    // texts.
    support.transform.o = {1500.0f, -3250.0f, 6000.0f};
    support.capacityKg = 500.0f;
    support.loadKg = 212.5f;
    const SupportLabelTexts metric = BuildSupportLabelTexts(support, "u-1", UnitSystem::Metric, UnitSystem::Metric);
    // The support has no name yet, so the identifier passed in takes its place; once a name is set
    // below, the name wins.
    EXPECT_EQ(metric.name, "u-1");
    EXPECT_EQ(metric.position, "X: 1.50 m, Y: -3.25 m");
    EXPECT_EQ(metric.capacity, "Capacity: 500.0 kg");
    EXPECT_EQ(metric.load, "Load: 212.5 kg");
    support.name = "Hoist A";
    const SupportLabelTexts imperial =
        BuildSupportLabelTexts(support, "u-1", UnitSystem::Imperial, UnitSystem::Imperial);
    EXPECT_EQ(imperial.name, "Hoist A");
    EXPECT_EQ(imperial.position, "X: 4.92 ft, Y: -10.66 ft");
    // 500 kg times 2.20462 is 1102.31, shown with one decimal.
    EXPECT_EQ(imperial.capacity, "Capacity: 1102.3 lb");
}

TEST(LabelTexts, HoverLabelLinesFollowTheSwitches) {
    Fixture fixture;
    fixture.uuid = "uuid-b";
    fixture.name = "B";
    fixture.fixtureId = 5;
    fixture.address = "2.101";
    EXPECT_EQ(BuildFixtureHoverLabel(fixture, true, true, true), "B\nID: 5\n2.101");
    EXPECT_EQ(BuildFixtureHoverLabel(fixture, false, true, false), "ID: 5");
    EXPECT_EQ(BuildFixtureHoverLabel(fixture, false, false, false), "");
    fixture.name.clear();
    fixture.address.clear();
    // With the name cleared the uuid stands in for it, and an empty address adds no line even
    // though its switch is on.
    EXPECT_EQ(BuildFixtureHoverLabel(fixture, true, false, true), "uuid-b");
    // Zero is printed like any other ID and does not count as missing.
    fixture.fixtureId = 0;
    EXPECT_EQ(BuildFixtureHoverLabel(fixture, false, true, true), "ID: 0");
}

// Millimetres become metres with at most two decimals: 1234 gives 1.23, and 3000 loses its
// decimals and the point. A negative height gives 0.
TEST(LabelTexts, TrussHeightsDropTrailingZeros) {
    EXPECT_EQ(FormatTrussHeightMetres(2500.0f), "2.5");
    EXPECT_EQ(FormatTrussHeightMetres(3000.0f), "3");
    EXPECT_EQ(FormatTrussHeightMetres(6000.0f - 200.0f), "5.8");
    EXPECT_EQ(FormatTrussHeightMetres(5100.0f), "5.1");
    EXPECT_EQ(FormatTrussHeightMetres(-1.0f), "0");
    EXPECT_EQ(FormatTrussHeightMetres(1234.0f), "1.23");
}

TEST(LabelTexts, CountAndCullingSettings) {
    ConfigManager config;
    // Stored floats are rounded to the nearest whole number, so 1.5 gives 2 but 2.49 stays 2.
    const std::pair<float, int> counts[] = {{0.4f, 0}, {0.0f, 0}, {1.5f, 2}, {2.49f, 2}, {250.0f, 250}};
    for (const auto& [stored, expected] : counts) {
        config.SetFloat("label_max_fixtures", stored);
        EXPECT_EQ(GetNonNegativeIntSetting(config, "label_max_fixtures"), expected) << stored;
    }
    // Nothing is stored for culling yet, so these are the defaults.
    CullingSettings culling = ReadCullingSettings(config);
    EXPECT_TRUE(culling.enabled);
    EXPECT_FLOAT_EQ(culling.minPixels3D, 2.0f);
    EXPECT_FLOAT_EQ(culling.minPixels2D, 1.0f);
    config.SetFloat("render_culling_enabled", 0.4f);
    // Zero is a valid minimum and is kept, not replaced by the default of 1. The switch set to 0.4
    // above reads as off.
    config.SetFloat("render_culling_min_pixels_2d", 0.0f);
    culling = ReadCullingSettings(config);
    EXPECT_FALSE(culling.enabled);
    EXPECT_FLOAT_EQ(culling.minPixels2D, 0.0f);
}

}  // namespace
