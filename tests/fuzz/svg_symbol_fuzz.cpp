// An SVG symbol view as the symbol reader parses it. A symbol it accepts has
// a positive size and shapes as its reader promises: outlines and holes of
// at least three points, lines of at least two, every coordinate finite.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/symbols/svg_symbol_document.h"
#include "fuzz_support.h"

namespace {

void CheckPoints(const SvgPointList& points, std::size_t least, const char* shape) {
    if (points.size() < least)
        fuzzsupport::Fail("svg symbol", std::string("a ") + shape + " has too few points");
    for (const SvgPoint& point : points) {
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            fuzzsupport::Fail("svg symbol", std::string("a ") + shape + " has a point that is not finite");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SvgSymbol symbol;
    if (!ParseSvgSymbolDocument(reinterpret_cast<const char*>(data), size, symbol))
        return 0;
    if (!(symbol.width > 0.0) || !(symbol.height > 0.0) || !std::isfinite(symbol.width) ||
        !std::isfinite(symbol.height))
        fuzzsupport::Fail("svg symbol", "an accepted symbol has no positive finite size");
    if (symbol.polygons.empty() && symbol.polylines.empty())
        fuzzsupport::Fail("svg symbol", "an accepted symbol has no shape");
    for (const SvgSymbolPolygon& polygon : symbol.polygons) {
        CheckPoints(polygon.outer, 3, "outline");
        for (const SvgPointList& hole : polygon.holes)
            CheckPoints(hole, 3, "hole");
    }
    for (const SvgPointList& line : symbol.polylines)
        CheckPoints(line, 2, "line");
    return 0;
}
