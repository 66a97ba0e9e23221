// The box lists of the legend and the event table, laid out once for the
// page canvas (whole pixels) and once for the print (points): the font rule,
// the rows that fit, the columns and the texts each target gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/layouts/layout_element_boxes.h"
#include "core/layouts/layout_legend_boxes.h"
#include "core/layouts/layout_render_cache.h"

namespace {

using namespace layouts;

// Half the font size a byte wide (rounded up), the size high; lines 1.2 of
// the size.
class HalfSizeMeasurer : public BoxTextMeasurer {
public:
    BoxTextExtent Measure(const std::string& utf8, const BoxFont& font) override {
        return {std::ceil(0.5 * font.size * static_cast<double>(utf8.size())), font.size};
    }
    BoxLineMetrics Metrics(const BoxFont& font) override { return {0.8 * font.size, 1.2 * font.size}; }
};

LegendRow Row(const std::string& name, int count, std::optional<int> channels) {
    LegendRow row;
    row.typeName = name;
    row.displayName = name;
    row.count = count;
    row.channelCount = channels;
    return row;
}

std::vector<std::string> Texts(const LayoutBoxList& list) {
    std::vector<std::string> texts;
    for (const LayoutBox& box : list.boxes) {
        if (box.kind == LayoutBoxKind::Text) {
            texts.push_back(box.text);
        }
    }
    return texts;
}

LegendBoxInput Input(double width, double height, double scale, std::vector<LegendRow> rows, bool channels) {
    LegendBoxInput input;
    input.frameWidth = width;
    input.frameHeight = height;
    input.width = width * scale;
    input.height = height * scale;
    input.showChannelColumn = channels;
    input.rows = std::move(rows);
    return input;
}

TEST(LayoutTableFont, OneRuleForEveryRowHeight) {
    const std::vector<std::pair<double, double>> cases = {
        {4.0, 6.0}, {8.0, 6.0}, {10.0, 8.0}, {16.0, 14.0}, {40.0, 14.0}};
    for (const auto& [row, clamped] : cases) {
        EXPECT_NEAR(LayoutTableFontPoints(row), clamped * 7.0 / 15.0, 1e-12) << row;
    }
    EXPECT_NEAR(kLayoutTableFontMaxPoints, 14.0 * 7.0 / 15.0, 1e-12);
    // The screen rounds the rule's points times the pixels a point, at least
    // 1; the print takes 1.45 of it at the block scale.
    EXPECT_EQ(LayoutBoxTarget::Screen(2.0).TableFontSize(6.5333), 13.0);
    EXPECT_EQ(LayoutBoxTarget::Screen(0.01).TableFontSize(6.5333), 1.0);
    EXPECT_NEAR(LayoutBoxTarget::Print(2.0).TableFontSize(6.5333), 6.5333 * 1.45 * 2.0, 1e-12);
}

TEST(LayoutLegendBoxList, ScreenAndPrintShowTheSameTextsInTheSameColumns) {
    const std::vector<LegendRow> rows = {Row("Spot", 12, 16), Row("Wash", 3, std::nullopt),
                                         Row("Moving Head Beam Very Long Name", 99, 7)};
    for (const bool channels : {true, false}) {
        SCOPED_TRACE(channels ? "with channels" : "without channels");
        HalfSizeMeasurer measurer;
        const LegendBoxes screen =
            LayoutLegendBoxes(Input(240, 120, 2.0, rows, channels), LayoutBoxTarget::Screen(2.0), measurer);
        const LegendBoxes print =
            LayoutLegendBoxes(Input(240, 120, 1.0, rows, channels), LayoutBoxTarget::Print(1.0), measurer);
        EXPECT_EQ(screen.measures.rowsDrawn, 3);
        EXPECT_EQ(print.measures.rowsDrawn, 3);
        EXPECT_FALSE(screen.list.border);
        EXPECT_TRUE(print.list.border);

        const std::vector<std::string> texts = Texts(print.list);
        EXPECT_EQ(Texts(screen.list), texts);
        std::vector<std::string> expected =
            channels ? std::vector<std::string>{"Count", "Type", "Ch", "12", "Spot", "16", "3", "Wash", "-", "99"}
                     : std::vector<std::string>{"Count", "Type", "12", "Spot", "3", "Wash", "99"};
        ASSERT_GE(texts.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + static_cast<long>(expected.size())),
                  expected);

        for (const LegendBoxes* boxes : {&screen, &print}) {
            const LegendMeasures& m = boxes->measures;
            EXPECT_LT(m.countX, m.typeX);
            if (channels) {
                EXPECT_NEAR(m.channelX + m.channelWidth, boxes->list.width, 1e-9);
                EXPECT_NEAR(m.typeX + m.typeWidth + m.gap, m.channelX, 1e-9);
            } else {
                EXPECT_EQ(m.channelWidth, 0.0);
                EXPECT_NEAR(m.typeX + m.typeWidth, boxes->list.width, 1e-9);
            }
            // The header's texts bold, the rule under them a row down.
            for (const LayoutBox& box : boxes->list.boxes) {
                if (box.kind == LayoutBoxKind::Rule) {
                    EXPECT_EQ(box.y, m.rowPitch);
                    EXPECT_NEAR(box.x + box.width, boxes->list.width, 1e-9);
                }
                if (box.kind == LayoutBoxKind::Text) {
                    EXPECT_EQ(box.font.bold, box.y < m.rowPitch) << box.text;
                    EXPECT_EQ(box.colour, kTableTextColour);
                }
            }
        }
        // Screen places are whole pixels.
        for (const LayoutBox& box : screen.list.boxes) {
            EXPECT_EQ(box.x, std::round(box.x)) << box.text;
            EXPECT_EQ(box.y, std::round(box.y)) << box.text;
        }
    }
}

TEST(LayoutLegendBoxList, EveryRowFitsItsFrameAndRowsBeyondTheListAreLeftOut) {
    std::vector<LegendRow> rows;
    for (int i = 0; i < 30; ++i) {
        rows.push_back(Row("Type " + std::to_string(i), i + 1, 99));
    }
    HalfSizeMeasurer measurer;
    for (const LayoutBoxTarget& target : {LayoutBoxTarget::Screen(1.0), LayoutBoxTarget::Print(1.0)}) {
        SCOPED_TRACE(target.IsScreen() ? "screen" : "print");
        // The rows follow the frame: all of them fit it.
        const LegendBoxes whole = LayoutLegendBoxes(Input(200, 40, 1.0, rows, true), target, measurer);
        EXPECT_EQ(whole.measures.rowsDrawn, 30);
        for (const LayoutBox& box : whole.list.boxes) {
            EXPECT_LE(box.y, whole.list.height) << box.text;
        }
        // A list half the frame's height keeps the rows that fit it.
        LegendBoxInput half = Input(200, 40, 1.0, rows, true);
        half.height = 20;
        const LegendBoxes cut = LayoutLegendBoxes(half, target, measurer);
        EXPECT_GT(cut.measures.rowsDrawn, 0);
        EXPECT_LT(cut.measures.rowsDrawn, 30);
        EXPECT_LE(whole.measures.rowPitch * (cut.measures.rowsDrawn + 1), 20.0 + 1e-9);
        const std::vector<std::string> texts = Texts(cut.list);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "99"), cut.measures.rowsDrawn);
    }
}

// A name too long for two lines, and one word longer than the column: no
// line reaches into the channel column or past the frame, a cut line ends
// in an ellipsis, and a print given the page canvas's lines shows exactly
// those lines (in a smaller size where its font is wider).
TEST(LayoutLegendBoxList, LongNamesStayInTheirColumnAndThePrintTakesTheCanvasLines) {
    const std::vector<LegendRow> rows = {
        Row("Robe Lighting@Robin Esprite Very Long Fixture Type Name With Its Mode And Revision.gdtf", 3, 20),
        Row("Supercalifragilisticexpialidociousfixturetypewithoutanyblanks", 1, 7), Row("Spot", 2, 16)};
    const auto typeTexts = [](const LegendBoxes& boxes) {
        std::vector<const LayoutBox*> out;
        for (const LayoutBox& box : boxes.list.boxes) {
            if (box.kind == LayoutBoxKind::Text && box.x == boxes.measures.typeX && box.y >= boxes.measures.rowPitch)
                out.push_back(&box);
        }
        return out;
    };
    for (const bool channels : {true, false}) {
        SCOPED_TRACE(channels ? "with channels" : "without channels");
        HalfSizeMeasurer measurer;
        const LegendBoxes screen =
            LayoutLegendBoxes(Input(160, 120, 2.0, rows, channels), LayoutBoxTarget::Screen(2.0), measurer);
        const LegendBoxes print =
            LayoutLegendBoxes(Input(160, 120, 1.0, rows, channels), LayoutBoxTarget::Print(1.0), measurer);
        for (const LegendBoxes* boxes : {&screen, &print}) {
            const LegendMeasures& m = boxes->measures;
            ASSERT_EQ(m.rowsDrawn, 3);
            ASSERT_EQ(boxes->typeLines.size(), rows.size());
            const std::vector<const LayoutBox*> names = typeTexts(*boxes);
            ASSERT_GE(names.size(), 4u);  // two lines for each long name
            bool cut = false;
            for (const LayoutBox* box : names) {
                EXPECT_LE(box->x + box->width, m.typeX + m.typeWidth + 1e-9) << box->text;
                EXPECT_LE(box->x + box->width, boxes->list.width + 1e-9) << box->text;
                cut = cut || box->text.find("\xE2\x80\xA6") != std::string::npos;
            }
            EXPECT_TRUE(cut) << "the long names end in an ellipsis: " << testing::PrintToString(boxes->typeLines);
        }

        // The print breaks by the canvas's lines, word for word, even where
        // its own font is wider.
        class WideMeasurer : public HalfSizeMeasurer {
        public:
            BoxTextExtent Measure(const std::string& utf8, const BoxFont& font) override {
                BoxTextExtent extent = HalfSizeMeasurer::Measure(utf8, font);
                extent.width *= 1.08;
                return extent;
            }
        } wide;
        LegendBoxInput taken = Input(160, 120, 1.0, rows, channels);
        taken.typeLines = screen.typeLines;
        const LegendBoxes printed = LayoutLegendBoxes(taken, LayoutBoxTarget::Print(1.0), wide);
        std::vector<std::string> shown;
        for (const LayoutBox* box : typeTexts(printed)) {
            shown.push_back(box->text);
            EXPECT_LE(box->x + box->width, printed.measures.typeX + printed.measures.typeWidth + 1e-9) << box->text;
        }
        std::vector<std::string> canvas;
        for (const LegendTypeLines& lines : screen.typeLines) {
            canvas.push_back(lines.first);
            if (!lines.second.empty())
                canvas.push_back(lines.second);
        }
        EXPECT_EQ(shown, canvas);
    }
}

TEST(LayoutEventTableBoxList, LabelsAndShortenedValuesOnBothTargets) {
    const std::array<std::string, 7> texts = {"Festival Grounds", std::string(200, 'x'), "2026-07-01", "", "1", "Crew",
                                              "crew@example.org"};
    HalfSizeMeasurer measurer;
    for (const LayoutBoxTarget& target : {LayoutBoxTarget::Screen(2.0), LayoutBoxTarget::Print(1.0)}) {
        const double scale = target.IsScreen() ? 2.0 : 1.0;
        const LayoutBoxList list = LayoutEventTableBoxes(texts, 300 * scale, 140 * scale, 140, target, measurer);
        ASSERT_EQ(list.boxes.size(), 14u);
        for (std::size_t i = 0; i < 7; ++i) {
            const LayoutBox& label = list.boxes[2 * i];
            const LayoutBox& value = list.boxes[2 * i + 1];
            EXPECT_EQ(label.text, kEventTableLabels[i]);
            EXPECT_TRUE(label.font.bold);
            EXPECT_EQ(value.font.bold, i == 0);
            EXPECT_LT(label.x, value.x);
            EXPECT_LE(value.x + value.width, list.width + 1e-9) << value.text;
        }
        EXPECT_EQ(list.boxes[3].text.substr(list.boxes[3].text.size() - 3), "...");
        EXPECT_EQ(list.boxes[7].text, "");
        EXPECT_GT(list.boxes[1].font.size, list.boxes[3].font.size);
    }
}

}  // namespace

namespace {

LayoutTextExportData PlainText(std::vector<std::string> lines, int fontSize = 10) {
    LayoutTextExportData text;
    text.fontSize = fontSize;
    for (std::string& line : lines) {
        LayoutTextRun run;
        run.text = std::move(line);
        run.fontSize = fontSize;
        text.lines.push_back({run});
    }
    return text;
}

std::vector<std::string> LineTexts(const LayoutTextExportData& text) {
    std::vector<std::string> lines;
    for (const auto& line : text.lines) {
        std::string joined;
        for (const LayoutTextRun& run : line)
            joined += run.text;
        lines.push_back(joined);
    }
    return lines;
}

}  // namespace

// Size 10: every byte 5 units wide, lines 12 high; a frame 58 wide leaves
// 50 units (ten bytes) a line, 4 in from each side.
TEST(LayoutTextWrap, LinesBreakAtBlanksAndWhatIsLeftOutEndsInAnEllipsis) {
    HalfSizeMeasurer measurer;
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        double height;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"fits", {"short"}, 100, {"short"}},
        {"words wrap, blanks at the break go", {"one two three four"}, 100, {"one two", "three four"}},
        {"a word wider than the line breaks between characters", {"abcdefghijklmno"}, 100, {"abcdefghij", "klmno"}},
        {"paragraphs stay apart, empty ones too", {"alpha", "", "beta"}, 100, {"alpha", "", "beta"}},
        // Room for two lines (2 x 12 <= 32 - 8): the second shows the cut.
        {"lines below the frame are left out", {"one two three four five six"}, 32, {"one two", "three f\xE2\x80\xA6"}},
        {"the first line always shows", {"one two three"}, 5, {"one two\xE2\x80\xA6"}},
    };
    for (const Case& c : cases) {
        const LayoutTextExportData wrapped = WrapTextElementLines(PlainText(c.lines), 58, c.height, 1.0, measurer);
        EXPECT_TRUE(wrapped.linesFinal) << c.what;
        EXPECT_EQ(LineTexts(wrapped), c.expected) << c.what;
        for (const auto& line : wrapped.lines) {
            double width = 0.0;
            for (const LayoutTextRun& run : line)
                width += measurer.Width(run.text, {static_cast<double>(run.fontSize), run.bold, run.italic});
            EXPECT_LE(width, 50.0) << c.what;
        }
    }
}

// The box list draws final lines as they are: the page canvas and the print
// give it the lines broken once, in page units, and each draws those lines
// whatever its own measures would break.
TEST(LayoutTextWrap, FinalLinesAreDrawnAsGivenOnEveryTarget) {
    HalfSizeMeasurer measurer;
    const LayoutTextExportData wrapped =
        WrapTextElementLines(PlainText({"one two three four"}), 58, 100, 1.0, measurer);
    class WideMeasurer : public HalfSizeMeasurer {
        BoxTextExtent Measure(const std::string& utf8, const BoxFont& font) override {
            return {font.size * static_cast<double>(utf8.size()), font.size};
        }
    } wide;
    for (const LayoutBoxTarget target : {LayoutBoxTarget::Screen(3.0), LayoutBoxTarget::Print(1.0)}) {
        const LayoutBoxList list = LayoutTextElementBoxes(wrapped, 58, 100, target, 1.0, wide);
        std::vector<std::string> runs;
        for (const LayoutBox& box : list.boxes)
            runs.push_back(box.text);
        EXPECT_EQ(runs, (std::vector<std::string>{"one two", "three four"}));
    }
    // Lines not yet broken are broken with the target's own measures.
    const LayoutBoxList own =
        LayoutTextElementBoxes(PlainText({"one two three four"}), 58, 100, LayoutBoxTarget::Print(1.0), 1.0, measurer);
    ASSERT_EQ(own.boxes.size(), 2u);
    EXPECT_EQ(own.boxes[1].text, "three four");
    EXPECT_GT(own.boxes[1].y, own.boxes[0].y);
}
