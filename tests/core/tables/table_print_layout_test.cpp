// The printed table's arithmetic: the shrink factor that makes every column
// fit the page, the orientation, and the rows split into pages that each
// begin with the header.
#include "core/tables/table_print_layout.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(TablePrintLayout, ScaleShrinksOnlyWhatIsTooWide) {
    struct Case {
        double table;
        double printable;
        double scale;
    };
    const Case cases[] = {
        {100, 200, 1.0},  // fits: printed at its size
        {200, 200, 1.0},  // exactly fits
        {400, 200, 0.5},  // twice as wide: half size
        {0, 200, 1.0},    // no columns
        {300, 0, 1.0},    // no page to fit: left alone rather than divided by 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.table) + " on " + std::to_string(c.printable));
        EXPECT_DOUBLE_EQ(FitTableScale(c.table, c.printable), c.scale);
        EXPECT_LE(c.table * FitTableScale(c.table, c.printable), std::max(c.table, c.printable) + 1e-9);
    }
    EXPECT_FALSE(PrefersLandscape(700, 756));
    EXPECT_TRUE(PrefersLandscape(757, 756));
}

TEST(TablePrintLayout, RowsSplitIntoPagesUnderTheirHeader) {
    struct Case {
        const char* label;
        std::vector<double> rows;
        double header;
        double page;
        std::vector<std::pair<std::size_t, std::size_t>> pages;
    };
    const Case cases[] = {
        {"no rows: the header alone", {}, 10, 100, {{0, 0}}},
        {"all on one page", {10, 10, 10}, 10, 100, {{0, 3}}},
        {"exact fill", {30, 30, 30}, 10, 100, {{0, 3}}},
        {"one past the fill", {30, 30, 30, 30}, 10, 100, {{0, 3}, {3, 4}}},
        {"every page repeats the header", {20, 20, 20, 20, 20, 20}, 40, 80, {{0, 2}, {2, 4}, {4, 6}}},
        {"a row taller than the page stands alone", {10, 500, 10}, 10, 100, {{0, 1}, {1, 2}, {2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<TablePageRows> pages = SplitTableRows(c.rows, c.header, c.page);
        std::vector<std::pair<std::size_t, std::size_t>> got;
        for (const TablePageRows& page : pages) {
            got.emplace_back(page.first, page.end);
        }
        EXPECT_EQ(got, c.pages);
    }
}

}  // namespace
