// The scale factors from a layout's paper onto the printed A4 and the pixel
// size a layout 2D view is captured at.

#include <gtest/gtest.h>

#include "core/layouts/print_options.h"

using namespace layouts;

namespace {

// Checks two size rules with fixed tables. The print scale is the print paper's side over the
// layout paper's side, taken apart for width and height, and the layout's orientation turns both
// papers together. The capture size is chosen per side from the camera, then the frame, then a
// default. Both tests fill in a definition, call one function and compare the result.
TEST(LayoutPrintGeometry, ScaleFactorsFromTheLayoutPaperOntoThePrintPaper) {
    struct Case {
        PageSize layoutPaper;
        bool landscape;
        PageSize printPaper;
        double sx, sy;
    };
    const Case cases[] = {
        // A3 onto A4: 210/297 across, 297/420 down (the other way round in
        // landscape).
        {kPageSizeA3, false, kPageSizeA4, 210.0 / 297.0, 297.0 / 420.0},
        {kPageSizeA3, true, kPageSizeA4, 297.0 / 420.0, 210.0 / 297.0},
        {kPageSizeA4, false, kPageSizeA4, 1.0, 1.0},
        {kPageSizeA4, true, kPageSizeA4, 1.0, 1.0},
        {kPageSizeA4, false, kPageSizeA3, 297.0 / 210.0, 420.0 / 297.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layoutPaper << (c.landscape ? " landscape" : " portrait"));
        LayoutDefinition layout;
        layout.pageSize = c.layoutPaper;
        layout.landscape = c.landscape;
        const LayoutPrintScale scale = ComputeLayoutPrintScale(layout, c.printPaper);
        EXPECT_NEAR(scale.sx, c.sx, 1e-12);
        EXPECT_NEAR(scale.sy, c.sy, 1e-12);
    }
    LayoutDefinition a3;
    a3.pageSize = kPageSizeA3;
    a3.landscape = false;
    const LayoutPrintScale scale = ComputeLayoutPrintScale(a3, kPageSizeA4);
    // The two factors differ only from the fourth decimal on, as 210/297 is 0.707071 and 297/420
    // is 0.707143. The tolerance of 1e-5 is fine enough to notice them swapped.
    EXPECT_NEAR(scale.sx, 0.70707, 1e-5);
    EXPECT_NEAR(scale.sy, 0.70714, 1e-5);
}

TEST(LayoutPrintGeometry, ViewsAreCapturedAtTheirCameraElseFrameElseDefaultSize) {
    struct Case {
        int cameraWidth, cameraHeight;
        int frameWidth, frameHeight;
        int width, height;
    };
    // A side counts only when it is above zero, and width and height fall back on their own: a
    // camera of -5 x 700 in a frame of -1 x 300 gives the default 1600 wide but keeps the camera's
    // 700.
    const Case cases[] = {
        {800, 600, 400, 300, 800, 600}, {0, 0, 400, 300, 400, 300},   {0, 0, 0, 0, 1600, 900},
        {-5, 700, -1, 300, 1600, 700},  {1024, 0, 400, 0, 1024, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cameraWidth << "x" << c.cameraHeight << " in " << c.frameWidth << "x"
                                        << c.frameHeight);
        Layout2DViewDefinition view;
        view.camera.viewportWidth = c.cameraWidth;
        view.camera.viewportHeight = c.cameraHeight;
        view.frame.width = c.frameWidth;
        view.frame.height = c.frameHeight;
        const LayoutCaptureSize size = LayoutViewCaptureSize(view);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

}  // namespace
