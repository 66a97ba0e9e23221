/*
 * Checks the PDF operator text made from a 2D command buffer, mostly by comparing whole output
 * strings. A case fills a CommandBufferBuilder, sets up a PdfRenderContext and hands both to
 * RenderCommandsToPdf with a page placement; smaller tests then look at text positions, bounds and
 * label trace lines. The last test carries the content on through font objects, page objects and a
 * written file, which external PDF tools read back. The constants at the top are shared by the
 * cases, and contexts point to some of them instead of holding copies.
 */
#include "viewer2d/pdf/pdf_content.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "captured_log.h"
#include "command_buffer_builder.h"
#include "core/base/path_utils.h"
#include "pdf_check_tools.h"
#include "test_support.h"

namespace {

using testsupport::CommandBufferBuilder;

const CanvasColor kBlack{0.0f, 0.0f, 0.0f, 1.0f};
const CanvasColor kRed{1.0f, 0.0f, 0.0f, 1.0f};
const CanvasColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// Width 0 stands for no outline: filled shapes given this stroke emit no S below, and bounds are
// not widened by it, whatever its colour.
const CanvasStroke kNoStroke{kBlack, 0.0f};
const CanvasStroke kThinBlack{kBlack, 1.0f};

// Ends every line with a newline, the last one too, so results can be joined with + and compared
// with complete operator output. An empty list gives an empty string.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// hAlign 0 starts the text at its anchor, 1 centres it and 2 ends it there. vAlign 0 puts the
// baseline on the anchor, 1 the middle, 2 the top and 3 the bottom; TextAlignment below pins the
// offsets down.
TextStyle Style(float size, std::int32_t hAlign = 0, std::int32_t vAlign = 0) {
    TextStyle style;
    style.fontSize = size;
    style.hAlign = hAlign;
    style.vAlign = vAlign;
    return style;
}

// An embedded face with the given vertical metrics and 1000-unit advances.
PdfFontPair EmbeddedFonts(std::int32_t unitsPerEm, std::int32_t ascender, std::int32_t descender) {
    // No font file is loaded here; filled-in metrics are enough to measure and place text. With
    // 2048 units per em, each character at size 10 is 1000 / 2048 * 10 = 4.883 wide.
    PdfFontPair fonts{MakePdfFontRecord(false), MakePdfFontRecord(true)};
    for (EmbeddedPdfFont* font : {&fonts.regular, &fonts.bold}) {
        font->embedded = true;
        font->metrics.unitsPerEm = unitsPerEm;
        font->metrics.ascender = ascender;
        font->metrics.descender = descender;
        font->metrics.advances.fill(1000);
    }
    return fonts;
}

// Only symbol 7 has a form, so symbol 8 can serve as the unmapped one. Contexts take the address
// of this map and of kTallFont, so both must outlive the render calls.
const std::map<std::uint32_t, std::string> kForms = {{7, "S7"}};
const PdfFontPair kTallFont = EmbeddedFonts(2048, 1854, -434);

// One golden case: build records the commands and expected is the complete output. A case without
// setUp runs with a default context.
struct RenderCase {
    const char* name;
    std::function<void(CommandBufferBuilder&)> build;
    std::string expected;
    PdfPagePlacement placement{};
    std::function<void(PdfRenderContext&)> setUp = nullptr;
};

// The path without its paint operator, because a stroked and filled polygon writes it twice, once
// for S and once for f. It must stay above kRenderCases, whose initialiser reads it: objects in
// one source file are initialised from top to bottom.
const std::string kPolygonPath = Lines({"0 0 m", "10 0 l", "10 10 l", "h"});

// The strings fix the order of the operators as well as their values. In the circle, each quarter
// is one Bézier curve whose control points lie 5 * 0.5523 = 2.761 from the centre lines, hence
// 12.761 and 7.239 around x = 10. In the transformed rectangle, x becomes 1 * 2 + 1 = 3 and the
// width 3 * 2 = 6.
const std::vector<RenderCase> kRenderCases = {
    {"an empty list", [](CommandBufferBuilder&) {}, ""},
    {"a single line",
     [](CommandBufferBuilder& b) {
         // Join, cap, colour and width come ahead of the path when a stroke needs them; the white
         // circle, which has no stroke, gets none of these lines.
         b.Line(0, 0, 1, 0, {kBlack, 2.0f});
     },
     Lines({"1 j", "1 J", "0 0 0 RG", "2 w", "0 0 m", "1 0 l", "S"})},
    {"a second identical line adds only its path",
     [](CommandBufferBuilder& b) {
         b.Line(0, 0, 1, 0, {kBlack, 2.0f}).Line(0, 0, 1, 0, {kBlack, 2.0f});
     },
     Lines({"1 j", "1 J", "0 0 0 RG", "2 w", "0 0 m", "1 0 l", "S", "0 0 m", "1 0 l", "S"})},
    {"a stroked and filled polygon and a filled rectangle share one rg",
     [](CommandBufferBuilder& b) {
         // The rectangle has no stroke, and its fill finds red already set by the polygon, so it
         // adds only re and f.
         b.Polygon({0, 0, 10, 0, 10, 10}, kThinBlack, kRed).Rectangle(20, 0, 5, 5, kNoStroke, kRed);
     },
     Lines({"1 j", "1 J", "0 0 0 RG", "1 w"}) + kPolygonPath + "S\n" + Lines({"1 0 0 rg"}) + kPolygonPath +
         Lines({"f", "20 0 5 5 re", "f"})},
    {"one source: every stroke before every fill",
     [](CommandBufferBuilder& b) {
         // Within a batch the paths are painted in two passes, so the red fill colour is written
         // once, between the last S and the first f.
         b.Polygon({0, 0, 10, 0, 10, 10}, kThinBlack, kRed).Rectangle(20, 0, 5, 5, kThinBlack, kRed);
     },
     Lines({"1 j", "1 J", "0 0 0 RG", "1 w"}) + kPolygonPath + Lines({"S", "20 0 5 5 re", "S", "1 0 0 rg"}) +
         kPolygonPath + Lines({"f", "20 0 5 5 re", "f"})},
    {"two sources make two batches",
     [](CommandBufferBuilder& b) {
         // A change of source closes the batch, so the fill of "a" precedes the stroke of "b". The
         // graphics state outlives the batch: "b" repeats neither the stroke setup nor the fill
         // colour.
         b.Source("a").Polygon({0, 0, 10, 0, 10, 10}, kThinBlack, kRed);
         b.Source("b").Rectangle(20, 0, 5, 5, kThinBlack, kRed);
     },
     Lines({"1 j", "1 J", "0 0 0 RG", "1 w"}) + kPolygonPath + Lines({"S", "1 0 0 rg"}) + kPolygonPath +
         Lines({"f", "20 0 5 5 re", "S", "20 0 5 5 re", "f"})},
    {"an unmapped symbol ends the batch",
     [](CommandBufferBuilder& b) {
         // Symbol 8 draws nothing, yet it splits the run: the first polygon is filled before the
         // second is stroked. Without it both strokes would come first, as in the one-source case.
         b.Polygon({0, 0, 10, 0, 10, 10}, kThinBlack, kRed)
             .Symbol(8, {})
             .Polygon({0, 0, 10, 0, 10, 10}, kThinBlack, kRed);
     },
     Lines({"1 j", "1 J", "0 0 0 RG", "1 w"}) + kPolygonPath + Lines({"S", "1 0 0 rg"}) + kPolygonPath + "f\n" +
         kPolygonPath + "S\n" + kPolygonPath + "f\n",
     {},
     [](PdfRenderContext& c) { c.symbolIdForms = &kForms; }},
    {"a white circle", [](CommandBufferBuilder& b) { b.Circle(10, 20, 5, kNoStroke, kWhite); },
     Lines({"1 1 1 rg", "15 20 m", "15 22.761 12.761 25 10 25 c", "7.239 25 5 22.761 5 20 c",
            "5 17.239 7.239 15 10 15 c", "12.761 15 15 17.239 15 20 c", "f"})},
    {"too few points draw nothing",
     [](CommandBufferBuilder& b) {
         // Three floats make one point and five make two, below the two a polyline and the three a
         // polygon need. Even the stroke setup is left out, so the output stays empty.
         b.Polyline({1, 2, 3}, kThinBlack).Polygon({0, 0, 1, 1, 2}, kThinBlack, kRed);
     },
     ""},
    {"an odd last float is ignored",
     [](CommandBufferBuilder& b) {
         b.Polyline({1, 2, 3, 4, 5}, kThinBlack);
     },
     Lines({"1 j", "1 J", "0 0 0 RG", "1 w", "1 2 m", "3 4 l", "S"})},
    {"placement and stroke factor",
     [](CommandBufferBuilder& b) {
         // The placement subtracts its origin, scales, then adds the offset: x = 2 gives (2 - 1) *
         // 2 + 10 = 12 and y = 3 gives (3 - 1) * 2 + 20 = 24. The width takes the scale and the
         // stroke factor: 2 * 2 * 0.5 = 2.
         b.Line(1, 1, 2, 3, {kRed, 2.0f});
     },
     Lines({"1 j", "1 J", "1 0 0 RG", "2 w", "10 20 m", "12 24 l", "S"}),
     {1.0, 1.0, 2.0, 10.0, 20.0},
     [](PdfRenderContext& c) { c.strokeFactor = 0.5; }},
    {"save, transform and restore",
     [](CommandBufferBuilder& b) {
         // The leading Restore has nothing saved and must be ignored. Transform scales by 2 and
         // shifts by 1, so the line runs from 1,1 to 3,1, while its width stays 2. After the
         // second Restore the same line is back at its own coordinates.
         b.Restore()
             .Save()
             .Transform(2, 1, 1)
             .Line(0, 0, 1, 0, {kBlack, 2.0f})
             .Restore()
             .Line(0, 0, 1, 0, {kBlack, 2.0f});
     },
     Lines({"1 j", "1 J", "0 0 0 RG", "2 w", "1 1 m", "3 1 l", "S", "0 0 m", "1 0 l", "S"})},
    {"a transformed rectangle scales its size",
     [](CommandBufferBuilder& b) { b.Transform(2, 1, 1).Rectangle(1, 1, 3, 4, kNoStroke, kRed); },
     Lines({"1 0 0 rg", "3 3 6 8 re", "f"})},
    {"a symbol instance",
     [](CommandBufferBuilder& b) {
         // The placement is folded into the instance matrix: the scale 2 goes to the linear part,
         // and the translation becomes 5 * 2 + 10 = 20 and 6 * 2 + 20 = 32. The q and Q keep the
         // cm from reaching later content.
         b.Symbol(7, {1, 0, 0, 1, 5, 6});
     },
     Lines({"q", "2 0 0 2 20 32 cm", "/S7 Do", "Q"}),
     {0, 0, 2, 10, 20},
     [](PdfRenderContext& c) { c.symbolIdForms = &kForms; }},
    {"a rotated symbol instance",
     [](CommandBufferBuilder& b) {
         b.Symbol(7, {0, 1, -1, 0, 5, 6});
     },
     Lines({"q", "0 2 -2 0 20 32 cm", "/S7 Do", "Q"}),
     {0, 0, 2, 10, 20},
     [](PdfRenderContext& c) { c.symbolIdForms = &kForms; }},
    {"symbols without forms draw nothing", [](CommandBufferBuilder& b) { b.Symbol(7, {}); }, ""},
    {"a text without fonts", [](CommandBufferBuilder& b) { b.Text(50, 60, "A(b)", Style(10)); },
     Lines({"BT", "/F1 10 Tf", "0 0 0 rg", "50 60 Td", "(A\\(b\\)) Tj", "ET"})},
    {"a backslash is escaped", [](CommandBufferBuilder& b) { b.Text(0, 0, "a\\b", Style(10)); },
     Lines({"BT", "/F1 10 Tf", "0 0 0 rg", "0 0 Td", "(a\\\\b) Tj", "ET"})},
    {"texts are skipped when not drawn",
     [](CommandBufferBuilder& b) { b.Text(50, 60, "A", Style(10)); },
     "",
     {},
     [](PdfRenderContext& c) { c.drawTexts = false; }},
    {"a two-line text", [](CommandBufferBuilder& b) { b.Text(0, 0, "a\nb", Style(10)); },
     Lines({"BT", "/F1 10 Tf", "0 0 0 rg", "0 0 Td", "(a) Tj", "0 -10 Td", "(b) Tj", "ET"})},
    {"a line height sets the line step",
     [](CommandBufferBuilder& b) {
         // Given a line height, the step is height plus gap, scaled: (12 + 2) * 2 = 28. Without
         // one, as in the two-line case above, the step is the font size.
         TextStyle style = Style(10);
         style.lineHeight = 12;
         style.lineGap = 2;
         b.Text(0, 0, "a\nb", style);
     },
     Lines({"BT", "/F1 20 Tf", "0 0 0 rg", "0 0 Td", "(a) Tj", "0 -28 Td", "(b) Tj", "ET"}),
     {0, 0, 2, 0, 0}},
    {"the bold family selects F2 and the metrics size the font",
     [](CommandBufferBuilder& b) {
         // The measured ascent and descent replace the size 4: the font is sized so that its own
         // ascender to descender span fills 9 + 3 units, 12 * 2048 / (1854 + 434) = 10.741.
         TextStyle style = Style(4);
         style.fontFamily = "sans-bold";
         style.ascent = 9;
         style.descent = 3;
         b.Text(0, 0, "A", style);
     },
     Lines({"BT", "/F2 10.741 Tf", "0 0 0 rg", "0 0 Td", "(A) Tj", "ET"}),
     {},
     [](PdfRenderContext& c) { c.fonts = &kTallFont; }},
    {"without measured ascent the style's size stays",
     [](CommandBufferBuilder& b) { b.Text(0, 0, "A", Style(4)); },
     Lines({"BT", "/F1 4 Tf", "0 0 0 rg", "0 0 Td", "(A) Tj", "ET"}),
     {},
     [](PdfRenderContext& c) { c.fonts = &kTallFont; }},
    {"a fill after a text writes its colour again",
     [](CommandBufferBuilder& b) {
         // The text sets its own fill colour, so the remembered one no longer counts afterwards
         // and rg is repeated although black was already in force.
         b.Rectangle(0, 0, 1, 1, kNoStroke, kBlack).Text(0, 0, "A", Style(10)).Rectangle(0, 0, 1, 1, kNoStroke, kBlack);
     },
     Lines({"0 0 0 rg", "0 0 1 1 re", "f", "BT", "/F1 10 Tf", "0 0 0 rg", "0 0 Td", "(A) Tj", "ET", "0 0 0 rg",
            "0 0 1 1 re", "f"})},
};

TEST(PdfContent, GoldenOperatorText) {
    for (const RenderCase& c : kRenderCases) {
        CommandBufferBuilder builder;
        c.build(builder);
        PdfRenderContext context;
        // Calling an empty std::function throws, so cases without a setUp are passed by here.
        if (c.setUp) {
            c.setUp(context);
        }
        EXPECT_EQ(RenderCommandsToPdf(builder.Buffer(), c.placement, 3, context), c.expected) << c.name;
    }
}

// The "Td" line of a one-text buffer.
std::string TextPosition(const std::string& text, const TextStyle& style, const PdfRenderContext& context) {
    // The first Td holds the aligned start of the text; later ones are relative steps between
    // lines. The slice runs from the newline before it, so the text must actually be drawn. With
    // default placement and anchor 0,0 the result is the alignment offset alone.
    CommandBufferBuilder builder;
    builder.Text(0, 0, text, style);
    const std::string out = RenderCommandsToPdf(builder.Buffer(), {}, 3, context);
    const std::size_t end = out.find(" Td\n");
    const std::size_t start = out.rfind('\n', end) + 1;
    return out.substr(start, end - start);
}

TEST(PdfContent, TextAlignment) {
    const PdfRenderContext noFonts;
    PdfRenderContext withFont;
    withFont.fonts = &kTallFont;
    struct AlignCase {
        const char* text;
        std::int32_t hAlign, vAlign;
        const PdfRenderContext* context;
        const char* expected;
    };
    // Without a font each character counts 0.6 of the size, so five characters at size 10 are 30
    // wide, and 15 when centred. Several lines align by the widest one: 4 * 6 = 24. The vertical
    // offsets fit an ascent of 8 and a descent of 2, the middle being (8 - 2) / 2 = 3. An unknown
    // vAlign such as 9 acts as the baseline.
    const std::vector<AlignCase> cases = {
        {"A", 0, 1, &noFonts, "0 -3"},
        {"A", 0, 2, &noFonts, "0 -8"},
        {"A", 0, 3, &noFonts, "0 2"},
        {"abcde", 2, 0, &noFonts, "-30 0"},
        {"abcde", 1, 0, &noFonts, "-15 0"},
        {"ab\nabcd", 2, 0, &noFonts, "-24 0"},
        {"", 2, 0, &noFonts, "0 0"},
        {"A", 0, 9, &noFonts, "0 0"},
        // An embedded face: advances 1000/2048 em, ascent 1854/2048 of the size.
        {"ab", 2, 0, &withFont, "-9.766 0"},
        {"A", 0, 2, &withFont, "0 -9.053"},
    };
    for (const AlignCase& c : cases) {
        EXPECT_EQ(TextPosition(c.text, Style(10, c.hAlign, c.vAlign), *c.context), c.expected)
            << c.text << " " << c.hAlign << " " << c.vAlign;
    }
}

// The outline of a label: one stroked run at twice the outline width in the
// outline colour, marked as an artifact with its state inside q/Q, then the
// label filled once; the text itself is shown as a filled run once only.
TEST(PdfContent, HaloIsOneStrokedArtifactRunThenTheLabel) {
    CommandBufferBuilder builder;
    TextStyle style = Style(10);
    // Twice the outline width times the placement scale gives 0.5 * 2 * 2 = 2 for the w operator.
    // The stroke text mode 1 Tr ends with Q, so the label after it is filled without a reset.
    style.outlineWidth = 0.5f;
    style.outlineColor = kWhite;
    builder.Text(0, 0, "A", style);
    const std::string out = RenderCommandsToPdf(builder.Buffer(), {0, 0, 2, 0, 0}, 3, {});
    EXPECT_EQ(out, Lines({"/Artifact BMC", "q", "1 j", "1 1 1 RG", "2 w", "BT", "/F1 20 Tf", "1 Tr", "0 0 Td", "(A) Tj",
                          "ET", "Q", "EMC", "BT", "/F1 20 Tf", "0 0 0 rg", "0 0 Td", "(A) Tj", "ET"}));
    // Two shows of the text, only the second outside the artifact.
    std::size_t shows = 0;
    // Searching again from at + 1 moves past the match just counted; from at the loop would find
    // the same one forever.
    for (std::size_t at = out.find("(A) Tj"); at != std::string::npos; at = out.find("(A) Tj", at + 1)) {
        ++shows;
    }
    EXPECT_EQ(shows, 2u);
    EXPECT_GT(out.rfind("(A) Tj"), out.find("EMC"));
}

// Texts below the smallest readable size grow to it about their anchor, with
// their outline; larger ones keep their size.
TEST(PdfContent, SmallTextsGrowToTheSmallestSize) {
    CommandBufferBuilder builder;
    TextStyle style = Style(1);
    style.outlineWidth = 0.1f;
    style.outlineColor = kWhite;
    builder.Text(10, 0, "A", style);
    builder.Text(10, 0, "B", Style(5));
    PdfRenderContext context;
    // "A" would be 1 * 2 = 2 high and grows threefold to 6, which takes its outline from 0.1 * 2 *
    // 2 = 0.4 to 1.2. "B" is already 5 * 2 = 10. Both keep their anchor at x = 10 * 2 = 20.
    context.minTextSize = 6.0;
    const std::string out = RenderCommandsToPdf(builder.Buffer(), {0, 0, 2, 0, 0}, 3, context);
    EXPECT_NE(out.find("/F1 6 Tf\n1 Tr\n"), std::string::npos) << out;
    EXPECT_NE(out.find("1.2 w\n"), std::string::npos) << out;  // the outline grew with it
    EXPECT_NE(out.find("/F1 10 Tf\n0 0 0 rg\n20 0 Td\n(B)"), std::string::npos) << out;
    EXPECT_NE(out.find("/F1 6 Tf\n0 0 0 rg\n20 0 Td\n(A)"), std::string::npos) << out;
}

TEST(PdfContent, Bounds) {
    struct BoundsCase {
        const char* name;
        std::function<void(CommandBufferBuilder&)> build;
        CommandBufferBounds2D expected;
    };
    // Boxes grow by half the stroke width on each side, so width 2 turns 0,0 10,5 into -1,-1 11,6.
    // Texts and symbols add nothing, and a buffer with nothing to measure gives the zero box.
    // Coordinates count as recorded: the transform by 10 leaves the line at 1,2 3,4.
    const std::vector<BoundsCase> cases = {
        {"empty", [](CommandBufferBuilder&) {}, {0, 0, 0, 0}},
        {"texts only",
         [](CommandBufferBuilder& b) {
             b.Text(5, 5, "A", Style(10)).Symbol(7, {1, 0, 0, 1, 9, 9});
         },
         {0, 0, 0, 0}},
        {"a rectangle with width 2",
         [](CommandBufferBuilder& b) {
             b.Rectangle(0, 0, 10, 5, {kBlack, 2.0f}, std::nullopt);
         },
         {-1, -1, 11, 6}},
        {"a circle without stroke",
         [](CommandBufferBuilder& b) { b.Circle(0, 0, 3, kNoStroke, kRed); },
         {-3, -3, 3, 3}},
        {"transforms are not applied",
         [](CommandBufferBuilder& b) { b.Transform(10, 100, 100).Line(1, 2, 3, 4, kNoStroke); },
         {1, 2, 3, 4}},
        {"a polyline widened by half its stroke",
         [](CommandBufferBuilder& b) {
             b.Polyline({0, 0, 4, 2}, {kBlack, 1.0f});
         },
         {-0.5f, -0.5f, 4.5f, 2.5f}},
    };
    for (const BoundsCase& c : cases) {
        CommandBufferBuilder builder;
        c.build(builder);
        const CommandBufferBounds2D b = ComputeCommandBufferBounds(builder.Buffer());
        EXPECT_FLOAT_EQ(b.minX, c.expected.minX) << c.name;
        EXPECT_FLOAT_EQ(b.minY, c.expected.minY) << c.name;
        EXPECT_FLOAT_EQ(b.maxX, c.expected.maxX) << c.name;
        EXPECT_FLOAT_EQ(b.maxY, c.expected.maxY) << c.name;
    }
}

TEST(PdfContent, LabelTraceFollowsTheEnvironment) {
    CommandBufferBuilder builder;
    builder.Source("labels").Text(50, 60, "A(b)", Style(10)).Text(1.5f, 2, "B", Style(2, 0, 2));
    for (const bool set : {true, false}) {
        testsupport::ScopedEnv env("CORVALUME_TRACE_LABELS", set ? std::optional<std::string>("") : std::nullopt);
        testsupport::CapturedLog log;
        PdfRenderContext context;
        context.logger = &log.logger();
        // The switch is read while the ScopedEnv is in place; reading it before the loop would
        // give both passes the same answer.
        context.traceLabels = ReadLabelTraceSwitch();
        RenderCommandsToPdf(builder.Buffer(), {}, 3, context);
        // Rendering again with texts switched off must add no trace lines, so the expected count
        // stays at two.
        context.drawTexts = false;
        RenderCommandsToPdf(builder.Buffer(), {}, 3, context);
        const auto lines = log.Lines();
        if (set) {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_NE(lines[0].find("[label-replay] index=0 source=labels text=\"A(b)\" x=50 y=60 size=10 "
                                    "vAlign=Baseline"),
                      std::string::npos)
                << lines[0];
            EXPECT_NE(lines[1].find("[label-replay] index=1 source=labels text=\"B\" x=1.5 y=2 size=2 vAlign=Top"),
                      std::string::npos)
                << lines[1];
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// A whole page through the writer, read back by the PDF tools.
TEST(PdfContent, PageWithEmbeddedFontReadsBack) {
    const char* regular = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    const char* bold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
    if (!std::filesystem::exists(regular)) {
        GTEST_SKIP() << regular << " is not installed";
    }
    testsupport::CapturedLog log;
    PdfObjectList objects;
    PdfExportOptions options;
    const int precision = ClampPdfPrecision(options.precision);
    PdfFontPair fonts = LoadPdfFonts({{regular, bold}});
    ASSERT_TRUE(fonts.regular.embedded);

    PdfRenderContext formContext;
    // The form holds only the circle. Its radius 1 and half the stroke reach 1.5, which stays
    // inside the BBox of 2 given below.
    formContext.drawTexts = false;
    CommandBufferBuilder form;
    form.Circle(0, 0, 1, kThinBlack, kRed);
    const std::size_t formObject = objects.Add(
        BuildPdfStreamObject(" /Type /XObject /Subtype /Form /BBox [-2 -2 2 2]",
                             RenderCommandsToPdf(form.Buffer(), {}, precision, formContext), options.compress));
    const std::map<std::uint32_t, std::string> forms = {{7, "S7"}};

    CommandBufferBuilder page;
    page.Source("grid").Line(0, 0, 100, 100, kThinBlack).Rectangle(10, 10, 20, 20, kThinBlack, kRed);
    page.Source("labels").Text(20, 50, "Caf\xC3\xA9 \xE2\x80\x93 5 \xE2\x82\xAC A(b)", Style(12));
    page.Symbol(7, {10, 0, 0, 10, 60, 60});
    PdfRenderContext context;
    context.fonts = &fonts;
    context.symbolIdForms = &forms;
    // The content has to be rendered before the font objects are written, since encoding the text
    // is what tells a face which glyphs its subset needs. The name S7 in the content must also
    // match the resource entry made for formObject below.
    const std::string content = RenderCommandsToPdf(page.Buffer(), {0, 0, 2, 36, 36}, precision, context);
    const std::map<std::string, std::size_t> fontObjects = WritePdfFontObjects(objects, fonts, log.logger());
    const std::size_t root = BuildPdfPageTail(objects, options, precision, content,
                                              BuildPdfPageResources(fontObjects, {{"S7", formObject}}));
    testsupport::TempDir dir;
    const auto path = dir / "page.pdf";
    ASSERT_TRUE(WritePdfDocument(path, objects, root).ok);

    CORVALUME_RUN_TOOL_OR_SKIP(qpdf, "qpdf", "--check", path);
    EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;
    EXPECT_EQ(qpdf.output.find("WARNING"), std::string::npos) << qpdf.output;
    CORVALUME_RUN_TOOL_OR_SKIP(mutool, "mutool", "draw -o /dev/null", path);
    EXPECT_EQ(testsupport::MutoolComplaints(mutool.output), "");
    // pdftotext writes page.txt beside the file.
    CORVALUME_RUN_TOOL_OR_SKIP(pdftotext, "pdftotext", "-enc UTF-8", path);
    EXPECT_EQ(pdftotext.exitCode, 0) << pdftotext.output;
    const std::string text = testsupport::ReadFileBytes(dir / "page.txt");
    // The accent, en dash, euro sign and parentheses only come back if the glyph codes, the
    // ToUnicode map and the font agree with each other.
    EXPECT_NE(text.find("Caf\xC3\xA9 \xE2\x80\x93 5 \xE2\x82\xAC A(b)"), std::string::npos) << text;
}

}  // namespace
