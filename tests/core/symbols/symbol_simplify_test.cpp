// Ramer-Douglas-Peucker thinning of traced views: open polylines, rings that
// never collapse, closed polylines that stay closed, and the debug line.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/base/logger.h"
#include "core/symbols/symbol_simplify.h"
#include "test_support.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;

// A square of side 2 with a point in the middle of each side, eight points in all. The start is
// not repeated at the end: rings are stored open, and Closed adds the repetition where a polyline
// needs it.
const SymbolPointList kBlockRing{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
// A square of side 1. Each corner is about 0.71 from the diagonal between its neighbours, within
// the tolerance of 1 used below, so plain thinning would flatten it.
const SymbolPointList kPixelRing{{1, 1}, {2, 1}, {2, 2}, {1, 2}};

// Simplifies the view with a logger of its own and returns its log file.
std::string SimplifyAndReadLog(TracedSymbolView& view, float tolerance) {
    TempDir dir;
    std::FILE* errors = std::tmpfile();
    {
        // The inner block ends the logger's life before its error stream is closed and before its
        // log file is read.
        Logger logger(dir.path(), errors);
        SimplifySymbolView(view, tolerance, logger);
    }
    std::fclose(errors);
    return ReadFileBytes(dir / "corvalume.log");
}

// Takes a copy, so the shared constants stay open. The list must not be empty, because front()
// needs a first point.
SymbolPointList Closed(SymbolPointList points) {
    points.push_back(points.front());
    return points;
}

TEST(SymbolSimplify, OpenPolylines) {
    SymbolPointList collinear;
    for (int i = 0; i < 10; ++i) {
        collinear.push_back({float(i), 0});
    }
    // The tolerance is inclusive: 1.0 is dropped, 1.01 stays. Distance is to the segment, not the
    // endless line: (12, 0.5) is 0.5 from the line but about 2.06 from the end (10, 0), so it
    // stays. Two points are returned as they are even when 0.00001 apart, while in a longer list a
    // point about 0.00007 from its predecessor is merged. In the last case (2, 0) lies on the
    // first chord, yet after a split at (1, 5) it is about 1.7 from the chord to (4, 0).
    struct Case {
        const char* name;
        SymbolPointList points;
        float tolerance;
        SymbolPointList expected;
    } cases[] = {
        {"10 collinear points", collinear, 1.0f, {{0, 0}, {9, 0}}},
        {"2 points untouched", {{0, 0}, {0.00001f, 0}}, 1.0f, {{0, 0}, {0.00001f, 0}}},
        {"exactly at the tolerance: dropped", {{0, 0}, {5, 1.0f}, {10, 0}}, 1.0f, {{0, 0}, {10, 0}}},
        {"just beyond: kept", {{0, 0}, {5, 1.01f}, {10, 0}}, 1.0f, {{0, 0}, {5, 1.01f}, {10, 0}}},
        {"beyond the end measures to the end", {{0, 0}, {12, 0.5f}, {10, 0}}, 1.0f, {{0, 0}, {12, 0.5f}, {10, 0}}},
        {"repeated points collapse first", {{0, 0}, {0.00005f, 0.00005f}, {4, 0}}, 1.0f, {{0, 0}, {4, 0}}},
        {"farthest point splits, then each half",
         {{0, 0}, {1, 5}, {2, 0}, {3, 5}, {4, 0}},
         1.0f,
         {{0, 0}, {1, 5}, {2, 0}, {3, 5}, {4, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SimplifyOpenPolyline(c.points, c.tolerance), c.expected) << c.name;
    }
}

TEST(SymbolSimplify, CoincidingEndsMeasureToTheStart) {
    // The end lies 0.0001 past the start; the middle point is 1.00005 from the
    // start but within 1 of the end.
    const SymbolPointList points{{0, 0}, {1.00005f, 0}, {0.0001f, 0}};
    EXPECT_EQ(SimplifyPolyline(points, 1.0f).size(), 3u);
    // Here the middle point is 0.5 from the start and goes, while both ends stay although they
    // nearly coincide.
    EXPECT_EQ(SimplifyPolyline({{0, 0}, {0.5f, 0}, {0.0001f, 0}}, 1.0f).size(), 2u);
}

TEST(SymbolSimplify, RingsKeepAtLeastThreeCorners) {
    SymbolPointList block = kBlockRing;
    // Works in place, hence the copy of the constant. The middle points lie on straight sides and
    // go, which leaves the four corners.
    SimplifyClosedRing(block, 1.0f);
    EXPECT_EQ(block, (SymbolPointList{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));  // still open

    SymbolPointList pixel = kPixelRing;
    SimplifyClosedRing(pixel, 1.0f);
    EXPECT_EQ(pixel, kPixelRing);

    EXPECT_EQ(SimplifyClosedPolyline(Closed(kBlockRing), 1.0f), Closed({{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
    EXPECT_EQ(SimplifyClosedPolyline(Closed(kPixelRing), 1.0f), Closed(kPixelRing));
    // A line there and back has only two distinct points, too few for a ring of three corners, so
    // it must come back unchanged.
    const SymbolPointList twoDistinct{{0, 0}, {1, 0}, {0, 0}};
    EXPECT_EQ(SimplifyClosedPolyline(twoDistinct, 1.0f), twoDistinct);
}

TEST(SymbolSimplify, ViewKeepsItsShapesClosedAndItsBounds) {
    TracedSymbolView view;
    view.view = SymbolViewSlot::Bottom;
    view.polygons.push_back({kBlockRing, {kPixelRing}});
    view.polylines = {Closed(kBlockRing), {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}, {2, 0}}};
    // Wider than the shapes, which span 0 to 2, so bounds recomputed from the thinned points would
    // show up below.
    view.minX = -3;
    view.minY = -4;
    view.maxX = 5;
    view.maxY = 6;
    view.hasBounds = true;

    // The log counts outlines, holes and polylines together, including repeated closing points.
    // The percentage is the share removed: 9 of 26 is 34.6154.
    const std::string log = SimplifyAndReadLog(view, 1.0f);
    EXPECT_EQ(view.polygons[0].outer, (SymbolPointList{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
    EXPECT_EQ(view.polygons[0].holes[0], kPixelRing);
    EXPECT_EQ(view.polylines[0], Closed({{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
    EXPECT_EQ(view.polylines[1], (SymbolPointList{{0, 0}, {1, 0}}));
    EXPECT_EQ(view.polylines[2], (SymbolPointList{{0, 0}, {2, 0}}));
    EXPECT_EQ(view.minX, -3.0f);
    EXPECT_EQ(view.minY, -4.0f);
    EXPECT_EQ(view.maxX, 5.0f);
    EXPECT_EQ(view.maxY, 6.0f);
    // before: 8 + 4 + 9 + 2 + 3 = 26; after: 4 + 4 + 5 + 2 + 2 = 17
    EXPECT_NE(log.find("[DEBUG] Symbol RDP simplification view=2 points 26 -> 17 (34.6154%)\n"), std::string::npos);
}

TEST(SymbolSimplify, DebugLineNamesTheViewAndTheReduction) {
    struct Case {
        TracedSymbolView view;
        std::string log;
    };
    TracedSymbolView three;
    three.view = SymbolViewSlot::Top;
    three.polylines = {{{0, 0}, {1, 0}, {2, 0}}};
    // A view without points has no share to compute, and no line is expected for it.
    TracedSymbolView none;
    none.view = SymbolViewSlot::Top;
    const Case cases[] = {
        {three, "[DEBUG] Symbol RDP simplification view=1 points 3 -> 2 (33.3333%)\n"},
        {none, ""},
    };
    // Copied per round because the simplification changes the view it is given and the table is
    // const.
    for (Case c : cases) {
        EXPECT_EQ(SimplifyAndReadLog(c.view, 1.0f), c.log);
    }
}

}  // namespace
