/*
 * Turns captured four-channel images of a symbol into filled outlines and line strokes.
 * TraceCaptureToOutlines makes two masks for each usable image: the foreground, whose pixel
 * borders become polygons with holes, and the dark lines, which are bridged, thinned and walked as
 * a graph. MergeContoursIntoPolylines then replaces strokes that run along a contour by the
 * contour itself, and the bounds are taken last. Both tracers give coordinates in pixel units with
 * y following the row index, so their results can be compared. The merge measures from point to
 * point and needs contours with a corner at each pixel, so simplification belongs after it.
 */
#include "core/symbols/symbol_tracer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <unordered_map>

namespace {

using Index = std::size_t;

// Widens before multiplying, so the product cannot overflow 32 bits. Nothing is checked here: x
// and y must lie inside the image.
Index PixelIndex(std::int32_t width, std::int32_t x, std::int32_t y) {
    return static_cast<Index>(y) * static_cast<Index>(width) + static_cast<Index>(x);
}

PixelMask EmptyMask(const SymbolCaptureImage& image) {
    PixelMask mask;
    mask.width = image.width;
    mask.height = image.height;
    mask.bits.assign(static_cast<Index>(image.width) * static_cast<Index>(image.height), 0);
    return mask;
}

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

Rgb RgbAt(const SymbolCaptureImage& image, std::int32_t x, std::int32_t y) {
    const Index at = PixelIndex(image.width, x, y) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

// Each channel is compared on its own: with tolerance 10, (200, 200, 200) and (210, 190, 200) are
// the same, while (211, 200, 200) already differs.
bool SameColour(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

bool HasPixels(const SymbolCaptureImage& image) {
    if (image.width <= 0 || image.height <= 0) {
        return false;
    }
    const auto needed =
        static_cast<unsigned long long>(image.width) * static_cast<unsigned long long>(image.height) * 4ull;
    return image.pixels.size() >= needed;
}

// ---- thinning ----

// The eight neighbours P2 ... P9 of (x, y), clockwise from the previous row.
constexpr std::array<std::array<int, 2>, 8> kThinningNeighbours = {
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};

// P2 ... P9 of a pixel whose neighbours all lie inside the mask.
std::array<std::uint8_t, 8> InnerNeighbours(const PixelMask& mask, std::int32_t x, std::int32_t y) {
    std::array<std::uint8_t, 8> p{};
    for (std::size_t k = 0; k < 8; ++k) {
        p[k] = mask.bits[PixelIndex(mask.width, x + kThinningNeighbours[k][0], y + kThinningNeighbours[k][1])] != 0;
    }
    return p;
}

// Counts the steps from clear to set around the pixel, the last neighbour being followed by the
// first again. A result of 1 means the set neighbours form one run, so removing the pixel does not
// part them. With only P2 and P6 set it is 2, and the pixel is a link that has to stay.
int Transitions(const std::array<std::uint8_t, 8>& p) {
    int count = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        if (!p[k] && p[(k + 1) % 8]) {
            ++count;
        }
    }
    return count;
}

// One sub-step over the candidates (set pixels off the border, in raster
// order); the removed ones are cleared at once and dropped from the list.
bool ThinningSubStep(PixelMask& mask, std::vector<Index>& candidates, bool first) {
    // Collected during the scan and cleared after it, so each pixel is judged by the same mask;
    // clearing on the way would make the outcome depend on the raster order.
    std::vector<Index> removed;
    for (const Index at : candidates) {
        const auto x = static_cast<std::int32_t>(at % static_cast<Index>(mask.width));
        const auto y = static_cast<std::int32_t>(at / static_cast<Index>(mask.width));
        const auto p = InnerNeighbours(mask, x, y);
        int b = 0;
        for (const auto v : p) {
            b += v;
        }
        // A pixel with fewer than two set neighbours is a line end or a single dot and stays, or
        // lines would be eaten up from their ends. One with seven or eight lies too deep inside to
        // be peeled yet.
        if (b < 2 || b > 6 || Transitions(p) != 1) {
            continue;
        }
        // p[0] = P2, p[2] = P4, p[4] = P6, p[6] = P8.
        const bool keep =
            first ? (p[0] && p[2] && p[4]) || (p[2] && p[4] && p[6]) : (p[0] && p[2] && p[6]) || (p[0] && p[4] && p[6]);
        // The first sub-step takes pixels open at P4 or P6, or at both P2 and P8; the second those
        // open at P2 or P8, or at both P4 and P6. Peeling opposite sides in turn keeps a line two
        // pixels wide from vanishing in one go.
        if (!keep) {
            removed.push_back(at);
        }
    }
    for (const Index at : removed) {
        mask.bits[at] = 0;
    }
    if (!removed.empty()) {
        candidates.erase(
            std::remove_if(candidates.begin(), candidates.end(), [&](Index at) { return mask.bits[at] == 0; }),
            candidates.end());
    }
    return !removed.empty();
}

// ---- contours ----

// Boundary edges between lattice corners, kept in the order they were found,
// with the edges of each start corner chained in that order.
struct EdgeTable {
    std::vector<Index> start;
    std::vector<Index> end;
    std::vector<std::int64_t> nextFromSameStart;
    std::vector<std::uint8_t> used;
    std::vector<std::int64_t> firstFrom;  // per corner, the earliest edge not yet used (lazily advanced)
    std::vector<std::int64_t> lastFrom;

    // Add all edges before the first TakeFrom: firstFrom is set only by a corner's first edge, so
    // an edge added after that chain has run out would not be found.
    explicit EdgeTable(Index corners) : firstFrom(corners, -1), lastFrom(corners, -1) {}

    // Appends the edge to the chain of its start corner. A corner starts two edges where two set
    // pixels touch only diagonally, otherwise at most one.
    void Add(Index from, Index to) {
        const auto id = static_cast<std::int64_t>(start.size());
        start.push_back(from);
        end.push_back(to);
        nextFromSameStart.push_back(-1);
        used.push_back(0);
        if (lastFrom[from] < 0) {
            firstFrom[from] = id;
        } else {
            nextFromSameStart[static_cast<Index>(lastFrom[from])] = id;
        }
        lastFrom[from] = id;
    }

    std::int64_t TakeFrom(Index corner) {
        std::int64_t id = firstFrom[corner];
        // Edges that began a ring were marked used without passing through here, so the chain may
        // start with spent ones. Storing the place reached keeps later calls from walking them
        // again.
        while (id >= 0 && used[static_cast<Index>(id)]) {
            id = nextFromSameStart[static_cast<Index>(id)];
        }
        firstFrom[corner] = id;
        if (id >= 0) {
            used[static_cast<Index>(id)] = 1;
        }
        return id;
    }
};

struct Bounds {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
};

Bounds RingBounds(const SymbolPointList& ring) {
    Bounds b{ring.front().x, ring.front().y, ring.front().x, ring.front().y};
    for (const SymbolPoint& p : ring) {
        b.minX = std::min(b.minX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxX = std::max(b.maxX, p.x);
        b.maxY = std::max(b.maxY, p.y);
    }
    return b;
}

// Half the sum of cross products, with the closing side included through the modulo. For the
// square (0, 0), (1, 0), (1, 1), (0, 1) the terms are 0, 1, 1, 0, which gives 1. The absolute
// value makes the walking direction irrelevant.
double RingArea(const SymbolPointList& ring) {
    double sum = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const SymbolPoint& a = ring[i];
        const SymbolPoint& b = ring[(i + 1) % ring.size()];
        sum +=
            static_cast<double>(a.x) * static_cast<double>(b.y) - static_cast<double>(b.x) * static_cast<double>(a.y);
    }
    return std::abs(sum * 0.5);
}

// The first pixel centre inside the ring, row by row from its lowest row,
// else the mean of its points.
SymbolPoint RingSamplePoint(const SymbolPointList& ring, const Bounds& b) {
    const auto x0 = static_cast<long>(std::floor(b.minX));
    const auto x1 = static_cast<long>(std::ceil(b.maxX));
    const auto y0 = static_cast<long>(std::floor(b.minY));
    const auto y1 = static_cast<long>(std::ceil(b.maxY));
    for (long y = y0; y <= y1; ++y) {
        for (long x = x0; x <= x1; ++x) {
            // The corners of traced rings are whole numbers, so a centre at .5 never falls on a
            // side and PointInRing gives a clear answer.
            const SymbolPoint p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            if (PointInRing(p, ring)) {
                return p;
            }
        }
    }
    double sx = 0.0;
    double sy = 0.0;
    for (const SymbolPoint& p : ring) {
        sx += p.x;
        sy += p.y;
    }
    const auto n = static_cast<double>(ring.size());
    return {static_cast<float>(sx / n), static_cast<float>(sy / n)};
}

// Rings by the grid cells their bounds cover, so that a point is tested only
// against the rings whose bounds can hold it. Each cell lists its rings in
// ring order.
class RingGrid {
public:
    RingGrid(const std::vector<Bounds>& bounds, float width, float height) {
        // An upper limit for the cell size: width 100 gives ceil(100 / 32) = 4 columns of 25.
        // Sizes below 1 are raised to 1, which keeps the divisions defined.
        constexpr float kCellTarget = 32.0f;
        columns_ = std::max(1, static_cast<int>(std::ceil(std::max(width, 1.0f) / kCellTarget)));
        rows_ = std::max(1, static_cast<int>(std::ceil(std::max(height, 1.0f) / kCellTarget)));
        cellW_ = std::max(width, 1.0f) / static_cast<float>(columns_);
        cellH_ = std::max(height, 1.0f) / static_cast<float>(rows_);
        cells_.resize(static_cast<Index>(columns_) * static_cast<Index>(rows_));
        for (std::size_t r = 0; r < bounds.size(); ++r) {
            const int c0 = Column(bounds[r].minX);
            const int c1 = Column(bounds[r].maxX);
            const int r0 = Row(bounds[r].minY);
            const int r1 = Row(bounds[r].maxY);
            for (int row = r0; row <= r1; ++row) {
                for (int column = c0; column <= c1; ++column) {
                    cells_[static_cast<Index>(row) * static_cast<Index>(columns_) + static_cast<Index>(column)]
                        .push_back(r);
                }
            }
        }
    }

    const std::vector<std::size_t>& At(const SymbolPoint& p) const {
        return cells_[static_cast<Index>(Row(p.y)) * static_cast<Index>(columns_) + static_cast<Index>(Column(p.x))];
    }

private:
    // Clamping puts a coordinate on the far border into the last cell: with 4 columns of 25, x =
    // 100 gives 4 and becomes 3. Rings and points go through the same clamp, so they still meet.
    int Column(float x) const { return std::clamp(static_cast<int>(std::floor(x / cellW_)), 0, columns_ - 1); }
    int Row(float y) const { return std::clamp(static_cast<int>(std::floor(y / cellH_)), 0, rows_ - 1); }

    int columns_ = 1;
    int rows_ = 1;
    float cellW_ = 1.0f;
    float cellH_ = 1.0f;
    std::vector<std::vector<std::size_t>> cells_;
};

// ---- skeleton ----

// Neighbour directions of the skeleton graph; direction d and 7 - d are
// opposite.
constexpr std::array<std::array<int, 2>, 8> kSkeletonNeighbours = {
    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

struct SkeletonGraph {
    const PixelMask& mask;
    std::vector<std::uint8_t> neighbourBits;  // per pixel, bit d: a set neighbour in direction d
    std::vector<std::uint8_t> visitedBits;    // per pixel, bit d: the edge in direction d was walked

    // Gives a lattice corner of the pixel and not its centre: pixel (3, 2) becomes (3, 3). These
    // are the units of the contour corners, which lets the merge compare both.
    SymbolPoint PointOf(Index at) const {
        const Index w = static_cast<Index>(mask.width);
        return {static_cast<float>(at % w), static_cast<float>(at / w + 1)};
    }
    // Valid only for a direction whose bit is set in neighbourBits; otherwise the step could leave
    // the mask or wrap into another row.
    Index Step(Index at, int d) const {
        const auto x = static_cast<std::int64_t>(at % static_cast<Index>(mask.width)) + kSkeletonNeighbours[d][0];
        const auto y = static_cast<std::int64_t>(at / static_cast<Index>(mask.width)) + kSkeletonNeighbours[d][1];
        return static_cast<Index>(y) * static_cast<Index>(mask.width) + static_cast<Index>(x);
    }
    int Degree(Index at) const { return __builtin_popcount(neighbourBits[at]); }
    bool Visited(Index at, int d) const { return (visitedBits[at] >> d) & 1u; }
    // An edge is marked from both ends, at the neighbour under the opposite direction 7 - d, so it
    // is not walked again the other way.
    void MarkVisited(Index at, int d) {
        visitedBits[at] |= static_cast<std::uint8_t>(1u << d);
        visitedBits[Step(at, d)] |= static_cast<std::uint8_t>(1u << (7 - d));
    }

    // Walks from a over b along nodes of degree 2, until a junction, an end
    // or an edge walked before.
    SymbolPointList WalkSkeletonPath(Index a, int d) {
        SymbolPointList line{PointOf(a)};
        while (true) {
            const Index b = Step(a, d);
            MarkVisited(a, d);
            line.push_back(PointOf(b));
            if (Degree(b) != 2) {
                break;
            }
            int next = -1;
            for (int e = 0; e < 8; ++e) {
                if (((neighbourBits[b] >> e) & 1u) && e != 7 - d) {
                    next = e;
                    break;
                }
            }
            // On a closed loop the walk comes back to its start, finds the first edge visited and
            // stops; the line then begins and ends with the same point.
            if (next < 0 || Visited(b, next)) {
                break;
            }
            a = b;
            d = next;
        }
        return line;
    }
};

// A small hash grid of points for "is there a point within 1.5".
class PointGrid {
public:
    explicit PointGrid(const std::vector<SymbolPointList>& lists) {
        for (const SymbolPointList& list : lists) {
            for (const SymbolPoint& p : list) {
                cells_[Key(Cell(p.x), Cell(p.y))].push_back(p);
            }
        }
    }

    // The limit is squared and itself counts as within. It must not exceed 4, the square of the
    // cell size, or points beyond the 3 x 3 cells would be missed.
    bool HasPointWithin(const SymbolPoint& p, float squaredDistance) const {
        const std::int64_t cx = Cell(p.x);
        const std::int64_t cy = Cell(p.y);
        for (std::int64_t y = cy - 1; y <= cy + 1; ++y) {
            for (std::int64_t x = cx - 1; x <= cx + 1; ++x) {
                const auto found = cells_.find(Key(x, y));
                if (found == cells_.end()) {
                    continue;
                }
                for (const SymbolPoint& q : found->second) {
                    const float dx = p.x - q.x;
                    const float dy = p.y - q.y;
                    if (dx * dx + dy * dy <= squaredDistance) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

private:
    // Cells of 2 units: every point within 1.5 lies in the 3 x 3 cells around.
    static std::int64_t Cell(float v) {
        // Rounds down and not towards zero, so -0.5 falls into cell -1 while 0.5 falls into cell
        // 0. The clamp keeps large values within the integer range.
        const double c = std::floor(static_cast<double>(v) / 2.0);
        return static_cast<std::int64_t>(std::clamp(c, -1.0e15, 1.0e15));
    }
    // Two cells may share a key. Their points then land in one list, and the distance test in
    // HasPointWithin rejects those too far away, so a clash costs only time.
    static std::uint64_t Key(std::int64_t x, std::int64_t y) {
        return (static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(y);
    }

    std::unordered_map<std::uint64_t, std::vector<SymbolPoint>> cells_;
};

// Leaves hasBounds false for a view without points, which BuildSymbolViewSvg refuses. Holes are
// not visited because they lie within their outline, and the stroke width is not added.
void ComputeViewBounds(TracedSymbolView& view) {
    view.hasBounds = false;
    const auto widen = [&view](const SymbolPoint& p) {
        if (!view.hasBounds) {
            view.minX = view.maxX = p.x;
            view.minY = view.maxY = p.y;
            view.hasBounds = true;
            return;
        }
        view.minX = std::min(view.minX, p.x);
        view.minY = std::min(view.minY, p.y);
        view.maxX = std::max(view.maxX, p.x);
        view.maxY = std::max(view.maxY, p.y);
    };
    for (const TracedPolygon& polygon : view.polygons) {
        std::for_each(polygon.outer.begin(), polygon.outer.end(), widen);
    }
    for (const SymbolPointList& line : view.polylines) {
        std::for_each(line.begin(), line.end(), widen);
    }
}

// Covers rows, columns and both diagonals. Each pass sees what the previous ones filled, so their
// order can affect the result. A gap of 0 or less switches filling off.
void FillGapsAllDirections(PixelMask& mask, std::int32_t gap) {
    if (gap <= 0) {
        return;
    }
    FillMaskGaps(mask, gap, 1, 0);
    FillMaskGaps(mask, gap, 0, 1);
    FillMaskGaps(mask, gap, 1, 1);
    FillMaskGaps(mask, gap, 1, -1);
}

}  // namespace

PixelMask BuildForegroundMask(const SymbolCaptureImage& image, const SymbolTraceOptions& options) {
    if (!HasPixels(image)) {
        return PixelMask{};
    }
    PixelMask mask = EmptyMask(image);
    const int tolerance = options.backgroundTolerance;
    const std::array<Rgb, 4> corners = {RgbAt(image, 0, 0), RgbAt(image, image.width - 1, 0),
                                        RgbAt(image, 0, image.height - 1),
                                        RgbAt(image, image.width - 1, image.height - 1)};
    Rgb background = corners[0];
    int bestVotes = -1;
    // Each corner gets a vote from every corner of similar colour, itself included. With three
    // white corners and one covered by a red drawing, white has 3 votes and red 1. Only a higher
    // count replaces the leader, so the earliest corner wins a tie.
    for (const Rgb& corner : corners) {
        int votes = 0;
        for (const Rgb& other : corners) {
            votes += SameColour(corner, other, tolerance) ? 1 : 0;
        }
        if (votes > bestVotes) {
            bestVotes = votes;
            background = corner;
        }
    }
    const Index count = mask.bits.size();
    for (Index i = 0; i < count; ++i) {
        const std::uint8_t* px = &image.pixels[i * 4];
        if (px[3] > options.foregroundAlphaMin && !SameColour(Rgb{px[0], px[1], px[2]}, background, tolerance)) {
            mask.bits[i] = 1;
        }
    }
    return mask;
}

PixelMask BuildLineMask(const SymbolCaptureImage& image, const SymbolTraceOptions& options) {
    if (!HasPixels(image)) {
        return PixelMask{};
    }
    PixelMask mask = EmptyMask(image);
    const Index count = mask.bits.size();
    for (Index i = 0; i < count; ++i) {
        const std::uint8_t* px = &image.pixels[i * 4];
        if (px[3] <= options.lineAlphaMin) {
            continue;
        }
        // Brightness with the Rec. 709 weights, cut to a whole number before the comparison: pure
        // red gives 54.2, so 54, and counts as a line pixel once lineLuminanceMax is 55 or more.
        float luminance = 0.2126f * static_cast<float>(px[0]) + 0.7152f * static_cast<float>(px[1]);
        luminance += 0.0722f * static_cast<float>(px[2]);
        if (static_cast<int>(luminance) < static_cast<int>(options.lineLuminanceMax)) {
            mask.bits[i] = 1;
        }
    }
    return mask;
}

namespace {

// The scan of FillMaskGaps for any direction: line by line, as described.
void FillMaskGapsAlongLines(PixelMask& mask, std::int32_t gap, std::int32_t dx, std::int32_t dy) {
    const auto inside = [&mask](std::int64_t x, std::int64_t y) {
        return x >= 0 && y >= 0 && x < mask.width && y < mask.height;
    };
    std::vector<Index> fill;
    // Holds the clear run since the last set pixel, while fill gathers the runs found to be
    // closed. Nothing is set during the scan, so the bits read are still the original ones.
    std::vector<Index> pending;
    for (std::int32_t y = 0; y < mask.height; ++y) {
        for (std::int32_t x = 0; x < mask.width; ++x) {
            if (inside(static_cast<std::int64_t>(x) - dx, static_cast<std::int64_t>(y) - dy)) {
                continue;  // not the start of a scan line
            }
            std::int64_t counter = -1;
            pending.clear();
            for (std::int64_t cx = x, cy = y; inside(cx, cy); cx += dx, cy += dy) {
                const Index at = static_cast<Index>(cy) * static_cast<Index>(mask.width) + static_cast<Index>(cx);
                if (mask.bits[at]) {
                    if (counter >= 0 && counter <= gap) {
                        fill.insert(fill.end(), pending.begin(), pending.end());
                    }
                    counter = 0;
                    pending.clear();
                } else if (counter >= 0) {
                    ++counter;
                    if (counter <= gap) {
                        pending.push_back(at);
                    } else {
                        pending.clear();
                    }
                }
            }
        }
    }
    for (const Index at : fill) {
        mask.bits[at] = 1;
    }
}

}  // namespace

// A clear run is filled when it lies between two set pixels of its line and
// is at most `gap` long; that does not depend on the direction a line is
// walked in. For steps of one pixel every line meets the raster order in
// line order (or in reverse), so all lines are walked at once, row by row,
// with one counter each. A filled pixel lies behind the scan on its own line
// and on no other line of the direction, so it can be set at once.
void FillMaskGaps(PixelMask& mask, std::int32_t gap, std::int32_t dx, std::int32_t dy) {
    if (gap <= 0 || mask.width <= 0 || mask.height <= 0 || (dx == 0 && dy == 0) ||
        mask.bits.size() < static_cast<Index>(mask.width) * static_cast<Index>(mask.height)) {
        return;
    }
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1) {
        FillMaskGapsAlongLines(mask, gap, dx, dy);
        return;
    }
    // The step from one pixel of a line to the next in raster order.
    if (dy < 0 || (dy == 0 && dx < 0)) {
        // Turning the direction round leaves the lines the same but makes each of them run forward
        // in raster order: (1, -1) becomes (-1, 1).
        dx = -dx;
        dy = -dy;
    }
    const std::int64_t w = mask.width;
    const std::int64_t h = mask.height;
    // Line numbers: the row, the column, or one of the diagonals.
    const auto line = [&](std::int64_t x, std::int64_t y) -> std::int64_t {
        if (dy == 0) {
            return y;
        }
        if (dx == 0) {
            return x;
        }
        return dx == 1 ? x - y + h - 1 : x + y;
    };
    // A counter holds the number of clear pixels since the last set one on its line. It is -1
    // before the first set pixel and stops at gap + 1, which stands for a run too long to fill.
    std::vector<std::int64_t> counter(static_cast<Index>(w + h), -1);
    const std::int64_t back = dy * w + dx;  // index step back along a line
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const Index at = static_cast<Index>(y * w + x);
            std::int64_t& c = counter[static_cast<Index>(line(x, y))];
            if (mask.bits[at]) {
                // With gap 2 and the row 1 0 0 1, the counter is 2 at x = 3, and the pixels one
                // and two steps back are set.
                for (std::int64_t k = 1; k <= c && c <= gap; ++k) {
                    mask.bits[static_cast<Index>(static_cast<std::int64_t>(at) - k * back)] = 1;
                }
                c = 0;
            } else if (c >= 0 && c <= gap) {
                ++c;
            }
        }
    }
}

int CountMaskNeighbours(const PixelMask& mask, std::int32_t x, std::int32_t y) {
    int count = 0;
    for (const auto& d : kThinningNeighbours) {
        count += mask.At(x + d[0], y + d[1]) ? 1 : 0;
    }
    return count;
}

int CountMaskTransitions(const PixelMask& mask, std::int32_t x, std::int32_t y) {
    std::array<std::uint8_t, 8> p{};
    for (std::size_t k = 0; k < 8; ++k) {
        p[k] = mask.At(x + kThinningNeighbours[k][0], y + kThinningNeighbours[k][1]) ? 1 : 0;
    }
    return Transitions(p);
}

// Pixels on the outermost rows and columns never become candidates, because their neighbourhood is
// incomplete, and so they stay as they are. A mask under 3 pixels in either direction has no inner
// pixel at all.
void ThinMaskZhangSuen(PixelMask& mask) {
    if (mask.width < 3 || mask.height < 3) {
        return;
    }
    std::vector<Index> candidates;
    for (std::int32_t y = 1; y < mask.height - 1; ++y) {
        for (std::int32_t x = 1; x < mask.width - 1; ++x) {
            const Index at = PixelIndex(mask.width, x, y);
            if (mask.bits[at]) {
                candidates.push_back(at);
            }
        }
    }
    // The second sub-step works on the mask the first one left. Each round but the last clears at
    // least one pixel, so the loop ends.
    while (true) {
        const bool first = ThinningSubStep(mask, candidates, true);
        const bool second = ThinningSubStep(mask, candidates, false);
        if (!first && !second) {
            break;
        }
    }
}

// Counts the sides that a ray towards greater x crosses; an odd number means inside. For the unit
// square and the point (0.5, 0.5) only the side at x = 1 is crossed. Fewer than three points
// enclose nothing.
bool PointInRing(const SymbolPoint& point, const SymbolPointList& ring) {
    if (ring.size() < 3) {
        return false;
    }
    bool inside = false;
    for (std::size_t j = 0, k = ring.size() - 1; j < ring.size(); k = j++) {
        const SymbolPoint& pj = ring[j];
        const SymbolPoint& pk = ring[k];
        // One end must have a greater y than the point and the other must not, so level sides are
        // skipped and a corner at the height of the ray is treated alike by both its sides.
        if ((pj.y > point.y) != (pk.y > point.y) &&
            point.x < pj.x + (pk.x - pj.x) * (point.y - pj.y) / (pk.y - pj.y + 0.000001f)) {
            inside = !inside;
        }
    }
    return inside;
}

std::vector<TracedPolygon> TraceMaskContours(const PixelMask& mask) {
    std::vector<TracedPolygon> polygons;
    if (mask.width <= 0 || mask.height <= 0 ||
        mask.bits.size() < static_cast<Index>(mask.width) * static_cast<Index>(mask.height)) {
        return polygons;
    }
    const Index cornerRow = static_cast<Index>(mask.width) + 1;
    const auto corner = [cornerRow](std::int32_t i, std::int32_t j) {
        return static_cast<Index>(j) * cornerRow + static_cast<Index>(i);
    };
    EdgeTable edges(cornerRow * (static_cast<Index>(mask.height) + 1));
    for (std::int32_t y = 0; y < mask.height; ++y) {
        for (std::int32_t x = 0; x < mask.width; ++x) {
            if (!mask.bits[PixelIndex(mask.width, x, y)]) {
                continue;
            }
            // Each side of a set pixel that faces a clear one becomes an edge, always in the same
            // turning sense: a single pixel at (0, 0) gives the ring (0, 0), (1, 0), (1, 1), (0,
            // 1). Sides between two set pixels give none, so the remaining edges join end to start
            // into rings.
            if (!mask.At(x, y - 1)) {
                edges.Add(corner(x, y), corner(x + 1, y));
            }
            if (!mask.At(x + 1, y)) {
                edges.Add(corner(x + 1, y), corner(x + 1, y + 1));
            }
            if (!mask.At(x, y + 1)) {
                edges.Add(corner(x + 1, y + 1), corner(x, y + 1));
            }
            if (!mask.At(x - 1, y)) {
                edges.Add(corner(x, y + 1), corner(x, y));
            }
        }
    }

    std::vector<SymbolPointList> rings;
    // A pixel adds at most four edges, so twice that number of steps is never reached; the limit
    // is a mere backstop against an endless walk.
    const unsigned long long stepLimit =
        8ull * static_cast<unsigned long long>(mask.width) * static_cast<unsigned long long>(mask.height);
    const auto pointOf = [cornerRow](Index c) {
        return SymbolPoint{static_cast<float>(c % cornerRow), static_cast<float>(c / cornerRow)};
    };
    std::vector<Index> ringCorners;
    // Edges are tried in the order of the raster scan, so an enclosing ring is found before the
    // rings inside it.
    for (std::size_t first = 0; first < edges.start.size(); ++first) {
        if (edges.used[first]) {
            continue;
        }
        edges.used[first] = 1;
        ringCorners.assign({edges.start[first], edges.end[first]});
        for (unsigned long long steps = 0; steps < stepLimit && ringCorners.back() != ringCorners.front(); ++steps) {
            const std::int64_t next = edges.TakeFrom(ringCorners.back());
            if (next < 0) {
                break;
            }
            // Each unit edge adds its corner, so a straight side of 10 pixels keeps 11 corners,
            // both ends included. MergeContoursIntoPolylines depends on that density.
            ringCorners.push_back(edges.end[static_cast<Index>(next)]);
        }
        if (ringCorners.back() == ringCorners.front()) {
            // Rings are kept without the repeated start corner; CloseRingCopy puts it back where a
            // closed line is needed.
            ringCorners.pop_back();
        }
        if (ringCorners.size() < 3) {
            continue;
        }
        SymbolPointList ring;
        ring.reserve(ringCorners.size());
        for (const Index c : ringCorners) {
            ring.push_back(pointOf(c));
        }
        rings.push_back(std::move(ring));
    }
    if (rings.empty()) {
        return polygons;
    }

    // Nesting: how many rings hold each ring's sample point, and the smallest
    // of them.
    const std::size_t count = rings.size();
    std::vector<Bounds> bounds(count);
    std::vector<double> areas(count);
    std::vector<SymbolPoint> samples(count);
    for (std::size_t r = 0; r < count; ++r) {
        bounds[r] = RingBounds(rings[r]);
        areas[r] = RingArea(rings[r]);
        samples[r] = RingSamplePoint(rings[r], bounds[r]);
    }
    const RingGrid grid(bounds, static_cast<float>(mask.width), static_cast<float>(mask.height));
    std::vector<std::int64_t> parent(count, -1);
    std::vector<std::uint8_t> isHole(count, 0);
    bool anyOuter = false;
    for (std::size_t r = 0; r < count; ++r) {
        const SymbolPoint p = samples[r];
        std::size_t depth = 0;
        for (const std::size_t other : grid.At(p)) {
            const Bounds& b = bounds[other];
            if (other == r || p.x < b.minX || p.x > b.maxX || p.y < b.minY || p.y > b.maxY ||
                !PointInRing(p, rings[other])) {
                continue;
            }
            ++depth;
            // The smallest ring around the sample is the nearest one; with equal areas the earlier
            // ring stays.
            if (parent[r] < 0 || areas[other] < areas[static_cast<Index>(parent[r])]) {
                parent[r] = static_cast<std::int64_t>(other);
            }
        }
        // In a frame with an island inside, the outer ring has depth 0, the opening 1 and the
        // island 2, so the island becomes a polygon of its own again.
        isHole[r] = depth % 2 == 1;
        anyOuter = anyOuter || !isHole[r];
    }
    // If every ring counted as a hole, no polygon could carry them; the largest is made an outline
    // so that something remains.
    if (!anyOuter) {
        std::size_t largest = 0;
        for (std::size_t r = 1; r < count; ++r) {
            if (areas[r] > areas[largest]) {
                largest = r;
            }
        }
        isHole[largest] = 0;
        parent[largest] = -1;
    }

    // Filled for all outlines before the holes are handed out, so a hole finds its polygon
    // whatever their order.
    std::vector<std::int64_t> polygonOf(count, -1);
    for (std::size_t r = 0; r < count; ++r) {
        if (!isHole[r]) {
            polygonOf[r] = static_cast<std::int64_t>(polygons.size());
            polygons.push_back(TracedPolygon{rings[r], {}});
        }
    }
    for (std::size_t r = 0; r < count; ++r) {
        if (!isHole[r]) {
            continue;
        }
        std::int64_t at = parent[r];
        std::size_t chain = 0;
        bool dropped = false;
        // The direct parent may itself be a hole, so the climb goes on to the nearest outline. The
        // counter stops a climb that would go in circles.
        while (at >= 0 && isHole[static_cast<Index>(at)]) {
            const std::int64_t up = parent[static_cast<Index>(at)];
            if (up == at || ++chain > count) {
                dropped = true;
                break;
            }
            at = up;
        }
        if (dropped || at < 0) {
            continue;
        }
        polygons[static_cast<Index>(polygonOf[static_cast<Index>(at)])].holes.push_back(rings[r]);
    }
    return polygons;
}

// Expects a thinned mask: inside a solid area pixels have many neighbours, each of them counts as
// a junction, and nearly every edge would become a line of its own.
std::vector<SymbolPointList> TraceSkeletonPaths(const PixelMask& mask, const SymbolTraceOptions& options) {
    std::vector<SymbolPointList> lines;
    if (mask.width <= 0 || mask.height <= 0 ||
        mask.bits.size() < static_cast<Index>(mask.width) * static_cast<Index>(mask.height)) {
        return lines;
    }
    SkeletonGraph graph{mask, std::vector<std::uint8_t>(mask.bits.size(), 0),
                        std::vector<std::uint8_t>(mask.bits.size(), 0)};
    std::vector<Index> nodes;
    for (std::int32_t y = 0; y < mask.height; ++y) {
        for (std::int32_t x = 0; x < mask.width; ++x) {
            const Index at = PixelIndex(mask.width, x, y);
            if (!mask.bits[at]) {
                continue;
            }
            nodes.push_back(at);
            std::uint8_t bits = 0;
            for (int d = 0; d < 8; ++d) {
                if (mask.At(x + kSkeletonNeighbours[d][0], y + kSkeletonNeighbours[d][1])) {
                    bits |= static_cast<std::uint8_t>(1u << d);
                }
            }
            graph.neighbourBits[at] = bits;
        }
    }
    const auto keep = [&](SymbolPointList line) {
        // The edges of a line dropped here stay marked as visited, so the second pass does not
        // pick it up again.
        if (static_cast<std::int64_t>(line.size()) >= options.minSkeletonPoints) {
            lines.push_back(std::move(line));
        }
    };
    // Free ends go first, so a line without junctions is walked from end to end in one piece;
    // starting in its middle would split it in two.
    for (const Index node : nodes) {
        if (graph.Degree(node) != 1) {
            continue;
        }
        const int d = __builtin_ctz(graph.neighbourBits[node]);
        if (!graph.Visited(node, d)) {
            keep(graph.WalkSkeletonPath(node, d));
        }
    }
    // What is left lies between junctions or on closed loops, which have no free end. A single
    // pixel without neighbours gives no line in either pass.
    for (const Index node : nodes) {
        for (int d = 0; d < 8; ++d) {
            if (((graph.neighbourBits[node] >> d) & 1u) && !graph.Visited(node, d)) {
                keep(graph.WalkSkeletonPath(node, d));
            }
        }
    }
    return lines;
}

std::optional<SymbolPointList> CloseRingCopy(const SymbolPointList& ring) {
    if (ring.size() < 3) {
        return std::nullopt;
    }
    SymbolPointList closed = ring;
    closed.push_back(ring.front());
    return closed;
}

// Adds closed copies of the outlines and holes as strokes and drops the polylines they make
// redundant. The polygons stay in place for the fill; without contours the polylines are left
// alone.
void MergeContoursIntoPolylines(TracedSymbolView& view) {
    std::vector<SymbolPointList> contours;
    for (const TracedPolygon& polygon : view.polygons) {
        if (auto closed = CloseRingCopy(polygon.outer)) {
            contours.push_back(std::move(*closed));
        }
        for (const SymbolPointList& hole : polygon.holes) {
            if (auto closed = CloseRingCopy(hole)) {
                contours.push_back(std::move(*closed));
            }
        }
    }
    if (contours.empty()) {
        return;
    }
    const PointGrid grid(contours);
    std::vector<SymbolPointList> kept;
    for (SymbolPointList& line : view.polylines) {
        if (!line.empty()) {
            std::size_t near = 0;
            for (const SymbolPoint& p : line) {
                // 2.25 is 1.5 squared. The distance is taken to contour corners and not to sides,
                // so simplified contours would match far fewer points.
                near += grid.HasPointWithin(p, 2.25f) ? 1 : 0;
            }
            // Of 20 points, 17 near a contour make 0.85 and the line goes; with 16 it stays. Empty
            // lines bypass the division and are kept.
            if (static_cast<double>(near) / static_cast<double>(line.size()) >= 0.85) {
                continue;
            }
        }
        kept.push_back(std::move(line));
    }
    for (SymbolPointList& contour : contours) {
        kept.push_back(std::move(contour));
    }
    view.polylines = std::move(kept);
}

std::vector<TracedSymbolView> TraceCaptureToOutlines(const std::vector<SymbolCaptureImage>& images,
                                                     const SymbolTraceOptions& options) {
    std::vector<TracedSymbolView> views;
    for (const SymbolCaptureImage& image : images) {
        // A skipped image leaves no placeholder, so the result may be shorter than the input;
        // match a view by its view field and not by its position.
        if (!HasPixels(image)) {
            continue;
        }
        PixelMask foreground = BuildForegroundMask(image, options);
        PixelMask lines = BuildLineMask(image, options);
        FillGapsAllDirections(foreground, options.foregroundGapFill);
        // Gaps are closed before thinning, so that the bridges are thinned along with the strokes.
        FillGapsAllDirections(lines, options.lineGapFill);
        ThinMaskZhangSuen(lines);

        TracedSymbolView view;
        view.view = image.view;
        view.strokeWidth = options.strokeWidth;
        view.polygons = TraceMaskContours(foreground);
        view.polylines = TraceSkeletonPaths(lines, options);
        // The merge needs both results, and the bounds have to wait for it because it removes and
        // adds polylines.
        MergeContoursIntoPolylines(view);
        ComputeViewBounds(view);
        views.push_back(std::move(view));
    }
    return views;
}
