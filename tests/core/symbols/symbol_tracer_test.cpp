// Tracing captured pictures into outlines: background vote, foreground and
// line pixels, gap filling, thinning, contour rings and their nesting,
// skeleton lines, the contour merge, skipped pictures and the orientation of
// the output (y up, bottom row of the picture stored first).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/symbols/symbol_tracer.h"

namespace {

// Small pictures and masks are built in memory, run through the tracer, and the results compared
// with coordinates worked out by hand. Helpers paint RGBA pixels and turn text rows into masks and
// back, while ring comparison and area sums keep the checks free of where a ring starts. Some
// tests take the whole way from picture to views; others call a single step, such as gap filling
// or thinning, on a mask. Stored row 0 is the bottom in pictures and masks alike, so the first
// text row of a mask has the smallest y.
struct Rgba {
    std::uint8_t r, g, b, a;
};

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kGrey{160, 160, 160, 255};  // foreground, but too light for a line

// Each pixel takes four bytes in the order r, g, b, a, so a 3 x 3 picture holds 36 bytes. Tests
// paint over this one colour, and corners left alone keep it as the background.
SymbolCaptureImage Solid(int width, int height, Rgba colour, SymbolViewSlot view = SymbolViewSlot::Front) {
    SymbolCaptureImage image;
    image.view = view;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width * height) * 4);
    for (std::size_t at = 0; at < image.pixels.size(); at += 4) {
        image.pixels[at] = colour.r;
        image.pixels[at + 1] = colour.g;
        image.pixels[at + 2] = colour.b;
        image.pixels[at + 3] = colour.a;
    }
    return image;
}

// Sets the pixel at column x of stored row y (row 0 is the bottom of the picture).
void Put(SymbolCaptureImage& image, int x, int y, Rgba colour) {
    // Rows lie one after another without padding: in a picture 3 wide, pixel (1, 1) starts at byte
    // (1 * 3 + 1) * 4 = 16. The caller keeps x and y inside the picture.
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
    image.pixels[at] = colour.r;
    image.pixels[at + 1] = colour.g;
    image.pixels[at + 2] = colour.b;
    image.pixels[at + 3] = colour.a;
}

// A mask from text rows in stored order ('#' set).
PixelMask Mask(const std::vector<std::string>& storedRows) {
    PixelMask mask;
    mask.height = static_cast<std::int32_t>(storedRows.size());
    // The first row sets the width for all, so there must be at least one row and the rows must be
    // equally long.
    mask.width = static_cast<std::int32_t>(storedRows.front().size());
    for (const std::string& row : storedRows) {
        for (const char c : row) {
            // Row by row, one entry per pixel: pixel (x, y) ends up at index y * width + x.
            mask.bits.push_back(c == '#' ? 1 : 0);
        }
    }
    return mask;
}

// The reverse of Mask, so that masks are compared as text and a failed check prints readable rows.
std::vector<std::string> Rows(const PixelMask& mask) {
    std::vector<std::string> rows;
    for (int y = 0; y < mask.height; ++y) {
        std::string row;
        for (int x = 0; x < mask.width; ++x) {
            row += mask.At(x, y) ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// True when ring is expected read cyclically from some start.
bool SameCycle(const SymbolPointList& ring, const SymbolPointList& expected) {
    // Equal lengths let one index serve both lists. Two empty rings pass this test but reach the
    // final false, because there is no start to try.
    if (ring.size() != expected.size()) {
        return false;
    }
    // Only the start may differ. The same corners listed the other way round do not match, so the
    // comparison also pins the direction of the ring.
    for (std::size_t shift = 0; shift < ring.size(); ++shift) {
        bool all = true;
        for (std::size_t i = 0; i < ring.size() && all; ++i) {
            all = ring[(i + shift) % ring.size()] == expected[i];
        }
        if (all) {
            return true;
        }
    }
    return false;
}

// Shoelace sum, positive when the ring runs counterclockwise with y up. For (1, 1), (2, 1), (2,
// 2), (1, 2) the terms are -1, 2, 2, -1, which sum to 2 and give an area of 1.
double SignedArea(const SymbolPointList& ring) {
    double sum = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const SymbolPoint& a = ring[i];
        // The modulo joins the last point to the first, so rings are passed without repeating
        // their first point.
        const SymbolPoint& b = ring[(i + 1) % ring.size()];
        sum += double(a.x) * b.y - double(b.x) * a.y;
    }
    return sum / 2.0;
}

// Absolute values make the result independent of the direction in which outer rings and holes run.
double FilledArea(const std::vector<TracedPolygon>& polygons) {
    double area = 0.0;
    for (const TracedPolygon& polygon : polygons) {
        area += std::abs(SignedArea(polygon.outer));
        for (const SymbolPointList& hole : polygon.holes) {
            area -= std::abs(SignedArea(hole));
        }
    }
    return area;
}

TEST(SymbolTracer, SinglePixelGivesOneSquareRingAndItsClosedOutline) {
    SymbolCaptureImage image = Solid(3, 3, kWhite, SymbolViewSlot::Top);
    // Grey keeps the pixel out of the line mask, so the single polyline expected below can only
    // come from the contour.
    Put(image, 1, 1, kGrey);
    const std::vector<TracedSymbolView> views = TraceCaptureToOutlines({image}, SymbolTraceOptions{});
    ASSERT_EQ(views.size(), 1u);
    const TracedSymbolView& view = views[0];
    EXPECT_EQ(view.view, SymbolViewSlot::Top);
    ASSERT_EQ(view.polygons.size(), 1u);
    EXPECT_TRUE(view.polygons[0].holes.empty());
    // Pixel (1, 1) covers the square from (1, 1) to (2, 2); the ring runs along pixel edges, not
    // through centres.
    EXPECT_TRUE(SameCycle(view.polygons[0].outer, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
    ASSERT_EQ(view.polylines.size(), 1u);
    const SymbolPointList& outline = view.polylines[0];
    // Four corners plus the first one repeated, which is what closes an outline. Polygon rings
    // leave that repeat out.
    ASSERT_EQ(outline.size(), 5u);
    EXPECT_EQ(outline.front(), outline.back());
    // The repeated end point is cut off, since SameCycle expects every corner once.
    EXPECT_TRUE(SameCycle(SymbolPointList(outline.begin(), outline.end() - 1), {{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
    ASSERT_TRUE(view.hasBounds);
    EXPECT_EQ(view.minX, 1.0f);
    EXPECT_EQ(view.minY, 1.0f);
    EXPECT_EQ(view.maxX, 2.0f);
    EXPECT_EQ(view.maxY, 2.0f);
    EXPECT_EQ(view.strokeWidth, 1.0f);
}

TEST(SymbolTracer, PictureKeepsItsBottomRowAtTheBottomOfTheOutline) {
    // A 4 x 4 picture whose top row alone is foreground: stored last, it must
    // come out at the largest y.
    SymbolCaptureImage image = Solid(4, 4, kWhite);
    // Columns 0 and 3 stay white, so all four corners still vote for white as the background.
    for (int x = 1; x < 3; ++x) {
        Put(image, x, 3, kGrey);
    }
    const auto views = TraceCaptureToOutlines({image}, SymbolTraceOptions{});
    ASSERT_EQ(views.size(), 1u);
    // Pixels of row 3 reach from y = 3 to y = 4.
    EXPECT_EQ(views[0].minY, 3.0f);
    EXPECT_EQ(views[0].maxY, 4.0f);

    // A line pixel (x, y) sits at (x, y + 1).
    PixelMask line = Mask({"....", "....", "....", ".##."});
    const auto lines = TraceSkeletonPaths(line, SymbolTraceOptions{});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (SymbolPointList{{1, 4}, {2, 4}}));
}

TEST(SymbolTracer, RingAroundHoleHoldingBlockGivesTwoPolygons) {
    SymbolCaptureImage image = Solid(13, 13, kWhite);
    // A frame one pixel thick over 1 to 11: its outer square is 11 x 11 = 121 and the clear square
    // inside is 9 x 9 = 81.
    for (int i = 1; i <= 11; ++i) {
        Put(image, i, 1, kGrey);
        Put(image, i, 11, kGrey);
        Put(image, 1, i, kGrey);
        Put(image, 11, i, kGrey);
    }
    // From the filled corner at (10, 2), the pixels (9, 3), (8, 4) and (7, 5) stay clear before
    // this block. That run is too long to be bridged, so the block remains a polygon of its own.
    Put(image, 6, 6, kGrey);
    const auto views = TraceCaptureToOutlines({image}, SymbolTraceOptions{});
    ASSERT_EQ(views.size(), 1u);
    const auto& polygons = views[0].polygons;
    ASSERT_EQ(polygons.size(), 2u);
    // Looked up by its hole, so the test does not depend on the order in which polygons are
    // returned.
    const auto ringed =
        std::find_if(polygons.begin(), polygons.end(), [](const TracedPolygon& p) { return !p.holes.empty(); });
    // Must stop the test here, because the lines below dereference the iterator.
    ASSERT_NE(ringed, polygons.end());
    EXPECT_EQ(ringed->holes.size(), 1u);
    EXPECT_DOUBLE_EQ(std::abs(SignedArea(ringed->outer)), 121.0);
    // The hole's inner corners are closed by the diagonal gap filling.
    EXPECT_DOUBLE_EQ(std::abs(SignedArea(ringed->holes[0])), 81.0 - 4.0);
    // With exactly two polygons, the block is whichever one is not the ringed one.
    const auto block = polygons.begin() == ringed ? polygons.begin() + 1 : polygons.begin();
    EXPECT_TRUE(block->holes.empty());
    EXPECT_TRUE(SameCycle(block->outer, {{6, 6}, {7, 6}, {7, 7}, {6, 7}}));
    // Outer rings, then holes, become closed outlines.
    EXPECT_EQ(views[0].polylines.size(), 3u);
}

TEST(SymbolTracer, DiagonalGapsJoinABlockCloseToTheRing) {
    // In a 9 x 9 ring the filled inner corners reach the middle block
    // diagonally: one polygon with the hole split in two.
    PixelMask mask = Mask({
        ".........",
        ".#######.",
        ".#.....#.",
        ".#.....#.",
        ".#..#..#.",
        ".#.....#.",
        ".#.....#.",
        ".#######.",
        ".........",
    });
    // The order matters for the trace: pass (1, 1) fills the corners (6, 2) and (2, 6). Pass (1,
    // -1) then finds only (5, 3) clear between (6, 2) and the block at (4, 4), and only (3, 5) on
    // the other side, and fills both. This bridge cuts the hole in two.
    for (const auto& d : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}, std::pair{1, -1}}) {
        FillMaskGaps(mask, 1, d.first, d.second);
    }
    const auto polygons = TraceMaskContours(mask);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].holes.size(), 2u);
}

TEST(SymbolTracer, PixelsTouchingAtACornerFillTwoSquares) {
    // The two pixels share only the point (2, 2). Checking the area accepts one ring or two, as
    // long as neither square is lost or counted twice.
    const auto polygons = TraceMaskContours(Mask({"....", ".#..", "..#.", "...."}));
    EXPECT_DOUBLE_EQ(FilledArea(polygons), 2.0);
}

TEST(SymbolTracer, PointInRingIsEvenOdd) {
    // No point tested against this square lies on its edge, so the result for points on the
    // boundary is left open.
    const SymbolPointList square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    struct Case {
        SymbolPoint point;
        SymbolPointList ring;
        bool inside;
    } cases[] = {
        {{2, 2}, square, true},
        {{5, 2}, square, false},
        {{2, -1}, square, false},
        {{0.5f, 0.5f}, {{0, 0}, {1, 0}}, false},  // fewer than 3 points
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointInRing(c.point, c.ring), c.inside) << c.point.x << "," << c.point.y;
    }
}

// With four different corners each has one vote, and the expected mask shows that the tie goes to
// (0, 0). Colour distance is taken per channel: 255 - 237 = 18 still counts as background, 255 -
// 236 = 19 in green alone does not.
TEST(SymbolTracer, BackgroundIsTheColourMostCornersShare) {
    struct Case {
        const char* name;
        Rgba corners[4];  // (0, 0), (w-1, 0), (0, h-1), (w-1, h-1)
        Rgba centre;
        bool centreSet;
        // An empty {} in the table means four times false, so all corners are expected to be
        // clear.
        bool cornerSet[4];
    } cases[] = {
        {"three white, one black", {kWhite, kWhite, kBlack, kWhite}, kWhite, false, {false, false, true, false}},
        {"all four differ",
         {{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}, {100, 100, 100, 255}},
         {200, 0, 0, 255},
         false,
         {false, true, true, true}},
        {"18 off is background", {kWhite, kWhite, kWhite, kWhite}, {237, 237, 237, 255}, false, {}},
        {"19 off in one channel is foreground", {kWhite, kWhite, kWhite, kWhite}, {255, 236, 255, 255}, true, {}},
        {"alpha 10 is never foreground", {kWhite, kWhite, kWhite, kWhite}, {0, 0, 0, 10}, false, {}},
        {"alpha 11 can be", {kWhite, kWhite, kWhite, kWhite}, {0, 0, 0, 11}, true, {}},
        {"alpha plays no part in the vote",
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, kWhite},
         kBlack,
         false,
         {false, false, false, true}},
    };
    for (const Case& c : cases) {
        // Painted afresh for each case; the four pixels between the corners stay white and are not
        // checked.
        SymbolCaptureImage image = Solid(3, 3, kWhite);
        Put(image, 0, 0, c.corners[0]);
        Put(image, 2, 0, c.corners[1]);
        Put(image, 0, 2, c.corners[2]);
        Put(image, 2, 2, c.corners[3]);
        Put(image, 1, 1, c.centre);
        const PixelMask mask = BuildForegroundMask(image, SymbolTraceOptions{});
        EXPECT_EQ(mask.At(1, 1), c.centreSet) << c.name;
        EXPECT_EQ(mask.At(0, 0), c.cornerSet[0]) << c.name;
        EXPECT_EQ(mask.At(2, 0), c.cornerSet[1]) << c.name;
        EXPECT_EQ(mask.At(0, 2), c.cornerSet[2]) << c.name;
        EXPECT_EQ(mask.At(2, 2), c.cornerSet[3]) << c.name;
    }
}

// The pure colours show that channels are weighted: 255 in one channel averages 85 for each of
// them, yet blue and red count as dark and green does not. For greys the limit lies between 79 and
// 80, for alpha between 1 and 2.
TEST(SymbolTracer, LinePixelsAreDarkAndVisible) {
    struct Case {
        Rgba colour;
        bool line;
    } cases[] = {
        {{79, 79, 79, 255}, true}, {{80, 80, 80, 255}, false}, {{0, 0, 255, 255}, true}, {{255, 0, 0, 255}, true},
        {{0, 255, 0, 255}, false}, {{0, 0, 0, 1}, false},      {{0, 0, 0, 2}, true},
    };
    for (const Case& c : cases) {
        // A single pixel is its own background by the corner vote. That it can still be a line
        // pixel shows the line mask does not depend on that vote.
        SymbolCaptureImage image = Solid(1, 1, c.colour);
        // The casts to int in the message make the channels print as numbers instead of
        // characters.
        EXPECT_EQ(BuildLineMask(image, SymbolTraceOptions{}).At(0, 0), c.line)
            << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b) << " alpha " << int(c.colour.a);
    }
}

TEST(SymbolTracer, GapsBetweenSetPixelsAreFilledAlongOneDirection) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        // One step along the line is (dx, dy), and gap is the longest clear run that may be
        // filled. In "#..#." the run of 2 stays with gap 1 and is filled with gap 2.
        int dx, dy, gap;
        std::vector<std::string> after;
    } cases[] = {
        {"row, gap of 1", {"#.#.."}, 1, 0, 1, {"###.."}},
        {"row, gap of 2", {"#..#."}, 1, 0, 1, {"#..#."}},
        {"row, gap of 2 with gap 2", {"#..#."}, 1, 0, 2, {"####."}},
        {"row, clear run at the border", {".#.#."}, 1, 0, 1, {".###."}},
        {"row direction leaves columns", {"#", ".", "#"}, 1, 0, 1, {"#", ".", "#"}},
        {"column", {"#", ".", "#"}, 0, 1, 1, {"#", "#", "#"}},
        {"diagonal", {"#..", "...", "..#"}, 1, 1, 1, {"#..", ".#.", "..#"}},
        {"other diagonal", {"..#", "...", "#.."}, 1, -1, 1, {"..#", ".#.", "#.."}},
        {"gap 0 fills nothing", {"#.#"}, 1, 0, 0, {"#.#"}},
    };
    for (const Case& c : cases) {
        PixelMask mask = Mask(c.before);
        FillMaskGaps(mask, c.gap, c.dx, c.dy);
        // The whole mask is compared, so a pixel filled off the line or in a run open towards the
        // border fails too.
        EXPECT_EQ(Rows(mask), c.after) << c.name;
    }
}

TEST(SymbolTracer, GapFillingMatchesTheClearRunRuleOnMixedMasks) {
    // A clear pixel is filled exactly when its run along the line has set
    // pixels at both ends and is at most `gap` long; the line's sense does
    // not matter.
    const auto expected = [](const PixelMask& mask, int gap, int dx, int dy) {
        // Decisions read the untouched mask and write to the copy; otherwise a pixel just filled
        // could serve as the end of another run.
        PixelMask out = mask;
        for (int y = 0; y < mask.height; ++y) {
            for (int x = 0; x < mask.width; ++x) {
                if (mask.At(x, y)) {
                    continue;
                }
                // Clear pixels on either side of this one, which is itself not counted. In "#..#"
                // the pixel at x = 1 has 0 before and 1 after, a run of 0 + 1 + 1 = 2.
                int before = 0;
                int after = 0;
                // The walk stops at a set pixel or one step outside the mask. At is asked before
                // the bounds are tested, so this relies on it accepting positions outside and
                // calling them clear.
                while (!mask.At(x - (before + 1) * dx, y - (before + 1) * dy) && x - (before + 1) * dx >= 0 &&
                       x - (before + 1) * dx < mask.width && y - (before + 1) * dy >= 0 &&
                       y - (before + 1) * dy < mask.height) {
                    ++before;
                }
                while (!mask.At(x + (after + 1) * dx, y + (after + 1) * dy) && x + (after + 1) * dx >= 0 &&
                       x + (after + 1) * dx < mask.width && y + (after + 1) * dy >= 0 &&
                       y + (after + 1) * dy < mask.height) {
                    ++after;
                }
                // One step past the run: either the set pixel that ended the walk or a place
                // outside, which does not close the run.
                const bool closedBefore = mask.At(x - (before + 1) * dx, y - (before + 1) * dy);
                const bool closedAfter = mask.At(x + (after + 1) * dx, y + (after + 1) * dy);
                if (closedBefore && closedAfter && before + after + 1 <= gap) {
                    out.bits[static_cast<std::size_t>(y) * mask.width + x] = 1;
                }
            }
        }
        return out;
    };
    // A fixed seed gives the same masks in each run, so a failing round can be repeated. The
    // unsigned arithmetic wraps by definition.
    std::uint32_t seed = 12345;
    const auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        return seed >> 24;
    };
    // Opposite pairs check that the sense of the line is irrelevant. Direction (2, 1) passes over
    // pixels in between, so its lines are interleaved rather than adjacent.
    const std::pair<int, int> directions[] = {{1, 0},  {0, 1},   {1, 1},  {1, -1}, {-1, 0},
                                              {0, -1}, {-1, -1}, {-1, 1}, {2, 1}};
    for (int round = 0; round < 40; ++round) {
        PixelMask mask;
        // Widths run from 5 to 13 and heights from 4 to 10, so most masks are not square and a
        // mix-up of x and y shows.
        mask.width = 5 + static_cast<int>(next() % 9);
        mask.height = 4 + static_cast<int>(next() % 7);
        for (int i = 0; i < mask.width * mask.height; ++i) {
            // About one pixel in three is set, which leaves clear runs both shorter and longer
            // than the gaps tried.
            mask.bits.push_back(next() % 3 == 0 ? 1 : 0);
        }
        for (const auto& [dx, dy] : directions) {
            for (const int gap : {1, 2, 3}) {
                // Filling changes the mask in place, so each direction and gap starts from a new
                // copy.
                PixelMask filled = mask;
                FillMaskGaps(filled, gap, dx, dy);
                EXPECT_EQ(Rows(filled), Rows(expected(mask, gap, dx, dy)))
                    << "round " << round << " direction " << dx << "," << dy << " gap " << gap;
            }
        }
    }
}

TEST(SymbolTracer, ThinningLeavesOnePixelWideLinesAndTheBorder) {
    PixelMask bar = Mask({
        "..........",
        "..........",
        ".########.",
        ".########.",
        ".########.",
        "..........",
        "..........",
    });
    ThinMaskZhangSuen(bar);
    int left = 0;
    for (int x = 0; x < bar.width; ++x) {
        int inColumn = 0;
        for (int y = 0; y < bar.height; ++y) {
            inColumn += bar.At(x, y) ? 1 : 0;
        }
        // At most one, not exactly one: thinning may also shorten the bar, leaving columns at its
        // ends empty.
        EXPECT_LE(inColumn, 1) << "column " << x;
        left += inColumn;
    }
    // Without this an entirely erased bar would pass the check per column.
    EXPECT_GE(left, 4);

    // Here the shape touches the border on all sides. Only the outer rows are checked, as these
    // must survive although they belong to a thick block.
    PixelMask border = Mask({"#####", "#####", "#####"});
    ThinMaskZhangSuen(border);
    const std::vector<std::string> rows = Rows(border);
    EXPECT_EQ(rows[0], "#####");
    EXPECT_EQ(rows[2], "#####");

    EXPECT_EQ(CountMaskNeighbours(Mask({"###", "#.#", "###"}), 1, 1), 8);
    // Transitions count the separate runs of set pixels met on one trip around the centre: four
    // lone corners give 4, while two adjacent pixels in the case below give 1.
    EXPECT_EQ(CountMaskTransitions(Mask({"#.#", "...", "#.#"}), 1, 1), 4);
    EXPECT_EQ(CountMaskTransitions(Mask({"##.", "...", "..."}), 1, 1), 1);
}

// Expected points follow the (x, y + 1) placement of line pixels. The diamond has no free end, so
// its path starts at the first pixel in row order and closes by repeating that point.
TEST(SymbolTracer, SkeletonPathsFollowTheLinePixels) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<SymbolPointList> lines;
    } cases[] = {
        {"lone pixel", {"...", ".#.", "..."}, {}},
        {"two neighbours", {"....", ".##.", "...."}, {{{1, 2}, {2, 2}}}},
        {"row of five from its first column",
         {".......", ".#####.", "......."},
         {{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}}},
        {"diamond of diagonal neighbours", {".#.", "#.#", ".#."}, {{{1, 1}, {0, 2}, {1, 3}, {2, 2}, {1, 1}}}},
    };
    for (const Case& c : cases) {
        // Exact comparison, so the start and the direction of each path are fixed as well as its
        // points.
        EXPECT_EQ(TraceSkeletonPaths(Mask(c.rows), SymbolTraceOptions{}), c.lines) << c.name;
    }
    SymbolTraceOptions longer;
    // The pair of neighbours that made a line above has only two points and now falls below the
    // minimum.
    longer.minSkeletonPoints = 3;
    EXPECT_TRUE(TraceSkeletonPaths(Mask({"....", ".##.", "...."}), longer).empty());
}

TEST(SymbolTracer, BranchesFromFreeEndsComeFirst) {
    // A "T" of line pixels: three branches from the free ends to the junction.
    const auto lines = TraceSkeletonPaths(Mask({
                                              ".......",
                                              ".#####.",
                                              "...#...",
                                              "...#...",
                                              ".......",
                                          }),
                                          SymbolTraceOptions{});
    // What is left around the junction may add lines of its own, so only the first three are
    // fixed.
    ASSERT_GE(lines.size(), 3u);
    // Free ends are taken row by row: pixels (1, 1), (5, 1) and then (3, 3), each moved up by one
    // in y.
    EXPECT_EQ(lines[0].front(), (SymbolPoint{1, 2}));
    EXPECT_EQ(lines[1].front(), (SymbolPoint{5, 2}));
    EXPECT_EQ(lines[2].front(), (SymbolPoint{3, 4}));
}

TEST(SymbolTracer, LinesRunningAlongTheContourAreDropped) {
    // A contour with a point at every unit of its bottom edge.
    TracedSymbolView view;
    SymbolPointList ring;
    for (int x = 0; x <= 30; ++x) {
        ring.push_back({float(x), 0});
    }
    ring.push_back({30, 30});
    ring.push_back({0, 30});
    view.polygons.push_back({ring, {}});
    // The first near points lie 1 above the bottom edge, the others 10 above it, so the share
    // along the contour is near / total.
    const auto lineWithNearShare = [](int near, int total) {
        SymbolPointList line;
        for (int i = 0; i < total; ++i) {
            line.push_back({float(i), i < near ? 1.0f : 10.0f});
        }
        return line;
    };
    // 17 of 20 is 85 % and the line is dropped, while 21 of 25 is 84 % and stays; the limit itself
    // therefore already drops a line.
    view.polylines = {lineWithNearShare(17, 20), lineWithNearShare(21, 25), {}};
    MergeContoursIntoPolylines(view);
    // One line kept, the empty line, and the closed contour appended after them.
    ASSERT_EQ(view.polylines.size(), 3u);
    EXPECT_EQ(view.polylines[0].size(), 25u);  // 84 % along the contour: kept
    EXPECT_TRUE(view.polylines[1].empty());    // empty lines stay
    SymbolPointList closed = ring;
    closed.push_back(ring.front());
    EXPECT_EQ(view.polylines[2], closed);

    TracedSymbolView noContour;
    // Every point would count as near the earlier ring, but with no polygon there is nothing to
    // run along, so the line stays.
    noContour.polylines = {lineWithNearShare(20, 20)};
    MergeContoursIntoPolylines(noContour);
    EXPECT_EQ(noContour.polylines.size(), 1u);

    // Two points enclose nothing, so no closed copy is made.
    EXPECT_FALSE(CloseRingCopy({{0, 0}, {1, 0}}).has_value());
}

TEST(SymbolTracer, UnusablePicturesAreSkipped) {
    SymbolCaptureImage front = Solid(4, 4, kWhite, SymbolViewSlot::Front);
    Put(front, 1, 1, kGrey);
    SymbolCaptureImage top = front;
    top.view = SymbolViewSlot::Top;
    SymbolCaptureImage shortBuffer = front;
    shortBuffer.view = SymbolViewSlot::Bottom;
    // One byte short of width * height * 4 is enough to have the picture left out.
    shortBuffer.pixels.pop_back();
    // Blank but well formed: it still yields a view, only without bounds, polygons or polylines.
    SymbolCaptureImage empty = Solid(4, 4, kWhite, SymbolViewSlot::Left);
    SymbolCaptureImage noSize;
    noSize.width = 0;
    noSize.height = 4;

    const auto views = TraceCaptureToOutlines({front, top, shortBuffer, empty, noSize}, SymbolTraceOptions{});
    ASSERT_EQ(views.size(), 3u);
    // Views keep the order of the pictures given, and the two unusable ones leave no placeholder.
    EXPECT_EQ(views[0].view, SymbolViewSlot::Front);
    EXPECT_EQ(views[1].view, SymbolViewSlot::Top);
    EXPECT_EQ(views[2].view, SymbolViewSlot::Left);
    EXPECT_TRUE(views[0].hasBounds);
    EXPECT_FALSE(views[2].hasBounds);
    EXPECT_TRUE(views[2].polygons.empty());
    EXPECT_TRUE(views[2].polylines.empty());
}

TEST(SymbolTracer, StrokeWidthComesFromTheOptions) {
    SymbolCaptureImage image = Solid(5, 5, kWhite);
    // A lone black pixel is enough to get a view; only the width passed through is checked.
    Put(image, 2, 2, kBlack);
    SymbolTraceOptions options;
    options.strokeWidth = 2.5f;
    const auto views = TraceCaptureToOutlines({image}, options);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].strokeWidth, 2.5f);
}

}  // namespace
