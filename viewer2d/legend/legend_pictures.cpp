/*
 * Chooses the picture of each legend cell and measures it for the box layout. FindLegendPictures
 * walks rows and columns, asks the outline cache first and the plan snapshot second, and writes
 * the symbol and its bounds to the same row and column of two parallel tables. Outlines are
 * measured point by point with ComputeSvgSymbolBounds, while captured symbols bring their own
 * bounds. The result only points at the symbols, so the cache and the snapshot must be kept while
 * it is in use.
 */
#include "viewer2d/legend/legend_pictures.h"

#include <algorithm>
#include <limits>

namespace viewer2d {

SvgSymbolBounds ComputeSvgSymbolBounds(const SvgSymbol& symbol) {
    // The box starts inside out, so the first point sets all four sides.
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    bool any = false;
    auto take = [&](const SvgPointList& points) {
        for (const SvgPoint& point : points) {
            const double x = point.x + symbol.offsetX;
            const double y = point.y + symbol.offsetY;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
            any = true;
        }
    };
    for (const SvgSymbolPolygon& polygon : symbol.polygons) {
        take(polygon.outer);
        for (const SvgPointList& hole : polygon.holes)
            take(hole);
    }
    for (const SvgPointList& line : symbol.polylines)
        take(line);
    SvgSymbolBounds bounds;
    // Without this return the infinite start values would end up in the bounds.
    if (!any) {
        return bounds;
    }
    bounds.minX = minX;
    bounds.minY = minY;
    bounds.maxX = maxX;
    bounds.maxY = maxY;
    bounds.width = std::max(0.0, maxX - minX);
    bounds.height = std::max(0.0, maxY - minY);
    // A single horizontal line has height 0: its box is filled in but not valid.
    bounds.valid = bounds.width > 0.0 && bounds.height > 0.0;
    return bounds;
}

LegendPictures FindLegendPictures(const std::vector<LegendRow>& rows, LegendSvgSymbolCache& outlines,
                                  const SymbolSnapshot& snapshot) {
    LegendPictures found;
    // Both tables get their full size first, so rows without a key keep their index with empty
    // cells, and the references taken below stay good.
    found.symbols.resize(rows.size());
    found.pictures.resize(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const LegendRow& row = rows[r];
        if (row.modelKey.empty()) {
            continue;
        }
        for (std::size_t column = 0; column < 3; ++column) {
            if (!LegendRowShowsColumn(row, column)) {
                continue;
            }
            const SymbolViewKind view = kLegendColumnViews[column];
            LegendCellSymbols& cell = found.symbols[r][column];
            layouts::LegendPicture& picture = found.pictures[r][column];
            cell.outline = LookupLegendSvgSymbol(outlines, row.modelKey, view);
            if (cell.outline != nullptr) {
                const SvgSymbolBounds bounds = ComputeSvgSymbolBounds(*cell.outline);
                picture.kind = layouts::LegendPicture::Kind::Outline;
                picture.minX = bounds.minX;
                picture.minY = bounds.minY;
                picture.width = bounds.width;
                picture.height = bounds.height;
                // An outline ends the search for the cell, so `captured` stays null beside it.
                continue;
            }
            cell.captured = column == 0 ? FindLegendSymbol(snapshot, row.modelKey, view)
                                        : FindSnapshotSymbolExact(snapshot, row.modelKey, view);
            if (cell.captured != nullptr) {
                const auto& b = cell.captured->bounds;
                picture.kind = layouts::LegendPicture::Kind::Captured;
                picture.minX = b[0];
                picture.minY = b[1];
                // The bounds are read as min x, min y, max x, max y, and the cast makes the
                // subtraction run in double. From -0.5, -0.25, 0.5, 0.75 the size is 1 by 1.
                picture.width = static_cast<double>(b[2]) - b[0];
                picture.height = static_cast<double>(b[3]) - b[1];
            }
        }
    }
    return found;
}

}  // namespace viewer2d
