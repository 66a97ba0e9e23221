// The page canvas arithmetic: fit, zoom limits, screen rectangles, render
// sizes and their limits, texture rows, the pixel-buffer decision, drawing
// order, the selection a shown page starts with and when two pages count as
// the same.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "captured_log.h"
#include "layout_test_elements.h"
#include "core/layouts/layout_canvas.h"
#include "core/layouts/print_options.h"

using namespace layouts;

namespace {

using layouttest::Frame;
using layouttest::Make;

// The tests check the layout page's calculations without a window or a graphics context: plain
// structures go in, and numbers, rectangles, buffers or selections come out. Zoom and pan place
// the page in the window, frames are mapped through that placement, and the same zoom decides how
// large an element's image may be rendered. Those sizes lead to the buffer and texture row
// functions. The later tests work on whole layouts: drawing order, the selection after a change,
// and whether a page or a cached image is still current. Most are tables of cases, with the limits
// themselves included.
TEST(LayoutCanvasGeometry, FitZoomForPage) {
    const double a4w = PrintPageWidthPoints(kPageSizeA4, true);
    const double a4h = PrintPageHeightPoints(kPageSizeA4, true);
    ASSERT_NEAR(a4w, 841.89, 0.01);
    ASSERT_NEAR(a4h, 595.28, 0.01);
    // Forty pixels are kept free on each axis. For A4 landscape in 1000 by 700 that leaves 960 /
    // 841.89 = 1.140 and 660 / 595.28 = 1.109; the smaller one wins so that the whole page fits.
    // The result is held between 0.25 and 10.
    struct Case {
        double pw, ph;
        int cw, ch;
        // Empty stands for no answer, given when a page or window side is zero or negative. The
        // caller then has to keep the zoom it has.
        std::optional<double> zoom;
    } cases[] = {
        {a4w, a4h, 1000, 700, 660.0 / a4h},  // the height decides
        {a4w, a4h, 2000, 700, 660.0 / a4h},
        {a4w, a4h, 1000, 3000, 960.0 / a4w},  // the width decides
        {a4w, a4h, 40, 40, 0.25},             // at the lower limit
        {a4w, a4h, 10, 10, 0.25},
        {10.0, 10.0, 5000, 5000, 10.0},  // at the upper limit
        {a4w, a4h, 0, 700, std::nullopt},
        {a4w, a4h, 1000, 0, std::nullopt},
        {0.0, a4h, 1000, 700, std::nullopt},
        {a4w, -1.0, 1000, 700, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> zoom = FitZoomForPage(c.pw, c.ph, c.cw, c.ch);
        // This has to be an assertion that stops the test, because the expected value is
        // dereferenced below on the strength of it.
        ASSERT_EQ(zoom.has_value(), c.zoom.has_value()) << c.cw << "x" << c.ch;
        if (zoom)
            EXPECT_NEAR(*zoom, *c.zoom, 1e-9) << c.cw << "x" << c.ch;
    }
    // A literal result beside the formulas above, so an error made in both the code and the table
    // would still show.
    EXPECT_NEAR(*FitZoomForPage(a4w, a4h, 1000, 700), 1.1087, 1e-4);
}

TEST(LayoutCanvasGeometry, MaxZoomForFrame) {
    // Two limits apply, 8192 pixels a side and 16,777,216 in total. A frame of 1000 by 1000
    // reaches the total at the root of 16.777216, which is 4.096; one 10000 wide reaches the side
    // limit at 0.8192. The result never drops below 0.25, even where the image would then be too
    // large, and empty frames impose no limit of their own.
    struct Case {
        LayoutFrame frame;
        double limit;
    } cases[] = {
        {Frame(0, 0, 1000, 1000), 4.096},                                     // the pixel count decides
        {Frame(0, 0, 10000, 100), 0.8192},                                    // the side decides
        {Frame(0, 0, 100, 10000), 0.8192}, {Frame(0, 0, 100000, 100), 0.25},  // the floor wins over the limits
        {Frame(0, 0, 10, 10), 10.0},       {Frame(0, 0, 0, 100), 10.0},
        {Frame(0, 0, -5, 100), 10.0},      {Frame(0, 0, INT_MAX, INT_MAX), 0.25},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MaxZoomForFrame(c.frame), c.limit, 1e-9) << c.frame.width << "x" << c.frame.height;

    LayoutDefinition layout;
    // Without elements nothing restricts the zoom, so the general maximum applies.
    EXPECT_EQ(MaxZoomForLayout(layout), 10.0);
    layout.textViews.push_back(Make<LayoutTextDefinition>(1, 0, Frame(0, 0, 100, 100)));
    layout.imageViews.push_back(Make<LayoutImageDefinition>(1, 0, Frame(0, 0, 1000, 1000)));
    // The strictest element decides for the page: the text frame would allow 10, the image only
    // 4.096.
    EXPECT_NEAR(MaxZoomForLayout(layout), 4.096, 1e-9);
}

TEST(LayoutCanvasGeometry, ComputeRenderPixelSize) {
    // A default size means that nothing is to be rendered. At zoom 4 a 3000 by 2000 frame would be
    // 12000 wide, at 2 it would have 24 million pixels, and at 1.3 it is 3900 by 2600 and fits.
    // Both limits are inclusive, and a size that rounds to zero is refused like an empty frame.
    struct Case {
        LayoutFrame frame;
        double zoom;
        RenderPixelSize size;
    } cases[] = {
        {Frame(0, 0, 3000, 2000), 4.0, {}},            // a side beyond 8192
        {Frame(0, 0, 3000, 2000), 2.0, {}},            // 24,000,000 pixels
        {Frame(0, 0, 3000, 2000), 1.3, {3900, 2600}},  // within both
        {Frame(0, 0, 100, 50), 1.0, {100, 50}},
        {Frame(5, 5, 3, 3), 0.5, {2, 2}},  // halves round away from zero
        {Frame(0, 0, 8192, 1), 1.0, {8192, 1}},
        {Frame(0, 0, 8193, 1), 1.0, {}},
        {Frame(0, 0, 4096, 4096), 1.0, {4096, 4096}},  // exactly 16,777,216
        {Frame(0, 0, 4097, 4096), 1.0, {}},
        {Frame(0, 0, 1, 1), 0.25, {}},  // rounds to nothing
        {Frame(0, 0, 0, 0), 1.0, {}},
        {Frame(0, 0, -10, 10), 1.0, {}},
        {Frame(0, 0, 10, 10), 0.0, {}},
        {Frame(0, 0, 10, 10), std::numeric_limits<double>::quiet_NaN(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeRenderPixelSize(c.frame, c.zoom), c.size)
            << c.frame.width << "x" << c.frame.height << " at " << c.zoom;
}

TEST(LayoutCanvasGeometry, FrameToScreenFollowsZoomAndPan) {
    PagePlacement placement;
    placement.pageWidth = 800.0;
    placement.pageHeight = 600.0;
    placement.zoom = 0.5;
    placement.clientWidth = 1000;
    placement.clientHeight = 700;
    // The page is centred in the window: 1000 / 2 less half of 800 * 0.5 gives 300, and 700 / 2
    // less half of 600 * 0.5 gives 200.
    EXPECT_EQ(placement.PageLeft(), 300);
    EXPECT_EQ(placement.PageTop(), 200);
    // Pan is in screen pixels and isn't scaled, while frame positions and sizes are multiplied by
    // the zoom. In the second case x is 300 + 10 + 100 * 0.5 = 360 and y is 200 - 20 + 200 * 0.5 =
    // 280.
    struct Case {
        int panX, panY;
        LayoutFrame frame;
        std::optional<ScreenRect> rect;
    } cases[] = {
        {0, 0, Frame(0, 0, 100, 50), ScreenRect{300, 200, 50, 25}},
        {10, -20, Frame(100, 200, 100, 50), ScreenRect{360, 280, 50, 25}},
        {0, 0, Frame(-100, 0, 100, 50), ScreenRect{250, 200, 50, 25}},  // off the page
        {0, 0, Frame(0, 0, 0, 50), std::nullopt},
        {0, 0, Frame(0, 0, 50, -1), std::nullopt},
    };
    for (const Case& c : cases) {
        placement.panX = c.panX;
        placement.panY = c.panY;
        EXPECT_EQ(placement.FrameToScreen(c.frame), c.rect) << c.frame.x << "," << c.frame.y;
    }
    // Frames at the ends of the range stay within int.
    placement.zoom = 10.0;
    const std::optional<ScreenRect> far = placement.FrameToScreen(Frame(INT_MAX, INT_MIN, INT_MAX, INT_MAX));
    ASSERT_TRUE(far.has_value());
    // Ten times INT_MAX doesn't fit an int, and converting such a double is undefined in C++. The
    // value therefore has to be held at the end of the range before it is converted.
    EXPECT_EQ(far->width, INT_MAX);
    EXPECT_EQ(far->y, INT_MIN);

    // The left and top edges belong to the rectangle, the right and bottom ones don't: x runs from
    // 10 to 14 and y from 20 to 23. Rectangles that touch thus never both claim a pixel.
    const ScreenRect rect{10, 20, 5, 4};
    EXPECT_TRUE(rect.Contains(10, 20));
    EXPECT_TRUE(rect.Contains(14, 23));
    EXPECT_FALSE(rect.Contains(15, 23));
    EXPECT_FALSE(rect.Contains(14, 24));
}

// The page point under the mouse before and after a zoom step.
TEST(LayoutCanvasGeometry, ZoomAroundKeepsThePointUnderTheMouse) {
    PagePlacement placement;
    placement.pageWidth = 841.89;
    placement.pageHeight = 595.28;
    placement.zoom = 1.1;
    placement.panX = 17;
    placement.panY = -9;
    // An odd window width and fractional page sizes make the centring round, which is where an
    // error of a pixel would creep in.
    placement.clientWidth = 1001;
    placement.clientHeight = 700;
    // The inverse of the frame mapping: take off the page's screen position, then divide by the
    // zoom to get page units.
    auto pagePoint = [](const PagePlacement& p, int mx, int my) {
        return std::pair<double, double>{(mx - p.PageLeft()) / p.zoom, (my - p.PageTop()) / p.zoom};
    };
    for (double newZoom : {1.21, 1.0, 0.25, 9.5}) {
        for (auto [mx, my] : {std::pair{100, 650}, std::pair{500, 350}, std::pair{990, 3}}) {
            PagePlacement after = placement;
            // The old placement is only read, and the new pan goes into the copy. The copy's zoom
            // is set afterwards, so both values must be taken over together for the point to stay
            // put.
            PanForZoomAround(placement, mx, my, newZoom, after.panX, after.panY);
            after.zoom = newZoom;
            const auto [bx, by] = pagePoint(placement, mx, my);
            const auto [ax, ay] = pagePoint(after, mx, my);
            // Within one screen pixel.
            EXPECT_LE(std::abs(ax - bx) * newZoom, 1.0 + 1e-9) << newZoom << " at " << mx;
            EXPECT_LE(std::abs(ay - by) * newZoom, 1.0 + 1e-9) << newZoom << " at " << my;
        }
    }
}

TEST(LayoutCanvasRenderBuffers, AllocateRefusesBeyondTheLimit) {
    testsupport::CapturedLog log;
    std::vector<std::uint8_t> buffer;
    // Four bytes per pixel make 80,000,000 here, above the limit of 67,108,864, which is 4096 *
    // 4096 * 4.
    EXPECT_FALSE(AllocateRenderBuffer(buffer, 5000, 4000, "legend", log.logger()));
    EXPECT_TRUE(buffer.empty());
    // Sizes of zero or less are refused without a message; the log check at the end expects just
    // the one line about the oversized buffer.
    EXPECT_FALSE(AllocateRenderBuffer(buffer, 0, 10, "text", log.logger()));
    EXPECT_FALSE(AllocateRenderBuffer(buffer, 10, -1, "text", log.logger()));
    ASSERT_TRUE(AllocateRenderBuffer(buffer, 4096, 4096, "image", log.logger()));  // exactly the limit
    EXPECT_EQ(buffer.size(), 67108864u);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"[INFO] LayoutViewerPanel: legend render buffer exceeds kMaxRenderBytes "
                                        "(80000000 > 67108864) for 5000x4000."}));
}

TEST(LayoutCanvasRenderBuffers, TextureRowsAreFlippedAndUnpremultipliedOnRequest) {
    // Two rows of two pixels: top row alpha 128 and 255, bottom row 0 and 254.
    const std::uint8_t rgb[] = {100, 50, 200, 100, 50, 200, 10, 20, 30, 127, 127, 127};
    const std::uint8_t alpha[] = {128, 255, 0, 254};
    // Colour and alpha come in separately and leave as four bytes per pixel, with the bottom row
    // first because OpenGL takes texture rows from the bottom up. Undoing the premultiplication
    // computes colour * 255 / alpha and cuts the fraction: 50 * 255 / 128 = 99.6 becomes 99, and
    // 200 gives 398, held at 255. Alpha 0 is left alone, as it can't be divided by.
    struct Case {
        bool unpremultiply;
        std::vector<std::uint8_t> rows;
    } cases[] = {
        // Bottom row first: alpha 0 and 255 keep their colours.
        {true, {10, 20, 30, 0, 127, 127, 127, 254, 199, 99, 255, 128, 100, 50, 200, 255}},
        {false, {10, 20, 30, 0, 127, 127, 127, 254, 100, 50, 200, 128, 100, 50, 200, 255}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out(16);
        FillTextureRows(rgb, alpha, 2, 2, c.unpremultiply, out.data());
        EXPECT_EQ(out, c.rows) << c.unpremultiply;
    }
    std::vector<std::uint8_t> opaque(16);
    // Without an alpha plane every pixel counts as opaque, so the request to unpremultiply changes
    // no colour.
    FillTextureRows(rgb, nullptr, 2, 2, true, opaque.data());
    EXPECT_EQ(opaque[3], 255);
    EXPECT_EQ(opaque[0], 10);
    EXPECT_EQ(UnpremultiplyChannel(100, 128), 199);
    EXPECT_EQ(UnpremultiplyChannel(200, 100), 255);  // held at 255
}

TEST(LayoutCanvasRenderBuffers, PixelBufferDecision) {
    // Pixel buffers belong to OpenGL from 2.1 on, so later versions need no extension entry and a
    // null list is fine. Older versions and strings that don't begin with a number, such as those
    // of OpenGL ES, depend on the extension. Without a version the answer is no, even if the
    // extension is listed.
    struct Case {
        const char* version;
        const char* extensions;
        bool pbo;
    } cases[] = {
        {"2.0 Mesa", "GL_ARB_vertex_buffer_object GL_EXT_texture", false},
        {"2.0 Mesa", "GL_EXT_texture GL_ARB_pixel_buffer_object", true},
        {"2.1 Mesa 23.0", nullptr, true},
        {"4.6.0 NVIDIA 535", nullptr, true},
        {"4.5 (Compatibility Profile) Mesa", "", true},
        {"1.5", nullptr, false},
        {"OpenGL ES 3.2", "GL_ARB_pixel_buffer_object", true},
        {"OpenGL ES 3.2", nullptr, false},
        {nullptr, "GL_ARB_pixel_buffer_object", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecidePixelBufferSupport(c.version, c.extensions), c.pbo) << (c.version ? c.version : "(none)");

    // Decided once: a missing version string means direct uploads for the
    // rest of the run, whatever the driver says later.
    PixelBufferSupport support;
    int asked = 0;
    EXPECT_FALSE(support.Get(
        [&] {
            ++asked;
            // The cast gives the lambda the return type const char*. A bare nullptr would make it
            // std::nullptr_t.
            return static_cast<const char*>(nullptr);
        },
        [] { return "GL_ARB_pixel_buffer_object"; }));
    EXPECT_FALSE(support.Get(
        [&] {
            ++asked;
            return "4.6.0";
        },
        [] { return ""; }));
    // The second call offered a version that would qualify, yet its function wasn't even run: the
    // first answer is remembered, including a negative one.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(support.IsDecided());
}

TEST(LayoutCanvasOrder, ZOrderIsStableAndWithoutOverflow) {
    LayoutDefinition layout;
    layout.view2dViews.push_back(Make<Layout2DViewDefinition>(1, 5));
    layout.legendViews.push_back(Make<LayoutLegendDefinition>(1, INT_MIN));
    layout.eventTables.push_back(Make<LayoutEventTableDefinition>(3, INT_MAX));
    layout.textViews.push_back(Make<LayoutTextDefinition>(7, 5));
    layout.textViews.push_back(Make<LayoutTextDefinition>(8, 0));
    layout.imageViews.push_back(Make<LayoutImageDefinition>(2, INT_MAX));
    // The last number is the place in collection order: views, legends, event tables, texts,
    // images. It settles ties, so at level 5 the view (0) comes before text 7 (3). The extreme
    // levels would overflow if two of them were compared by subtraction.
    const std::vector<LayoutZOrderEntry> expected = {
        {kLayoutElementLegend, 1, INT_MIN, 1},     {kLayoutElementText, 8, 0, 4},
        {kLayoutElement2DView, 1, 5, 0},           {kLayoutElementText, 7, 5, 3},
        {kLayoutElementEventTable, 3, INT_MAX, 2}, {kLayoutElementImage, 2, INT_MAX, 5},
    };
    EXPECT_EQ(BuildZOrderedElements(layout), expected);
}

TEST(LayoutCanvasSelection, SelectionForAShownPage) {
    LayoutDefinition full;
    full.view2dViews.push_back(Make<Layout2DViewDefinition>(4, 0));
    full.legendViews.push_back(Make<LayoutLegendDefinition>(2, 0));
    full.eventTables.push_back(Make<LayoutEventTableDefinition>(3, 0));
    full.textViews.push_back(Make<LayoutTextDefinition>(5, 0));
    full.imageViews.push_back(Make<LayoutImageDefinition>(6, 0));
    // Removes the first so many kinds, in the order in which they are tried for a selection;
    // without(2) leaves event tables, texts and images. It works on a copy, so the full layout
    // stays usable for the next case.
    auto without = [&](int kinds) {
        LayoutDefinition layout = full;
        if (kinds >= 1)
            layout.view2dViews.clear();
        if (kinds >= 2)
            layout.legendViews.clear();
        if (kinds >= 3)
            layout.eventTables.clear();
        if (kinds >= 4)
            layout.textViews.clear();
        if (kinds >= 5)
            layout.imageViews.clear();
        return layout;
    };
    // A selection survives only if an element of the same kind has that id. Otherwise the first
    // element of the first kind present is taken, in the order views, legends, event tables,
    // texts, images. An empty page clears the selection, even one that was set.
    struct Case {
        LayoutDefinition layout;
        LayoutSelection current;
        LayoutSelection expected;
    } cases[] = {
        {full, {kLayoutElementText, 5}, {kLayoutElementText, 5}},     // kept
        {full, {kLayoutElementText, 6}, {kLayoutElement2DView, 4}},   // that id is an image's
        {full, {kLayoutElementImage, 5}, {kLayoutElement2DView, 4}},  // that id is a text's
        {without(1), {}, {kLayoutElementLegend, 2}},
        {without(2), {}, {kLayoutElementEventTable, 3}},
        {without(3), {kLayoutElement2DView, 4}, {kLayoutElementText, 5}},  // the view is gone
        {without(4), {}, {kLayoutElementImage, 6}},
        {without(5), {kLayoutElementImage, 6}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectionForLayout(c.layout, c.current), c.expected) << c.current.kind << "/" << c.current.id;
}

// An element the next copy of a layout holds and the shown one does not is
// the one just added: it becomes the selection.
TEST(LayoutCanvasSelection, TheAddedElementIsFound) {
    LayoutDefinition before;
    before.view2dViews.push_back(Make<Layout2DViewDefinition>(1, 0));
    before.legendViews.push_back(Make<LayoutLegendDefinition>(2, 0));
    // Comparing a layout with itself must find nothing, or every refresh would move the selection.
    EXPECT_FALSE(AddedElement(before, before).has_value());
    LayoutDefinition after = before;
    after.legendViews.push_back(Make<LayoutLegendDefinition>(7, 0));
    EXPECT_EQ(AddedElement(before, after), (LayoutSelection{kLayoutElementLegend, 7}));
    // An id of another kind is no match.
    after = before;
    // Id 2 already belongs to a legend. The image is still found as new because kind and id are
    // compared together.
    after.imageViews.push_back(Make<LayoutImageDefinition>(2, 0));
    EXPECT_EQ(AddedElement(before, after), (LayoutSelection{kLayoutElementImage, 2}));
    // A removed element is no addition.
    after = before;
    after.legendViews.clear();
    EXPECT_FALSE(AddedElement(before, after).has_value());
}

TEST(LayoutCanvasContent, SameLayoutContent) {
    // The elements share id 1 across kinds, and each case below changes a single detail of this
    // page. Only the name may differ without the page counting as changed; a setting missed by the
    // comparison would leave an outdated page on screen.
    LayoutDefinition shown;
    shown.name = "Plot";
    shown.view2dViews.push_back(Make<Layout2DViewDefinition>(1, 0));
    shown.legendViews.push_back(Make<LayoutLegendDefinition>(1, 1));
    shown.textViews.push_back(Make<LayoutTextDefinition>(1, 2));
    shown.imageViews.push_back(Make<LayoutImageDefinition>(1, 3));
    using Change = void (*)(LayoutDefinition&);
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, which keeps the table
        // simple.
        Change change;
        bool same;
    } cases[] = {
        {"name only", [](LayoutDefinition& l) { l.name = "Other"; }, true},
        {"legend per-type settings",
         [](LayoutDefinition& l) {
             l.legendViews[0].itemSettings.push_back({"Spot", false, true, true, false, ""});
         },
         false},
        {"legend channel column", [](LayoutDefinition& l) { l.legendViews[0].showChannelColumn = false; }, false},
        {"orientation", [](LayoutDefinition& l) { l.landscape = false; }, false},
        {"page size", [](LayoutDefinition& l) { l.pageSize = kPageSizeA3; }, false},
        {"frame", [](LayoutDefinition& l) { l.textViews[0].frame.x += 1; }, false},
        {"zIndex", [](LayoutDefinition& l) { l.imageViews[0].zIndex = 9; }, false},
        {"text background", [](LayoutDefinition& l) { l.textViews[0].solidBackground = false; }, false},
        {"image path", [](LayoutDefinition& l) { l.imageViews[0].imagePath = "b.png"; }, false},
        {"view camera", [](LayoutDefinition& l) { l.view2dViews[0].camera.zoom = 2.0f; }, false},
        {"view hidden layer", [](LayoutDefinition& l) { l.view2dViews[0].hiddenLayers.push_back("Rig"); }, false},
        {"a NaN never equals", [](LayoutDefinition& l) { l.view2dViews[0].renderOptions.gridColorR = std::nanf(""); },
         false},
        {"one more element", [](LayoutDefinition& l) { l.eventTables.push_back({}); }, false},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy, so changes don't add up and a failure points to one
        // setting.
        LayoutDefinition next = shown;
        c.change(next);
        EXPECT_EQ(IsSameLayoutContent(shown, next), c.same) << c.what;
    }
}

TEST(LayoutCanvasContent, CacheKeysFollowWhatChangesTheImage) {
    LayoutTextDefinition text;
    text.text = "Light Plot";
    LayoutTextDefinition moved = text;
    moved.frame.x = 40;
    // Position isn't part of the key, so an element that is only dragged keeps its image. Anything
    // that alters the pixels must be part of it, as the background and the rich text below show.
    EXPECT_EQ(TextCacheKey(text), TextCacheKey(moved));
    LayoutTextDefinition transparent = text;
    transparent.solidBackground = false;
    EXPECT_NE(TextCacheKey(text), TextCacheKey(transparent));
    LayoutTextDefinition rich = text;
    rich.richText = "<b>Light Plot</b>";
    EXPECT_NE(TextCacheKey(text), TextCacheKey(rich));

    LayoutEventTableDefinition table;
    LayoutEventTableDefinition shifted = table;
    // Joined without a separator, "ab" with an empty location and "a" with "b" would read the
    // same. The key has to keep field boundaries, or one table could be shown with another's
    // image.
    shifted.venue = "ab";
    LayoutEventTableDefinition split = table;
    split.venue = "a";
    split.location = "b";
    EXPECT_NE(EventTableCacheKey(shifted), EventTableCacheKey(split));

    LayoutImageDefinition image;
    image.imagePath = "a.png";
    LayoutImageDefinition other = image;
    other.imagePath = "b.png";
    EXPECT_NE(ImageCacheKey(image), ImageCacheKey(other));

    Layout2DViewDefinition view;
    Layout2DViewDefinition resized = view;
    // For a view the frame's size counts and its position doesn't: resizing calls for a new image,
    // moving doesn't.
    resized.frame.width = 300;
    Layout2DViewDefinition placed = view;
    placed.frame.x = 300;
    EXPECT_NE(ViewDefinitionHash(view), ViewDefinitionHash(resized));
    EXPECT_EQ(ViewDefinitionHash(view), ViewDefinitionHash(placed));
}

}  // namespace
