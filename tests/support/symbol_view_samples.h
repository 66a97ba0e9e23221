#pragma once
// Small traced symbol views for the tests: one square outline per slot,
// each with its own size so that the views can be told apart.

#include <vector>

#include "core/symbols/symbol_views.h"

namespace symboltest {

// A rectangle from (x0, y0) to (x1, y1) as a filled outline and its line.
inline TracedSymbolView RectangleView(SymbolViewSlot slot, float x0, float y0, float x1, float y1) {
    TracedSymbolView view;
    view.view = slot;
    view.polygons.push_back({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, {}});
    view.polylines.push_back({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
    view.minX = x0;
    view.minY = y0;
    view.maxX = x1;
    view.maxY = y1;
    view.hasBounds = true;
    return view;
}

// Front, Top, Left, Bottom, in capture order, with distinct offsets.
inline std::vector<TracedSymbolView> FourViews() {
    return {RectangleView(SymbolViewSlot::Front, -100, 0, 100, 300),
            RectangleView(SymbolViewSlot::Top, -100, -50, 100, 50),
            RectangleView(SymbolViewSlot::Left, -50, 0, 50, 300),
            RectangleView(SymbolViewSlot::Bottom, -100, -50, 100, 50)};
}

}  // namespace symboltest
