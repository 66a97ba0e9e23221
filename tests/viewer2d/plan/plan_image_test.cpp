// Where a kept plan image lies in a later frame: moved by the pan in window
// pixels, and refused for any other change or a pan that uncovers too much;
// in a window of another size, kept about the window's centre.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "viewer2d/plan/plan_image.h"

namespace {

// These tests compare two copies of one base view, the one an image was drawn for and the one
// wanted now, and check where the image goes or that it is refused. Each case starts from a fresh
// copy and changes it, so only the named change can explain the result. One function accepts
// nothing but a short pan. The other also accepts a window of another size and longer pans. Both
// answer with an optional, so the tests assert that it holds a value before reading it.
PlanImageView Drawn() {
    PlanImageView view;
    view.offsetX = 10.0f;
    view.offsetY = -4.0f;
    view.zoom = 2.0f;
    view.width = 800;
    view.height = 400;
    view.showGrid = true;
    view.gridColor = {0.5f, 0.5f, 0.5f};
    return view;
}

TEST(PlanImage, APanMovesTheImageByTheOffsetsTimesTheZoom) {
    struct Case {
        float dx, dy;
        double px, py;
    };
    // 12.5% of 800 x 400 is 100 x 50 pixels at zoom 2: 50 and 25 offset units.
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 2, 0}, {0, -3, 0, -6}, {-50, 25, -100, 50}, {0.25f, 0.5f, 0.5, 1}};
    // The fourth case lands exactly on both limits, -50 * 2 = -100 and 25 * 2 = 50 pixels, and
    // must still be accepted, so the limit is inclusive. The offsets are sums that a float holds
    // exactly, which is why the pixels can be compared as doubles.
    for (const Case& c : cases) {
        PlanImageView now = Drawn();
        now.offsetX += c.dx;
        now.offsetY += c.dy;
        const auto shift = PlanImageShift(Drawn(), now);
        ASSERT_TRUE(shift) << c.dx << ", " << c.dy;
        EXPECT_DOUBLE_EQ((*shift)[0], c.px);
        EXPECT_DOUBLE_EQ((*shift)[1], c.py);
    }
}

// The two long pans go just past the limits: 50.5 * 2 = 101 pixels against 100, and 25.5 * 2 = 51
// against 50. A NaN offset makes every ordered comparison false, so a check that only asks whether
// the shift is too large would let it through.
TEST(PlanImage, AnythingButThePanOrTooLongAPanNeedsTheSceneDrawnAgain) {
    const std::pair<const char*, std::function<void(PlanImageView&)>> changes[] = {
        {"zoom", [](PlanImageView& v) { v.zoom = 2.5f; }},
        {"view", [](PlanImageView& v) { v.view = 1; }},
        {"render mode", [](PlanImageView& v) { v.renderMode = 3; }},
        {"width", [](PlanImageView& v) { v.width = 801; }},
        {"height", [](PlanImageView& v) { v.height = 399; }},
        {"dark", [](PlanImageView& v) { v.dark = true; }},
        {"grid", [](PlanImageView& v) { v.showGrid = false; }},
        {"grid style", [](PlanImageView& v) { v.gridStyle = 1; }},
        {"grid colour", [](PlanImageView& v) { v.gridColor[2] = 0.6f; }},
        {"grid above", [](PlanImageView& v) { v.gridAbove = true; }},
        {"layout", [](PlanImageView& v) { v.layoutRender = true; }},
        {"hover", [](PlanImageView& v) { v.hovered = "fixture-1"; }},
        {"stamp", [](PlanImageView& v) { ++v.stamp; }},
        {"moved items", [](PlanImageView& v) { ++v.moves; }},
        {"a drag's image", [](PlanImageView& v) { v.dragGeneration = 3; }},
        {"past an eighth of the width", [](PlanImageView& v) { v.offsetX += 50.5f; }},
        {"past an eighth of the height", [](PlanImageView& v) { v.offsetY -= 25.5f; }},
        {"not a number", [](PlanImageView& v) { v.offsetX = std::numeric_limits<float>::quiet_NaN(); }},
        {"empty size", [](PlanImageView& v) { v.width = v.height = 0; }},
    };
    for (const auto& [name, change] : changes) {
        PlanImageView drawn = Drawn();
        PlanImageView now = Drawn();
        change(now);
        EXPECT_FALSE(PlanImageShift(drawn, now)) << name;
        // With only one view empty, the differing sizes are already reason to refuse. Emptying the
        // drawn view too makes both equal, so this second call reaches the rule about empty
        // frames.
        if (std::string(name) == "empty size") {
            change(drawn);
            EXPECT_FALSE(PlanImageShift(drawn, now)) << "an empty frame keeps nothing";
        }
    }
    PlanImageView now = Drawn();
    // 100 units at zoom 2 are 200 pixels, a quarter of 800, so the pan just fits an allowance of
    // 0.25.
    now.offsetX += 100.0f;
    EXPECT_TRUE(PlanImageShift(Drawn(), now, 0.25)) << "a larger allowance";
}

TEST(PlanImage, InAResizedWindowTheImageStaysAboutTheCentreAndMovesWithThePan) {
    struct Case {
        const char* name;
        int width, height;
        float dx, dy;
        double px, py;
    };
    // The image is 800 x 400 at zoom 2.
    const Case cases[] = {
        {"same size", 800, 400, 0, 0, 0, 0},
        {"narrower", 640, 400, 0, 0, -80, 0},
        {"wider and taller", 1000, 500, 0, 0, 100, 50},
        {"an odd change, whole pixels", 801, 397, 0, 0, 1, -2},
        {"resized and panned", 700, 300, 5, -10, -40, -70},
        {"a pan past an eighth", 800, 400, 150, 0, 300, 0},
    };
    // Each coordinate is half the size change, rounded to a whole pixel, plus the pan times the
    // zoom. For "resized and panned" x is (700 - 800) / 2 + 5 * 2 = -40 and y is (300 - 400) / 2 -
    // 10 * 2 = -70. Halves go away from zero: 0.5 becomes 1 and -1.5 becomes -2.
    for (const Case& c : cases) {
        PlanImageView now = Drawn();
        now.width = c.width;
        now.height = c.height;
        now.offsetX += c.dx;
        now.offsetY += c.dy;
        const auto place = PlanImagePlacement(Drawn(), now);
        ASSERT_TRUE(place) << c.name;
        EXPECT_DOUBLE_EQ((*place)[0], c.px) << c.name;
        EXPECT_DOUBLE_EQ((*place)[1], c.py) << c.name;
    }
    const std::pair<const char*, std::function<void(PlanImageView&)>> refused[] = {
        {"zoom", [](PlanImageView& v) { v.zoom = 2.5f; }},
        {"stamp", [](PlanImageView& v) { ++v.stamp; }},
        {"hover", [](PlanImageView& v) { v.hovered = "fixture-1"; }},
        {"empty window", [](PlanImageView& v) { v.width = 0; }},
        {"a pan past the window", [](PlanImageView& v) { v.offsetX += 500.0f; }},
    };
    for (const auto& [name, change] : refused) {
        PlanImageView now = Drawn();
        // The narrower window comes first so that a size change, which is acceptable here, is
        // present beside the refused one; the empty window case then overwrites this width. The
        // long pan puts the image's left edge at -100 + 1000 = 900, beyond the 600 pixels of the
        // window.
        now.width = 600;
        change(now);
        EXPECT_FALSE(PlanImagePlacement(Drawn(), now)) << name;
    }
    PlanImageView empty = Drawn();
    empty.width = 0;
    EXPECT_FALSE(PlanImagePlacement(empty, Drawn())) << "an empty image places nothing";
}

}  // namespace
