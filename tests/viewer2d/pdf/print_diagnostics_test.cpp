/*
 * Checks the text report that sums up a recorded command buffer: counts by kind, a histogram of
 * polygon corners, the sources with the most corners and an estimate of the bytes the PDF content
 * would take. Small buffers are compared with reports and byte counts worked out by hand. Large
 * random ones are compared with a second way to the same figure: the sum over single commands, or
 * the pass on one thread. Number lengths are held against FormatPdfNumber, so the estimate and the
 * writer have to change together. The one-line summary is read back from a finished report.
 */
#include "viewer2d/pdf/print_diagnostics.h"

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_buffer_builder.h"
#include "viewer2d/pdf/pdf_writer.h"

namespace {

using testsupport::CommandBufferBuilder;

const CanvasColor kBlack{0.0f, 0.0f, 0.0f, 1.0f};
const CanvasColor kRed{1.0f, 0.0f, 0.0f, 1.0f};
const CanvasColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Gives the first report line that begins with the given text, without its line break, or an empty
// string. The search includes the preceding line break, so the report's very first line can't be
// found and indented lines must be asked for with their two spaces.
std::string Line(const std::string& report, const std::string& start) {
    const std::size_t at = report.find("\n" + start);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t end = report.find('\n', at + 1);
    return report.substr(at + 1, end - at - 1);
}

// The 59 bytes are the colour "0.000 0.000 0.000 RG\n" with 21, the width "1.000 w\n" with 8, two
// points of 14 each and "S\n" with 2.
TEST(PrintDiagnostics, OneLineGivesTheWholeReport) {
    const CommandBuffer buffer = CommandBufferBuilder().Line(0, 0, 1, 0, {kBlack, 1.0f}).Buffer();
    EXPECT_EQ(BuildPrintDiagnostics(buffer, 5), "Print Viewer 2D diagnostics\n"
                                                "Total commands: 1\n"
                                                "Command counts:\n"
                                                "  Line: 1\n"
                                                "Polygon histogram:\n"
                                                "  Triangles: 0\n"
                                                "  Quads: 0\n"
                                                "  5+ verts: 0\n"
                                                "Top polygon contributors:\n"
                                                "  (no polygon data)\n"
                                                "Estimated content bytes: 59\n");
}

// Every kind, several sources (one empty, one missing), each paint and
// numbers of several widths: the whole report as it stands.
TEST(PrintDiagnostics, MixedBufferGivesTheWholeReport) {
    TextStyle black12;
    black12.fontSize = 12.0f;
    black12.color = kBlack;
    CommandBufferBuilder builder;
    // Stroke part 29 each; "-1.500 0.000 m\n" 15, "12.250 3.000 l\n" 15, "S\n": 61.
    builder.Source("truss").Line(-1.5f, 0, 12.25f, 3, {kBlack, 2.0f});
    // 29, "0.000 0.000 m\n" 14, "100.000 0.000 l\n" 16, "100.000 -20.000 l\n" 18, "S\n": 79.
    builder.Polyline({0, 0, 100, 0, 100, -20}, {kRed, 0.5f});
    // Fill part 21, five points 70, "h\n", "f\n" (no stroke width): 95.
    builder.Source("fx1").Polygon({0, 0, 1, 0, 1, 1, 0.5f, 1.5f, 0, 1}, {kBlack, 0.0f}, kWhite);
    // "2.000 3.000 4.000 5.000 re\n" 27, stroke part and "S\n" 31: 58.
    builder.Rectangle(2, 3, 4, 5, {kBlack, 1.0f}, std::nullopt);
    // Fill part 21, "0.000 0.000 10000000.000 -1.000 re\n" 35, "f\n": 58.
    builder.Source("fx2").Rectangle(0, 0, 1e7f, -1, {kBlack, 0.0f}, kRed);
    // Fill part 21, "-10.000 20.000 m\n" 17, stroke part and "B\n" 31: 69.
    builder.Circle(-10, 20, 3, {kBlack, 1.0f}, kRed);
    // Three points 42, "h\n", stroke part and "S\n": 75.
    builder.Source("").Polygon({0, 0, 1, 0, 0, 1}, {kBlack, 1.0f}, std::nullopt);
    builder.Source("label").Text(1, 2, "Hi", black12);  // 64
    // These four commands raise the counts by kind but add no bytes.
    builder.Save().Transform(2, 1, 1).Restore().Symbol(3, Affine2D{});
    // Two points enclose nothing: the command counts as a polygon but adds no bytes and enters no
    // histogram line. With 2 corners its source comes fourth and falls to the limit of 3.
    builder.Source("two").Polygon({0, 0, 1, 0}, {kBlack, 1.0f}, kRed);  // 0
    CommandBuffer buffer = builder.Buffer();
    // No source key recorded for it: four points 56, "h\n", stroke part and "S\n": 89.
    buffer.commands.push_back(PolygonCommand{{0, 0, 1, 0, 1, 1, 0, 1}, {kBlack, 1.0f}, kBlack, false});

    // The parts above add up to 61 + 79 + 95 + 58 + 58 + 69 + 75 + 64 + 89 = 648. Rectangles count
    // as polygons of four corners: fx1 gets 5 + 4 = 9, and the quads are two rectangles and the
    // last polygon. The empty and the missing source are reported together as unknown, with 3 + 4
    // = 7 corners. The circle of fx2 adds no corners.
    EXPECT_EQ(BuildPrintDiagnostics(buffer, 3), "Print Viewer 2D diagnostics\n"
                                                "Total commands: 14\n"
                                                "Command counts:\n"
                                                "  Line: 1\n"
                                                "  Polyline: 1\n"
                                                "  Polygon: 4\n"
                                                "  Rectangle: 2\n"
                                                "  Circle: 1\n"
                                                "  Text: 1\n"
                                                "  Save: 1\n"
                                                "  Restore: 1\n"
                                                "  Transform: 1\n"
                                                "  SymbolInstance: 1\n"
                                                "Polygon histogram:\n"
                                                "  Triangles: 1\n"
                                                "  Quads: 3\n"
                                                "  5+ verts: 1\n"
                                                "Top polygon contributors:\n"
                                                "  fx1: 2 polygons / 9 verts\n"
                                                "  unknown: 2 polygons / 7 verts\n"
                                                "  fx2: 1 polygons / 4 verts\n"
                                                "Estimated content bytes: 648\n");
}

// Kinds that do not occur are left out, so the two headings follow each other directly, whereas
// the lines for polygon data and bytes are printed even for an empty buffer.
TEST(PrintDiagnostics, EmptyBufferReportsZeros) {
    const std::string report = BuildPrintDiagnostics(CommandBuffer{}, 5);
    EXPECT_NE(report.find("Total commands: 0\nCommand counts:\nPolygon histogram:\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  (no polygon data)\n"), std::string::npos);
    EXPECT_NE(report.find("Estimated content bytes: 0\n"), std::string::npos);
}

// The name is printed when a case fails, where the two byte counts alone would not tell which one
// it was.
struct EstimateCase {
    const char* what;
    CommandBuffer buffer;
    std::uint64_t bytes;
};

TEST(PrintDiagnostics, EstimatedBytesPerCommand) {
    TextStyle black12;
    black12.fontSize = 12.0f;
    black12.color = kBlack;
    // The filled and stroked rectangle is fill part 21, "0.000 0.000 10.000 5.000 re\n" 28, stroke
    // part 29 and "B\n" 2, together 80. The circle without stroke is 21, "10.000 20.000 m\n" 16
    // and "f\n" 2, together 39; its radius does not enter the estimate. Shapes with too few
    // points, two for a polygon or one for a polyline, count nothing at all, not even their
    // colours.
    const std::vector<EstimateCase> cases = {
        {"line", CommandBufferBuilder().Line(0, 0, 1, 0, {kBlack, 1.0f}).Buffer(), 59},
        {"filled and stroked rectangle", CommandBufferBuilder().Rectangle(0, 0, 10, 5, {kBlack, 1.0f}, kRed).Buffer(),
         80},
        {"filled circle without stroke", CommandBufferBuilder().Circle(10, 20, 3, {kBlack, 0.0f}, kWhite).Buffer(), 39},
        {"text", CommandBufferBuilder().Text(1, 2, "Hi", black12).Buffer(), 64},
        // The recorded bytes count: "é" is two, a parenthesis one (not escaped).
        {"text with a two-byte letter", CommandBufferBuilder().Text(1, 2, "H\xC3\xA9", black12).Buffer(), 65},
        {"text with a parenthesis", CommandBufferBuilder().Text(1, 2, "H(", black12).Buffer(), 64},
        {"polygon of two points", CommandBufferBuilder().Polygon({0, 0, 1, 1}, {kBlack, 1.0f}, kRed).Buffer(), 0},
        {"polyline of one point", CommandBufferBuilder().Polyline({0, 0}, {kBlack, 1.0f}).Buffer(), 0},
        // "0.000 0.000 0.000 RG\n1.000 w\n" 29, two points 28, "S\n" 2.
        {"polyline", CommandBufferBuilder().Polyline({0, 0, 1, 1}, {kBlack, 1.0f}).Buffer(), 59},
        // Stroked only: three points 42, "h\n" 2, stroke part 29 and "S\n" 2.
        {"stroked triangle", CommandBufferBuilder().Polygon({0, 0, 1, 0, 0, 1}, {kBlack, 1.0f}, std::nullopt).Buffer(),
         75},
        {"state and symbol commands",
         CommandBufferBuilder().Save().Transform(2, 1, 1).Restore().Symbol(3, Affine2D{}).Buffer(), 0},
        // A negative coordinate adds its sign, 12.5 one whole digit.
        {"line with sign and wider numbers", CommandBufferBuilder().Line(-1, 0, 12.5f, 0, {kBlack, 1.0f}).Buffer(), 61},
        // Three hundred points of 14 bytes, "h\n", stroke part and "S\n".
        {"long polygon",
         CommandBufferBuilder().Polygon(std::vector<float>(600, 1.0f), {kBlack, 1.0f}, std::nullopt).Buffer(), 4233},
        // Written as 0.000, whatever their sign.
        {"line with a negative not-a-number and infinities",
         CommandBufferBuilder()
             .Line(-std::numeric_limits<float>::quiet_NaN(), 0, std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity(), {kBlack, 1.0f})
             .Buffer(),
         59},
    };
    // Each estimate is read from the whole report, so the printing of the total is covered as
    // well.
    for (const EstimateCase& c : cases) {
        const std::string report = BuildPrintDiagnostics(c.buffer, 5);
        EXPECT_EQ(Line(report, "Estimated content bytes: "), "Estimated content bytes: " + std::to_string(c.bytes))
            << c.what;
    }
}

// The limit of 10 is above the number of sources, so each source with polygon data has a line that
// can be looked up.
TEST(PrintDiagnostics, KindsHistogramAndSources) {
    CommandBufferBuilder builder;
    // The sole entry under Quads, although it was recorded as a rectangle.
    builder.Source("fx1").Rectangle(0, 0, 10, 5, {kBlack, 1.0f}, kRed);
    builder.Source("").Polygon({0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 2, 0, 2}, {kBlack, 1.0f}, kRed);  // 6 points
    builder.Source("tri").Polygon({0, 0, 1, 0, 0, 1}, {kBlack, 1.0f}, std::nullopt);
    builder.Source("two").Polygon({0, 0, 1, 0}, {kBlack, 1.0f}, std::nullopt);
    // Recorded while "two" is still the current source, yet that source's line below shows one
    // polygon: commands of these kinds do not count for a source.
    builder.Save().Restore().Transform(1, 0, 0).Symbol(1, Affine2D{});
    const std::string report = BuildPrintDiagnostics(builder.Buffer(), 10);

    EXPECT_EQ(Line(report, "Total commands: "), "Total commands: 8");
    for (const char* kind :
         {"  Rectangle: 1", "  Polygon: 3", "  Save: 1", "  Restore: 1", "  Transform: 1", "  SymbolInstance: 1"}) {
        // The line breaks on both sides make this a test of the whole line, so a count of 1 can't
        // be satisfied by 10 or 12.
        EXPECT_NE(report.find(std::string("\n") + kind + "\n"), std::string::npos) << kind << "\n" << report;
    }
    EXPECT_EQ(Line(report, "  Triangles: "), "  Triangles: 1");
    EXPECT_EQ(Line(report, "  Quads: "), "  Quads: 1");
    EXPECT_EQ(Line(report, "  5+ verts: "), "  5+ verts: 1");
    EXPECT_EQ(Line(report, "  unknown: "), "  unknown: 1 polygons / 6 verts");
    EXPECT_EQ(Line(report, "  fx1: "), "  fx1: 1 polygons / 4 verts");
    EXPECT_EQ(Line(report, "  tri: "), "  tri: 1 polygons / 3 verts");
    // Two points: a contributor, in no histogram line.
    EXPECT_EQ(Line(report, "  two: "), "  two: 1 polygons / 2 verts");
}

TEST(PrintDiagnostics, TopContributorsLargestFirstTiesByKey) {
    CommandBufferBuilder builder;
    // Recorded in neither key nor size order, so the expected order can't come from the input.
    // Sources e and a tie at 5 corners, with e recorded first; f with 4 and g with 3 fall outside
    // the limit of five.
    const std::vector<std::pair<std::string, int>> sources = {{"g", 3}, {"b", 7}, {"e", 5}, {"a", 5},
                                                              {"c", 9}, {"f", 4}, {"d", 8}};
    for (const auto& [key, points] : sources) {
        std::vector<float> ring;
        for (int p = 0; p < points; ++p) {
            // Points on the unit circle, one radian apart. Just their number matters here, as the
            // ranking goes by corners and each source has a single polygon.
            ring.push_back(std::cos(p * 1.0f));
            ring.push_back(std::sin(p * 1.0f));
        }
        builder.Source(key).Polygon(ring, {kBlack, 1.0f}, kRed);
    }
    const std::string report = BuildPrintDiagnostics(builder.Buffer(), 5);
    const std::size_t start =
        report.find("Top polygon contributors:\n") + std::string("Top polygon contributors:\n").size();
    const std::size_t end = report.find("Estimated content bytes:");
    // Compares the whole section up to the next heading, so a sixth line would fail the test as
    // well as a wrong order.
    EXPECT_EQ(report.substr(start, end - start), "  c: 1 polygons / 9 verts\n"
                                                 "  d: 1 polygons / 8 verts\n"
                                                 "  b: 1 polygons / 7 verts\n"
                                                 "  a: 1 polygons / 5 verts\n"
                                                 "  e: 1 polygons / 5 verts\n");
}

TEST(PrintDiagnostics, NumberLengthsMatchTheWrittenNumbers) {
    // Many of these lie where rounding to three decimals can change the number of digits: 999.9996
    // is written as 1000.000, which takes 8 bytes and not 7. The others cover zero with both
    // signs, tiny values and large ones.
    std::vector<double> values = {0.0,      -0.0,      -0.0004,   0.0004, 0.0005f, 9.9995f, 9.999f,     10.0,
                                  99.9995f, -99.9995f, 999.9996f, 0.0625, 1e7f,    -3e9f,   123456.789f};
    // A fixed seed repeats the same engine sequence on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Fourteen powers of ten with 200 values each add 2800 numbers of both signs, from below a
    // thousandth up to a billion.
    for (int exponent = -4; exponent <= 9; ++exponent) {
        for (int i = 0; i < 200; ++i) {
            values.push_back(static_cast<float>(unit(random) * std::pow(10.0f, static_cast<float>(exponent))));
        }
    }
    for (const double v : values) {
        EXPECT_EQ(FixedThreeDecimalsLength(v), FormatPdfNumber(3, v).size()) << v;
    }
    // NaN counts like 0.000, five bytes.
    EXPECT_EQ(FixedThreeDecimalsLength(std::nan("")), 5u);
}

// The estimate measures its numbers in bulk: each one must count as many
// bytes as FormatPdfNumber writes, next to every width boundary too.
TEST(PrintDiagnostics, EstimatedNumbersMatchTheWrittenNumbers) {
    // The largest float has 39 digits before the point, far beyond the widths that coordinates
    // normally need; the smallest denormal rounds to zero.
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 0.0004f,
                                 -0.0004f,
                                 0.0005f,
                                 1e7f,
                                 -3e9f,
                                 123456.789f,
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::denorm_min()};
    for (const float bound : {9.9995f, 99.9995f, 999.9995f, 9999.9995f, 99999.9995f}) {
        float below = bound;
        float above = bound;
        // Walks three neighbouring floats away from the boundary on either side and takes each
        // with both signs, which adds 12 values for each boundary. Steps of nextafter are needed
        // because the spacing of floats grows with their size, so a fixed step would be too coarse
        // or have no effect.
        for (int step = 0; step < 3; ++step) {
            below = std::nextafter(below, 0.0f);
            above = std::nextafter(above, std::numeric_limits<float>::infinity());
            for (const float v : {below, above, -below, -above}) {
                values.push_back(v);
            }
        }
    }
    for (const float v : values) {
        // Not filled, no stroke width: "V 0.000 m\n", then the stroke part and "S\n".
        const CommandBuffer buffer = CommandBufferBuilder().Circle(v, 0, 1, {kBlack, 0.0f}, std::nullopt).Buffer();
        // After the number come 5 bytes for 0.000, 4 for two spaces, "m" and the line break, and
        // 31 for the stroke part and "S\n"; v = 1 gives 5 + 5 + 4 + 31 = 45. The stroke part
        // counts although the width is 0: a shape without fill is measured as stroked.
        const std::uint64_t expected = FormatPdfNumber(3, v).size() + 5 + 4 + 31;
        EXPECT_EQ(Line(BuildPrintDiagnostics(buffer, 5), "Estimated content bytes: "),
                  "Estimated content bytes: " + std::to_string(expected))
            << v;
    }
}

// A large buffer is measured as the sum of its commands, wherever the
// numbers of one command meet those of the next, however long a point list.
TEST(PrintDiagnostics, LargeBufferEstimateIsTheSumOfItsCommands) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-3, 6);
    // Both returns must have the same type, here float, because the lambda's return type is
    // deduced. About one number in fifty is NaN, so values of the special kind turn up between
    // ordinary ones.
    auto number = [&] {
        const int roll = static_cast<int>(random() % 50);
        if (roll == 0) {
            return std::numeric_limits<float>::quiet_NaN();
        }
        return unit(random) * std::pow(10.0f, static_cast<float>(exponent(random)));
    };
    CommandBufferBuilder builder;
    TextStyle style;
    for (int i = 0; i < 3000; ++i) {
        // Colours take these numbers as they are, outside 0 to 1 and sometimes NaN, so that their
        // lengths vary like those of coordinates.
        const CanvasStroke stroke{{number(), 0.5f, 1.0f, 1.0f}, i % 3 == 0 ? 0.0f : number()};
        const CanvasColor colour{number(), 0.0f, 1.0f, 1.0f};
        const std::optional<CanvasColor> fill = i % 2 == 0 ? std::make_optional(colour) : std::nullopt;
        // Every seventh list has 601 floats, 300 points and one float without a partner. The other
        // lists have 2 to 12 floats.
        std::vector<float> points(static_cast<std::size_t>(i % 7 == 0 ? 601 : 2 * (1 + i % 6)));
        for (float& p : points) {
            p = number();
        }
        style.fontSize = number();
        switch (i % 6) {
        case 0:
            // C++ leaves the order of evaluating function arguments open, so compilers may record
            // different buffers here. The test does not mind, as its expected sum is taken from
            // the same buffer.
            builder.Line(number(), number(), number(), number(), stroke);
            break;
        case 1:
            builder.Polyline(points, stroke);
            break;
        case 2:
            builder.Polygon(points, stroke, fill);
            break;
        case 3:
            builder.Rectangle(number(), number(), number(), number(), stroke, fill);
            break;
        case 4:
            builder.Circle(number(), number(), number(), stroke, fill);
            break;
        default:
            builder.Text(number(), number(), "label", style);
            break;
        }
    }
    // The single-command function is the reference: measuring numbers in bulk across commands must
    // neither drop nor double one where two commands meet.
    std::uint64_t sum = 0;
    for (const CanvasCommand& command : builder.Buffer().commands) {
        sum += EstimateCommandContentBytes(command);
    }
    EXPECT_EQ(Line(BuildPrintDiagnostics(builder.Buffer(), 5), "Estimated content bytes: "),
              "Estimated content bytes: " + std::to_string(sum));
}

// A random buffer made of runs: one stroke for several commands, one source
// for several commands, few sources with polygons of few corner counts (so
// totals tie near the fifth place), now and then a polygon of many corners,
// a number of the long measuring path or the default stroke.
CommandBuffer RunsBuffer(std::mt19937& random, std::size_t length) {
    // The list mixes the default stroke, a width of zero, a colour value of five whole digits and
    // a NaN, so neighbouring runs differ in the length of their stroke part.
    const std::vector<CanvasStroke> strokes = {
        CanvasStroke{}, {kRed, 0.5f},
        {kBlack, 0.0f}, {{0.25f, 12345.5f, 0.0f, 1.0f}, 2.0f},
        {kWhite, 1.0f}, {{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 1.0f}, 1.0f}};
    // An empty key is reported as unknown, so the last two keys appear under the same name in the
    // report.
    const std::vector<std::string> keys = {"a", "b", "c", "d", "e", "f", "", "unknown"};
    // Takes the remainder of the raw engine output, a sequence the standard fixes, so a seed gives
    // the same choices with each library. The argument must not be zero.
    const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    CommandBufferBuilder builder;
    CanvasStroke stroke = strokes[0];
    TextStyle style;
    style.fontSize = 10.0f;
    // Each pass adds exactly one command, as setting a source adds none, so the buffer ends at the
    // requested length.
    while (builder.Buffer().commands.size() < length) {
        // The stroke is drawn anew in one pass of four and the source in one of five. In between
        // they stay, which forms the runs, and the two change independently of each other.
        if (pick(4) == 0) {
            stroke = strokes[pick(strokes.size())];
        }
        if (pick(5) == 0) {
            builder.Source(keys[pick(keys.size())]);
        }
        const float x = static_cast<float>(pick(2000)) - 1000.0f;
        const std::optional<CanvasColor> fill = pick(2) == 0 ? std::make_optional(kRed) : std::nullopt;
        // One draw in twenty gives 64 to 73 corners, the others 2 to 4. The count is drawn even if
        // the command turns out to be no polygon. Two corners give a contributor without a
        // histogram entry.
        const std::size_t corners = pick(20) == 0 ? 64 + pick(10) : 2 + pick(3);
        switch (pick(8)) {
        case 0:
            builder.Line(x, 1.5f, -x, 20000.0f, stroke);
            break;
        case 1:
            builder.Polyline(std::vector<float>(2 * (1 + pick(4)), x), stroke);
            break;
        // Two of the eight outcomes are polygons, to give the ranking of sources more to work on.
        case 2:
        case 3:
            builder.Polygon(std::vector<float>(2 * corners, x), stroke, fill);
            break;
        case 4:
            builder.Rectangle(x, 0, 4, 2, stroke, fill);
            break;
        case 5:
            builder.Circle(x, x, 1, stroke, fill);
            break;
        case 6:
            builder.Text(x, 0, "t", style);
            break;
        default:
            builder.Save();
            break;
        }
    }
    return builder.Buffer();
}

// On several threads the buffer is cut into stretches; wherever the cuts
// fall (inside a run of one stroke or one source, between the polygons of a
// source), the report is the one of the single pass.
TEST(PrintDiagnostics, ThreadedReportEqualsTheSinglePass) {
    // One engine runs through all rounds, so each round continues the sequence and gets a new
    // buffer.
    std::mt19937 random(23);
    for (int round = 0; round < 150; ++round) {
        // Lengths run from 1 to 70, so 100 threads always exceed the number of commands, and some
        // buffers are shorter than the smaller thread counts too.
        CommandBuffer buffer = RunsBuffer(random, 1 + random() % 70);
        if (round % 4 == 0) {
            // The last commands have no source key.
            buffer.sources.resize(buffer.sources.size() / 2);
        }
        // A third argument of 1 gives the reference. The full texts are compared, so counts,
        // ranking and estimate all have to agree.
        const std::string single = BuildPrintDiagnostics(buffer, 5, 1);
        for (const unsigned threads : {2u, 3u, 4u, 5u, 8u, 100u}) {
            ASSERT_EQ(BuildPrintDiagnostics(buffer, 5, threads), single)
                << "round " << round << ", " << threads << " threads";
        }
    }
    // An empty buffer leaves nothing to share out, whatever number of threads is asked for.
    EXPECT_EQ(BuildPrintDiagnostics(CommandBuffer{}, 5, 4), BuildPrintDiagnostics(CommandBuffer{}, 5, 1));
}

// A buffer long enough for the function to choose several threads itself.
TEST(PrintDiagnostics, LongBufferReportEqualsTheSinglePass) {
    std::mt19937 random(5);
    const CommandBuffer buffer = RunsBuffer(random, 260000);
    // The left call gives no thread count and leaves the choice to the function. The length has to
    // stay above the point where it picks several, or both calls would take the same path.
    EXPECT_EQ(BuildPrintDiagnostics(buffer, 5), BuildPrintDiagnostics(buffer, 5, 1));
}

}  // namespace

TEST(PrintDiagnostics, SummaryLineCarriesCommandsBytesAndTime) {
    CommandBuffer buffer;
    // The canvas writes straight into the buffer it is given, so the report can be built while the
    // canvas still exists.
    RecordingCanvas canvas(buffer);
    canvas.DrawLine(0.0f, 0.0f, 1.0f, 1.0f, CanvasStroke{{0, 0, 0, 1}, 1.0f});
    canvas.DrawLine(0.0f, 1.0f, 1.0f, 0.0f, CanvasStroke{{0, 0, 0, 1}, 1.0f});
    const std::string report = BuildPrintDiagnostics(buffer, 5);
    const std::size_t at = report.find("Estimated content bytes: ");
    ASSERT_NE(at, std::string::npos);
    // 25 is the length of "Estimated content bytes: ", so this cuts out the digits up to the line
    // break. Each of the two lines is estimated at 59 bytes, which makes 118.
    const std::string bytes = report.substr(at + 25, report.find('\n', at) - at - 25);
    // The time is given in whole milliseconds, 12.4 becoming 12.
    EXPECT_EQ(SummarizePrintDiagnostics(report, 12.4),
              "Print Viewer 2D: 2 commands, about " + bytes + " content bytes, measured in 12 ms");
    EXPECT_EQ(SummarizePrintDiagnostics(report, 12.4).find('\n'), std::string::npos);
    // A text without the expected lines gives zeros instead of failing, and a negative time is
    // shown as 0.
    EXPECT_EQ(SummarizePrintDiagnostics("", -1.0),
              "Print Viewer 2D: 0 commands, about 0 content bytes, measured in 0 ms");
}
