/*
 * Reduces the points of a traced view while its shape stays within a tolerance. SimplifySymbolView
 * sends polylines through SimplifyOpenPolyline and polygon rings through SimplifyClosedRing, and
 * both paths end in SimplifyPolyline, which chooses the points to keep. Consecutive duplicates are
 * taken out first; closed figures get a repeated end point for the run and lose it again
 * afterwards. The closed variants fall back to their input when too little would remain, so a
 * caller need not test for a collapsed ring.
 */
#include "core/symbols/symbol_simplify.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <utility>

namespace {

// The tolerance applies to each axis on its own. The relation is not transitive, which is why
// duplicates are compared with the last point kept and not with the last one read.
bool SamePoint(const SymbolPoint& a, const SymbolPoint& b) {
    return std::fabs(a.x - b.x) <= 0.0001f && std::fabs(a.y - b.y) <= 0.0001f;
}

// Projects p onto the line through a and b and clamps t to 0...1, so a point beyond an end is
// measured to that end. For a = (0, 0), b = (10, 0) and p = (12, 1), t is 1.2, clamped to 1, and
// the result is 4 + 1 = 5.
float SquaredDistanceToSegment(const SymbolPoint& p, const SymbolPoint& a, const SymbolPoint& b) {
    const float abx = b.x - a.x;
    const float aby = b.y - a.y;
    const float lengthSquared = abx * abx + aby * aby;
    float cx = a.x;
    float cy = a.y;
    // When a and b practically coincide, as the two ends of a closed ring do, the division is
    // skipped and the distance to a is used.
    if (lengthSquared > 1.1920929e-7f) {
        float t = ((p.x - a.x) * abx + (p.y - a.y) * aby) / lengthSquared;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        cx = a.x + t * abx;
        cy = a.y + t * aby;
    }
    const float dx = p.x - cx;
    const float dy = p.y - cy;
    return dx * dx + dy * dy;
}

// True when the list holds at least 3 points of which no two are the same.
bool HasThreeDistinctPoints(const SymbolPointList& points) {
    std::vector<SymbolPoint> seen;
    for (const SymbolPoint& p : points) {
        bool known = false;
        for (const SymbolPoint& q : seen) {
            known = known || SamePoint(p, q);
        }
        if (!known) {
            seen.push_back(p);
            if (seen.size() == 3) {
                return true;
            }
        }
    }
    return false;
}

std::size_t CountPoints(const TracedSymbolView& view) {
    std::size_t count = 0;
    for (const SymbolPointList& line : view.polylines) {
        count += line.size();
    }
    for (const TracedPolygon& polygon : view.polygons) {
        count += polygon.outer.size();
        for (const SymbolPointList& hole : polygon.holes) {
            count += hole.size();
        }
    }
    return count;
}

}  // namespace

SymbolPointList RemoveConsecutiveDuplicates(const SymbolPointList& points) {
    SymbolPointList out;
    out.reserve(points.size());
    for (const SymbolPoint& p : points) {
        if (out.empty() || !SamePoint(out.back(), p)) {
            out.push_back(p);
        }
    }
    return out;
}

SymbolPointList SimplifyPolyline(const SymbolPointList& points, float tolerance) {
    const std::size_t n = points.size();
    if (n < 3) {
        return points;
    }
    // Survivors are marked by index, so the output keeps the input order whatever order the stack
    // is worked off in.
    std::vector<std::uint8_t> kept(n, 0);
    kept.front() = 1;
    kept.back() = 1;
    const float toleranceSquared = tolerance * tolerance;
    // An explicit stack instead of recursion, so a contour with very many points cannot exhaust
    // the call stack.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [s, e] = stack.back();
        stack.pop_back();
        if (s + 1 >= e) {
            continue;
        }
        std::size_t farthest = s + 1;
        float largest = -1.0f;
        for (std::size_t i = s + 1; i < e; ++i) {
            const float d = SquaredDistanceToSegment(points[i], points[s], points[e]);
            if (d > largest) {
                largest = d;
                farthest = i;
            }
        }
        // With tolerance 1, the points (0, 0), (5, 0.5), (10, 0) give 0.25 against 1 and the
        // middle one goes. With (5, 2) in the middle, 4 exceeds 1, the point stays and both halves
        // are examined in turn.
        if (largest > toleranceSquared) {
            kept[farthest] = 1;
            stack.emplace_back(s, farthest);
            stack.emplace_back(farthest, e);
        }
    }
    SymbolPointList out;
    for (std::size_t i = 0; i < n; ++i) {
        if (kept[i]) {
            out.push_back(points[i]);
        }
    }
    return out;
}

SymbolPointList SimplifyOpenPolyline(const SymbolPointList& points, float tolerance) {
    if (points.size() < 3) {
        return points;
    }
    SymbolPointList cleaned = RemoveConsecutiveDuplicates(points);
    if (cleaned.size() < 3) {
        return cleaned;
    }
    return SimplifyPolyline(cleaned, tolerance);
}

SymbolPointList SimplifyClosedPolyline(const SymbolPointList& points, float tolerance) {
    if (points.size() < 3) {
        return points;
    }
    SymbolPointList cleaned = RemoveConsecutiveDuplicates(points);
    if (cleaned.size() < 3) {
        return points;
    }
    const bool closed = SamePoint(cleaned.front(), cleaned.back());
    if (closed) {
        cleaned.pop_back();
        if (cleaned.size() < 3) {
            return points;
        }
    }
    // The start is appended so that the side from the last corner back to the first is examined
    // too. Both ends then coincide, so the first pass measures distances from the start: in a
    // square of side 10 their squares are 100, 200 and 100, and the opposite corner splits the
    // ring.
    cleaned.push_back(cleaned.front());
    SymbolPointList result = SimplifyPolyline(cleaned, tolerance);
    if (result.size() >= 2 && SamePoint(result.front(), result.back())) {
        result.pop_back();
    }
    if (!HasThreeDistinctPoints(result)) {
        return points;
    }
    if (closed) {
        result.push_back(result.front());
    }
    return result;
}

void SimplifyClosedRing(SymbolPointList& ring, float tolerance) {
    SymbolPointList result = SimplifyClosedPolyline(ring, tolerance);
    // A repeated end point is no corner: four entries with first and last alike count as three.
    std::size_t corners = result.size();
    if (corners >= 2 && SamePoint(result.front(), result.back())) {
        --corners;
    }
    if (corners > 2) {
        ring = std::move(result);
    }
}

void SimplifySymbolView(TracedSymbolView& view, float tolerance, Logger& logger) {
    const std::size_t before = CountPoints(view);
    for (SymbolPointList& line : view.polylines) {
        if (line.size() >= 3) {
            line = SimplifyOpenPolyline(line, tolerance);
        }
    }
    for (TracedPolygon& polygon : view.polygons) {
        SimplifyClosedRing(polygon.outer, tolerance);
        for (SymbolPointList& hole : polygon.holes) {
            SimplifyClosedRing(hole, tolerance);
        }
    }
    // Without points the percentage below would divide by zero. Going from 200 points to 50 it
    // reads 75.
    if (before == 0) {
        return;
    }
    const std::size_t after = CountPoints(view);
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << "Symbol RDP simplification view=" << static_cast<std::int32_t>(view.view) << " points " << before << " -> "
         << after << " (" << (1.0 - static_cast<double>(after) / static_cast<double>(before)) * 100.0 << "%)";
    logger.Log(Logger::DEBUG, line.str());
}

void SimplifySymbolView(TracedSymbolView& view, float tolerance) {
    SimplifySymbolView(view, tolerance, Logger::Instance());
}
