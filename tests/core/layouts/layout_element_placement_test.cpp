// Where the layout tools place a new element: a rule of the page size alone.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/layouts/layout_element_placement.h"
#include "core/layouts/print_options.h"
#include "test_support.h"

namespace {

using layouts::LayoutFrame;

// Calls the placement function for a new element on a page of a given size and compares the whole
// frame with fixed numbers. A table row holds its call as a lambda, so one test body covers
// functions that take different arguments. A last test feeds in the sizes that the print options
// give for A4 and expects the same frame as the constants here.
constexpr double kA4W = 595.28;
constexpr double kA4H = 841.89;

struct PlacementCase {
    std::string name;
    // Runs inside the test body and not while the table is built, so a failure is reported under
    // the row's name.
    std::function<LayoutFrame()> place;
    LayoutFrame expected;
};

class NewElementPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(NewElementPlacement, LandsOnItsFrame) { EXPECT_EQ(GetParam().place(), GetParam().expected); }

// The expected sides follow from the page: the portrait view is 0.6 of 595.28 by 841.89, so 357 by
// 505, and is centred with x at (595.28 - 357) / 2 = 119. The legend on a page 1000 wide is 350
// wide and ends 20 from the right edge, so x is 1000 - 350 - 20 = 630.
INSTANTIATE_TEST_SUITE_P(
    Pages, NewElementPlacement,
    ::testing::Values(
        PlacementCase{
            "view_a4_portrait", [] { return layouts::PlaceNew2DViewFrame(kA4W, kA4H); }, {119, 168, 357, 505}},
        PlacementCase{
            "legend_a4_portrait", [] { return layouts::PlaceNewLegendFrame(kA4W, kA4H); }, {367, 20, 208, 337}},
        PlacementCase{"event_table_a4_portrait",
                      [] { return layouts::PlaceNewEventTableFrame(kA4W, kA4H); },
                      {20, 569, 268, 253}},
        PlacementCase{"text_a4_portrait", [] { return layouts::PlaceNewTextFrame(kA4W, kA4H); }, {194, 20, 208, 118}},
        PlacementCase{"image_wide", [] { return layouts::PlaceNewImageFrame(kA4W, kA4H, 4.0); }, {58, 361, 480, 120}},
        PlacementCase{"image_tall", [] { return layouts::PlaceNewImageFrame(kA4W, kA4H, 0.25); }, {238, 181, 120, 480}},
        PlacementCase{
            "image_without_aspect", [] { return layouts::PlaceNewImageFrame(kA4W, kA4H, 0.0); }, {179, 302, 238, 238}},
        PlacementCase{"view_narrow_page", [] { return layouts::PlaceNew2DViewFrame(100.0, kA4H); }, {0, 168, 100, 505}},
        PlacementCase{
            "legend_wide_page", [] { return layouts::PlaceNewLegendFrame(1000.0, kA4H); }, {630, 20, 350, 337}},
        // A page smaller than every minimum: the element is the page.
        PlacementCase{"image_tiny_page", [] { return layouts::PlaceNewImageFrame(60.0, 40.0, 1.0); }, {10, 0, 40, 40}},
        PlacementCase{
            "event_table_tiny_page", [] { return layouts::PlaceNewEventTableFrame(60.0, 40.0); }, {20, 0, 60, 40}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return testsupport::TestNameFromText(info.param.name); });

TEST(NewElementPlacementPages, ThePrintPageSizesGiveTheA4Frame) {
    // The commands take the page from the layout's page setup.
    const double w = layouts::PrintPageWidthPoints(layouts::kPageSizeA4, false);
    const double h = layouts::PrintPageHeightPoints(layouts::kPageSizeA4, false);
    EXPECT_EQ(layouts::PlaceNew2DViewFrame(w, h), (LayoutFrame{119, 168, 357, 505}));
    // Landscape swaps the sides.
    const LayoutFrame landscape =
        layouts::PlaceNew2DViewFrame(layouts::PrintPageWidthPoints(layouts::kPageSizeA4, true),
                                     layouts::PrintPageHeightPoints(layouts::kPageSizeA4, true));
    // Only the sizes are compared: 505 by 357 is the portrait frame turned.
    EXPECT_EQ(landscape.width, 505);
    EXPECT_EQ(landscape.height, 357);
}

}  // namespace
