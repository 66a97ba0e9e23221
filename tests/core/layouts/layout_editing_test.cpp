// The editing arithmetic of the layout page: the grid and the smallest side,
// resizing by a handle with and without a kept aspect ratio, the handle hit
// test, the topmost element under the mouse and the zIndex range.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "layout_test_elements.h"
#include "core/layouts/layout_editing.h"

using namespace layouts;

namespace {

using layouttest::Frame;
using layouttest::Make;

// Both functions round to the nearest multiple of five, negatives included: -12 goes to -10 and
// -13 to -15. A side also has a floor of 24, which is itself off the grid, so 22 rounds to 20 and
// is raised to 24, while 23 and 24 round up to 25.
TEST(LayoutEditGrid, SidesAndPositionsSnapToFivePoints) {
    struct Case {
        int value;
        int side;      // a width or height after a resize
        int position;  // an x or y after a move
    };
    const std::vector<Case> cases = {
        {10, 24, 10}, {12, 24, 10}, {13, 24, 15}, {22, 24, 20}, {23, 25, 25},   {24, 25, 25},
        {25, 25, 25}, {27, 25, 25}, {28, 30, 30}, {0, 24, 0},   {-12, 24, -10}, {-13, 24, -15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SnapSide(c.value), c.side) << c.value;
        EXPECT_EQ(SnapToGrid(c.value), c.position) << c.value;
    }
    // The height of 7 stays although it is below the smallest side, and the width of 33 although
    // it is off the grid: only x and y are snapped here.
    const LayoutFrame moved = SnapMovedFrame(Frame(12, 13, 33, 7));
    EXPECT_EQ(moved, Frame(10, 15, 33, 7)) << "a move keeps the size";
    // The width goes from 28 to 30 and the height from 10 up to the floor of 24, while the
    // off-grid position 12, 13 is left alone.
    const LayoutFrame resized = SnapResizedFrame(Frame(12, 13, 28, 10));
    EXPECT_EQ(resized, Frame(12, 13, 30, 24)) << "a resize keeps the position";
}

TEST(LayoutEditGrid, MouseMovementBecomesPointsAtTheZoom) {
    struct Case {
        int pixels;
        double zoom;
        int points;
    };
    for (const Case& c : std::vector<Case>{{5, 2.0, 3},
                                           {-5, 2.0, -3},
                                           {7, 2.0, 4},
                                           {10, 0.25, 40},
                                           {3, 0.0, 0},
                                           {INT_MAX, 0.25, 1000000},
                                           {INT_MIN, 0.25, -1000000}}) {
        EXPECT_EQ(PixelsToPoints(c.pixels, c.zoom), c.points) << c.pixels << " at " << c.zoom;
    }
    // A move far off the page stays representable.
    EXPECT_EQ(MoveFrame(Frame(INT_MAX - 5, -10, 50, 50), 1000000, -1000000), Frame(1000000, -1000000, 50, 50));
}

TEST(LayoutEditResize, HandlesAspectAndTheSmallestSide) {
    struct Case {
        const char* what;
        int handle;
        LayoutFrame start;
        int dx, dy;
        // Width over height; 0 lets the two sides change independently.
        float aspect;
        int width, height;
    };
    // With an aspect of 2, a corner drag follows the larger movement: 10 across and 50 down makes
    // the height 50 + 50 = 100 and the width 100 * 2 = 200. An edge handle ignores movement along
    // the other axis. The floor of 24 applies to each side and outranks the ratio: a width held at
    // 24 would need a height of 12, which is raised to 24.
    const LayoutFrame box = Frame(40, 60, 100, 50);
    const std::vector<Case> cases = {
        {"image corner, mostly down", kHandleCorner, box, 10, 50, 2.0f, 200, 100},
        {"image corner, mostly right", kHandleCorner, box, 50, 10, 2.0f, 150, 75},
        {"image corner, equal: the width drives", kHandleCorner, box, 20, 20, 2.0f, 120, 60},
        {"image right edge", kHandleRight, box, -20, 40, 2.0f, 80, 40},
        {"image bottom edge", kHandleBottom, box, 90, -10, 2.0f, 80, 40},
        {"image shrunk past the smallest side", kHandleRight, box, -500, 0, 2.0f, 24, 24},
        {"image: the smaller side holds at 24", kHandleRight, box, -50, 0, 2.0f, 50, 25},
        {"image narrow: the width is held at 24 too", kHandleBottom, Frame(0, 0, 30, 60), 0, -500, 0.5f, 24, 24},
        {"right edge", kHandleRight, box, 30, 40, 0.0f, 130, 50},
        {"bottom edge", kHandleBottom, box, 30, 40, 0.0f, 100, 90},
        {"corner", kHandleCorner, box, 30, 40, 0.0f, 130, 90},
        {"corner shrunk past the smallest side", kHandleCorner, box, -200, -200, 0.0f, 24, 24},
    };
    for (const Case& c : cases) {
        const LayoutFrame frame = ResizeFrame(c.handle, c.start, c.dx, c.dy, c.aspect);
        EXPECT_EQ(frame.width, c.width) << c.what;
        EXPECT_EQ(frame.height, c.height) << c.what;
        // The handles sit on the right and bottom edges, so the top left corner stays fixed even
        // when a side is held at its smallest.
        EXPECT_EQ(frame.x, c.start.x) << c.what;
        EXPECT_EQ(frame.y, c.start.y) << c.what;
    }
}

TEST(LayoutEditHandles, SquaresOfTwentyTwoPixelsTheCornerWinning) {
    // Each 22 pixel square reaches 11 pixels before its centre and 10 beyond. Around the corner at
    // 159, 239 that gives x 148 to 169 and y 228 to 249. The right edge square is centred on y 220
    // and covers 209 to 230, so it shares rows 228 to 230 with the corner square.
    const ScreenRect rect{100, 200, 60, 40};  // right edge 159, bottom 239
    struct Case {
        int x, y;
        int handle;
        const char* what;
    };
    const std::vector<Case> cases = {
        {148, 228, kHandleCorner, "corner square's first pixel"},
        {169, 249, kHandleCorner, "corner square's last pixel, 10 beyond the corner"},
        {170, 249, kHandleNone, "just past the corner square"},
        {150, 229, kHandleCorner, "right and corner squares overlap: the corner"},
        {150, 220, kHandleRight, "right edge square above the overlap"},
        {148, 209, kHandleRight, "right edge square's top"},
        {169, 215, kHandleRight, "right edge square, outside the element"},
        {148, 208, kHandleMove, "above the right edge square"},
        {119, 228, kHandleBottom, "bottom edge square's left"},
        {140, 249, kHandleBottom, "bottom edge square, below the element"},
        {118, 230, kHandleMove, "left of the bottom edge square"},
        {100, 200, kHandleMove, "the element's first pixel"},
        {99, 200, kHandleNone, "left of the element"},
        {130, 190, kHandleNone, "above the element"},
    };
    for (const Case& c : cases) {
        // A handle square counts even where it lies outside the element, as at 169, 215;
        // kHandleMove is the answer only for points inside the element that no square covers.
        EXPECT_EQ(HitTestFrameHandles(c.x, c.y, rect), c.handle) << c.what;
    }
}

TEST(LayoutEditHitIndex, TheTopmostElementUnderTheMouse) {
    LayoutDefinition layout;
    // Make takes the id, then the zIndex, then the frame.
    layout.view2dViews.push_back(Make<Layout2DViewDefinition>(1, 3, Frame(0, 0, 100, 100)));
    layout.textViews.push_back(Make<LayoutTextDefinition>(2, 5, Frame(50, 50, 100, 100)));
    layout.imageViews.push_back(Make<LayoutImageDefinition>(3, 5, Frame(60, 60, 20, 20)));
    // This has the highest zIndex and its left edge at x 0, so the probe at 0, 50 would find it if
    // elements without area were not passed over.
    layout.legendViews.push_back(Make<LayoutLegendDefinition>(4, 9, Frame(0, 0, 0, 100)));  // no area
    PagePlacement placement;
    // Page and client have the same size at zoom 1, so mouse pixels and page points are the same
    // numbers in the cases below.
    placement.pageWidth = 400;
    placement.pageHeight = 400;
    placement.zoom = 1.0;
    placement.clientWidth = 400;
    placement.clientHeight = 400;  // the page lies at 0, 0
    LayoutHitIndex index;
    // Called once, before the first lookup; the later change of a frame is deliberately not
    // followed by another call.
    index.Rebuild(layout);
    struct Case {
        int x, y;
        std::optional<LayoutSelection> hit;
        const char* what;
    };
    const std::vector<Case> cases = {
        {10, 10, LayoutSelection{kLayoutElement2DView, 1}, "only the view"},
        {55, 55, LayoutSelection{kLayoutElementText, 2}, "the higher zIndex"},
        {65, 65, LayoutSelection{kLayoutElementImage, 3}, "equal zIndex: the later in collection order"},
        {300, 300, std::nullopt, "empty page"},
        {0, 50, LayoutSelection{kLayoutElement2DView, 1}, "an element without area is skipped"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index.TopmostAt(layout, placement, c.x, c.y), c.hit) << c.what;
    }
    // Frames are read live: a moved element is found where it went.
    layout.imageViews[0].frame.x = 300;
    layout.imageViews[0].frame.y = 300;
    // The image now covers 300 to 320 both ways. TopmostAt finds it because it takes the frame
    // from the layout passed in, not from a copy made by Rebuild.
    EXPECT_EQ(index.TopmostAt(layout, placement, 305, 305), (LayoutSelection{kLayoutElementImage, 3}));
    // The position counts within the element's own collection: the text is at 0 although a 2D view
    // was added before it. An unknown id or an unknown kind gives no position.
    EXPECT_EQ(index.PositionOf(kLayoutElementText, 2), std::optional<std::size_t>(0));
    EXPECT_EQ(index.PositionOf(kLayoutElementText, 9), std::nullopt);
    EXPECT_EQ(index.PositionOf(17, 2), std::nullopt);
}

// A frame moved or resized past the page's edge is kept on the page, so
// that the page canvas shows what the print puts on paper.
TEST(LayoutEditPage, FramesAreKeptOnThePage) {
    struct Case {
        const char* what;
        LayoutFrame frame;
        LayoutFrame expected;
    };
    // The page of 595.28 by 841.89 counts as 595 by 841 whole points. A frame of width 100
    // therefore starts at 495 at most, and one of height 50 at 791. A side longer than the page is
    // cut to the page's length, which leaves 0 as its only possible position.
    const Case cases[] = {
        {"inside", Frame(10, 20, 100, 50), Frame(10, 20, 100, 50)},
        {"past the right and bottom", Frame(580, 830, 100, 50), Frame(495, 791, 100, 50)},
        {"past the left and top", Frame(-40, -5, 100, 50), Frame(0, 0, 100, 50)},
        {"wider than the page", Frame(-10, 10, 900, 50), Frame(0, 10, 595, 50)},
        {"taller than the page", Frame(10, 300, 100, 2000), Frame(10, 0, 100, 841)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepFrameOnPage(c.frame, 595.28, 841.89), c.expected) << c.what;
    // With a page side of 0 there is nothing to hold the frame to, so it comes back unchanged,
    // negative position included.
    EXPECT_EQ(KeepFrameOnPage(Frame(-40, -5, 100, 50), 0.0, 842.0), Frame(-40, -5, 100, 50)) << "no page";
}

TEST(LayoutEditZOrder, RangeOverEveryKind) {
    LayoutDefinition layout;
    // The pair is the lowest and the highest zIndex, with 0, 0 standing for a layout without
    // elements.
    EXPECT_EQ(ZIndexRange(layout), std::make_pair(0, 0));
    layout.textViews.push_back(Make<LayoutTextDefinition>(1, 4, Frame(0, 0, 10, 10)));
    // A single element gives 4, 4 and not 0, 4: the zero of the empty layout must not count as a
    // bound.
    EXPECT_EQ(ZIndexRange(layout), std::make_pair(4, 4));
    layout.imageViews.push_back(Make<LayoutImageDefinition>(2, -3, Frame(0, 0, 10, 10)));
    layout.eventTables.push_back(Make<LayoutEventTableDefinition>(3, 12, Frame(0, 0, 10, 10)));
    // The lowest value comes from the images and the highest from the event tables, so a search of
    // one collection alone would miss an end.
    EXPECT_EQ(ZIndexRange(layout), std::make_pair(-3, 12));
}

TEST(LayoutEditHitIndex, PointsFarOutsideAreHeldInsideTheClient) {
    // Valid pixels run from 0 to the size minus one, hence 599 for a height of 600.
    EXPECT_EQ(ClampToClient(INT_MIN, INT_MAX, 800, 600), std::make_pair(0, 599));
    EXPECT_EQ(ClampToClient(400, 300, 800, 600), std::make_pair(400, 300));
    // For an empty client the size minus one would be -1; the result stays at 0.
    EXPECT_EQ(ClampToClient(5, 5, 0, 0), std::make_pair(0, 0));
}

}  // namespace
