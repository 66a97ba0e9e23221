// Parsing of SVG symbol documents: size and millimetre scaling, white holes,
// polylines, colours, lengths and malformed input.

#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/symbols/svg_symbol_document.h"
#include "test_support.h"

namespace {

// Builds small SVG texts in code, parses them into an SvgSymbol and checks the sizes, outlines,
// holes and polylines that come out. The document tests wrap a body in a root element and hand the
// text to the parser by pointer and length, while lengths, colours, number lists and point lists
// are also tested through their own functions. Which outline receives a white ring is checked
// twice: with hand-made shapes, and with random ones against a plain search over every outline.
// That search and the parser must agree on edge tolerance, tie-breaking and the order of probes,
// so a change to one of these rules has to be made on both sides.
bool Parse(const std::string& text, SvgSymbol& symbol) {
    return ParseSvgSymbolDocument(text.data(), text.size(), symbol);
}

// Both arguments go in verbatim, so a case can leave out the viewBox or pass broken attributes to
// reach the failure paths.
std::string Svg(const std::string& rootAttributes, const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" " + rootAttributes + ">" + body +
           "</svg>";
}

// The third corner (100, 50) is nonzero in both coordinates, so a wrong scale on either axis shows
// in it.
const char* kSquare = R"(<polygon points="0,0 100,0 100,50 0,50" fill="#d0d0d0"/>)";

struct SizeCase {
    const char* attributes;
    double width, height;
    double scaleX, scaleY;  // applied to the point (100, 50)
};

class SvgSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SvgSizeTest, ViewBoxAndUnits) {
    const SizeCase& c = GetParam();
    SvgSymbol symbol;
    // Set before parsing to prove that the parser fills in the drawing without resetting what the
    // caller stored in the symbol.
    symbol.path = "models/svg/Body.svg";
    symbol.offsetX = 3.0;
    ASSERT_TRUE(Parse(Svg(c.attributes, kSquare), symbol));
    EXPECT_DOUBLE_EQ(symbol.width, c.width);
    EXPECT_DOUBLE_EQ(symbol.height, c.height);
    ASSERT_EQ(symbol.polygons.size(), 1u);
    EXPECT_DOUBLE_EQ(symbol.polygons[0].outer[2].x, 100.0 * c.scaleX);
    EXPECT_DOUBLE_EQ(symbol.polygons[0].outer[2].y, 50.0 * c.scaleY);
    EXPECT_EQ(symbol.path, "models/svg/Body.svg");  // fields of the loader stay
    EXPECT_EQ(symbol.offsetX, 3.0);
}

// The physical size counts only when both width and height carry a known unit; a bare number, a
// percentage or em on one side makes both fall back to the viewBox at scale 1. With 2in by 1m over
// a 200 by 100 viewBox, the width is 2 * 25.4 = 50.8 mm and the scale 50.8 / 200 = 0.254, while
// the height gives 1000 / 100 = 10, so the axes scale independently.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SvgSizeTest,
    ::testing::Values(SizeCase{R"(viewBox="0 0 200 100")", 200, 100, 1, 1},
                      SizeCase{R"(viewBox="10 10 200 100")", 200, 100, 1, 1},  // origin not subtracted
                      SizeCase{R"(viewBox="0,0,200,100")", 200, 100, 1, 1},
                      SizeCase{R"(viewBox="0 0 200 100" width="100mm" height="50mm")", 100, 50, 0.5, 0.5},
                      SizeCase{R"(viewBox="0 0 200 100" width="20cm" height="10cm")", 200, 100, 1, 1},
                      SizeCase{R"(viewBox="0 0 200 100" width="100" height="50mm")", 200, 100, 1, 1},
                      SizeCase{R"(viewBox="0 0 200 100" width="50%" height="50mm")", 200, 100, 1, 1},
                      SizeCase{R"(viewBox="0 0 200 100" width="2in" height="1m")", 50.8, 1000, 0.254, 10},
                      SizeCase{R"(viewBox="0 0 200 100" width="100em" height="50mm")", 200, 100, 1, 1}),
    [](const ::testing::TestParamInfo<SizeCase>& info) {
        // GoogleTest needs distinct names within a suite; the index keeps them apart even if two
        // attribute texts reduce to the same name.
        return std::to_string(info.index) + "_" + testsupport::TestNameFromText(info.param.attributes);
    });

TEST(SvgLengthTest, Units) {
    bool valid = false;
    // 72pt, 96px and 6pc are one inch each, hence 25.4 mm three times.
    EXPECT_DOUBLE_EQ(ParseSvgLength("72pt", valid), 25.4);
    EXPECT_TRUE(valid);
    EXPECT_DOUBLE_EQ(ParseSvgLength(" 96 PX ", valid), 25.4);
    EXPECT_TRUE(valid);
    EXPECT_DOUBLE_EQ(ParseSvgLength("6pc", valid), 25.4);
    EXPECT_TRUE(valid);
    // Only the flag is checked here, because the number returned for an invalid length is not part
    // of what this test promises.
    for (const char* invalid : {"100", "50%", "", "  ", "mm", "3ft"}) {
        ParseSvgLength(invalid, valid);
        EXPECT_FALSE(valid) << invalid;
    }
    ParseSvgLength(nullptr, valid);
    EXPECT_FALSE(valid);
}

TEST(SvgLengthTest, NumbersReadTheSameInAnyLocale) {
    // German writes the decimal separator as a comma, so number reading that follows the global
    // locale would stop at the point and turn 12.5 into 12.
    testsupport::ScopedGlobalLocale german("de_DE.UTF-8");
    if (!german.ok()) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    bool valid = false;
    EXPECT_DOUBLE_EQ(ParseSvgLength("12.5mm", valid), 12.5);
    SvgSymbol symbol;
    // Takes the same check through a whole document, where the viewBox and the point list are read
    // as number lists.
    ASSERT_TRUE(Parse(Svg(R"(viewBox="0 0 200.5 100")", R"(<polyline points="0.5,1.5 2.25,3"/>)"), symbol));
    EXPECT_DOUBLE_EQ(symbol.width, 200.5);
    EXPECT_DOUBLE_EQ(symbol.polylines.at(0)[1].x, 2.25);
}

// The fill text is spliced as raw attributes into the inner polygon, so a case can use fill,
// style, both or neither.
struct ColorCase {
    const char* fill;
    bool white;
};

class SvgWhiteFillTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(SvgWhiteFillTest, WhiteRingBecomesHole) {
    const ColorCase& c = GetParam();
    SvgSymbol symbol;
    ASSERT_TRUE(
        Parse(Svg(R"(viewBox="0 0 100 100")", std::string(R"(<polygon points="0,0 100,0 100,100 0,100"/>)") +
                                                  R"(<polygon points="40,40 60,40 60,60 40,60" )" + c.fill + "/>"),
              symbol));
    // A white inner square is no polygon of its own but a hole of the outer one, leaving one
    // polygon; with any other fill both squares stay outlines.
    if (c.white) {
        ASSERT_EQ(symbol.polygons.size(), 1u) << c.fill;
        EXPECT_EQ(symbol.polygons[0].holes.size(), 1u) << c.fill;
    } else {
        ASSERT_EQ(symbol.polygons.size(), 2u) << c.fill;
        EXPECT_TRUE(symbol.polygons[0].holes.empty()) << c.fill;
    }
}

// The limit for white lies between #f9f9f9 (249 per channel), which is not white, and #fafafa
// (250), which is. An empty fill attribute gives way to the style, whose property name matches
// regardless of case and blanks. A polygon with no fill at all is an ordinary outline.
INSTANTIATE_TEST_SUITE_P(Fills, SvgWhiteFillTest,
                         ::testing::Values(ColorCase{R"(fill="#FFF")", true}, ColorCase{R"(fill="#fafafa")", true},
                                           ColorCase{R"(fill="white")", true},
                                           ColorCase{R"x(fill="rgb(100%,100%,100%)")x", true},
                                           ColorCase{R"x(fill="rgb(255, 255, 255)")x", true},
                                           ColorCase{R"(style="stroke:#000; FILL : #ffffff")", true},
                                           ColorCase{R"(fill="" style="fill:white")", true},
                                           ColorCase{R"(fill="#f9f9f9")", false}, ColorCase{R"(fill="none")", false},
                                           ColorCase{R"(fill="black")", false}, ColorCase{R"(fill="#ggg")", false},
                                           ColorCase{R"x(fill="rgba(255,255,255,1)")x", false},
                                           ColorCase{R"(style="stroke:#fff")", false}, ColorCase{"", false}),
                         [](const ::testing::TestParamInfo<ColorCase>& info) {
                             return std::to_string(info.index) + "_" + testsupport::TestNameFromText(info.param.fill);
                         });

TEST(SvgColorTest, Forms) {
    SvgColor color;
    ASSERT_TRUE(ParseSvgColor(" #FF8000 ", color));
    EXPECT_DOUBLE_EQ(color.r, 1.0);
    EXPECT_NEAR(color.g, 128 / 255.0, 1e-12);
    EXPECT_DOUBLE_EQ(color.b, 0.0);
    // Each pair of digits on its own: a pair that stops early or is negative.
    ASSERT_TRUE(ParseSvgColor("#f 80-1", color));
    // The pairs are "f ", "80" and "-1": the first stops after one digit and gives 15, the second
    // gives 128, and the negative third is clamped to 0.
    EXPECT_DOUBLE_EQ(color.r, 15 / 255.0);
    EXPECT_DOUBLE_EQ(color.g, 128 / 255.0);
    EXPECT_DOUBLE_EQ(color.b, 0.0);
    // Plain numbers count out of 255 and percentages out of 100, and the two may be mixed; 300 and
    // -4 are clamped to 1 and 0.
    ASSERT_TRUE(ParseSvgColor("rgb(300, 50%, -4)", color));
    EXPECT_DOUBLE_EQ(color.r, 1.0);
    EXPECT_DOUBLE_EQ(color.g, 0.5);
    EXPECT_DOUBLE_EQ(color.b, 0.0);
    for (const char* invalid : {"", "none", "red", "rgb(1,2)", "rgb(1,,3)", "#12345", "hsl(0,0%,100%)", "#zzzzzz"}) {
        EXPECT_FALSE(ParseSvgColor(invalid, color)) << invalid;
    }
    std::string fill;
    EXPECT_FALSE(ParseSvgFillFromStyle("fill: ;stroke:red", fill));  // first fill is empty
    EXPECT_FALSE(ParseSvgFillFromStyle(nullptr, fill));
}

TEST(SvgHolesTest, HoleGoesToTheSmallestOutlineHoldingIt) {
    SvgSymbol symbol;
    ASSERT_TRUE(Parse(Svg(R"(viewBox="0 0 100 100")", R"(
        <polygon points="0,0 100,0 100,100 0,100"/>
        <g><polygon points="20,20 80,20 80,80 20,80"/></g>
        <polygon points="40,40 60,40 60,60 40,60" fill="#fff"/>
        <polygon points="200,200 210,200 210,210" fill="#fff"/>)"),
                      symbol));
    // The white ring's centre (50, 50) lies in both outlines, and the one of area 3600 wins over
    // the one of 10000. The group around the smaller outline does not change its place in document
    // order.
    ASSERT_EQ(symbol.polygons.size(), 2u);
    EXPECT_TRUE(symbol.polygons[0].holes.empty());
    ASSERT_EQ(symbol.polygons[1].holes.size(), 1u);  // the stray white ring is dropped
    EXPECT_DOUBLE_EQ(symbol.polygons[1].holes[0][0].x, 40.0);
}

TEST(SvgHolesTest, EqualAreasKeepTheEarlierAndFirstPointIsTheSecondProbe) {
    SvgSymbol symbol;
    ASSERT_TRUE(Parse(Svg(R"(viewBox="0 0 100 100")", R"(
        <polygon points="0,0 50,0 50,50 0,50"/>
        <polygon points="0,0 50,0 50,50 0,50"/>
        <polygon points="10,10 20,10 20,20 10,20" fill="white"/>)"),
                      symbol));
    // Both outlines are the same square, so only their order can decide, and the earlier one gets
    // the hole.
    ASSERT_EQ(symbol.polygons.size(), 2u);
    EXPECT_EQ(symbol.polygons[0].holes.size(), 1u);
    EXPECT_TRUE(symbol.polygons[1].holes.empty());

    // A C-shaped outline whose notch holds the white ring's centroid; its
    // first point lies inside the outline.
    ASSERT_TRUE(Parse(Svg(R"(viewBox="0 0 100 100")", R"(
        <polygon points="0,0 100,0 100,30 40,30 40,70 100,70 100,100 0,100"/>
        <polygon points="20,50 90,40 90,60" fill="white"/>)"),
                      symbol));
    // The mean of the white corners is about (66.7, 50), inside the notch and so outside the
    // outline; the first corner (20, 50) lies in the solid left part and decides. As the symbol is
    // reused, the single polygon also shows that the previous parse's polygons are gone.
    ASSERT_EQ(symbol.polygons.size(), 1u);
    EXPECT_EQ(symbol.polygons[0].holes.size(), 1u);

    // A probe on the outline's edge counts as inside: the centroid (50, 0)
    // lies on the top edge.
    ASSERT_TRUE(Parse(Svg(R"(viewBox="0 0 100 100")", R"(
        <polygon points="0,0 100,0 100,100 0,100"/>
        <polygon points="40,0 60,0 60,-10 40,10" fill="white"/>)"),
                      symbol));
    EXPECT_EQ(symbol.polygons.at(0).holes.size(), 1u);
}

// Oracle for the hole assignment: every outline is asked for every probe.
bool OracleHolds(const SvgPointList& ring, double px, double py) {
    bool inside = false;
    for (std::size_t j = 0; j < ring.size(); ++j) {
        // The first edge runs from the last point to the first, which closes the ring without a
        // repeated end point.
        const SvgPoint& a = ring[j == 0 ? ring.size() - 1 : j - 1];
        const SvgPoint& b = ring[j];
        // The cross product is zero when the probe lies on the edge's line, and the dot product
        // lies between 0 and the squared length when it falls between the two ends.
        const double cross = (py - a.y) * (b.x - a.x) - (px - a.x) * (b.y - a.y);
        const double dot = (py - a.y) * (b.y - a.y) + (px - a.x) * (b.x - a.x);
        const double length = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
        // Where two neighbouring points are equal, all three values are zero and the test passes
        // for every probe, which is why an outline with a repeated point holds everything.
        if (std::fabs(cross) <= 1e-7 && dot >= -1e-7 && dot - length <= 1e-7)
            return true;
        // Even-odd count of the edges crossed by a ray towards larger x. The half-open comparison
        // counts a shared corner once and skips horizontal edges, so the division never has a zero
        // divisor.
        if ((py < b.y) != (py < a.y) && px < (a.x - b.x) * (py - b.y) / (a.y - b.y) + b.x)
            inside = !inside;
    }
    return inside;
}

// Shoelace formula; the absolute value makes the direction of the points irrelevant. A 100 by 50
// rectangle sums to 10000 and gives 5000.
double OracleArea(const SvgPointList& ring) {
    double sum = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i)
        sum += ring[i].x * ring[(i + 1) % ring.size()].y - ring[(i + 1) % ring.size()].x * ring[i].y;
    return std::fabs(sum * 0.5);
}

// Hole counts per outline when every outline is tried for every white ring.
std::vector<std::size_t> OracleHoleCounts(const std::vector<SvgPointList>& outlines,
                                          const std::vector<SvgPointList>& whites) {
    std::vector<std::size_t> counts(outlines.size(), 0);
    // Returns the index of the smallest outline holding the probe, or -1 if none does. The strict
    // comparison keeps the earlier outline when areas are equal.
    auto best = [&](double px, double py) {
        long found = -1;
        for (std::size_t i = 0; i < outlines.size(); ++i)
            if (OracleHolds(outlines[i], px, py) &&
                (found < 0 || OracleArea(outlines[i]) < OracleArea(outlines[static_cast<std::size_t>(found)])))
                found = static_cast<long>(i);
        return found;
    };
    for (const SvgPointList& white : whites) {
        double sx = 0.0, sy = 0.0;
        for (const SvgPoint& p : white) {
            sx += p.x;
            sy += p.y;
        }
        const double inverse = 1.0 / static_cast<double>(white.size());
        long found = best(sx * inverse, sy * inverse);
        // The first corner is tried only when no outline holds the mean of the corners; a ring
        // that fails both probes is counted nowhere.
        if (found < 0)
            found = best(white.front().x, white.front().y);
        if (found >= 0)
            ++counts[static_cast<std::size_t>(found)];
    }
    return counts;
}

std::string PointsText(const SvgPointList& points) {
    std::ostringstream out;
    // The global locale could write decimal commas or group digits, which would change how the
    // list splits into numbers.
    out.imbue(std::locale::classic());
    // Seventeen significant digits bring a double back unchanged, so parser and oracle work on
    // identical coordinates.
    out.precision(17);
    for (const SvgPoint& p : points)
        out << p.x << ',' << p.y << ' ';
    return out.str();
}

// Random outlines and white rings on a coarse lattice, so that probes fall on
// edges, corners and cell borders of any spatial index; among them outlines
// with a repeated point (which hold every probe), slivers, outlines far away
// and nested ones.
TEST(SvgHolesTest, AssignmentMatchesTryingEveryOutline) {
    // The fixed seed makes failures repeatable with one standard library; the distributions may
    // yield other values with another.
    std::mt19937 random(89);
    for (int round = 0; round < 40; ++round) {
        std::uniform_int_distribution<int> lattice(0, 40);
        std::uniform_int_distribution<int> kind(0, 9);
        std::vector<SvgPointList> outlines, whites;
        std::string body;
        const int shapes = 20 + round * 10;
        for (int i = 0; i < shapes; ++i) {
            // At 1e-4 the product of two lattice steps is 1e-8, below the 1e-7 edge tolerance, so
            // near misses can count as touching; 1e6 tests the other extreme.
            const double scale = round % 5 == 0 ? 1e-4 : (round % 5 == 1 ? 1e6 : 2.5);
            const double x = lattice(random) * scale, y = lattice(random) * scale;
            const double w = (1 + lattice(random) % 8) * scale, h = (1 + lattice(random) % 8) * scale;
            SvgPointList ring;
            switch (kind(random)) {
            case 0:
                ring = {{x, y}, {x + w, y}, {x + w, y}, {x, y + h}};  // a repeated point
                break;
            case 1:
                ring = {{x, y}, {x + w, y}, {x + w, y + 1e-9 * scale}};  // a sliver
                break;
            case 2:
                // A slanted shape about 40 steps across, large enough to enclose many of the small
                // ones.
                ring = {{x, y}, {x + 40 * scale, y + w}, {x + 40 * scale, y + 40 * scale}, {x - h, y + 40 * scale}};
                break;
            default:
                ring = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
            }
            // A draw of its own, so the odd shapes turn up among the white rings too.
            const bool white = kind(random) < 4;
            (white ? whites : outlines).push_back(ring);
            body += "<polygon points=\"" + PointsText(ring) + "\"" + (white ? " fill=\"#ffffff\"" : "") + "/>";
        }
        SvgSymbol symbol;
        ASSERT_TRUE(Parse(Svg(R"(viewBox="0 0 100 100")", body), symbol));
        // The body lists shapes in the order of the vectors and no outline may be lost, slivers
        // included; otherwise the indices below would not match.
        ASSERT_EQ(symbol.polygons.size(), outlines.size());
        const std::vector<std::size_t> expected = OracleHoleCounts(outlines, whites);
        for (std::size_t i = 0; i < outlines.size(); ++i)
            EXPECT_EQ(symbol.polygons[i].holes.size(), expected[i]) << "round " << round << " outline " << i;
    }
}

TEST(SvgShapesTest, PointListsPolylinesAndNesting) {
    SvgSymbol symbol;
    symbol.polylines.push_back({{1, 1}, {2, 2}});  // emptied first
    ASSERT_TRUE(Parse(Svg(R"(viewBox="0 0 100 100")", R"x(
        <defs><g transform="translate(2 2)"><g><polygon points="0 0 10 0 10 10 99"/></g></g></defs>
        <polygon points="0,0 10,0 x 10,10"/>
        <polyline points="0,0 10,0 x 10,10"/>
        <polyline points="5"/>
        <path d="M0 0 L10 10"/><rect width="5" height="5"/>)x"),
                      symbol));
    // The other polygon stops at the x with two points, too few for an outline.
    ASSERT_EQ(symbol.polygons.size(), 1u);  // the 7-number polygon, untransformed
    EXPECT_EQ(symbol.polygons[0].outer.size(), 3u);
    EXPECT_DOUBLE_EQ(symbol.polygons[0].outer[2].x, 10.0);
    // Two points are enough for a polyline, so the list cut off at the x is kept, while the lone
    // number 5 makes no point and is dropped.
    ASSERT_EQ(symbol.polylines.size(), 1u);
    EXPECT_EQ(symbol.polylines[0].size(), 2u);
}

TEST(SvgDocumentTest, DocumentsThatFail) {
    // In order: no polygon at all, only a white one, three viewBox numbers, zero width, no
    // viewBox, an unclosed root, a wrong root element and empty text.
    const std::string cases[] = {
        Svg(R"(viewBox="0 0 100 100")", R"(<path d="M0 0 L10 10 L0 10 Z"/>)"),
        Svg(R"(viewBox="0 0 100 100")", R"(<polygon points="0,0 10,0 10,10" fill="#fff"/>)"),
        Svg(R"(viewBox="0 0 100")", kSquare),
        Svg(R"(viewBox="0 0 0 100")", kSquare),
        Svg("", kSquare),
        "<svg viewBox=\"0 0 10 10\"><polygon points=\"0,0 1,0 1,1\"/>",
        "<html viewBox=\"0 0 10 10\"><polygon points=\"0,0 1,0 1,1\"/></html>",
        "",
    };
    for (const std::string& text : cases) {
        SvgSymbol symbol;
        EXPECT_FALSE(Parse(text, symbol)) << text;
    }
}

TEST(SvgNumbersTest, NumberAndPointLists) {
    std::vector<double> numbers;
    EXPECT_FALSE(ParseSvgNumberList(nullptr, numbers));
    EXPECT_FALSE(ParseSvgNumberList(" , ", numbers));
    // Reading stops at the x but keeps what came before it, so the 4 is lost and the call still
    // succeeds.
    ASSERT_TRUE(ParseSvgNumberList("1,-2.5e1\t+3 x 4", numbers));
    EXPECT_EQ(numbers, (std::vector<double>{1, -25, 3}));
    SvgPointList points;
    EXPECT_FALSE(ParseSvgPoints("7", points));
    // The unpaired 3 is dropped; a list fails only when it does not yield one whole point.
    ASSERT_TRUE(ParseSvgPoints("1 2 3", points));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_DOUBLE_EQ(points[0].y, 2.0);
}

}  // namespace
