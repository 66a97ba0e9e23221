// Natural text orders of table rows: expected pairs, and both orders being
// consistent (transitive, one result for every shuffle).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/base/natural_order.h"

namespace {

// The texts mix numbers at the end, a number followed by a letter, no number and an empty text. No
// text occurs twice, so a total order allows exactly one sorted result.
const std::vector<std::string> kMixed = {"X 9", "X 10", "X 1x", "Spot 9", "Spot 10", "Spot 10a", "Spot", ""};

TEST(NaturalOrder, TrailingNumberOrder) {
    // Only digits at the very end count as a number, so "Spot 10.gdtf" comes before "Spot 9.gdtf"
    // by plain text. Equal values still need an order: "Spot 1" is before "Spot 01". The two long
    // numbers exceed LLONG_MAX, where the split value stops, so something beyond that value has to
    // tell them apart.
    const std::pair<const char*, const char*> less[] = {
        {"Spot 9", "Spot 10"},
        {"Spot 1", "Spot 01"},
        {"Spot 10.gdtf", "Spot 9.gdtf"},
        {"Spot 9", "Spot 10a"},
        {"X 9", "X 10"},
        {"X 10", "X 1x"},
        {"", "A"},
        {"Spot", "Spot 1"},
        {"a99999999999999999998", "a99999999999999999999"},
    };
    for (const auto& [a, b] : less) {
        EXPECT_TRUE(NaturalLess(a, b)) << a << " < " << b;
        EXPECT_FALSE(NaturalLess(b, a)) << b << " !< " << a;
    }
    EXPECT_FALSE(NaturalLess("Spot 3", "Spot 3"));
    // The leading zero belongs to the number and not to the prefix, which ends after the blank.
    const TrailingNumber split = SplitTrailingNumber("Spot 012");
    EXPECT_EQ(split.prefix, "Spot ");
    EXPECT_EQ(split.number, 12);
    EXPECT_EQ(SplitTrailingNumber("Spot").number, 0);
    EXPECT_EQ(SplitTrailingNumber("n99999999999999999999").number, LLONG_MAX);
}

TEST(NaturalOrder, NameOrder) {
    // Unlike NaturalLess, this order puts "Spot 01" before "Spot 1", so the two can't be swapped
    // for each other.
    const std::pair<const char*, const char*> less[] = {
        {"Spot 1", "Spot 2"},  {"Spot 2", "Spot 10"}, {"Spot", "Spot 3"},   {"Spot 9", "Spot 10a"},
        {"Spot -2", "Spot 1"}, {"Spot 01", "Spot 1"}, {"Spot 2", "Wash 1"}, {"", "Spot"},
    };
    for (const auto& [a, b] : less) {
        EXPECT_LT(CompareNaturalNames(a, b), 0) << a << " < " << b;
        EXPECT_GT(CompareNaturalNames(b, a), 0) << b << " > " << a;
    }
    EXPECT_EQ(CompareNaturalNames("Spot 7", "Spot 7"), 0);
}

// Checks what std::sort demands of a comparison, over every pair and triple of kMixed, and
// additionally that different texts are never equivalent. Without the latter, the sorted result
// could depend on the starting order.
template <typename Less>
void ExpectConsistent(const Less& less, const char* label) {
    for (const auto& a : kMixed) {
        EXPECT_FALSE(less(a, a)) << label << " irreflexive " << a;
        for (const auto& b : kMixed) {
            if (a != b) {
                // For two different texts exactly one direction must be true; both true or both
                // false fails.
                EXPECT_NE(less(a, b), less(b, a)) << label << " total " << a << " / " << b;
            }
            for (const auto& c : kMixed) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c)) << label << " transitive " << a << " < " << b << " < " << c;
                }
            }
        }
    }
    std::vector<std::string> first = kMixed;
    std::sort(first.begin(), first.end(), less);
    // A fixed seed repeats the same shuffles in each run, so a failing round can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> shuffled = kMixed;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        std::sort(shuffled.begin(), shuffled.end(), less);
        ASSERT_EQ(shuffled, first) << label << " round " << round;
    }
}

TEST(NaturalOrder, BothOrdersAreConsistent) {
    ExpectConsistent([](const std::string& a, const std::string& b) { return NaturalLess(a, b); }, "NaturalLess");
    ExpectConsistent([](const std::string& a, const std::string& b) { return CompareNaturalNames(a, b) < 0; },
                     "CompareNaturalNames");
    std::vector<std::string> names = {"Spot 10", "Spot 2", "Spot 1"};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CompareNaturalNames(a, b) < 0; });
    EXPECT_EQ(names, (std::vector<std::string>{"Spot 1", "Spot 2", "Spot 10"}));
}

// Rows sorted by several texts at once (each text ranked once) come out as
// sorting with NaturalLess column by column, ties by UUID, from any shuffle.
TEST(NaturalOrder, RowsByTextsMatchTheColumnByColumnOrder) {
    struct Row {
        std::string layer, position, name, uuid;
    };
    std::vector<Row> rows;
    // The 4 layers, 8 positions and 3 names give 96 rows, with "Hoist 9" twice in each group.
    // Those two are 2 apart in serial, so modulo 7 their UUIDs differ and decide the tie. Serials
    // 6 and 8 become u6 and u1, where the later row must sort first.
    int serial = 0;
    for (const std::string& layer : {"", "Truss 10", "Truss 2", "Truss 02"}) {
        for (const std::string& position : kMixed) {
            for (const std::string& name : {"Hoist 9", "Hoist 10", "Hoist 9"}) {
                rows.push_back({layer, position, name, "u" + std::to_string(serial++ % 7)});
            }
        }
    }
    // The reference order. A column is passed to NaturalLess only if its texts differ; otherwise
    // the next column decides.
    auto expectedLess = [](const Row* a, const Row* b) {
        if (a->layer != b->layer)
            return NaturalLess(a->layer, b->layer);
        if (a->position != b->position)
            return NaturalLess(a->position, b->position);
        if (a->name != b->name)
            return NaturalLess(a->name, b->name);
        return a->uuid < b->uuid;
    };
    // Pointers into rows, which must not grow from here on or they would dangle.
    std::vector<const Row*> expected;
    for (const Row& row : rows)
        expected.push_back(&row);
    std::stable_sort(expected.begin(), expected.end(), expectedLess);
    auto key = [](const Row* r) { return std::tuple(r->layer, r->position, r->name, r->uuid); };
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        std::vector<const Row*> sorted = expected;
        std::shuffle(sorted.begin(), sorted.end(), random);
        // The number 3 must match the size of the array of texts. The views and the UUID reference
        // point into the rows themselves, so they stay valid during the sort.
        SortRowsByNaturalTexts<const Row*, 3>(
            sorted,
            [](const Row* r) {
                return std::array<std::string_view, 3>{r->layer, r->position, r->name};
            },
            [](const Row* r) -> const std::string& { return r->uuid; });
        ASSERT_EQ(sorted.size(), expected.size());
        for (size_t i = 0; i < sorted.size(); ++i) {
            ASSERT_EQ(key(sorted[i]), key(expected[i])) << "round " << round << " row " << i;
        }
    }
    // Split once: the keys order as the texts do.
    EXPECT_LT(CompareNaturalKeys(MakeNaturalKey("Spot 9"), MakeNaturalKey("Spot 10")), 0);
    // "Spot 01" sorts after "Spot 1", so the keys follow NaturalLess and not CompareNaturalNames.
    EXPECT_GT(CompareNaturalKeys(MakeNaturalKey("Spot 01"), MakeNaturalKey("Spot 1")), 0);
    EXPECT_EQ(CompareNaturalKeys(MakeNaturalKey("Spot 007"), MakeNaturalKey("Spot 007")), 0);
}

// Number columns: the cells of the tables sort by value, with their units
// after the number, words after the numbers and blank cells last in both
// directions.
TEST(NumberCellOrder, SortsCellsByValue) {
    const std::vector<std::string> cells = {"-0.006",  "",  "-11.747",      "12.50 kg", "n/a", "-2.002",
                                            "-10.500", "7", "45.0\xC2\xB0", " 3",       "+4",  "1e400",
                                            "1e-400",  ".5"};
    auto sorted = [&](bool ascending) {
        std::vector<std::string> out = cells;
        std::stable_sort(out.begin(), out.end(), [ascending](const std::string& a, const std::string& b) {
            // The direction goes into the comparison instead of swapping a and b, since a swap
            // would bring words and blank cells to the front when descending.
            return CompareNumberCells(a, b, ascending) < 0;
        });
        return out;
    };
    // 1e400 is too large for a double and 1e-400 too small, yet both keep their place among the
    // numbers. A leading blank or plus sign and a missing digit before the point are accepted.
    EXPECT_EQ(sorted(true), (std::vector<std::string>{"-11.747", "-10.500", "-2.002", "-0.006", "1e-400", ".5", " 3",
                                                      "+4", "7", "12.50 kg", "45.0\xC2\xB0", "1e400", "n/a", ""}));
    // The numbers are exactly reversed, while "n/a" and the blank cell stay at the end.
    EXPECT_EQ(sorted(false), (std::vector<std::string>{"1e400", "45.0\xC2\xB0", "12.50 kg", "7", "+4", " 3", ".5",
                                                       "1e-400", "-0.006", "-2.002", "-10.500", "-11.747", "n/a", ""}));

    struct Pair {
        const char* a;
        const char* b;
        int order;  // ascending
    };
    // "inf", "nan" and "- 5" count as words, so they come after numbers and compare with other
    // words as text. Cells with only blanks equal the empty cell, and minus zero equals zero.
    const Pair pairs[] = {
        {"2", "2.0", 0}, {"", "  ", 0},      {"", "-5", 1},
        {"inf", "5", 1}, {"nan", "abc", 1},  {"-0.0\xC2\xB0", "0.0\xC2\xB0", 0},
        {"9", "10", -1}, {"abc", "abd", -1}, {"- 5", "5", 1},
    };
    for (const Pair& p : pairs) {
        // The result is compared exactly, so the function has to return -1, 0 or 1 and not just
        // any number of the right sign.
        EXPECT_EQ(CompareNumberCells(p.a, p.b), p.order) << "'" << p.a << "' / '" << p.b << "'";
        EXPECT_EQ(CompareNumberCells(p.b, p.a), -p.order) << "'" << p.b << "' / '" << p.a << "'";
    }
}

}  // namespace
