#pragma once
// The pictures of a legend's cells, found once for the screen and the
// print alike: for each row that has a model key and each symbol column
// it shows (bottom, front, side), the SVG outline of the type's GDTF file,
// else the symbol the plan renderer captured, with the bounds the legend's
// box layout sizes them by.

#include <array>
#include <vector>

#include "core/layouts/layout_legend_boxes.h"
#include "core/layouts/legend_rows.h"
#include "core/symbols/svg_symbol_document.h"
#include "viewer2d/canvas/symbol_cache.h"
#include "viewer2d/legend/legend_lookup.h"

namespace viewer2d {

struct SvgSymbolBounds {
    bool valid = false;  // both sides above 0
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    double width = 0.0;
    double height = 0.0;
};
// The box of every polygon (outer ring and holes) and polyline point, moved
// by the symbol's offset; not valid for a symbol without points.
SvgSymbolBounds ComputeSvgSymbolBounds(const SvgSymbol& symbol);

// What one cell shows: the outline, else the captured symbol; both null for
// none.
struct LegendCellSymbols {
    const SvgSymbol* outline = nullptr;
    const SymbolDefinition* captured = nullptr;
};

struct LegendPictures {
    std::vector<std::array<LegendCellSymbols, 3>> symbols;  // per row
    std::vector<layouts::LegendRowPictures> pictures;       // per row, for the box layout
};

// The symbol views of the three columns.
inline constexpr std::array<SymbolViewKind, 3> kLegendColumnViews = {SymbolViewKind::Bottom, SymbolViewKind::Front,
                                                                     SymbolViewKind::SideSecond};

// The cells of every row: outlines read through `outlines` (once per key
// and view), captured symbols from `snapshot` (may be empty; the bottom
// column also takes another view of the key, the others only their own).
LegendPictures FindLegendPictures(const std::vector<LegendRow>& rows, LegendSvgSymbolCache& outlines,
                                  const SymbolSnapshot& snapshot);

}  // namespace viewer2d
