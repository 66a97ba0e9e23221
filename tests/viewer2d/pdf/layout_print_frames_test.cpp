// Element frames scaled from a layout's page onto the print page.

#include <gtest/gtest.h>

#include "viewer2d/pdf/layout_pdf_export.h"

namespace {

TEST(LayoutPrintFrames, ScaledFramesRoundHalvesAwayFromZero) {
    struct Case {
        layouts::LayoutFrame frame;
        double sx, sy;
        LayoutExportFrame expected;
    };
    // An A3 portrait layout printed on A4.
    const double a3x = 210.0 / 297.0;
    const double a3y = 297.0 / 420.0;
    const Case cases[] = {
        {{1000, 500, 400, 300}, a3x, a3y, {707, 354, 283, 212}},
        {{0, 0, 0, 0}, a3x, a3y, {0, 0, 0, 0}},
        // Halves go away from zero on both sides of it.
        {{1, 3, -1, -3}, 0.5, 0.5, {1, 2, -1, -2}},
        {{5, 7, 9, 11}, 1.0, 1.0, {5, 7, 9, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.x << "," << c.frame.y << " " << c.frame.width << "x"
                                        << c.frame.height);
        EXPECT_EQ(ScaleLayoutExportFrame(c.frame, c.sx, c.sy), c.expected);
    }
}

}  // namespace
