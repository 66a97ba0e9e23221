/*
 * Plain arithmetic on widths and heights: scale and orientation depend on width alone, and the
 * page split walks the row heights once.
 */
#include "core/tables/table_print_layout.h"

double FitTableScale(double tableWidth, double printableWidth) {
    // The negated comparisons also catch NaN, which gives 1.
    if (!(tableWidth > 0.0) || !(printableWidth > 0.0) || tableWidth <= printableWidth) {
        return 1.0;
    }
    return printableWidth / tableWidth;
}

bool PrefersLandscape(double tableWidth, double portraitPrintableWidth) {
    return portraitPrintableWidth > 0.0 && tableWidth > portraitPrintableWidth;
}

std::vector<TablePageRows> SplitTableRows(const std::vector<double>& rowHeights, double headerHeight,
                                          double printableHeight) {
    std::vector<TablePageRows> pages;
    const std::size_t count = rowHeights.size();
    std::size_t first = 0;
    do {
        double used = headerHeight;
        std::size_t end = first;
        // The first row is taken unconditionally, so `end` advances on each page and the loop
        // terminates. With header 10, page 100 and three rows of 40, the pages are [0, 2) and [2,
        // 3).
        while (end < count && (end == first || used + rowHeights[end] <= printableHeight)) {
            used += rowHeights[end];
            ++end;
        }
        pages.push_back({first, end});
        first = end;
    } while (first < count);
    return pages;
}
