// The SVG text of a symbol view: the exact document, numbers in any global
// locale, element order, refused views, export failures, and the reader
// taking the document back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/symbols/svg_symbol_document.h"
#include "core/symbols/symbol_svg_writer.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Sets hasBounds whatever the numbers are, so the tests can also build views whose bounds are
// present but empty or reversed.
TracedSymbolView ViewWithBounds(float minX, float minY, float maxX, float maxY) {
    TracedSymbolView view;
    view.minX = minX;
    view.minY = minY;
    view.maxX = maxX;
    view.maxY = maxY;
    view.hasBounds = true;
    return view;
}

// Only for views that must be accepted: a refusal is recorded as a failure here, and the caller
// then compares whatever text was left.
std::string Svg(const TracedSymbolView& view) {
    std::string text;
    std::string error;
    EXPECT_TRUE(BuildSymbolViewSvg(view, text, error)) << error;
    return text;
}

TEST(SymbolSvgWriter, WritesTheExactDocumentWithYDownwards) {
    TracedSymbolView view = ViewWithBounds(0, 0, 100, 50);
    // Symbol coordinates have y upwards and SVG has it downwards, so y is written as maxY minus y:
    // (100, 50) becomes 100,0 and (0, 0) becomes 0,50.
    view.polygons.push_back({{{0, 0}, {100, 0}, {100, 50}}, {}});
    EXPECT_EQ(Svg(view), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"0 0 100 50\">\n"
                         "  <polygon points=\"0,50 100,50 100,0\" fill=\"#e0e0e0\" stroke=\"none\"/>\n"
                         "</svg>\n");
}

TEST(SymbolSvgWriter, NumbersHaveSixSignificantDigitsInAnyLocale) {
    const TracedSymbolView view = ViewWithBounds(0, -10, 10, 0);
    // Covers both sides of the switch to exponents: 1200 stays plain, 1234567 is rounded to six
    // digits as 1.23457e+06. With maxY at 0, the y of -2.25 is written as 2.25.
    const SymbolPointList points{{1500000, 0}, {0.0001f, 0}, {12.5f, 0}, {1200, 0}, {1234567, 0}, {0.5f, -2.25f}};
    const std::string expected = "1.5e+06,0 0.0001,0 12.5,0 1200,0 1.23457e+06,0 0.5,2.25";
    EXPECT_EQ(FormatSymbolPoints(points, view), expected);

    // German writes a decimal comma, which would turn "12.5,0" into "12,5,0" and break the point
    // list. The change comes after the first check, so the default locale has been tested even if
    // the rest is skipped.
    testsupport::ScopedGlobalLocale german("de_DE.UTF-8");
    if (!german.ok()) {
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    EXPECT_EQ(FormatSymbolPoints(points, view), expected);
    // The whole document is checked as well, since the viewBox and the stroke width hold fractions
    // that do not go through the point list.
    TracedSymbolView wide = ViewWithBounds(0, 0, 1.5f, 2.5f);
    wide.polylines.push_back({{0, 0}, {1.5f, 2.5f}});
    wide.strokeWidth = 0.75f;
    const std::string text = Svg(wide);
    EXPECT_NE(text.find("viewBox=\"0 0 1.5 2.5\""), std::string::npos) << text;
    EXPECT_NE(text.find("points=\"0,2.5 1.5,0\""), std::string::npos) << text;
    EXPECT_NE(text.find("stroke-width=\"0.75\""), std::string::npos) << text;
}

TEST(SymbolSvgWriter, HolesFollowTheirOutlineAndLinesFollowAllPolygons) {
    TracedSymbolView view = ViewWithBounds(0, 0, 10, 10);
    // A negative width is written as 0.
    view.strokeWidth = -1.0f;
    // Set before the polygons to show that the output order does not follow the order of filling.
    // The second line has a single point and is left out.
    view.polylines = {{{1, 1}, {2, 2}}, {{5, 5}}};
    // The first hole is written in white straight after its outline, so that it covers the grey
    // fill but not the polygons that follow. The second hole has only two points and is left out.
    view.polygons.push_back({{{0, 0}, {4, 0}, {4, 4}}, {{{1, 1}, {2, 1}, {2, 2}}, {{3, 3}, {3, 4}}}});
    view.polygons.push_back({{{9, 9}, {8, 9}}, {{{9, 9}, {9, 8}, {8, 8}}}});  // too short: left out with its hole
    view.polygons.push_back({{{5, 5}, {6, 5}, {6, 6}}, {}});
    EXPECT_EQ(Svg(view), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"0 0 10 10\">\n"
                         "  <polygon points=\"0,10 4,10 4,6\" fill=\"#e0e0e0\" stroke=\"none\"/>\n"
                         "  <polygon points=\"1,9 2,9 2,8\" fill=\"#ffffff\" stroke=\"none\"/>\n"
                         "  <polygon points=\"5,5 6,5 6,4\" fill=\"#e0e0e0\" stroke=\"none\"/>\n"
                         "  <polyline points=\"1,9 2,8\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0\"/>\n"
                         "</svg>\n");
}

TEST(SymbolSvgWriter, RefusesViewsWithoutAnArea) {
    struct Case {
        const char* name;
        TracedSymbolView view;
        std::string error;
    } cases[] = {
        {"no bounds", TracedSymbolView{}, "The selected view has no drawable symbol."},
        {"zero width", ViewWithBounds(3, 0, 3, 10), "The selected view has invalid bounds."},
        {"zero height", ViewWithBounds(0, 2, 10, 2), "The selected view has invalid bounds."},
        {"upside-down bounds", ViewWithBounds(0, 5, 10, 2), "The selected view has invalid bounds."},
    };
    for (Case& c : cases) {
        // Each view gets a line that could be written, so the refusal comes from the bounds and
        // not from a lack of shapes.
        c.view.polylines.push_back({{3, 0}, {3, 10}});
        // A marker value: a refused view must leave the caller's text as it was, not empty it.
        std::string text = "untouched";
        std::string error;
        EXPECT_FALSE(BuildSymbolViewSvg(c.view, text, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(text, "untouched") << c.name;
    }
}

TEST(SymbolSvgWriter, ExportWritesTheDocumentOrSaysWhyNot) {
    TempDir dir;
    TracedSymbolView view = ViewWithBounds(0, 0, 100, 50);
    view.polygons.push_back({{{0, 0}, {100, 0}, {100, 50}}, {}});
    std::string error;

    const fs::path target = dir / "front.svg";
    // The target already exists, so the export has to replace the old content and not append to
    // it.
    ASSERT_TRUE(WriteFileBytes(target, "old content"));
    ASSERT_TRUE(ExportSymbolViewSvg(view, target.string(), error)) << error;
    EXPECT_EQ(ReadFileBytes(target), Svg(view));

    // The parent folder does not exist, and the export reports that instead of creating it.
    EXPECT_FALSE(ExportSymbolViewSvg(view, (dir / "missing" / "front.svg").string(), error));
    EXPECT_EQ(error, "Could not open the output file.");

    // A folder in the way cannot be replaced: the write fails with a message.
    fs::create_directories(dir / "taken" / "inside");
    EXPECT_FALSE(ExportSymbolViewSvg(view, (dir / "taken").string(), error));
    EXPECT_EQ(error, "Could not write the output file.");
    // The failed write must not have removed the folder or what is in it.
    EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));

    EXPECT_FALSE(ExportSymbolViewSvg(TracedSymbolView{}, target.string(), error));
    EXPECT_EQ(error, "The selected view has no drawable symbol.");
    // The refused view was aimed at the file written earlier, whose content must survive: the
    // refusal has to come before the target is touched.
    EXPECT_EQ(ReadFileBytes(target), Svg(view));
}

TEST(SymbolSvgWriter, ReaderTakesTheDocumentBack) {
    // The lower left corner is away from the origin, so both shifts matter: x is written as x
    // minus 10 and y as 70 minus y.
    TracedSymbolView view = ViewWithBounds(10, 20, 110, 70);
    view.polygons.push_back({{{10, 20}, {110, 20}, {110, 70}, {10, 70}}, {{{20, 30}, {30, 30}, {30, 60}}}});
    view.polylines.push_back({{10, 70}, {60, 45}, {110, 70}});
    const std::string text = Svg(view);

    SvgSymbol symbol;
    ASSERT_TRUE(ParseSvgSymbolDocument(text.data(), text.size(), symbol));
    // The size comes from the bounds, 110 - 10 and 70 - 20. Exact comparison works because these
    // values are small whole numbers.
    EXPECT_EQ(symbol.width, 100.0);
    EXPECT_EQ(symbol.height, 50.0);
    ASSERT_EQ(symbol.polygons.size(), 1u);
    ASSERT_EQ(symbol.polygons[0].holes.size(), 1u);
    ASSERT_EQ(symbol.polylines.size(), 1u);
    // The top of the view (y = 70) is the top of the document (y = 0).
    EXPECT_EQ(symbol.polylines[0][0].x, 0.0);
    EXPECT_EQ(symbol.polylines[0][0].y, 0.0);
    // The middle point (60, 45) becomes (60 - 10, 70 - 45), that is (50, 25).
    EXPECT_EQ(symbol.polylines[0][1].x, 50.0);
    EXPECT_EQ(symbol.polylines[0][1].y, 25.0);
    // The first point of the hole, (20, 30), becomes (10, 40), so holes are shifted and flipped
    // like the other shapes.
    EXPECT_EQ(symbol.polygons[0].holes[0][0].x, 10.0);
    EXPECT_EQ(symbol.polygons[0].holes[0][0].y, 40.0);

    // Shapes too short to write leave a document the reader rejects.
    TracedSymbolView bare = ViewWithBounds(0, 0, 1, 1);
    bare.polygons.push_back({{{0, 0}, {1, 1}}, {}});
    // The writer still succeeds here, as the bounds are valid, and gives a document without
    // shapes. A successful build therefore does not promise a symbol that can be read back.
    const std::string empty = Svg(bare);
    EXPECT_FALSE(ParseSvgSymbolDocument(empty.data(), empty.size(), symbol));
}

}  // namespace
