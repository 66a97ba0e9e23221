// The fixture and ruler labels of a printed plan, placed for the page.
#include "viewer2d/pdf/print_labels.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "command_buffer_builder.h"
#include "viewer2d/viewer2d_types.h"

namespace {

using testsupport::CommandBufferBuilder;

// Absolute system paths: where the regular face is absent, SetUp skips the tests instead of
// failing them.
const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The label lines as a capture records them: about 0.1 m high, each line
// 0.12 m below the last (a page at 10 points a metre makes them 1 point).
TextStyle LabelStyle(float size = 0.1f) {
    TextStyle style;
    style.fontFamily = "sans";
    style.fontSize = size;
    style.ascent = size * 0.8f;
    style.descent = size * 0.2f;
    style.outlineWidth = 0.02f;
    style.hAlign = 1;
    return style;
}

void AddLabel(CommandBufferBuilder& builder, const std::string& uuid, float x, float y,
              const std::vector<std::string>& lines) {
    // The shared source key is what ties the lines into one label. Resetting it afterwards keeps
    // later commands out of the block.
    builder.Source(std::string(kFixtureLabelSourcePrefix) + uuid);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // World y grows upwards, so later lines get smaller values: from y = 5 they lie at 5.00,
        // 4.88 and 4.76.
        builder.Text(x, y - 0.12f * static_cast<float>(i), lines[i], LabelStyle());
    }
    builder.Source("unknown");
}

bool Overlap(const std::array<double, 4>& a, const std::array<double, 4>& b) {
    // Boxes are min x, min y, max x, max y. The comparisons are strict, so boxes that merely share
    // an edge do not overlap.
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

class PrintLabels : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kRegular)) {
            GTEST_SKIP() << kRegular << " is not installed";
        }
        fonts = LoadPdfFonts({{kRegular, kBold}});
        ASSERT_TRUE(fonts.regular.embedded);
    }
    PdfFontPair fonts;
    // 10 points a metre, the world origin at (100, 100) on the page.
    PdfPagePlacement placement{0.0, 0.0, 10.0, 100.0, 100.0};
    // Left, bottom, right and top of the usable area in points, 770 by 523 in size.
    std::array<double, 4> page{36.0, 36.0, 806.0, 559.0};
};

TEST_F(PrintLabels, LinesGrowToTheSmallestSizeAndStackWithoutTouching) {
    CommandBufferBuilder builder;
    // The lines before and after the label show that the layout keeps the drawing order: line,
    // three texts, line.
    builder.Line(0, 0, 1, 1);
    // The first literal is split because a hex escape takes in every hex digit that follows, and
    // "d" is one.
    AddLabel(builder, "a", 5.0f, 5.0f,
             {"\xC5\x81\xC3\xB3"
              "d\xC5\xBA Spot",
              "1", "ID: 101"});
    builder.Line(2, 2, 3, 3);
    const PrintLabelLayout layout = LayOutPrintLabels(builder.Buffer(), placement, fonts, 6.0, page);
    ASSERT_EQ(layout.placed, 1u);
    const CommandBuffer& out = layout.buffer;
    ASSERT_EQ(out.commands.size(), 5u);
    EXPECT_TRUE(std::holds_alternative<LineCommand>(out.commands.front()));
    EXPECT_TRUE(std::holds_alternative<LineCommand>(out.commands.back()));
    double previousBaseline = 1e9;
    for (std::size_t i = 1; i <= 3; ++i) {
        const auto& text = std::get<TextCommand>(out.commands[i]);
        EXPECT_EQ(out.sources[i], "label:a");
        // Converts world units back to points. The captured 0.1 m would print at 1 point, so the
        // style must have grown to about 0.6 m to reach 6.
        const double size = text.style.fontSize * placement.scale;
        EXPECT_NEAR(size, 6.0, 1e-4);
        const double baseline = text.y * placement.scale + placement.offsetY;
        if (i > 1) {
            // The line below starts under the previous line's descent.
            EXPECT_GE(previousBaseline - baseline, 6.0 * 1.1) << text.text;
        }
        previousBaseline = baseline;
        EXPECT_FLOAT_EQ(text.x, 5.0f);
    }
    // The box is as large as the text: not much wider than its longest line.
    const std::array<double, 4>& box = layout.boxes.front();
    // At most 42 points wide, which is ten characters of 0.7 times the font size. The height must
    // lie between 18 and 27 points for three lines.
    EXPECT_LT(box[2] - box[0], 6.0 * 0.7 * 10);
    EXPECT_GT(box[3] - box[1], 3 * 6.0);
    EXPECT_LT(box[3] - box[1], 3 * 6.0 * 1.5);
}

TEST_F(PrintLabels, OverlappingAndCutLabelsAreLeftOutWhole) {
    struct Case {
        const char* name;
        std::vector<std::array<float, 2>> anchors;
        std::size_t placed;
    };
    // At 10 points a metre, the first case sets labels 200 points apart. In the second the anchors
    // are 5 points apart, far less than the text's width, so one survives. In the third, -6.8 m
    // lands at 32, left of the edge at 36, and 70 m at 800, only 6 points short of the right edge.
    const std::vector<Case> cases = {
        {"apart", {{0.0f, 0.0f}, {20.0f, 0.0f}, {0.0f, 20.0f}}, 3},
        {"on top of each other", {{0.0f, 0.0f}, {0.5f, 0.1f}, {1.0f, 0.2f}}, 1},
        {"over the page's edge", {{0.0f, 0.0f}, {-6.8f, 0.0f}, {70.0f, 0.0f}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandBufferBuilder builder;
        for (std::size_t i = 0; i < c.anchors.size(); ++i) {
            // The index serves as uuid, so each anchor gives a label of its own.
            AddLabel(builder, std::to_string(i), c.anchors[i][0], c.anchors[i][1], {"Roxx Cluster", "ID: 2"});
        }
        const PrintLabelLayout layout = LayOutPrintLabels(builder.Buffer(), placement, fonts, 6.0, page);
        EXPECT_EQ(layout.placed, c.placed);
        // Every label is accounted for, either placed or left out.
        EXPECT_EQ(layout.placed + layout.leftOut, c.anchors.size());
        // Whole blocks only: two lines per placed label.
        EXPECT_EQ(layout.buffer.commands.size(), 2 * c.placed);
        for (std::size_t i = 0; i < layout.boxes.size(); ++i) {
            const auto& box = layout.boxes[i];
            EXPECT_TRUE(box[0] >= page[0] && box[2] <= page[2] && box[1] >= page[1] && box[3] <= page[3]);
            for (std::size_t j = i + 1; j < layout.boxes.size(); ++j) {
                EXPECT_FALSE(Overlap(box, layout.boxes[j])) << i << " " << j;
            }
        }
    }
}

TEST_F(PrintLabels, RulerLabelsSkipStepsUntilTheyKeepAGap) {
    struct Case {
        double scale;
        long long step;
    };
    // A label "-30 m" is about 15 points wide at 6 points.
    const std::vector<Case> cases = {{40.0, 1}, {12.0, 2}, {4.5, 5}, {1.5, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        CommandBufferBuilder builder;
        TextStyle style;
        style.fontSize = 0.12f;
        style.hAlign = 1;
        builder.Source(kRulerHorizontalLabelSource);
        for (int u = -30; u <= 30; ++u) {
            builder.Text(static_cast<float>(u), 0.5f, std::to_string(u) + " m", style);
        }
        builder.Source(kRulerSource).Line(-30, 0, 30, 0);
        // At 40 points a metre the 61 labels span 2400 points, far more than the page, and still
        // all are expected. Ruler labels are thinned by spacing here, not cut at the page's edge.
        const PdfPagePlacement wide{-30.0, 0.0, c.scale, 40.0, 100.0};
        const PrintLabelLayout layout = LayOutPrintLabels(builder.Buffer(), wide, fonts, 6.0, page);
        std::set<long long> kept;
        for (const CanvasCommand& command : layout.buffer.commands) {
            if (const auto* text = std::get_if<TextCommand>(&command)) {
                // stoll stops at the space, so "-30 m" gives -30.
                kept.insert(std::stoll(text->text));
            }
        }
        for (long long u = -30; u <= 30; ++u) {
            // Kept values are multiples of the step counted from zero, not from the first label:
            // step 20 keeps -20, 0 and 20 but not -30. The remainder of a negative multiple is 0
            // too, so the test holds on both sides.
            EXPECT_EQ(kept.count(u), u % c.step == 0 ? 1u : 0u) << u;
        }
        EXPECT_TRUE(std::holds_alternative<LineCommand>(layout.buffer.commands.back()));
    }
}

}  // namespace
