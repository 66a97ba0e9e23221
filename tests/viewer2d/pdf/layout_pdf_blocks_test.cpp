/*
 * Checks the PDF content operators written for the legend, event table and text blocks of a layout
 * by comparing exact pieces of the stream. A Blocks object supplies the context and collects the
 * output; a test fills an export struct, calls one of the draw functions and searches the text it
 * produced. Frames are measured downwards from the top of the page while PDF counts upwards, so a
 * frame at y 50 with height 120 has its lower edge at 841.890 - 50 - 120 = 671.890. The first
 * tests cover the helpers for escaping, fitting, colours and line heights that the blocks build
 * on.
 */
#include "viewer2d/pdf/layout_pdf_blocks.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "command_buffer_builder.h"
#include "gdtf_test_archives.h"
#include "pdf_check_tools.h"
#include "test_support.h"

namespace {

using testsupport::CommandBufferBuilder;

// Portrait A4; no font is embedded, so widths are 0.6 of the size a byte
// and line heights 1.2 of the size.
constexpr double kA4High = 841.8897637795;

// The context points at members of the same object, so a copy would still write into the
// original's content and cache. Each test therefore makes its own local instance and uses it in
// place.
struct Blocks {
    std::string content;
    LayoutPdfBlockContext context;
    PdfOutlineSymbolCache outlines;
    Blocks() {
        context.pageHeight = kA4High;
        context.content = &content;
        // Three decimals, which is why the expected strings spell out numbers such as 671.890.
        context.precision = 3;
        context.blockScale = 1.0;
        context.outlines = &outlines;
    }
};

// Finds the part anywhere, so it says nothing about order or number; the tests compare the start
// or end of the content, or count, where that matters.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using testsupport::CountOf;

// Type name and display name are the same here. The default empty key gives a row without any
// symbol, and an empty channel count is printed as a dash.
LegendRow Row(const std::string& name, int count, std::optional<int> channels, const std::string& key = "") {
    LegendRow row;
    row.typeName = name;
    row.displayName = name;
    row.count = count;
    row.channelCount = channels;
    row.modelKey = key;
    return row;
}

TEST(LayoutPdfText, EscapePdfString) {
    // Bytes outside printable ASCII become three octal digits unless PDF has a short escape: 0xE9
    // is 233, which is 351 in octal. The string with the NUL is built with an explicit length,
    // since it would otherwise end at that byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a(b)\\c", "a\\(b\\)\\\\c"},
        {"\n", "\\n"},
        {"\xE9", "\\351"},
        {"\x0B", "\\013"},
        {"\b\t\f\r", "\\b\\t\\f\\r"},
        {std::string("\0\x7F", 2), "\\000\\177"},
        {"plain ~ text", "plain ~ text"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(EscapePdfString(in), out) << in;
    }
}

TEST(LayoutPdfText, TextOperators) {
    std::string out;
    // Italic text uses a Tm matrix whose 0.200 slants the glyphs; that matrix carries the position
    // too, so it takes the place of Td.
    WriteTextBlockRun(out, 3, 50, 60, "x", "F1", 12, true);
    EXPECT_EQ(out, "BT\n/F1 12.000 Tf\n0 0 0 rg\n1 0 0.200 1 50.000 60.000 Tm\n(x) Tj\nET\n");
    out.clear();
    WriteTextBlockRun(out, 3, 50, 60, "(y)", "F2", 10, false);
    EXPECT_EQ(out, "BT\n/F2 10.000 Tf\n0 0 0 rg\n50.000 60.000 Td\n(\\(y\\)) Tj\nET\n");
    out.clear();
    // The first number after the output string is the count of decimals, here 2, and the last
    // three are the colour.
    WriteEventTableText(out, 2, 1, 2, "z", "F1", 9, 0.08, 0.08, 0.08);
    EXPECT_EQ(out, "BT\n/F1 9.00 Tf\n0.08 0.08 0.08 rg\n1.00 2.00 Td\n(z) Tj\nET\n");
    // A legend's text line is the same text object.
    out.clear();
    WriteLegendText(out, 2, 1, 2, {{"F2", false, "Count"}}, 9, 0.08, 0.08, 0.08);
    EXPECT_EQ(out, "BT\n/F2 9.00 Tf\n0.08 0.08 0.08 rg\n1.00 2.00 Td\n(Count) Tj\nET\n");
}

TEST(LayoutPdfText, SplitLegendName) {
    // Size 10: 6 points a byte.
    struct Case {
        std::string text;
        double maxWidth;
        std::string first, second;
    };
    // 70 points hold 11 bytes (66), so the break falls at the blank before Spot. Fits is exactly
    // 24 points wide and stays whole, so equality counts as fitting. A width of zero or less gives
    // two empty lines.
    const std::vector<Case> cases = {
        {"Moving Head Spot", 70, "Moving Head", "Spot"},
        {"Abcdefghij", 30, "Abcde", "fghij"},  // one long word is cut where it stops fitting
        {"Wide", 3, "W", "ide"},               // not even one byte fits: the first byte alone
        {"Fits", 24, "Fits", ""},
        {"Ab   cd", 12, "Ab", "cd"},  // the second line loses its leading blanks
        {"Ab   ", 12, "Ab", ""},
        {"Long name here", 12, "Lo", "ng name here"},  // the second line is not shortened
        {"x", 0, "", ""},
        {"x", -5, "", ""},
    };
    for (const Case& c : cases) {
        // Without fonts the measurer uses the fixed width of 0.6 of the size for each byte, which
        // keeps the table independent of installed fonts.
        viewer2d::PdfBoxMeasurer measurer(nullptr, nullptr);
        const auto [first, second] = layouts::FitLegendTypeText(measurer, c.text, {10, false, false}, c.maxWidth);
        EXPECT_EQ(first, c.first) << c.text << " in " << c.maxWidth;
        EXPECT_EQ(second, c.second) << c.text << " in " << c.maxWidth;
    }
}

TEST(LayoutPdfText, FitPdfTextWithEllipsis) {
    // Size 10: 6 points a byte, "..." 18.
    const std::vector<std::tuple<std::string, double, std::string>> cases = {
        {"Hello", 30, "Hello"}, {"Hello World", 40, "Hel..."},
        {"Hello", 20, "..."},   {"Hello", 18, "."},
        {"Hello", 0, ""},       {"", 10, ""},
    };
    for (const auto& [text, room, expected] : cases) {
        viewer2d::PdfBoxMeasurer measurer(nullptr, nullptr);
        EXPECT_EQ(layouts::FitTextWithEllipsis(measurer, text, room, {10, false, false}), expected)
            << text << " in " << room;
    }
}

TEST(LayoutPdfText, ParseLegendColor) {
    // The fallback for any text that is not a colour.
    const double grey = 0.878;
    struct Case {
        std::optional<std::string> text;
        std::array<double, 3> rgb;
    };
    // One leading # is optional, blanks are dropped wherever they stand and the case of the digits
    // does not matter. What remains must be exactly six hex digits: three or four fall back to
    // grey, as does a second #.
    const std::vector<Case> cases = {
        {"#FF0000", {1, 0, 0}},
        {"ff0000", {1, 0, 0}},
        {"#ff8000", {1, 128 / 255.0, 0}},
        {" #FF 80 00 ", {1, 128 / 255.0, 0}},
        {"#12", {grey, grey, grey}},
        {"#ff80", {grey, grey, grey}},
        {"##ff8000", {grey, grey, grey}},
        {"#gg0000", {grey, grey, grey}},
        {"red", {grey, grey, grey}},
        {"", {grey, grey, grey}},
        {std::nullopt, {grey, grey, grey}},
    };
    for (const Case& c : cases) {
        const layouts::BoxColour colour = layouts::ParseLegendColor(c.text);
        const std::array<double, 3> rgb{colour.r, colour.g, colour.b};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(rgb[i], c.rgb[i], 1e-9) << c.text.value_or("(none)") << " component " << i;
        }
    }
}

// Without usable metrics the line height is 1.2 of the size. Otherwise it is ascender minus
// descender over the units per em: (1854 + 434) / 2048 * 10, about 11.17.
TEST(LayoutPdfText, FontLineHeightAndGdtfPaths) {
    EXPECT_DOUBLE_EQ(PdfFontLineHeight(nullptr, 10), 12.0);
    EmbeddedPdfFont font;
    EXPECT_DOUBLE_EQ(PdfFontLineHeight(&font, 10), 12.0);  // metrics not loaded
    font.metrics.loaded = true;
    font.metrics.unitsPerEm = 2048;
    font.metrics.ascender = 1854;
    font.metrics.descender = -434;
    EXPECT_NEAR(PdfFontLineHeight(&font, 10), 2288.0 / 2048.0 * 10.0, 1e-12);
    // Metrics that are loaded but add up to no height must not collapse the lines onto each other,
    // so the factor 1.2 applies again.
    font.metrics.ascender = 0;
    font.metrics.descender = 0;
    EXPECT_DOUBLE_EQ(PdfFontLineHeight(&font, 10), 12.0);

    // Just the end of the last path component counts, in any case, so a folder called a.gdtf does
    // not qualify. The bare name .gdtf does, although std::filesystem::path reports no extension
    // for such a name.
    const std::vector<std::pair<std::string, bool>> paths = {
        {"", false},
        {"Spot", false},
        {"Spot.GDTF", true},
        {"/a/b/Spot Beam.gdtf", true},
        {"a.gdtf/Spot", false},
        {"Spot.gdtf.bak", false},
        {".gdtf", true},
        {"..", false},
    };
    for (const auto& [path, expected] : paths) {
        EXPECT_EQ(viewer2d::IsGdtfPath(path), expected) << path;
    }
}

TEST(LayoutPdfBlocks, EmptyFramesDrawNothing) {
    // A zero width and a negative height. The content must stay completely empty, without even a
    // saved graphics state or a border.
    for (const LayoutExportFrame frame : {LayoutExportFrame{10, 10, 0, 50}, LayoutExportFrame{10, 10, 50, -1}}) {
        Blocks b;
        LayoutLegendExportData legend;
        legend.frame = frame;
        legend.rows = {Row("Spot", 1, 2)};
        DrawLegendBlock(b.context, legend);
        LayoutEventTableExportData table;
        table.frame = frame;
        DrawEventTableBlock(b.context, table);
        LayoutTextExportData text;
        // The text block has separate fields for its frame; the indices 0 to 3 are x, y, width and
        // height.
        text.x = frame[0];
        text.y = frame[1];
        text.width = frame[2];
        text.height = frame[3];
        text.lines = {{LayoutTextRun{"a"}}};
        DrawTextBlock(b.context, text);
        EXPECT_EQ(b.content, "");
    }
}

// Follows the layout downwards: the header, the rule at 762.390, then three rows of 29.5 points
// that begin 2 points below the rule and end exactly at the frame's lower edge, 671.890.
TEST(LayoutPdfBlocks, LegendGeometryWithoutSymbols) {
    Blocks b;
    LayoutLegendExportData legend;
    legend.frame = {40, 50, 300, 120};
    legend.showChannelColumn = true;
    // The last name is one word of 42 bytes: 41 fit into the 236.528 points
    // of the name column (5.684 a byte), the last one goes to line two.
    legend.rows = {Row("Spot", 12, 16), Row("Wash", 3, std::nullopt), Row(std::string(42, 'A'), 99, 7)};
    DrawLegendBlock(b.context, legend);
    const std::string& c = b.content;

    // Searching backwards from position 0 can match only at the start, so the clip and the white
    // background must be the first things written.
    EXPECT_EQ(c.rfind("q\n40.000 671.890 300.000 120.000 re W n\n1 1 1 rg 40.000 671.890 300.000 120.000 re f\n", 0),
              0u)
        << c;
    EXPECT_TRUE(Has(c, "BT\n/F2 9.473 Tf\n0.080 0.080 0.080 rg\n46.000 773.350 Td\n(Count) Tj\nET\n")) << c;
    EXPECT_TRUE(Has(c, "80.420 773.350 Td\n(Type) Tj")) << c;
    EXPECT_TRUE(Has(c, "322.948 773.350 Td\n(Ch) Tj")) << c;
    EXPECT_TRUE(Has(c, "0.784 0.784 0.784 RG 1 w 40.000 762.390 m 340.000 762.390 l S\n")) << c;
    // Row one spans 760.390 down to 730.890, its baseline at 741.850.
    EXPECT_TRUE(Has(c, "BT\n/F1 9.473 Tf\n0.080 0.080 0.080 rg\n46.000 741.850 Td\n(12) Tj\nET\n")) << c;
    EXPECT_TRUE(Has(c, "80.420 741.850 Td\n(Spot) Tj")) << c;
    EXPECT_TRUE(Has(c, "322.948 741.850 Td\n(16) Tj")) << c;
    EXPECT_TRUE(Has(c, "322.948 712.350 Td\n(-) Tj")) << c;  // no channel count
    // Two lines with the two-line inset 2.382 and the line height 11.368.
    EXPECT_TRUE(Has(c, "80.420 689.534 Td\n(" + std::string(41, 'A') + ") Tj")) << c;
    EXPECT_TRUE(Has(c, "80.420 678.166 Td\n(A) Tj")) << c;
    // The first Q ends the clip before the border is drawn. The stroke is centred on the frame's
    // edge, so the clip would cut off its outer half.
    const std::string end = "Q\nq\n0 0 0 RG 0.5 w 40.000 671.890 300.000 120.000 re S\nQ\n";
    EXPECT_TRUE(c.size() > end.size() && c.compare(c.size() - end.size(), end.size(), end) == 0) << c;
    // No channel column: the names reach the right edge and "Ch" is gone.
    Blocks narrow;
    legend.showChannelColumn = false;
    DrawLegendBlock(narrow.context, legend);
    EXPECT_FALSE(Has(narrow.content, "(Ch)"));
    // The 42 bytes need 238.728 points, which fit on one line once the channel column gives its
    // space to the names.
    EXPECT_TRUE(Has(narrow.content, "(" + std::string(42, 'A') + ") Tj")) << narrow.content;
}

TEST(LayoutPdfBlocks, LegendWithoutRowsDrawsHeaderRuleAndBorder) {
    Blocks b;
    LayoutLegendExportData legend;
    legend.frame = {40, 50, 300, 120};
    DrawLegendBlock(b.context, legend);
    // Two text objects, so the header has no channel title and there is no text for a missing row.
    EXPECT_EQ(CountOf(b.content, "BT\n"), 2u) << b.content;
    EXPECT_TRUE(Has(b.content, "(Count) Tj"));
    EXPECT_TRUE(Has(b.content, "(Type) Tj"));
    EXPECT_TRUE(Has(b.content, " l S\n"));
    EXPECT_TRUE(Has(b.content, "0 0 0 RG 0.5 w 40.000 671.890 300.000 120.000 re S"));
}

// A symbol whose only content is one filled rectangle covering its 1 x 1 bounds. The fill colour
// serves as a marker: finding it in the output shows which definition was drawn.
SymbolDefinition Definition(std::uint32_t id, const std::string& key, SymbolViewKind view, CanvasColor fill) {
    SymbolDefinition d;
    d.id = id;
    d.key.modelKey = key;
    d.key.viewKind = view;
    d.bounds = {0.0f, 0.0f, 1.0f, 1.0f};
    d.buffer = CommandBufferBuilder().Source("sym").Rectangle(0, 0, 1, 1, {{0, 0, 0, 1}, 0.0f}, fill).Buffer();
    return d;
}

SymbolSnapshot Snapshot(std::vector<SymbolDefinition> definitions) {
    auto map = std::make_shared<std::unordered_map<std::uint32_t, SymbolDefinition>>();
    for (SymbolDefinition& d : definitions) {
        // The id is copied before the definition is moved, so the map key does not depend on an
        // object that has been given away.
        const std::uint32_t id = d.id;
        map->emplace(id, std::move(d));
    }
    return map;
}

TEST(LayoutPdfBlocks, LegendSideColumnOnlyWhenARowShowsIt) {
    // Captured symbols 1 x 1 fill the 89.6-point box and are capped to the
    // 26-point column; no outline anywhere, so pad and gap stay 0.
    const SymbolSnapshot symbols = Snapshot({Definition(1, "Spot", SymbolViewKind::Bottom, {0.1f, 0.2f, 0.3f, 1}),
                                             Definition(2, "Spot", SymbolViewKind::SideSecond, {0.7f, 0.6f, 0.5f, 1})});
    struct Case {
        bool showSide;
        const char* countHeader;
        bool sideDrawn;
    };
    // Each symbol column moves the text 26 points to the right: 40 + 26 + 6 = 72 with one column
    // and 40 + 52 + 6 = 98 with two.
    for (const Case& c :
         {Case{false, "72.000 773.350 Td\n(Count)", false}, Case{true, "98.000 773.350 Td\n(Count)", true}}) {
        Blocks b;
        LayoutLegendExportData legend;
        legend.frame = {40, 50, 300, 120};
        legend.symbols = symbols;
        // Three rows keep the frame's worked geometry (rows 29.5 high).
        legend.rows = {Row("Spot", 1, 2, "Spot"), Row("Par", 2, 3), Row("Wash", 3, 4)};
        // The side symbol is in the snapshot in both cases, so this flag alone decides whether it
        // is drawn and its column reserved.
        legend.rows[0].showSideSymbol = c.showSide;
        DrawLegendBlock(b.context, legend);
        EXPECT_TRUE(Has(b.content, c.countHeader)) << c.showSide << "\n" << b.content;
        // Symbol colours are written without trailing zeros, unlike the text colours with their
        // three decimals.
        EXPECT_TRUE(Has(b.content, "0.1 0.2 0.3 rg")) << b.content;
        EXPECT_EQ(Has(b.content, "0.7 0.6 0.5 rg"), c.sideDrawn) << b.content;
        EXPECT_TRUE(Has(b.content, "40.000 762.390 m")) << b.content;  // no pad
    }
}

// The polygon fills the view box from edge to edge, so the outline has the same square shape as
// the captured symbols.
std::string SquareSvg() {
    return R"(<svg viewBox="0 0 100 100"><polygon points="0,0 100,0 100,100 0,100" fill="#ccc"/></svg>)";
}

// Outlines get 2 points of padding, visible in the rule that starts at 42 instead of 40. One row
// that has to use a captured symbol takes the padding away for the whole legend.
TEST(LayoutPdfBlocks, LegendOutlinesGetPaddingUnlessARowFallsBack) {
    testsupport::TempDir dir;
    const std::string gdtf = (dir.path() / "Spot Beam.GDTF").string();
    // A real archive, because the outline is read from the GDTF file that the model key names. The
    // upper-case extension must still be recognised.
    ASSERT_TRUE(gdtftest::WriteZip(
        gdtf,
        {{"description.xml", gdtftest::GdtfDescription("Name=\"Spot\"", R"(<Models><Model Name="Body"/></Models>)")},
         {"models/svg_bottom/Body.svg", SquareSvg()}}));
    const SymbolSnapshot symbols = Snapshot({Definition(4, "Par", SymbolViewKind::Bottom, {0, 0, 1, 1})});
    struct Case {
        bool withFallback;
        const char* rule;
    };
    for (const Case& c : {Case{false, "42.000 762.390 m"}, Case{true, "40.000 762.390 m"}}) {
        Blocks b;
        LayoutLegendExportData legend;
        legend.frame = {40, 50, 300, 120};
        legend.symbols = symbols;
        legend.rows = {Row("Spot", 1, 2, gdtf)};
        legend.rows[0].colorHex = "#FF0000";
        // With the front view off, the bottom view is the one outline this row asks for, which the
        // count of reads below relies on.
        legend.rows[0].showFrontSymbol = false;
        // With the key Par the row finds the captured symbol and becomes the fallback; without a
        // key it shows no symbol and leaves the padding alone.
        legend.rows.push_back(c.withFallback ? Row("Par", 2, 3, "Par") : Row("Par", 2, 3));
        legend.rows.push_back(Row("Wash", 3, 4));
        DrawLegendBlock(b.context, legend);
        EXPECT_TRUE(Has(b.content, c.rule)) << c.withFallback << "\n" << b.content;
        // The outline is filled in the row's colour, then black strokes.
        EXPECT_TRUE(Has(b.content, "1.000 0.000 0.000 rg\n")) << b.content;
        EXPECT_TRUE(Has(b.content, "h\nf\n0 0 0 RG 0.750 w\n")) << b.content;
        // One read, for the bottom view of the GDTF key; the type name "Par"
        // never looks for an outline.
        EXPECT_EQ(b.outlines.Reads(), 1u);
    }
}

TEST(LayoutPdfBlocks, EventTableGeometry) {
    Blocks b;
    LayoutEventTableExportData table;
    table.frame = {40, 600, 300, 140};
    // One text for each row, from the venue down to the mail address. The second is too long for
    // its column, and the last holds a two-byte UTF-8 letter that must come out as the single byte
    // \351.
    table.texts = {"Arena", std::string(40, 'L'), "2026-12-27", "Main", "3", "Crew", "caf\xC3\xA9@example.org"};
    DrawEventTableBlock(b.context, table);
    const std::string& c = b.content;
    EXPECT_TRUE(Has(c, "BT\n/F2 9.473 Tf\n0.080 0.080 0.080 rg\n46.000 222.958 Td\n(Venue:) Tj\nET\n")) << c;
    // The first value is set bold and one point larger than its label, so its baseline is one
    // point lower.
    EXPECT_TRUE(Has(c, "BT\n/F2 10.473 Tf\n0.080 0.080 0.080 rg\n107.156 221.958 Td\n(Arena) Tj\nET\n")) << c;
    // The last row is six steps below the first. Seven rows share 128 of the 140 points, about
    // 18.286 each.
    EXPECT_TRUE(Has(c, "46.000 113.243 Td\n(Mail:) Tj")) << c;
    EXPECT_TRUE(Has(c, "BT\n/F1 9.473 Tf\n0.080 0.080 0.080 rg\n107.156 113.243 Td\n(caf\\351@example.org) Tj")) << c;
    // 226.844 points of room: 40 bytes (227.360) do not fit, 36 and "..." do.
    EXPECT_TRUE(Has(c, "(" + std::string(36, 'L') + "...) Tj")) << c;
    // Seven labels and seven values.
    EXPECT_EQ(CountOf(c, "BT\n"), 14u);
}

// With this frame and the inset of 4 points on each side, the text has 192 x 42 points of room,
// and its first line starts at x 44.
LayoutTextExportData TextElement(std::vector<std::vector<LayoutTextRun>> lines) {
    LayoutTextExportData text;
    text.x = 40;
    text.y = 100;
    text.width = 200;
    text.height = 50;
    text.fontSize = 12;
    text.lines = std::move(lines);
    return text;
}

TEST(LayoutPdfBlocks, TextLinesThatDoNotFitAreLeftOut) {
    Blocks b;
    // At size 12 a line is 14.4 high, so two lines take 28.8 and a third would exceed the room.
    // The second line has two runs; bold starts at 44 + 3 * 7.2 = 65.6.
    DrawTextBlock(b.context, TextElement({{{"one"}}, {{"two"}, {"bold", 12, true}}, {{"three"}}}));
    const std::string& c = b.content;
    EXPECT_TRUE(Has(c, "BT\n/F1 12.000 Tf\n0 0 0 rg\n44.000 728.290 Td\n(one) Tj\nET\n")) << c;
    EXPECT_TRUE(Has(c, "44.000 713.890 Td\n(two) Tj")) << c;
    // The last line that fits ends in an ellipsis, for the line left out.
    EXPECT_TRUE(Has(c, "BT\n/F2 12.000 Tf\n0 0 0 rg\n65.600 713.890 Td\n(bold")) << c;
    EXPECT_FALSE(Has(c, "(bold) Tj")) << c;
    EXPECT_FALSE(Has(c, "three")) << c;  // would end 43.2 below the top, beyond the room of 42
    EXPECT_TRUE(Has(c, "1 1 1 rg 40.000 691.890 200.000 50.000 re f\n"));
    EXPECT_TRUE(Has(c, "0 0 0 RG 0.5 w 40.000 691.890 200.000 50.000 re S"));

    // One line taller than the frame is still drawn; no background, no border.
    Blocks tall;
    // At size 60 the line is 72 points high in a frame of 50. The first line is exempt from the
    // height check, so an oversized text does not vanish altogether.
    LayoutTextExportData big = TextElement({{{"big", 60}}});
    big.drawBackground = false;
    big.drawBorder = false;
    DrawTextBlock(tall.context, big);
    EXPECT_TRUE(Has(tall.content, "(big) Tj")) << tall.content;
    EXPECT_FALSE(Has(tall.content, "1 1 1 rg"));
    EXPECT_FALSE(Has(tall.content, "re S"));
}

TEST(LayoutPdfBlocks, TextAlignment) {
    // "abcd" is 28.8 points wide at 12.
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "44.000 728.290 Td"}, {1, "125.600 728.290 Td"}, {2, "207.200 728.290 Td"}, {3, "44.000 728.290 Td"}};
    for (const auto& [alignment, expected] : cases) {
        Blocks b;
        LayoutTextExportData text = TextElement({{{"abcd"}}});
        text.alignment = alignment;
        DrawTextBlock(b.context, text);
        EXPECT_TRUE(Has(b.content, expected)) << alignment << "\n" << b.content;
    }
    // Runs without a size take the element's; the block scale scales both.
    Blocks scaled;
    scaled.context.blockScale = 2.0;
    // Size 0 takes the element's 12 and becomes 24, and 6 becomes 12. The second run starts after
    // one byte of the first, at 44 + 14.4 = 58.4, and both share the baseline of the larger run.
    // The inset of 4 is not scaled.
    LayoutTextExportData text = TextElement({{{"a", 0}, {"b", 6, false, true}}});
    DrawTextBlock(scaled.context, text);
    EXPECT_TRUE(Has(scaled.content, "/F1 24.000 Tf\n0 0 0 rg\n44.000 718.690 Td\n(a)")) << scaled.content;
    EXPECT_TRUE(Has(scaled.content, "/F1 12.000 Tf\n0 0 0 rg\n1 0 0.200 1 58.400 718.690 Tm\n(b)")) << scaled.content;
}

}  // namespace
