/*
 * Reduces captured geometry to few shapes: triangles become filled outlines, and line segments on
 * a common line become longer ones. For fills, the weld replaces vertex numbers by shared ids;
 * triangles that share an edge are then grouped into patches, and the edges left over are walked
 * into rings, simplified and strung into one polygon a patch. The weld has to come from the same
 * vertices and indices as the later fill call, because its ids are used to look up the plan
 * coordinates. Merging segments is independent of this.
 */
#include "viewer3d/renderer/capture_shapes.h"

#include "viewer3d/renderer/mesh_gpu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace {

// Plan lengths below this are one point (the captures are in metres).
constexpr double kTolerance = 1e-5;
// Twice the area of a triangle seen edge-on (square metres).
constexpr double kEdgeOnArea = 1e-12;

// Puts the start in the upper 32 bits and the end in the lower, so 2 to 5 and 5 to 2 have
// different keys and both ends can be read back.
std::uint64_t EdgeKey(std::uint32_t from, std::uint32_t to) { return (std::uint64_t(from) << 32) | to; }

struct Xy {
    double x = 0.0, y = 0.0;
};

// Groups triangle numbers into patches. The larger root is hung under the smaller, so a patch is
// always named by its lowest triangle: joining 4 with 2 and then 4 with 1 makes all three answer
// 1. `Find` shortens the chains as it climbs them.
class UnionFind {
public:
    explicit UnionFind(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0u); }
    std::uint32_t Find(std::uint32_t i) {
        while (parent_[i] != i) {
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }
    void Join(std::uint32_t a, std::uint32_t b) {
        a = Find(a);
        b = Find(b);
        if (a != b) {
            parent_[std::max(a, b)] = std::min(a, b);
        }
    }

private:
    std::vector<std::uint32_t> parent_;
};

// b lies on the straight way from a to c (or a to c has no length, so the
// detour through b encloses nothing).
bool OnStraightRun(const Xy& a, const Xy& b, const Xy& c) {
    const double ex = c.x - a.x, ey = c.y - a.y;
    const double length = std::hypot(ex, ey);
    if (length <= kTolerance) {
        return true;
    }
    // The cross product divided by the length is the distance of b from the line through a and c.
    // For (0,0), (1,0.000001), (2,0) it is 0.000001, within the tolerance. The line has no ends
    // here, so a spike that runs past c and comes back is also straight.
    const double cross = ex * (b.y - a.y) - ey * (b.x - a.x);
    return std::fabs(cross) / length <= kTolerance;
}

// Leaves out the points of a closed ring that lie on the straight way
// between their neighbours, and repeated points.
void SimplifyRing(std::vector<Xy>& ring) {
    std::vector<Xy> out;
    out.reserve(ring.size());
    for (const Xy& p : ring) {
        out.push_back(p);
        // Repeated because taking out a middle point gives the newest point a new neighbour, and
        // that pair may be straight in turn.
        while (out.size() >= 3 && OnStraightRun(out[out.size() - 3], out[out.size() - 2], out.back())) {
            out.erase(out.end() - 2);
        }
    }
    bool changed = true;
    // The pass above never tests the two points at the seam of the ring. A ring that begins at
    // (1,0), goes to (2,0) and ends at (0,0) loses its first point here. Each removal can expose
    // another, hence the loop.
    while (changed && out.size() >= 3) {
        changed = false;
        const std::size_t n = out.size();
        if (OnStraightRun(out[n - 2], out[n - 1], out[0])) {
            out.pop_back();
            changed = true;
        } else if (OnStraightRun(out[n - 1], out[0], out[1])) {
            out.erase(out.begin());
            changed = true;
        }
    }
    ring.swap(out);
}

struct BoundaryEdge {
    std::uint32_t from = 0, to = 0, patch = 0;
};

}  // namespace

CaptureWeld BuildCaptureWeld(const std::vector<float>& vertices, const std::vector<std::uint32_t>& indices) {
    CaptureWeld weld;
    weld.ids = CornersByPlace(vertices);
    // Tested on the shared ids, since corners stored separately for each face would otherwise have
    // no edges in common.
    weld.closed = ClosesSurface(weld.ids, indices);
    return weld;
}

std::vector<std::vector<float>> CaptureFillPolygons(const CaptureWeld& weld, const std::vector<std::uint32_t>& indices,
                                                    const std::vector<float>& xy) {
    // Limits indices to what both the weld and the coordinates cover; a triangle reaching beyond
    // is skipped.
    const std::size_t n = std::min(weld.ids.size(), xy.size() / 2);
    const auto at = [&xy](std::uint32_t v) { return Xy{xy[2 * std::size_t(v)], xy[2 * std::size_t(v) + 1]}; };

    // Every triangle that covers something, turned counter-clockwise.
    std::vector<std::array<std::uint32_t, 3>> triangles;
    triangles.reserve(indices.size() / 3);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        if (indices[t] >= n || indices[t + 1] >= n || indices[t + 2] >= n) {
            continue;
        }
        std::array<std::uint32_t, 3> c = {weld.ids[indices[t]], weld.ids[indices[t + 1]], weld.ids[indices[t + 2]]};
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) {
            continue;
        }
        const Xy a = at(c[0]), b = at(c[1]), d = at(c[2]);
        // Twice the signed area, positive when counter-clockwise: (0,0), (1,0), (0,1) gives 1.
        const double area2 = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
        if (std::fabs(area2) <= kEdgeOnArea) {
            continue;
        }
        if (area2 < 0.0) {
            // A closed surface is covered by its triangles facing either way.
            if (weld.closed) {
                continue;
            }
            // Swapping two corners reverses the turn. With all triangles turning alike, neighbours
            // run along their shared edge in opposite directions, which the pairing below relies
            // on.
            std::swap(c[1], c[2]);
        }
        triangles.push_back(c);
    }
    if (triangles.empty()) {
        return {};
    }

    // An edge run both ways by two triangles is inside their area and joins
    // them; the edges left over are the rims.
    struct EdgeUse {
        std::uint64_t key;  // smaller id first
        std::uint32_t triangle;
        bool forward;  // runs from the smaller id to the larger
    };
    std::vector<EdgeUse> uses;
    uses.reserve(triangles.size() * 3);
    for (std::uint32_t t = 0; t < triangles.size(); ++t) {
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t from = triangles[t][e], to = triangles[t][(e + 1) % 3];
            uses.push_back({EdgeKey(std::min(from, to), std::max(from, to)), t, from < to});
        }
    }
    // Brings all uses of an edge together, with the backward ones before the forward ones.
    std::sort(uses.begin(), uses.end(), [](const EdgeUse& a, const EdgeUse& b) {
        return a.key != b.key ? a.key < b.key : a.forward < b.forward;
    });
    UnionFind patches(triangles.size());
    std::vector<std::pair<std::uint64_t, std::uint32_t>> rims;  // (key with direction, triangle)
    for (std::size_t i = 0; i < uses.size();) {
        std::size_t j = i;
        while (j < uses.size() && uses[j].key == uses[i].key) {
            ++j;
        }
        std::size_t backward = i, forward = i;
        while (forward < j && !uses[forward].forward) {
            ++forward;
        }
        const std::size_t backwardEnd = forward;
        // Pairs off opposite uses one to one. An edge with one backward and two forward uses joins
        // one pair and leaves one forward use as a rim.
        while (backward < backwardEnd && forward < j) {
            patches.Join(uses[backward].triangle, uses[forward].triangle);
            ++backward;
            ++forward;
        }
        const auto low = static_cast<std::uint32_t>(uses[i].key >> 32), high = static_cast<std::uint32_t>(uses[i].key);
        // The leftover uses keep their own direction, so the patch lies to the left of its rims.
        for (; backward < backwardEnd; ++backward) {
            rims.push_back({EdgeKey(high, low), uses[backward].triangle});
        }
        for (; forward < j; ++forward) {
            rims.push_back({EdgeKey(low, high), uses[forward].triangle});
        }
        i = j;
    }

    std::vector<BoundaryEdge> edges;
    edges.reserve(rims.size());
    for (const auto& [key, triangle] : rims) {
        // Patches are looked up only now, when all joins are done; an earlier answer could name a
        // root that was later merged.
        edges.push_back(
            {static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key), patches.Find(triangle)});
    }
    // Makes each patch one block and, inside it, puts the edges leaving the same point side by
    // side, as `leaving` expects.
    std::sort(edges.begin(), edges.end(), [](const BoundaryEdge& a, const BoundaryEdge& b) {
        return a.patch != b.patch ? a.patch < b.patch : a.from < b.from;
    });

    std::vector<std::vector<float>> polygons;
    std::vector<bool> used(edges.size(), false);
    for (std::size_t begin = 0; begin < edges.size();) {
        std::size_t end = begin;
        while (end < edges.size() && edges[end].patch == edges[begin].patch) {
            ++end;
        }
        // The rims of one patch: walk each ring from edge to edge (every
        // point has as many rims leaving as arriving).
        std::unordered_map<std::uint32_t, std::size_t> next;  // first unused rim leaving a point
        // Going backwards leaves the lowest edge of each point in the map, because later writes
        // replace earlier ones.
        for (std::size_t e = end; e-- > begin;) {
            next[edges[e].from] = e;
        }
        const auto leaving = [&](std::uint32_t point) -> std::size_t {
            const auto found = next.find(point);
            if (found == next.end()) {
                return edges.size();
            }
            // Moves past edges already walked and stores the new position, so a point shared by
            // several rings is not searched from the start each time. The size of `edges` stands
            // for none left.
            std::size_t e = found->second;
            while (e < end && edges[e].from == point && used[e]) {
                ++e;
            }
            found->second = e;
            return e < end && edges[e].from == point ? e : edges.size();
        };
        std::vector<std::vector<Xy>> rings;
        for (std::size_t e = begin; e < end; ++e) {
            if (used[e]) {
                continue;
            }
            std::vector<Xy> ring;
            const std::uint32_t start = edges[e].from;
            std::size_t current = e;
            while (current < edges.size()) {
                used[current] = true;
                ring.push_back(at(edges[current].from));
                // A ring ends at the first return to its starting point; other rims through that
                // point are picked up by the outer loop as separate rings.
                if (edges[current].to == start) {
                    break;
                }
                current = leaving(edges[current].to);
            }
            SimplifyRing(ring);
            // A ring simplified to fewer than three points encloses nothing and is dropped.
            if (ring.size() >= 3) {
                rings.push_back(std::move(ring));
            }
        }
        if (!rings.empty()) {
            std::vector<float> points;
            const auto put = [&points](const Xy& p) {
                points.push_back(static_cast<float>(p.x));
                points.push_back(static_cast<float>(p.y));
            };
            // Strings the rings into one outline. Rings A, B and C give A a0 B b0 C c0 b0, where
            // a0, b0 and c0 are their first points, and closing the polygon leads back to a0. Each
            // joining line is run once each way and so adds no area.
            for (std::size_t r = 0; r < rings.size(); ++r) {
                if (r > 0) {
                    put(rings[r - 1].front());  // closes the ring before
                }
                for (const Xy& p : rings[r]) {
                    put(p);
                }
            }
            if (rings.size() > 1) {
                put(rings.back().front());
                for (std::size_t r = rings.size() - 1; r-- > 1;) {
                    put(rings[r].front());  // back along the joining lines
                }
            }
            polygons.push_back(std::move(points));
        }
        begin = end;
    }
    return polygons;
}

std::vector<std::array<float, 4>> MergeCaptureSegments(const std::vector<std::array<float, 4>>& segments) {
    // A segment as a position on a line: the rounded angle and offset name the line, and t0 to t1
    // is the stretch covered along it.
    struct Run {
        std::int64_t angle = 0, offset = 0;
        double t0 = 0.0, t1 = 0.0;
        std::array<float, 4> points{};  // from the t0 end to the t1 end
    };
    std::vector<Run> runs;
    runs.reserve(segments.size());
    for (const std::array<float, 4>& s : segments) {
        double x0 = s[0], y0 = s[1], x1 = s[2], y1 = s[3];
        std::array<float, 4> points = s;
        // Gives both drawing directions the same angle: (2,0) to (0,0) is turned into (0,0) to
        // (2,0).
        if (x1 < x0 || (x1 == x0 && y1 < y0)) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            points = {s[2], s[3], s[0], s[1]};
        }
        const double length = std::hypot(x1 - x0, y1 - y0);
        // A segment this short has no dependable direction, and a zero length would be divided by
        // below.
        if (length <= kTolerance * 0.1) {
            continue;
        }
        const double dx = (x1 - x0) / length, dy = (y1 - y0) / length;
        Run run;
        // Rounding to whole steps lets lines be compared exactly and sorted consistently. The
        // offset is the signed distance of the line from the origin: a horizontal segment at y = 2
        // has angle 0 and offset 200000.
        run.angle = std::llround(std::atan2(dy, dx) / kTolerance);
        run.offset = std::llround((dx * y0 - dy * x0) / kTolerance);
        run.t0 = dx * x0 + dy * y0;
        run.t1 = dx * x1 + dy * y1;
        run.points = points;
        runs.push_back(run);
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        if (a.angle != b.angle) {
            return a.angle < b.angle;
        }
        return a.offset != b.offset ? a.offset < b.offset : a.t0 < b.t0;
    });
    std::vector<std::array<float, 4>> merged;
    for (std::size_t i = 0; i < runs.size();) {
        Run current = runs[i];
        std::size_t j = i + 1;
        // The end tested against grows with each segment taken in, so chains merge in one pass: 0
        // to 2, 1 to 3 and 3.5 to 4 become 0 to 3 and 3.5 to 4.
        while (j < runs.size() && runs[j].angle == current.angle && runs[j].offset == current.offset &&
               runs[j].t0 <= current.t1 + kTolerance) {
            // A segment lying inside the current run must not shorten it. The end point is copied
            // from the input instead of computed from t, so it keeps its exact coordinates.
            if (runs[j].t1 > current.t1) {
                current.t1 = runs[j].t1;
                current.points[2] = runs[j].points[2];
                current.points[3] = runs[j].points[3];
            }
            ++j;
        }
        merged.push_back(current.points);
        i = j;
    }
    return merged;
}
