/*
 * Checks the hash over legend rows and the splitting of a fixture type name into two lines. The
 * hash tests take a base value and then vary one field, the row order or the row count against it.
 * The splitting tests put a stub with fixed character widths in place of real font measuring, so
 * each expected break can be counted by hand.
 */
#include "core/layouts/legend_rows.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/layouts/layout_element_boxes.h"

namespace {

// The fields not set here keep their defaults, which the change list below relies on when it sets
// them to something else.
LegendRow Row(const std::string& type, int count) {
    LegendRow row;
    row.typeName = type;
    row.displayName = type;
    row.count = count;
    row.modelKey = type + ".gdtf";
    return row;
}

TEST(LegendRowsHashTest, EveryFieldAndTheChannelColumnChangeTheHash) {
    const std::vector<LegendRow> rows{Row("Spot", 4), Row("Wash", 2)};
    const std::uint64_t base = ComputeLegendRowsHash(rows, true);
    EXPECT_EQ(ComputeLegendRowsHash(rows, true), base);
    EXPECT_NE(ComputeLegendRowsHash(rows, false), base);

    // The loop below picks out the entry at index 4, so a new entry placed before it means
    // changing that index too.
    const std::vector<std::function<void(LegendRow&)>> changes{
        [](LegendRow& r) { r.typeName = "Spot2"; },
        [](LegendRow& r) { r.displayName = "Custom"; },
        [](LegendRow& r) { r.count = 5; },
        [](LegendRow& r) { r.channelCount = 12; },
        [](LegendRow& r) { r.channelCount = -1; },
        [](LegendRow& r) { r.modelKey = "other"; },
        [](LegendRow& r) { r.colorHex = "#FF0000"; },
        [](LegendRow& r) { r.showBottomSymbol = false; },
        [](LegendRow& r) { r.showFrontSymbol = false; },
        [](LegendRow& r) { r.showSideSymbol = true; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<LegendRow> changed = rows;
        // The second row is the one changed, so a hash that read the first row alone would fail.
        changes[i](changed[1]);
        // An absent channel count hashes as -1, so setting -1 is no change.
        if (i == 4) {
            EXPECT_EQ(ComputeLegendRowsHash(changed, true), base);
        } else {
            EXPECT_NE(ComputeLegendRowsHash(changed, true), base);
        }
    }
    // Order counts, and so does the number of rows.
    EXPECT_NE(ComputeLegendRowsHash({rows[1], rows[0]}, true), base);
    EXPECT_NE(ComputeLegendRowsHash({rows[0]}, true), base);
    EXPECT_NE(ComputeLegendRowsHash({}, true), ComputeLegendRowsHash({}, false));
}

TEST(LegendRowsHashTest, ValuesAreTheSameOnEveryMachine) {
    // Fixed values, so that a change of the byte order or the combining step
    // shows: the seed is the row count, every field is FNV-1a 64.
    EXPECT_EQ(ComputeLegendRowsHash({}, false), 0x4d2576803c058daeULL);
    const std::uint64_t one = ComputeLegendRowsHash({Row("A", 1)}, true);
    EXPECT_EQ(one, ComputeLegendRowsHash({Row("A", 1)}, true));
    // As 32-bit integers, 1 and 256 consist of the same bytes in different places, so a hash blind
    // to byte position would make them equal.
    EXPECT_NE(one, ComputeLegendRowsHash({Row("A", 256)}, true));
}

// Every byte is one unit wide, except that "W" is three.
class StubMeasurer final : public layouts::BoxTextMeasurer {
public:
    layouts::BoxTextExtent Measure(const std::string& text, const layouts::BoxFont&) override {
        return {WidthOf(text), 1.0};
    }
    layouts::BoxLineMetrics Metrics(const layouts::BoxFont&) override { return {1.0, 1.0}; }
    double WidthOf(const std::string& text) {
        ++calls;
        double width = 0.0;
        for (unsigned char c : text) {
            // UTF-8 continuation bytes add no width, so "Têt" measures 3 although it takes four
            // bytes.
            if ((c & 0xC0) == 0x80) {
                continue;
            }
            width += c == 'W' ? 3.0 : 1.0;
        }
        return width;
    }
    int calls = 0;
};

const layouts::BoxFont kFont{10.0, false, false};

TEST(FitLegendTypeTextTest, BreaksAtTheLastFittingBlankElseBetweenCharacters) {
    struct Case {
        std::string text;
        double limit;
        std::string first;
        std::string second;
    };
    // "Moving Head" is 11 wide and fits into 12, while the full name needs 16. Blanks at the break
    // are dropped, as in "ab   cd". "Wide" still places its W of width 3 at a limit of 2, so the
    // first line is not left empty. The second line is not cut: "Fixture Type Name..." is 20 wide.
    const std::vector<Case> cases{
        {"Spot", 10, "Spot", ""},
        {"Spot Beam", 9, "Spot Beam", ""},
        {"Moving Head Spot", 12, "Moving Head", "Spot"},
        {"Moving Head Spot", 8, "Moving", "Head Spot"},
        {"Very Long Fixture Type Name...", 12, "Very Long", "Fixture Type Name..."},
        {"Superlongname", 5, "Super", "longname"},
        {"Wide", 2, "W", "ide"},
        {"ab   cd", 2, "ab", "cd"},
        {"Tête à tête", 6, "Tête à", "tête"},
        {"Têteàtête", 3, "Têt", "eàtête"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StubMeasurer measurer;
        const auto [first, second] = layouts::FitLegendTypeText(measurer, c.text, kFont, c.limit, 0.0, 1.0);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

TEST(FitLegendTypeTextTest, FallsBackToThePixelWidthAndGivesNothingWithoutRoom) {
    StubMeasurer measurer;
    // No point width: 16 pixels at 2 pixels per point is 8 points.
    EXPECT_EQ(layouts::FitLegendTypeText(measurer, "Moving Head Spot", kFont, 0.0, 16.0, 2.0),
              (std::pair<std::string, std::string>{"Moving", "Head Spot"}));
    // With 0.4 points there is no room at all, unlike the limit of 2 above that still places one
    // character.
    EXPECT_EQ(layouts::FitLegendTypeText(measurer, "Spot", kFont, -1.0, 0.4, 1.0),
              (std::pair<std::string, std::string>{}));
    // A scale of zero gives no usable width in points.
    EXPECT_EQ(layouts::FitLegendTypeText(measurer, "Spot", kFont, 0.0, 10.0, 0.0),
              (std::pair<std::string, std::string>{}));
    EXPECT_EQ(layouts::FitLegendTypeText(measurer, "", kFont, 5.0, 0.0, 1.0), (std::pair<std::string, std::string>{}));
}

}  // namespace
