/*
 * Turns SVG text into a symbol of outlines with holes and open polylines. ParseSvgSymbolDocument
 * takes the size from the viewBox, collects polygons and polylines from the whole tree, gives each
 * white polygon as a hole to the smallest outline holding its probe point, and last scales
 * everything to millimetres if the root states a physical size. OutlineIndex only narrows down
 * which outlines are tested; RingHoldsPoint makes the decision. The small parsers for numbers,
 * colours and lengths report failure through their result or a flag.
 */
#include "core/symbols/svg_symbol_document.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>

#include <locale.h>

#include <tinyxml2.h>

#include "core/base/text_utils.h"
#include "core/scene/key_color.h"

namespace {

// A white ring is a candidate hole, any other ring an outline.
struct Ring {
    SvgPointList points;
    bool white = false;
};

// strtod in the classic locale, whatever the process locale is.
double ClassicStrtod(const char* text, char** end) {
    // Created once on first use and kept for the life of the process. With a locale that uses a
    // decimal comma, plain strtod would stop at the point and read "1.5" as 1.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text, end, classic);
}

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string TrimmedLower(std::string_view text) { return ToLower(std::string(TrimAsciiWhitespace(text))); }

// Sums the cross products of neighbouring points, the last joined to the first. The absolute value
// makes the winding direction irrelevant: the square (0,0) (2,0) (2,2) (0,2) sums to 8 and gives
// 4.
double RingArea(const SvgPointList& ring) {
    double sum = 0.0;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const SvgPoint& a = ring[i];
        const SvgPoint& b = ring[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return std::fabs(sum * 0.5);
}

// Even-odd test; a point on an edge counts as inside.
bool RingHoldsPoint(const SvgPointList& ring, double px, double py) {
    bool inside = false;
    const std::size_t n = ring.size();
    for (std::size_t j = 0; j < n; ++j) {
        const SvgPoint& prev = ring[j == 0 ? n - 1 : j - 1];
        const SvgPoint& cur = ring[j];
        // The cross product is the distance from the edge's line times the edge length, so the
        // fixed tolerance reaches further from short edges than from long ones.
        const double cross = (py - prev.y) * (cur.x - prev.x) - (px - prev.x) * (cur.y - prev.y);
        if (std::fabs(cross) <= 1e-7) {
            const double dot = (py - prev.y) * (cur.y - prev.y) + (px - prev.x) * (cur.x - prev.x);
            const double lengthSquared = (cur.x - prev.x) * (cur.x - prev.x) + (cur.y - prev.y) * (cur.y - prev.y);
            // Limits the hit to the stretch between the edge's ends. For the edge (0,0) to (4,0),
            // the point (3,0) gives dot 12 against a squared length of 16 and is on it; (5,0)
            // gives 20 and is not.
            if (dot >= -1e-7 && dot - lengthSquared <= 1e-7) {
                return true;
            }
        }
        // Only edges with exactly one end above py take part. The one-sided comparison counts a
        // shared corner once rather than twice and passes over horizontal edges.
        if ((py < cur.y) != (py < prev.y)) {
            double d = prev.y - cur.y;
            if (d == 0.0) {
                d = 1e-12;
            }
            // Compares px with the x where the edge crosses the height py; each crossing to the
            // right of the point flips the state.
            if (px < (prev.x - cur.x) * (py - cur.y) / d + cur.x) {
                inside = !inside;
            }
        }
    }
    return inside;
}

// Appends to both lists and descends into every child element, so shapes nested in groups are
// found at any depth, in document order.
void CollectSvgShapes(const tinyxml2::XMLElement* element, std::vector<Ring>& rings,
                      std::vector<SvgPointList>& polylines) {
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string_view name = child->Name();
        if (name == "polygon") {
            Ring ring;
            // Fewer than three points enclose no area, so such a polygon is dropped here.
            if (ParseSvgPoints(child->Attribute("points"), ring.points) && ring.points.size() >= 3) {
                std::string fill;
                bool haveFill = false;
                if (const char* attribute = child->Attribute("fill"); attribute && *attribute) {
                    fill = attribute;
                    haveFill = true;
                } else {
                    haveFill = ParseSvgFillFromStyle(child->Attribute("style"), fill);
                }
                SvgColor color;
                // Near-white counts as white: a component of 250 gives 0.9804 and passes, 249
                // gives 0.9765 and does not. A polygon whose fill is missing, "none" or unreadable
                // becomes an outline, not a hole.
                ring.white =
                    haveFill && ParseSvgColor(fill, color) && color.r >= 0.98 && color.g >= 0.98 && color.b >= 0.98;
                rings.push_back(std::move(ring));
            }
        } else if (name == "polyline") {
            SvgPointList points;
            if (ParseSvgPoints(child->Attribute("points"), points) && points.size() >= 2) {
                polylines.push_back(std::move(points));
            }
        }
        CollectSvgShapes(child, rings, polylines);
    }
}

// The outlines that can hold a probe point: a grid over their boxes, each box
// widened by what the on-edge tolerance of RingHoldsPoint reaches beyond the
// ring. Outlines whose reach is unbounded (a zero-length edge holds every
// point), not finite or spread over many cells are asked for every probe.
class OutlineIndex {
public:
    // Works in two passes: the first computes each outline's widened box and the extent of them
    // all, the second enters the boxes into the grid. The grid cannot be laid out before the full
    // extent is known. Only indices are stored, so the list must keep its order while the index is
    // in use.
    explicit OutlineIndex(const std::vector<SvgSymbolPolygon>& polygons) {
        struct Reach {
            double minX, minY, maxX, maxY;
        };
        std::vector<Reach> reaches(polygons.size());
        std::vector<bool> bounded(polygons.size(), false);
        bool any = false;
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            const SvgPointList& ring = polygons[i].outer;
            if (ring.size() < 3) {
                continue;  // never holds a probe
            }
            Reach r{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
            double shortest = std::numeric_limits<double>::infinity();
            double magnitude = 0.0;
            for (std::size_t j = 0; j < ring.size(); ++j) {
                const SvgPoint& a = ring[j];
                const SvgPoint& b = ring[(j + 1) % ring.size()];
                r.minX = std::min(r.minX, a.x);
                r.maxX = std::max(r.maxX, a.x);
                r.minY = std::min(r.minY, a.y);
                r.maxY = std::max(r.maxY, a.y);
                shortest = std::min(shortest, std::hypot(b.x - a.x, b.y - a.y));
                magnitude = std::max({magnitude, std::fabs(a.x), std::fabs(a.y)});
            }
            // A probe on an edge of length L lies within about 1e-7 / L of
            // it; the rest covers rounding.
            const double margin = 4e-7 / shortest + 1e-12 * (magnitude + 1.0);
            // A zero-length edge makes the margin infinite, which lands the outline here. With a
            // shortest edge of 0.01 the margin is about 4e-5 and the outline can go into the grid.
            if (!std::isfinite(margin) || !std::isfinite(magnitude) || shortest < 1e-9) {
                everywhere_.push_back(i);
                continue;
            }
            reaches[i] = Reach{r.minX - margin, r.minY - margin, r.maxX + margin, r.maxY + margin};
            bounded[i] = true;
            if (!any) {
                minX_ = reaches[i].minX;
                minY_ = reaches[i].minY;
                maxX_ = reaches[i].maxX;
                maxY_ = reaches[i].maxY;
                any = true;
            } else {
                minX_ = std::min(minX_, reaches[i].minX);
                minY_ = std::min(minY_, reaches[i].minY);
                maxX_ = std::max(maxX_, reaches[i].maxX);
                maxY_ = std::max(maxY_, reaches[i].maxY);
            }
        }
        // The negated comparisons also catch an extent that is infinite or not a number. The grid
        // then stays empty and every bounded outline joins the list asked for each probe.
        if (!any || !(maxX_ - minX_ < std::numeric_limits<double>::max()) ||
            !(maxY_ - minY_ < std::numeric_limits<double>::max())) {
            for (std::size_t i = 0; i < polygons.size(); ++i) {
                if (bounded[i]) {
                    everywhere_.push_back(i);
                }
            }
            std::sort(everywhere_.begin(), everywhere_.end());
            return;
        }
        // Gives about as many cells as there are outlines: 100 outlines make a grid of 10 by 10.
        // The cap keeps a huge list from allocating more than 1024 by 1024 cells.
        side_ = static_cast<std::size_t>(std::clamp(std::sqrt(static_cast<double>(polygons.size())), 1.0, 1024.0));
        cells_.resize(side_ * side_);
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            if (!bounded[i]) {
                continue;
            }
            const std::size_t x0 = CellX(reaches[i].minX);
            const std::size_t x1 = CellX(reaches[i].maxX);
            const std::size_t y0 = CellY(reaches[i].minY);
            const std::size_t y1 = CellY(reaches[i].maxY);
            // Limits how often one outline is stored: a box over 8 by 8 cells is still entered,
            // one over 9 by 8 goes to the general list.
            if ((x1 - x0 + 1) * (y1 - y0 + 1) > 64) {
                everywhere_.push_back(i);
                continue;
            }
            for (std::size_t y = y0; y <= y1; ++y) {
                for (std::size_t x = x0; x <= x1; ++x) {
                    // Outlines are entered in ascending index, so each cell is already sorted, as
                    // the merge in Candidates requires.
                    cells_[y * side_ + x].push_back(i);
                }
            }
        }
        // Indices were appended by both passes, so the list is not in order until sorted here.
        std::sort(everywhere_.begin(), everywhere_.end());
    }

    // The outlines that may hold (px, py), in list order.
    void Candidates(double px, double py, std::vector<std::size_t>& out) const {
        out.clear();
        const std::vector<std::size_t>* cell = nullptr;
        // Outside the common box no gridded outline can hold the point, and only the general list
        // remains.
        if (!cells_.empty() && px >= minX_ && px <= maxX_ && py >= minY_ && py <= maxY_) {
            cell = &cells_[CellY(py) * side_ + CellX(px)];
        }
        if (!cell || cell->empty()) {
            out = everywhere_;
            return;
        }
        out.resize(cell->size() + everywhere_.size());
        // Both inputs are sorted and share no index, since an outline is stored either in cells or
        // in the general list. The merged order matters to the caller, which settles equal areas
        // in favour of the earlier outline.
        std::merge(cell->begin(), cell->end(), everywhere_.begin(), everywhere_.end(), out.begin());
    }

private:
    // Boxes and probes go through the same mapping, so a probe inside a box falls into one of the
    // cells that box was entered in. With a range of 0 to 10 and 5 cells, 4 gives cell 2, and 10
    // gives 5, which is pulled back to the last cell, 4.
    std::size_t Cell(double v, double lo, double hi) const {
        const double t = (v - lo) / (hi - lo) * static_cast<double>(side_);
        // Written as a negation so that a value that is not a number also ends up in cell 0
        // instead of reaching the cast.
        if (!(t > 0.0)) {
            return 0;
        }
        return std::min(static_cast<std::size_t>(t), side_ - 1);
    }
    std::size_t CellX(double x) const { return Cell(x, minX_, maxX_); }
    std::size_t CellY(double y) const { return Cell(y, minY_, maxY_); }

    double minX_ = 0.0, minY_ = 0.0, maxX_ = 0.0, maxY_ = 0.0;
    std::size_t side_ = 0;
    std::vector<std::vector<std::size_t>> cells_;
    std::vector<std::size_t> everywhere_;
};

// Uses up the rings: outlines are moved out in the first loop, holes in the second. All outlines
// must be in place before the index is built, so a hole may come before its outline in the
// document.
void AssignHolesToPolygons(std::vector<Ring>& rings, std::vector<SvgSymbolPolygon>& polygons) {
    polygons.clear();
    std::vector<double> areas;
    for (Ring& ring : rings) {
        if (!ring.white && ring.points.size() >= 3) {
            // Kept in step with polygons: areas[i] belongs to polygons[i].
            areas.push_back(RingArea(ring.points));
            polygons.push_back(SvgSymbolPolygon{std::move(ring.points), {}});
        }
    }
    const OutlineIndex index(polygons);
    std::vector<std::size_t> candidates;
    // Returns the smallest outline holding the point, or -1. When nested outlines of area 100 and
    // 25 both hold it, the one of 25 wins, so a hole goes to the innermost. The strict comparison
    // leaves equal areas to the first in the list.
    const auto smallestHolding = [&](double px, double py) -> long {
        long best = -1;
        if (std::isfinite(px) && std::isfinite(py)) {
            index.Candidates(px, py, candidates);
        } else {
            // A probe that is not finite has no cell, so every outline is tested in list order
            // instead.
            candidates.resize(polygons.size());
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                candidates[i] = i;
            }
        }
        for (const std::size_t i : candidates) {
            if (polygons[i].outer.size() >= 3 && RingHoldsPoint(polygons[i].outer, px, py) &&
                (best < 0 || areas[i] < areas[static_cast<std::size_t>(best)])) {
                best = static_cast<long>(i);
            }
        }
        return best;
    };
    for (Ring& ring : rings) {
        if (!ring.white || ring.points.size() < 3) {
            continue;
        }
        const double inverse = 1.0 / static_cast<double>(ring.points.size());
        double sx = 0.0;
        double sy = 0.0;
        for (const SvgPoint& p : ring.points) {
            sx += p.x;
            sy += p.y;
        }
        // The first probe is the mean of the ring's corners. For a bent ring that point can lie
        // outside the ring and miss the outline, so the first corner is tried next.
        long best = smallestHolding(sx * inverse, sy * inverse);
        if (best < 0) {
            best = smallestHolding(ring.points.front().x, ring.points.front().y);
        }
        // A white ring that no outline holds is dropped.
        if (best >= 0) {
            polygons[static_cast<std::size_t>(best)].holes.push_back(std::move(ring.points));
        }
    }
}

void ScalePoints(SvgPointList& points, double sx, double sy) {
    for (SvgPoint& p : points) {
        p.x *= sx;
        p.y *= sy;
    }
}

}  // namespace

// Reads numbers separated by white space or commas, or simply run together: "10-5" gives 10 and
// -5. Reading stops at the first piece that is no number and keeps what came before, so "1,2 x 3"
// succeeds with 1 and 2. Null leaves the list untouched; other text clears it first.
bool ParseSvgNumberList(const char* text, std::vector<double>& numbers) {
    if (!text) {
        return false;
    }
    std::string copy(text);
    std::replace(copy.begin(), copy.end(), ',', ' ');
    numbers.clear();
    const char* p = copy.c_str();
    while (*p) {
        if (IsAsciiSpace(*p)) {
            ++p;
            continue;
        }
        char* end = nullptr;
        const double value = ClassicStrtod(p, &end);
        // Nothing was consumed, so going on would loop forever at the same place.
        if (end == p) {
            break;
        }
        numbers.push_back(value);
        p = end;
    }
    return !numbers.empty();
}

bool ParseSvgPoints(const char* text, SvgPointList& points) {
    std::vector<double> numbers;
    if (!ParseSvgNumberList(text, numbers) || numbers.size() < 2) {
        return false;
    }
    points.clear();
    // Takes the numbers in pairs and ignores an odd one at the end: "0,0 4,0 4" gives two points.
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        points.push_back(SvgPoint{numbers[i], numbers[i + 1]});
    }
    return !points.empty();
}

// The first declaration named exactly "fill" decides, in any letter case, so "fill-opacity" is
// passed over. From "stroke:red; Fill : #FFF" it takes "#FFF"; an empty value counts as no fill.
bool ParseSvgFillFromStyle(const char* style, std::string& fill) {
    if (!style) {
        return false;
    }
    std::string_view rest(style);
    for (;;) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view piece = rest.substr(0, semicolon);
        if (const std::size_t colon = piece.find(':'); colon != std::string_view::npos) {
            if (TrimmedLower(piece.substr(0, colon)) == "fill") {
                fill = std::string(TrimAsciiWhitespace(piece.substr(colon + 1)));
                return !fill.empty();
            }
        }
        if (semicolon == std::string_view::npos) {
            return false;
        }
        rest.remove_prefix(semicolon + 1);
    }
}

// Accepts "white", three or six hex digits after "#", and "rgb()" with three components. For
// anything else it returns false and leaves color unchanged.
bool ParseSvgColor(const std::string& text, SvgColor& color) {
    const std::string value = TrimmedLower(text);
    if (value.empty() || value == "none") {
        return false;
    }
    if (value == "white") {
        color = SvgColor{1.0, 1.0, 1.0};
        return true;
    }
    if (value.size() == 4 && value[0] == '#') {
        double components[3];
        for (int i = 0; i < 3; ++i) {
            const char c = value[static_cast<std::size_t>(i) + 1];
            int digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else {
                return false;
            }
            // Multiplying by 17 doubles the digit, as the short form means: f is 15 and gives 255,
            // 8 gives 136.
            components[i] = digit * 17 / 255.0;
        }
        color = SvgColor{components[0], components[1], components[2]};
        return true;
    }
    if (value.size() == 7 && value[0] == '#') {
        const std::optional<core::RgbBytes> rgb = core::ParseHexColor(value, core::kPairwiseHexColor);
        if (!rgb) {
            return false;
        }
        color = SvgColor{(*rgb)[0] / 255.0, (*rgb)[1] / 255.0, (*rgb)[2] / 255.0};
        return true;
    }
    if (value.size() > 3 && value.compare(0, 4, "rgb(") == 0 && value.back() == ')') {
        // The checks above guarantee at least five characters, because "rgb(" alone does not end
        // in ")"; the subtraction therefore cannot wrap. "rgb(255, 0,0)" has 13 characters and
        // leaves the 8 between the brackets.
        const std::string_view inner = std::string_view(value).substr(4, value.size() - 5);
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = inner.find(',', start);
            parts.push_back(
                inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (comma == std::string_view::npos) {
                break;
            }
            start = comma + 1;
        }
        if (parts.size() != 3) {
            return false;
        }
        double components[3];
        for (int i = 0; i < 3; ++i) {
            bool valid = false;
            components[i] = ParseSvgColorComponent(std::string(parts[static_cast<std::size_t>(i)]), valid);
            if (!valid) {
                return false;
            }
        }
        color = SvgColor{components[0], components[1], components[2]};
        return true;
    }
    return false;
}

// A percentage is divided by 100, a plain number by 255, and the result is held to 0 to 1: "50%"
// gives 0.5, "300" gives 1. The return value means something only when valid is true, since
// failure also gives 0.
double ParseSvgColorComponent(const std::string& text, bool& valid) {
    std::string part(TrimAsciiWhitespace(text));
    valid = false;
    if (part.empty()) {
        return 0.0;
    }
    double divisor = 255.0;
    if (part.back() == '%') {
        part.pop_back();
        divisor = 100.0;
    }
    char* end = nullptr;
    const double number = ClassicStrtod(part.c_str(), &end);
    if (end == part.c_str()) {
        return 0.0;
    }
    valid = true;
    return std::clamp(number / divisor, 0.0, 1.0);
}

// Returns millimetres and insists on a known unit: "2in" gives 50.8, while "100" and "100%" leave
// valid false. The caller then keeps the viewBox units.
double ParseSvgLength(const char* text, bool& valid) {
    valid = false;
    if (!text) {
        return 0.0;
    }
    const std::string_view trimmed = TrimAsciiWhitespace(text);
    if (trimmed.empty()) {
        return 0.0;
    }
    std::size_t unitStart = trimmed.size();
    // Scans letters from the end, so the exponent of "1e3mm" stays with the number: the scan stops
    // at the 3 and leaves "1e3".
    while (unitStart > 0 && IsAsciiAlpha(trimmed[unitStart - 1])) {
        --unitStart;
    }
    const std::string unit = TrimmedLower(trimmed.substr(unitStart));
    const std::string number(TrimAsciiWhitespace(trimmed.substr(0, unitStart)));
    char* end = nullptr;
    const double value = ClassicStrtod(number.c_str(), &end);
    if (end == number.c_str() || unit.empty()) {
        return 0.0;
    }
    // Based on 25.4 mm to the inch, with 72 points, 6 picas or 96 pixels to an inch; "96px" gives
    // 25.4.
    static constexpr struct {
        const char* unit;
        double millimetres;
    } kUnits[] = {{"mm", 1.0},         {"cm", 10.0},       {"m", 1000.0},      {"in", 25.4},
                  {"pt", 25.4 / 72.0}, {"pc", 25.4 / 6.0}, {"px", 25.4 / 96.0}};
    for (const auto& entry : kUnits) {
        if (unit == entry.unit) {
            valid = true;
            return value * entry.millimetres;
        }
    }
    return 0.0;
}

// The result may be used only when this returns true: size and shapes are written along the way,
// so a failure can leave the symbol partly changed.
bool ParseSvgSymbolDocument(const char* text, std::size_t length, SvgSymbol& symbol) {
    if (!text) {
        return false;
    }
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(text, length) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* root = doc.FirstChildElement("svg");
    if (!root) {
        return false;
    }
    std::vector<double> viewBox;
    if (!ParseSvgNumberList(root->Attribute("viewBox"), viewBox) || viewBox.size() < 4) {
        return false;
    }
    symbol.width = viewBox[2];
    symbol.height = viewBox[3];
    // The negated form also refuses a size that is not a number, which strtod can produce from the
    // text "nan".
    if (!(symbol.width > 0.0) || !(symbol.height > 0.0)) {
        return false;
    }

    // CollectSvgShapes only appends, so lines left from an earlier use must go first;
    // AssignHolesToPolygons clears the polygons itself.
    symbol.polylines.clear();
    std::vector<Ring> rings;
    CollectSvgShapes(root, rings, symbol.polylines);
    AssignHolesToPolygons(rings, symbol.polygons);

    bool widthValid = false;
    bool heightValid = false;
    const double widthMm = ParseSvgLength(root->Attribute("width"), widthValid);
    const double heightMm = ParseSvgLength(root->Attribute("height"), heightValid);
    // Both lengths are needed, otherwise points and size stay in viewBox units. A viewBox 200 by
    // 100 with width "100mm" and height "50mm" gives a factor of 0.5 each way, and the point
    // (200,100) becomes (100,50).
    if (widthValid && heightValid && widthMm > 0.0 && heightMm > 0.0) {
        const double sx = widthMm / symbol.width;
        const double sy = heightMm / symbol.height;
        // Dividing very large or very small sizes can overflow to infinity or shrink to zero;
        // scaling by that would ruin every point, so it is skipped.
        if (std::isfinite(sx) && std::isfinite(sy) && sx > 0.0 && sy > 0.0) {
            for (SvgSymbolPolygon& polygon : symbol.polygons) {
                ScalePoints(polygon.outer, sx, sy);
                for (SvgPointList& hole : polygon.holes) {
                    ScalePoints(hole, sx, sy);
                }
            }
            for (SvgPointList& line : symbol.polylines) {
                ScalePoints(line, sx, sy);
            }
            // Brings the size into the same unit as the points, so that the two keep matching.
            symbol.width *= sx;
            symbol.height *= sy;
        }
    }
    // A drawing without outlines or lines is refused, including one made only of white polygons,
    // since these had no outline to join.
    return symbol.width > 0.0 && symbol.height > 0.0 && (!symbol.polygons.empty() || !symbol.polylines.empty());
}
