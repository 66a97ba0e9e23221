// The plan rulers without a window: tick classes, label texts, which axis
// goes where, colours against the background, label placement and what a
// captured frame records.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <variant>

#include "viewer2d/canvas/command_buffer.h"
#include "viewer2d/plan/plan_rulers.h"

namespace {

// The tests check the rulers from single ticks up to whole recorded drawings. Tick positions are
// found in metres along the view plane, classed as long, half or short, and the long ones get a
// label, placed in window pixels on screen or in metres on a recording canvas. The view chooses
// which world axes run across and up, and the background decides how black and white are drawn.
// Output comes in a fixed order, the horizontal ruler before the vertical one, and several tests
// find their items by index because of it.
struct TickCase {
    double value;
    bool imperial;
    int expected;
};

TEST(PlanRulers, TickClassesInMetresAndFeet) {
    // Class 2 is a whole unit, 1 a half and 0 anything else, with a tolerance between 0.0004 and
    // 0.0006 m. With feet the value is measured against 0.3048 m, so 0.1524 is half a foot, while
    // 0.5 m and 1 m, about 1.64 and 3.28 feet, are neither whole nor half.
    const TickCase cases[] = {
        {0.0, false, 2},  {0.5, false, 1},   {1.0004, false, 2}, {1.0006, false, 0}, {0.25, false, 0}, {-3.0, false, 2},
        {-1.5, false, 1}, {0.3048, true, 2}, {0.1524, true, 1},  {-0.6096, true, 2}, {0.5, true, 0},   {1.0, true, 0},
    };
    for (const TickCase& c : cases) {
        EXPECT_EQ(ClassifyRulerTick(c.value, 0.0, c.imperial), c.expected)
            << c.value << (c.imperial ? " imperial" : " metric");
    }
    // Only the distance from the origin counts: 2.5 - 0.5 = 2 is whole, though 2.5 itself would be
    // a half.
    EXPECT_EQ(ClassifyRulerTick(2.5, 0.5, false), 2) << "measured from the origin";
}

TEST(PlanRulers, LabelTextsAreWholeUnits) {
    EXPECT_EQ(FormatRulerMetres(-2.0), "-2 m");
    EXPECT_EQ(FormatRulerMetres(0.00005), "0 m");
    // A tiny negative value rounds to negative zero, which would print as "-0 m" if the sign
    // weren't dropped.
    EXPECT_EQ(FormatRulerMetres(-0.00005), "0 m");
    EXPECT_EQ(FormatRulerMetres(3.0), "3 m");
    // Formatting with no decimals usually rounds 2.5 to the even 2, so the rounding has to happen
    // before the number is printed.
    EXPECT_EQ(FormatRulerMetres(2.5), "3 m") << "halves away from zero";
    EXPECT_EQ(FormatRulerFeet(0.3048), "1 ft");
    EXPECT_EQ(FormatRulerFeet(-0.6096), "-2 ft");
    EXPECT_EQ(FormatRulerFeet(0.00001), "0 ft");
}

// Each axis has its own position and colour, so a mix-up of any two shows in the result. The side
// view is the one where y runs across; front and side both have z going up.
TEST(PlanRulers, AxesFollowTheView) {
    RulerParams params;
    params.xRulerPosition = 1.0f;
    params.yRulerPosition = 2.0f;
    params.zRulerPosition = 3.0f;
    params.xRulerColor = {1, 0, 0, 1};
    params.yRulerColor = {0, 1, 0, 1};
    params.zRulerColor = {0, 0, 1, 1};
    struct Case {
        Viewer2DView view;
        float horizontal, vertical;
        CanvasColor hColor, vColor;
    };
    const Case cases[] = {
        {Viewer2DView::Top, 1, 2, params.xRulerColor, params.yRulerColor},
        {Viewer2DView::Front, 1, 3, params.xRulerColor, params.zRulerColor},
        {Viewer2DView::Side, 2, 3, params.yRulerColor, params.zRulerColor},
        {Viewer2DView::Bottom, 1, 2, params.xRulerColor, params.yRulerColor},
    };
    for (const Case& c : cases) {
        params.view = c.view;
        const RulerAxisSelection axes = SelectRulerAxes(params);
        EXPECT_EQ(axes.horizontalPosition, c.horizontal) << static_cast<int>(c.view);
        EXPECT_EQ(axes.verticalPosition, c.vertical) << static_cast<int>(c.view);
        EXPECT_EQ(axes.horizontalColor, c.hColor) << static_cast<int>(c.view);
        EXPECT_EQ(axes.verticalColor, c.vColor) << static_cast<int>(c.view);
    }
}

// Only exact black and exact white adapt, both becoming white on dark and black on light, so that
// they stay visible. A blue of 0.001 is enough to count as a chosen colour and stay as it is.
TEST(PlanRulers, BlackAndWhiteFollowTheBackgroundOtherColoursStay) {
    struct Case {
        bool dark;
        std::array<float, 3> rgb;
        CanvasColor expected;
    };
    const Case cases[] = {
        {true, {0, 0, 0}, {1, 1, 1, 1}},
        {false, {0, 0, 0}, {0, 0, 0, 1}},
        {true, {1, 1, 1}, {1, 1, 1, 1}},
        {false, {1, 1, 1}, {0, 0, 0, 1}},
        {true, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 1}},
        {false, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 1}},
        {true, {0, 0, 0.001f}, {0, 0, 0.001f, 1}},
    };
    for (const Case& c : cases) {
        const CanvasStroke stroke = ResolveRulerStroke(c.dark, c.rgb);
        EXPECT_EQ(stroke.color, c.expected) << c.rgb[0] << " " << c.rgb[2] << (c.dark ? " dark" : " light");
        EXPECT_EQ(stroke.width, 1.0f);
    }
}

RulerParams Window(int width, int height, float zoom) {
    RulerParams params;
    params.width = width;
    params.height = height;
    params.zoom = zoom;
    return params;
}

TEST(PlanRulers, LabelsSitBesideTheLongTicksInWindowPixels) {
    const std::vector<RulerLabel> labels = BuildRulerLabels(Window(800, 600, 1.0f), false);
    // At 25 pixels per metre the window is 32 m by 24 m, and both ends carry a label, which gives
    // 33 and 25.
    ASSERT_EQ(labels.size(), 33u + 25u) << "-16..16 m across, -12..12 m up";
    // The horizontal labels come first and start at -16 m, so index 16 is zero. The vertical ones
    // start at index 33 with -12 m, which puts their zero at 33 + 12. Each label is centred along
    // its ruler and set 8 pixels off it, upwards (300 - 8 = 292) or to the right (400 + 8 = 408).
    const RulerLabel& horizontalZero = labels[16];
    EXPECT_EQ(horizontalZero.text, "0 m");
    EXPECT_FLOAT_EQ(horizontalZero.x, 400.0f);
    EXPECT_FLOAT_EQ(horizontalZero.y, 292.0f);
    EXPECT_TRUE(horizontalZero.centerX);
    EXPECT_FALSE(horizontalZero.centerY);
    const RulerLabel& verticalZero = labels[33 + 12];
    EXPECT_EQ(verticalZero.text, "0 m");
    EXPECT_FLOAT_EQ(verticalZero.x, 408.0f);
    EXPECT_FLOAT_EQ(verticalZero.y, 300.0f);
    EXPECT_FALSE(verticalZero.centerX);
    EXPECT_TRUE(verticalZero.centerY);
    EXPECT_EQ(labels.front().text, "-16 m");
    EXPECT_EQ(labels[32].text, "16 m");
    EXPECT_EQ(labels[33].text, "-12 m");
    EXPECT_EQ(labels.back().text, "12 m");
    EXPECT_EQ(labels.front().color, (CanvasColor{0, 0, 0, 1})) << "black on light";

    // Panned 2 m to the right (offset -50 px): the centre shows h = 2.
    RulerParams panned = Window(800, 600, 1.0f);
    panned.offsetX = -50.0f;
    const std::vector<RulerLabel> shifted = BuildRulerLabels(panned, true);
    ASSERT_FALSE(shifted.empty());
    // The left edge shows 2 - 16 = -14 m, and its label sits at pixel 0.
    EXPECT_EQ(shifted.front().text, "-14 m");
    EXPECT_FLOAT_EQ(shifted.front().x, 0.0f);
    EXPECT_EQ(shifted.front().color, (CanvasColor{1, 1, 1, 1})) << "black shows white on dark";

    // A window with no width or a zoom of 0 has no scale, so no labels come back.
    EXPECT_TRUE(BuildRulerLabels(Window(0, 600, 1.0f), false).empty());
    EXPECT_TRUE(BuildRulerLabels(Window(800, 600, 0.0f), false).empty());
}

TEST(PlanRulers, EveryWholeFootIsLabelledOnceFarFromTheOrigin) {
    // At zoom 0.1 a metre is 2.5 pixels, so the window spans 640 m, or 320 m each way. That is
    // 1049.87 feet, so the last whole foot on each side is 1049, and with zero there are 2 * 1049
    // + 1 labels. Over such a distance the small errors of a repeatedly added step could push a
    // tick out of its tolerance.
    RulerParams params = Window(1600, 900, 0.1f);
    params.imperial = true;
    std::map<std::string, int> horizontal;
    std::size_t index = 0;
    const std::vector<RulerLabel> labels = BuildRulerLabels(params, false);
    // Labels of the horizontal ruler are centred in x and those of the vertical one aren't, so the
    // first label without the flag ends the horizontal group.
    for (; index < labels.size() && labels[index].centerX; ++index) {
        ++horizontal[labels[index].text];
    }
    ASSERT_EQ(horizontal.size(), 2u * 1049u + 1u);
    for (int foot = -1049; foot <= 1049; ++foot) {
        // The count has to be exactly 1: a missed foot would read as 0 and a doubled one as 2.
        EXPECT_EQ(horizontal[std::to_string(foot) + " ft"], 1) << foot;
    }
}

TEST(PlanRulers, RecordedRulersInViewPlaneMetres) {
    RulerParams params = Window(100, 50, 1.0f);  // 4 m by 2 m
    params.view = Viewer2DView::Side;
    params.yRulerPosition = 0.5f;
    params.zRulerPosition = -1.0f;
    params.offsetX = -25.0f;        // centre at h = 1
    params.smallTickLength = 0.3f;  // longer than the long ones: both use it
    params.largeTickLength = 0.2f;
    params.yRulerColor = {0.2f, 0.4f, 0.6f, 1.0f};
    CommandBuffer buffer;
    RecordingCanvas canvas(buffer);
    RecordRulers(params, true, canvas);

    // The two ruler lines come before all ticks. The size check guards the indexing, and std::get
    // throws if a command is of another kind.
    ASSERT_GE(buffer.commands.size(), 2u);
    const auto& horizontal = std::get<LineCommand>(buffer.commands[0]);
    // The centre is at h = 1 and the window is 4 m wide, so the line runs from 1 - 2 = -1 to 1 + 2
    // = 3.
    EXPECT_FLOAT_EQ(horizontal.x0, -1.0f);
    EXPECT_FLOAT_EQ(horizontal.x1, 3.0f);
    EXPECT_FLOAT_EQ(horizontal.y0, 0.5f) << "the y ruler runs across the side view";
    EXPECT_EQ(horizontal.stroke.color, (CanvasColor{0.2f, 0.4f, 0.6f, 1.0f}));
    const auto& vertical = std::get<LineCommand>(buffer.commands[1]);
    EXPECT_FLOAT_EQ(vertical.x0, -1.0f) << "the z ruler at h = its position";
    EXPECT_FLOAT_EQ(vertical.y0, -1.0f);
    EXPECT_FLOAT_EQ(vertical.y1, 1.0f);
    EXPECT_EQ(vertical.stroke.color, (CanvasColor{1, 1, 1, 1}));

    std::vector<std::string> texts;
    int longTicks = 0;
    for (std::size_t i = 2; i < buffer.commands.size(); ++i) {
        if (const auto* text = std::get_if<TextCommand>(&buffer.commands[i])) {
            texts.push_back(text->text);
            EXPECT_FLOAT_EQ(text->style.fontSize, 0.12f);
            EXPECT_TRUE(text->style.fontFamily.empty());
            EXPECT_EQ(text->style.outlineColor, (CanvasColor{0, 0, 0, 1}));
            // Its tick comes just before it, 0.3 m long.
            const auto& tick = std::get<LineCommand>(buffer.commands[i - 1]);
            // A tick is either upright or level, so one of the two differences is 0 and their sum
            // is the length.
            const float length = std::fabs(tick.x1 - tick.x0) + std::fabs(tick.y1 - tick.y0);
            EXPECT_NEAR(length, 0.3f, 1e-5f) << text->text;
            ++longTicks;
        }
    }
    // Five labels across, from -1 to 3 m, then three upwards, from -1 to 1 m. Ticks without text
    // lie between them and are passed over.
    const std::vector<std::string> expected = {"-1 m", "0 m", "1 m", "2 m", "3 m", "-1 m", "0 m", "1 m"};
    EXPECT_EQ(texts, expected);
    // Command 2 is the tick at the left edge and command 3 its text. The text stands above the
    // tick by one font size: 0.5 for the ruler, 0.3 for the tick and 0.12 for the font make 0.92.
    const auto& firstText = std::get<TextCommand>(buffer.commands[3]);
    EXPECT_FLOAT_EQ(firstText.x, -1.0f);
    EXPECT_NEAR(firstText.y, 0.5f + 0.3f + 0.12f, 1e-5f);
}

TEST(PlanRulers, TicksAreWholeMultiplesOfTheStep) {
    std::vector<double> values;
    // The first tick is the first multiple of the step at or after the start: -0.3 / 0.5 = -0.6
    // rounds up to 0. Each tick is an index times the step, which for 0.5 is exact, so the doubles
    // can be compared directly.
    ForEachRulerTick(-0.3, 1.2, 0.5, false, [&](double u, int) { values.push_back(u); });
    EXPECT_EQ(values, (std::vector<double>{0.0, 0.5, 1.0}));
    values.clear();
    ForEachRulerTick(1.0, 1.00005, 0.5, false, [&](double u, int) { values.push_back(u); });
    EXPECT_EQ(values, (std::vector<double>{1.0})) << "the end is included within 0.0001";
}

}  // namespace
