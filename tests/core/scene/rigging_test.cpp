/*
 * Checks how scene weights become position totals and how those totals become hoist loads.
 * ComputeRoundedPositionTotals sums the item weights and extra weights of a position into one
 * rounded figure, and ComputeHoistLoadShares then spreads such a figure over the hoists of that
 * position, either by a percentage row from FindHoistLoadShares or in equal parts. The sharing
 * tests build a scene from plan positions, run the sharing and read loadKg back from the same
 * scene. The last two tests cover the JSON text that stores extra weights with their source, and
 * how its reader copes with damaged input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/scene/rigging.h"
#include "core/scene/scene_types.h"

namespace {

struct HoistSpot {
    float x;
    float y;
};

// A scene with one position "LX1" holding the given hoists (UUIDs "h0",
// "h1", ... in the order given) and no other weight.
MvrScene SceneWithHoists(const std::vector<HoistSpot>& spots) {
    MvrScene scene;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        Support s;
        s.uuid = "h" + std::to_string(i);
        s.positionName = "LX1";
        // A negative load can't come out of sharing a positive total, so a hoist that still holds
        // -1 was not touched.
        s.loadKg = -1.0f;
        // The hoists share one height, so only x and y decide whether they count as standing in
        // line.
        s.transform.o = {spots[i].x, spots[i].y, 5000.0f};
        scene.supports[s.uuid] = s;
    }
    return scene;
}

// Only "h0" is listed, yet the loads of all hoists are read back, so the result depends on the
// sharing reaching every hoist of the position. The loads come back in the order of the spots, not
// in the order along the line.
std::vector<float> LoadsAfterSharing(const std::vector<HoistSpot>& spots, float total) {
    MvrScene scene = SceneWithHoists(spots);
    ComputeHoistLoadShares(scene, {"h0"}, {{"LX1", total}});
    std::vector<float> loads;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        loads.push_back(scene.supports.at("h" + std::to_string(i)).loadKg);
    }
    return loads;
}

std::vector<HoistSpot> Line(int count, float spacing, float angleDeg, float x0 = 0, float y0 = 0) {
    // The angle is turned into radians and the points are worked out in double, then narrowed once
    // to float. Slanted lines therefore carry only float rounding, which the in-line check has to
    // tolerate.
    const double a = angleDeg * std::numbers::pi / 180.0;
    std::vector<HoistSpot> spots;
    for (int i = 0; i < count; ++i) {
        spots.push_back(
            {static_cast<float>(x0 + i * spacing * std::cos(a)), static_cast<float>(y0 + i * spacing * std::sin(a))});
    }
    return spots;
}

// The spots as they come back from the six-digit text form of a scene file.
std::vector<HoistSpot> ThroughSceneText(std::vector<HoistSpot> spots) {
    for (auto& spot : spots) {
        // Only the offset is carried through the text; the axes keep their defaults and the height
        // is 0.
        Matrix m;
        m.o = {spot.x, spot.y, 0.0f};
        Matrix back;
        EXPECT_TRUE(ParseMatrixText(MatrixToString(m), back));
        spot = {back.o[0], back.o[1]};
    }
    return spots;
}

}  // namespace

TEST(RiggingTotals, RoundsUpFivePercentToMultiplesOfFive) {
    // The sum grows by 5 percent and then goes up to the next multiple of 5: 101 gives 106.05 and
    // so 110, 95.2 gives 99.96 and so 100, and 250 gives 262.5 and so 265. A negative sum ends at
    // 0.
    const std::vector<std::pair<float, float>> cases = {
        {100.0f, 105.0f}, {101.0f, 110.0f}, {95.2f, 100.0f}, {250.0f, 265.0f}, {0.0f, 0.0f}, {-20.0f, 0.0f},
    };
    for (const auto& [raw, rounded] : cases) {
        MvrScene scene;
        scene.fixtures["f"].weightKg = raw;
        scene.fixtures["f"].positionName = "LX1";
        const auto totals = ComputeRoundedPositionTotals(scene, {});
        // The position must have an entry even when its total is 0. The assertion also stops the
        // test before at() could throw.
        ASSERT_EQ(totals.count("LX1"), 1u);
        EXPECT_EQ(totals.at("LX1"), rounded) << raw;
    }
}

TEST(RiggingTotals, SumsItemsAndExtrasPerPositionKey) {
    MvrScene scene;
    scene.fixtures["f1"] = Fixture{};
    scene.fixtures["f1"].positionName = "LX1";
    scene.fixtures["f1"].weightKg = 30.0f;
    scene.trusses["t1"].positionName = "LX1";
    scene.trusses["t1"].weightKg = 50.0f;
    // A hoist's own weight counts too: 30 + 50 + 20 makes 100, and 5 percent more makes 105.
    scene.supports["s1"].positionName = "LX1";
    scene.supports["s1"].weightKg = 20.0f;
    scene.fixtures["f2"].weightKg = 10.0f;     // no position
    scene.trusses["t2"].positionName = "lx1";  // other key: case-sensitive
    scene.trusses["t2"].weightKg = 0.0f;

    // Extras merge into the same keys as the items. The empty key lands under "Unassigned", and
    // "LX2" gets an entry from its extra weight alone, with the negative sum raised to 0.
    const auto totals = ComputeRoundedPositionTotals(scene, {{"", 90.0f}, {"LX2", -5.0f}});
    EXPECT_EQ(totals.at("LX1"), 105.0f);
    EXPECT_EQ(totals.at("Unassigned"), 105.0f);  // 10 + 90 stored under ""
    EXPECT_EQ(totals.at("lx1"), 0.0f);           // weightless items create their entry
    EXPECT_EQ(totals.at("LX2"), 0.0f);
    EXPECT_EQ(totals.size(), 4u);
}

TEST(RiggingShares, TableAndFallbacks) {
    struct Case {
        const char* what;
        std::vector<HoistSpot> spots;
        float total;
        std::vector<float> loads;
    };
    // Each load is rounded up to a multiple of 5 by itself, so the loads can add up to more than
    // the total: two hoists at 105 carry 52.5 each, shown as 55. Three in line take 19, 62 and 19
    // percent, so 105 gives 19.95, 65.1 and 19.95, shown as 20, 70 and 20. Hoists off the line, or
    // too many for a row, share equally: 1000 / 9 is about 111.1, shown as 115.
    const std::vector<Case> cases = {
        {"1 hoist", Line(1, 2000, 0), 105, {105}},
        {"2 hoists", Line(2, 2000, 0), 105, {55, 55}},
        {"3 in line", Line(3, 2000, 0), 105, {20, 70, 20}},
        {"4 in line", Line(4, 2000, 0), 105, {15, 40, 40, 15}},
        {"3 off the line", {{0, 0}, {2000, 0}, {1000, 1500}}, 105, {35, 35, 35}},
        {"3 in line, 1000 kg", Line(3, 2000, 90), 1000, {190, 620, 190}},
        {"9 hoists, no row", Line(9, 1000, 0), 1000, std::vector<float>(9, 115)},
        {"order along the line, not in the map", {{4000, 0}, {0, 0}, {6000, 0}, {2000, 0}}, 105, {40, 15, 15, 40}},
        {"all at one spot", {{10, 10}, {10, 10}, {10, 10}}, 105, {20, 70, 20}},
        // In line along lines that are not parallel to an axis: the middle
        // hoists carry more, as on an axis-aligned line.
        {"4 in line at 30 degrees", Line(4, 2000, 30, 731.3f, -412.7f), 105, {15, 40, 40, 15}},
        {"5 in line at 55 degrees", Line(5, 2000, 55, 2193.9f, -1238.1f), 1000, {100, 280, 240, 280, 100}},
        {"4 in line at 30 degrees, read from scene text",
         ThroughSceneText(Line(4, 2000, 30, 12345.6f, 7890.1f)),
         105,
         {15, 40, 40, 15}},
        {"3 at 30 degrees, middle 50 mm off",
         {Line(3, 2000, 30)[0], {Line(3, 2000, 30)[1].x, Line(3, 2000, 30)[1].y + 50}, Line(3, 2000, 30)[2]},
         105,
         {35, 35, 35}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadsAfterSharing(c.spots, c.total), c.loads) << c.what;
    }
}

TEST(RiggingShares, OnlyListedPositionsWithPositiveTotalsChange) {
    // Both hoists start at -1, which lets the checks below tell a skipped position from a
    // recomputed one.
    MvrScene scene = SceneWithHoists(Line(2, 2000, 0));
    scene.supports["other"].positionName = "LX2";
    scene.supports["other"].loadKg = 7.0f;

    // Zero total and missing total keep the previous loads.
    ComputeHoistLoadShares(scene, {"h1"}, {{"LX1", 0.0f}});
    EXPECT_EQ(scene.supports.at("h0").loadKg, -1.0f);
    ComputeHoistLoadShares(scene, {"h1"}, {{"LX2", 50.0f}});
    EXPECT_EQ(scene.supports.at("h0").loadKg, -1.0f);
    // A UUID that names no support changes nothing.
    ComputeHoistLoadShares(scene, {"f1", "nothing"}, {{"LX1", 100.0f}, {"LX2", 50.0f}});
    EXPECT_EQ(scene.supports.at("h0").loadKg, -1.0f);
    EXPECT_EQ(scene.supports.at("other").loadKg, 7.0f);

    // Listing one hoist recomputes every hoist of its position, no others.
    ComputeHoistLoadShares(scene, {"h1"}, {{"LX1", 100.0f}, {"LX2", 50.0f}});
    // 100 shared by two is 50 each, already a multiple of 5, so no rounding shows here.
    EXPECT_EQ(scene.supports.at("h0").loadKg, 50.0f);
    EXPECT_EQ(scene.supports.at("h1").loadKg, 50.0f);
    // "LX2" has a positive total here, but no listed UUID belongs to it, so a total alone is not
    // enough to change a load.
    EXPECT_EQ(scene.supports.at("other").loadKg, 7.0f);

    EXPECT_EQ(CollectHoistsAtPosition(scene, "LX1").size(), 2u);
    EXPECT_TRUE(CollectHoistsAtPosition(scene, "Unassigned").empty());
}

TEST(RiggingShares, ShareTableRows) {
    // Rows exist for 2 to 8 hoists. Outside that range the caller gets a null pointer and must
    // have its own answer, as the cases for 1 and 9 hoists above show.
    EXPECT_EQ(FindHoistLoadShares(1), nullptr);
    EXPECT_EQ(FindHoistLoadShares(9), nullptr);
    for (int n = 2; n <= 8; ++n) {
        const auto* row = FindHoistLoadShares(n);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->size(), static_cast<std::size_t>(n));
        int sum = 0;
        for (int k = 0; k < n; ++k) {
            sum += (*row)[k];
            // A row reads the same from both ends, so it doesn't matter from which end of the line
            // the hoists are counted.
            EXPECT_EQ((*row)[k], (*row)[n - 1 - k]);
        }
        // The entries are whole percentages, and a sum of 100 means that a row hands out the full
        // total before rounding.
        EXPECT_EQ(sum, 100);
    }
}

TEST(RiggingExtraWeights, TextForm) {
    PositionExtraWeights weights;
    EXPECT_EQ(SerializePositionExtraWeights(weights), "{}");
    weights["LX1"] = {25.0f, PositionExtraWeightSource::Manual};
    weights["B\xC3\xBChne"] = {12.3f, PositionExtraWeightSource::AutoUnvalidated};
    weights[""] = {-2.5f, PositionExtraWeightSource::Manual};
    const std::string text = SerializePositionExtraWeights(weights);
    // Keys come out in byte order with the empty key first. The float 12.3 is widened to double
    // before it is written, hence 12.300000190734863, which narrows back to the same float when
    // read.
    EXPECT_EQ(text, "{\"\":{\"source\":\"manual\",\"valueKg\":-2.5},"
                    "\"B\xC3\xBChne\":{\"source\":\"auto_unvalidated\",\"valueKg\":12.300000190734863},"
                    "\"LX1\":{\"source\":\"manual\",\"valueKg\":25.0}}");
    EXPECT_EQ(ParsePositionExtraWeights(text), weights);

    const auto kg = PositionExtraWeightsToKg(weights);
    // The plain kilogram map drops the source but keeps the sign; negative sums are raised to 0
    // only in the totals.
    EXPECT_EQ(kg.at(""), -2.5f);
    EXPECT_EQ(kg.at("LX1"), 25.0f);
}

TEST(RiggingExtraWeights, LenientReading) {
    // An absent text, an empty one, broken JSON and valid JSON that is not an object all read as
    // no extra weights instead of raising an error.
    for (const std::optional<std::string>& bad :
         std::vector<std::optional<std::string>>{std::nullopt, std::string(), std::string("not json"),
                                                 std::string("[1,2]"), std::string("{\"a\":"), std::string("42")}) {
        EXPECT_TRUE(ParsePositionExtraWeights(bad).empty()) << bad.value_or("<absent>");
    }
    const auto weights = ParsePositionExtraWeights(
        std::string("{\"num\":5,\"missing\":{},\"str\":{\"valueKg\":\"7\",\"source\":\"auto_unvalidated\"},"
                    "\"int\":{\"valueKg\":3,\"source\":\"AUTO_UNVALIDATED\"},\" pad \":{\"valueKg\":1.5,"
                    "\"source\":7},\"huge\":{\"valueKg\":1e300}}"));
    // An entry that is not an object is dropped, while an object with missing or mistyped fields
    // stays and gets defaults field by field.
    EXPECT_EQ(weights.count("num"), 0u);
    EXPECT_EQ(weights.at("missing"), (PositionExtraWeight{0.0f, PositionExtraWeightSource::Manual}));
    // The text "7" is not taken as a number, so the weight falls back to 0, yet the valid source
    // beside it is still read.
    EXPECT_EQ(weights.at("str"), (PositionExtraWeight{0.0f, PositionExtraWeightSource::AutoUnvalidated}));
    // Source names are case-sensitive, so the upper-case spelling falls back to Manual.
    EXPECT_EQ(weights.at("int"), (PositionExtraWeight{3.0f, PositionExtraWeightSource::Manual}));
    EXPECT_EQ(weights.at(" pad ").weightKg, 1.5f);
    // 1e300 is beyond the range of float, and a plain narrowing could give infinity, which would
    // spoil every sum it entered. The test asks only for a finite value.
    EXPECT_TRUE(std::isfinite(weights.at("huge").weightKg));
}
