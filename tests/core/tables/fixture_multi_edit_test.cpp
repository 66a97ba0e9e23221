// What a right-click edit of the fixtures table writes: range expressions,
// running numbers, interpolation, increments, numbered names, the messages
// of bad input and the spread by fixture type; and the patch helper of the
// viewers.

#include <gtest/gtest.h>

#include <map>

#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/tables/fixture_multi_edit.h"
#include "core/tables/fixture_patch.h"
#include "core/tables/fixture_table_rows.h"
#include "core/tables/thru_range.h"

namespace {

using namespace fixture_table;

// The value texts of the fixtures table as its range reader splits them.
TEST(FixtureRangeTexts, KeywordsAndTokens) {
    struct Case {
        const char* text;
        // The keyword itself is not a token. A "t" splits only when it stands as the keyword, as
        // in "5t10"; the word "test" stays whole.
        std::vector<std::string> tokens;
        bool hasThru;
        // True only when nothing but blanks follows the keyword: "5 thru" is an open range, while
        // "thru 5" has the keyword without ending in it.
        bool endsWithThru;
    };
    const Case cases[] = {
        {"5 thru 10", {"5", "10"}, true, false},
        {"5thru10", {"5", "10"}, true, false},
        {"5 t 10", {"5", "10"}, true, false},
        {"5t10", {"5", "10"}, true, false},
        {"5 10", {"5", "10"}, false, false},
        {"5 THRU 10", {"5", "10"}, true, false},
        {"5 thru", {"5"}, true, true},
        {"5 thru   ", {"5"}, true, true},
        {"thru 5", {"5"}, true, false},
        {"test", {"test"}, false, false},
        {"-2t.5", {"-2", ".5"}, true, false},
        {"a\\ b c", {"a b", "c"}, false, false},
        // A backslash keeps only a blank: before anything else it stays.
        {"a\\b 5", {"a\\b", "5"}, false, false},
        {"", {}, false, false},
    };
    for (const Case& c : cases) {
        // Adds the text of the case to any failure message below.
        SCOPED_TRACE(c.text);
        const RangeExpression range = ParseRangeExpression(c.text);
        EXPECT_EQ(range.tokens, c.tokens);
        EXPECT_EQ(range.hasThru, c.hasThru);
        EXPECT_EQ(range.endsWithThru, c.endsWithThru);
    }
}

TEST(FixtureSelectionOrder, KeepsEarlierPicksFirst) {
    // The first list holds the rows now selected in table order, the second the order remembered
    // so far, which wins for rows in both.
    EXPECT_EQ(MergeSelectionOrder({0, 1, 2}, {1, 0, 2}), (std::vector<int>{1, 0, 2}));
    // A row no longer selected drops out; a new one follows in row order.
    EXPECT_EQ(MergeSelectionOrder({0, 2, 3}, {2, 1}), (std::vector<int>{2, 0, 3}));
    // With nothing remembered, the table order is used.
    EXPECT_EQ(MergeSelectionOrder({4}, {}), (std::vector<int>{4}));
}

// Three rows 0, 1, 2 selected as 1, 0, 2.
struct PromptCase {
    const char* label;
    int column;
    // Kept exactly as typed, because a trailing blank changes the meaning for whole numbers: "101
    // " counts up and "101" repeats.
    std::string entered;
    // Rows without an entry read as empty text.
    std::map<int, std::string> cells;  // current texts
    // When this is not empty, the edit must write nothing at all, and expected is not looked at.
    std::string error;
    std::map<int, std::string> expected;
};

TEST(TextPromptEdit, NumbersRangesIncrementsAndErrors) {
    // Angle cells carry this sign, so an edit has to read past it and put it back.
    const std::string deg = kDegreeSignUtf8;
    // Ranges divide the span by the number of rows less one: "1 thru 10" over three rows gives 1,
    // 5.5 and 10, and the whole number column cuts 5.5 to 5. An increment on a cell that is not a
    // number, such as "abc", starts from 0.
    const PromptCase cases[] = {
        {"id with blank numbers in selection order", kFixtureId, "101 ", {}, "", {{1, "101"}, {0, "102"}, {2, "103"}}},
        {"id without blank is the same for all", kFixtureId, "101", {}, "", {{0, "101"}, {1, "101"}, {2, "101"}}},
        {"id range interpolates in selection order", kFixtureId, "1 thru 9", {}, "", {{1, "1"}, {0, "5"}, {2, "9"}}},
        {"id range truncates", kFixtureId, "1 thru 10", {}, "", {{1, "1"}, {0, "5"}, {2, "10"}}},
        {"id open range numbers", kFixtureId, "7 thru", {}, "", {{1, "7"}, {0, "8"}, {2, "9"}}},
        {"pos x interpolates in table order", kPosX, "0 thru 3", {}, "", {{0, "0.000"}, {1, "1.500"}, {2, "3.000"}}},
        {"pos x trailing blank does not number", kPosX, "2 ", {}, "", {{0, "2.000"}, {1, "2.000"}, {2, "2.000"}}},
        {"pos z increment",
         kPosZ,
         "++0.5",
         {{0, "2.000"}, {1, "abc"}, {2, "-1.000"}},
         "",
         {{0, "2.500"}, {1, "0.500"}, {2, "-0.500"}}},
        {"yaw decrement",
         kYaw,
         "--90",
         {{0, "45.0" + deg}, {1, "0.0" + deg}, {2, "90.0" + deg}},
         "",
         {{0, "-45.0" + deg}, {1, "-90.0" + deg}, {2, "0.0" + deg}}},
        {"power has no increments", kPower, "++10", {}, "Invalid value", {}},
        {"universe text", kUniverse, "abc", {}, "Invalid value", {}},
        {"universe three numbers", kUniverse, "1 2 3", {}, "Invalid numeric value", {}},
        {"universe leading thru", kUniverse, "thru 3", {}, "Invalid numeric value", {}},
        {"universe empty", kUniverse, "  ", {}, "Invalid numeric value", {}},
        {"universe decimal", kUniverse, "1.5", {}, "Invalid value", {}},
        {"weight second token bad", kWeight, "1 thru x", {}, "Invalid value", {}},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Rows are passed twice, in table order and in selection order, since the column decides
        // which of them numbers follow. The callback supplies the current cell text.
        const MultiEditOutcome outcome = ComputeTextPromptEdit(c.column, c.entered, {0, 1, 2}, {1, 0, 2}, [&](int row) {
            const auto it = c.cells.find(row);
            return it == c.cells.end() ? std::string() : it->second;
        });
        EXPECT_EQ(outcome.error, c.error);
        if (!c.error.empty()) {
            EXPECT_TRUE(outcome.writes.empty());
            continue;
        }
        // The map drops the order of the writes, so that order is checked on its own below.
        const std::map<int, std::string> writes(outcome.writes.begin(), outcome.writes.end());
        EXPECT_EQ(writes, c.expected);
        // Integer columns follow the selection order, decimals the table order.
        if (c.column == kFixtureId)
            EXPECT_EQ(outcome.writes.front().first, 1);
        if (c.column == kPosX)
            EXPECT_EQ(outcome.writes.front().first, 0);
    }
}

TEST(TextPromptEdit, OneRowTakesTheFirstNumber) {
    const MultiEditOutcome outcome =
        ComputeTextPromptEdit(kFixtureId, "1 thru 9", {4}, {4}, [](int) { return std::string(); });
    ASSERT_EQ(outcome.writes.size(), 1u);
    EXPECT_EQ(outcome.writes[0], (std::pair<int, std::string>{4, "1"}));
}

TEST(TextPromptEdit, NamesAreNumberedInSelectionOrder) {
    const std::vector<int> rows{0, 1, 2, 3};
    // Differs from the table order so that numbering by row would be noticed: row 2 gets 7, row 0
    // gets 8, row 3 gets 9 and row 1 gets 10.
    const std::vector<int> ordered{2, 0, 3, 1};
    auto none = [](int) { return std::string(); };
    const MultiEditOutcome numbered = ComputeTextPromptEdit(kName, "Wash 7", rows, ordered, none);
    EXPECT_EQ(numbered.writes,
              (std::vector<std::pair<int, std::string>>{{2, "Wash 7"}, {0, "Wash 8"}, {3, "Wash 9"}, {1, "Wash 10"}}));
    // No blank stands before the 7, so it is part of the name and does not count up. The blanks
    // around the name are removed.
    const MultiEditOutcome plain = ComputeTextPromptEdit(kName, " Wash7 ", rows, ordered, none);
    for (const auto& [row, text] : plain.writes)
        EXPECT_EQ(text, "Wash7");
    EXPECT_EQ(plain.writes.size(), 4u);
    // One row keeps the whole name; other text columns never number.
    EXPECT_EQ(ComputeTextPromptEdit(kName, "Wash 7", {0}, {0}, none).writes[0].second, "Wash 7");
    EXPECT_EQ(ComputeTextPromptEdit(kHangPos, "Truss 1", {0, 1}, {0, 1}, none).writes[1].second, "Truss 1");
}

TEST(TextPromptEdit, SpreadByTypeTakesTheLastRowOfEachType) {
    const std::vector<std::string> types{"A", "B", "A", "C", "B"};
    const std::vector<std::string> values{"1", "2", "3", "4", "5"};
    // Rows 0 and 2 share type A, and row 2 comes last, so "3" goes to both. Row 1 gives "2" to the
    // other B in row 4, which was not edited. Type C in row 3 has no edited row and gets no write.
    const auto writes = SpreadValueByType(
        {0, 2, 1}, 5, [&](int row) { return types[row]; }, [&](int row) { return values[row]; });
    EXPECT_EQ(writes, (std::vector<std::pair<int, std::string>>{{0, "3"}, {1, "2"}, {2, "3"}, {4, "2"}}));
    EXPECT_TRUE(SpreadsByType(kWeight));
    EXPECT_TRUE(SpreadsByType(kCategory));
    EXPECT_FALSE(SpreadsByType(kLayer));
}

// Each test starts with one stored fixture, an empty history and a saved state, so any undo step
// or unsaved mark seen later comes from the patch itself.
class FixturePatchTest : public ::testing::Test {
protected:
    ConfigManager config;
    void SetUp() override {
        Fixture fixture;
        fixture.uuid = "F";
        fixture.name = "Spot";
        fixture.fixtureId = 7;
        fixture.address = "3.101";
        config.GetScene().fixtures["F"] = fixture;
        config.ClearHistory();
        config.MarkSaved();
    }
    // Looks the fixture up on each call, so checks after an undo read the scene as it then stands.
    const Fixture& Stored() { return config.GetScene().fixtures.at("F"); }
};

TEST_F(FixturePatchTest, UnchangedValuesRecordNothing) {
    std::vector<std::string> lines;
    console_sink::ScopedHandler record([&](const std::string& line) { lines.push_back(line); });
    // The same id, universe and channel as the stored 7 and "3.101".
    EXPECT_FALSE(ApplyFixturePatch(config, "F", 7, 3, 101));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(config.CanUndo());
    EXPECT_FALSE(config.IsDirty());
    // An unknown uuid is reported as no change.
    EXPECT_FALSE(ApplyFixturePatch(config, "missing", 1, 1, 1));
}

// Id and address change together, so a single undo must bring back both.
TEST_F(FixturePatchTest, ChangesAreOneUndoableStep) {
    struct Case {
        int id, universe, channel;
        std::string address;
        std::string consoleLine;  // what the console is told
    };
    // A channel past 512 moves on to a later universe and starts there at channel 1: 600 in
    // universe 1 becomes 2.1, not 2.88, and 1025 lies past two full universes and becomes 3.1. A
    // negative id is stored as given.
    const Case cases[] = {
        {7, 1, 0, "", "Patched fixture Spot: fixture id 7, address cleared"},  // channel 0 clears the address
        {7, 0, 5, "", "Patched fixture Spot: fixture id 7, address cleared"},  // so does universe 0
        // wrapped by the one channel rule, as the table's address editor does
        {7, 1, 600, "2.1", "Patched fixture Spot: fixture id 7, address 2.1"},
        {7, 1, 1025, "3.1", "Patched fixture Spot: fixture id 7, address 3.1"},
        {-5, 3, 101, "3.101", "Patched fixture Spot: fixture id -5, address 3.101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " " + std::to_string(c.channel));
        // Runs again for each case to restore the fixture, the history and the saved state that
        // the previous case changed.
        SetUp();
        // Declared before the handler so that it outlives it; the handler writes into this list
        // until the end of the round.
        std::vector<std::string> lines;
        console_sink::ScopedHandler record([&](const std::string& line) { lines.push_back(line); });
        ASSERT_TRUE(ApplyFixturePatch(config, "F", c.id, c.universe, c.channel));
        EXPECT_EQ(lines, std::vector<std::string>{c.consoleLine});
        EXPECT_EQ(Stored().fixtureId, c.id);
        EXPECT_EQ(Stored().address, c.address);
        EXPECT_TRUE(config.IsDirty());
        EXPECT_EQ(config.GetHistory().UndoCount(), 1u);
        // Undo returns the label of the step it takes back.
        EXPECT_EQ(config.Undo(), "edit fixture");
        EXPECT_EQ(Stored().address, "3.101");
        EXPECT_EQ(Stored().fixtureId, 7);
    }
}

}  // namespace
