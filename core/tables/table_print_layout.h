#pragma once
// How a printed table sits on paper, without a window: one scale for the
// whole table so that every chosen column fits the printable width (never
// cut off, never wrapped), the orientation that needs the least shrinking,
// and the rows split into pages that each begin with the header row. All
// lengths are in one unit of the caller's choosing.

#include <cstddef>
#include <vector>

// The factor (at most 1) by which a table of that width must shrink to fit
// the printable width; 1 for a table that fits or an empty width.
double FitTableScale(double tableWidth, double printableWidth);

// Whether the table prints better across the page: true when it is wider
// than the portrait page's printable width, so that landscape shrinks it
// less or not at all.
bool PrefersLandscape(double tableWidth, double portraitPrintableWidth);

// Rows [first, end) of one page.
struct TablePageRows {
    std::size_t first = 0;
    std::size_t end = 0;
};

// Splits rows of the given heights into pages of that printable height,
// each page holding the header first. A row is never split; a page holds at
// least one row even when that row is taller than the page. A table
// without rows is one page with the header alone.
std::vector<TablePageRows> SplitTableRows(const std::vector<double>& rowHeights, double headerHeight,
                                          double printableHeight);
