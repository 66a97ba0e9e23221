/*
 * Checks the PDF export of the 2D plan, from the arithmetic that fits a view onto a page up to the
 * finished file. The small functions are checked by value; the fixture tests record a command
 * buffer, pass it to ExportPlanToPdf with a path in a temporary folder and look at what comes
 * back. A written file is judged both by searching its raw bytes for PDF operators and names and
 * by running programs such as qpdf and pdftotext over it. The successful exports share one view,
 * 1600 by 900 pixels at zoom 1 on landscape A4, so one scale of about 12.03 points per metre
 * recurs in the expected values.
 */
#include "viewer2d/pdf/plan_pdf_export.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "command_buffer_builder.h"
#include "pdf_check_tools.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::CommandBufferBuilder;

// A4 in points, at 72 to the inch: 297 mm / 25.4 * 72 = 841.8898 and 210 mm / 25.4 * 72 =
// 595.2756.
constexpr double kA4Long = 841.8897637795;
constexpr double kA4Short = 595.2755905512;

// Without a pan, world (0, 0) lies in the middle of the viewport.
Viewer2DViewState View(int width, int height, float zoom, float offsetX = 0.0f, float offsetY = 0.0f) {
    Viewer2DViewState view;
    view.viewportWidth = width;
    view.viewportHeight = height;
    view.zoom = zoom;
    view.offsetX = offsetX;
    view.offsetY = offsetY;
    return view;
}

// The margin comes off both sides, so the drawing area is 841.890 - 72 = 769.890 by 595.276 - 72 =
// 523.276 points. Tests that look for drawing operators in the raw file turn compression off, as a
// packed stream would hide them.
PdfExportOptions LandscapeA4(bool compress = true) {
    PdfExportOptions options;
    options.pageWidth = kA4Long;
    options.pageHeight = kA4Short;
    options.margin = 36.0;
    options.compress = compress;
    return options;
}

using testsupport::CountOf;

// The scale is the smaller ratio of drawing area to visible world, and the axis with room to spare
// is centred. For the first view 769.890 / 64 = 12.0295 is less than 523.276 / 36 = 14.535, so the
// drawing is 36 * 12.0295 = 433.063 high and starts at 36 + (523.276 - 433.063) / 2 = 81.106.
TEST(FitViewToPage, FitsTheVisibleWorldOntoThePage) {
    struct Case {
        Viewer2DViewState view;
        double minX, minY, scale, offsetX, offsetY, width, height;
    };
    // At zoom 1 a metre takes 25 pixels. The second view shows 800 / 50 = 16 m by 600 / 50 = 12 m,
    // so without its pan it would start at (-8, -6). The pan is divided by 25 alone, not by the
    // zoom: 50 / 25 = 2 and -25 / 25 = -1 move that corner to (-10, -5).
    const std::vector<Case> cases = {
        // The width limits: 64 m across 769.890 points.
        {View(1600, 900, 1.0f), -32.0, -18.0, 12.0295, 36.0, 81.106, 769.890, 433.063},
        // The height limits: 12 m up 523.276 points.
        {View(800, 600, 2.0f, 50.0f, -25.0f), -10.0, -5.0, 43.606, 72.094, 36.0, 697.701, 523.276},
    };
    for (const Case& c : cases) {
        const std::optional<PdfPagePlacement> placement = FitViewToPage(c.view, kA4Long, kA4Short, 36.0);
        ASSERT_TRUE(placement);
        EXPECT_NEAR(placement->minX, c.minX, 1e-9);
        EXPECT_NEAR(placement->minY, c.minY, 1e-9);
        // The expected values are written to three or four decimals and may be off by half a unit
        // of the third, which 5e-4 allows. The world corners above are exact and get a much
        // tighter bound.
        EXPECT_NEAR(placement->scale, c.scale, 5e-4);
        EXPECT_NEAR(placement->offsetX, c.offsetX, 5e-4);
        EXPECT_NEAR(placement->offsetY, c.offsetY, 5e-4);
        const double worldW = c.view.viewportWidth / (c.view.zoom * 25.0);
        const double worldH = c.view.viewportHeight / (c.view.zoom * 25.0);
        EXPECT_NEAR(placement->scale * worldW, c.width, 5e-4);
        EXPECT_NEAR(placement->scale * worldH, c.height, 5e-4);
    }
}

// Unusable input gives an empty optional, not a placement with infinite or negative numbers, so a
// caller has to test the result before using it.
TEST(FitViewToPage, DegenerateViewsAndPagesGiveNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(FitViewToPage(View(0, 900, 1.0f), kA4Long, kA4Short, 36.0));
    EXPECT_FALSE(FitViewToPage(View(1600, -1, 1.0f), kA4Long, kA4Short, 36.0));
    // NaN fails every ordered comparison, so a plain test for zoom <= 0 would let it pass; it and
    // infinity need a check of their own.
    for (const float zoom : {0.0f, -1.0f, nan, inf}) {
        EXPECT_FALSE(FitViewToPage(View(1600, 900, zoom), kA4Long, kA4Short, 36.0)) << zoom;
    }
    // A pan so large that the visible extent cancels out.
    EXPECT_FALSE(FitViewToPage(View(1, 1, 100.0f, 1e30f, 0.0f), kA4Long, kA4Short, 36.0));
    EXPECT_FALSE(FitViewToPage(View(1600, 900, 1.0f, inf, 0.0f), kA4Long, kA4Short, 36.0));
    EXPECT_FALSE(FitViewToPage(View(1600, 900, 1.0f), 0.0, kA4Short, 0.0));
    // A margin of half the page height leaves 595.276 - 2 * 297.638 = 0 points: the drawing area
    // must be larger than zero, not merely not negative.
    EXPECT_FALSE(FitViewToPage(View(1600, 900, 1.0f), kA4Long, kA4Short, kA4Short / 2.0));
}

// Symbol names are S and the decimal id, here up to the largest 32-bit value. Other names get an X
// in front, and bytes such as a dash or a space become underscores. The replacement works on
// bytes, so the two UTF-8 bytes of one accented letter give two underscores. An empty name still
// yields a usable one.
TEST(PdfResourceNames, SymbolsAndViews) {
    EXPECT_EQ(MakeSymbolResourceName(12), "S12");
    EXPECT_EQ(MakeSymbolResourceName(4294967295u), "S4294967295");
    EXPECT_EQ(MakePdfResourceName("V1_12"), "XV1_12");
    EXPECT_EQ(MakePdfResourceName("a-b c"), "Xa_b_c");
    EXPECT_EQ(MakePdfResourceName(""), "XObj");
    EXPECT_EQ(MakePdfResourceName("\xC3\xA9"), "X__");
}

class PlanPdfExport : public ::testing::Test {
protected:
    // The smallest buffer that counts as something to export.
    CommandBuffer OneLine() const { return CommandBufferBuilder().Line(0, 0, 1, 0).Buffer(); }
    testsupport::TempDir dir;
};

// Input that breaks several rules must be reported by the first check in a fixed order: buffer,
// path, folder, viewport size, zoom, margins and last the visible extent. The case without width,
// for instance, also has a NaN zoom and margins that leave no height, yet it gets the viewport
// message.
TEST_F(PlanPdfExport, InputChecksInOrderLeaveNoFile) {
    const fs::path file = dir.path() / "note.txt";
    // The note serves twice: as a path component that is no folder, and as the sole entry expected
    // in the folder at the end. The unnamed stream closes with this statement, so the file is
    // complete before the cases run.
    std::ofstream(file) << "x";
    const fs::path good = dir.path() / "plan.pdf";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PdfExportOptions tight = LandscapeA4();
    tight.margin = kA4Short / 2.0;
    struct Case {
        const char* what;
        CommandBuffer buffer;
        fs::path path;
        Viewer2DViewState view;
        PdfExportOptions options;
        const char* message;
    };
    // A path ending in a slash has no file name and is treated like no path. A missing parent and
    // a parent that runs through a regular file give different messages. The last case takes the
    // usual margins, as the tight ones would be reported first; its pan of 1e30 pixels swamps an
    // extent of 1 / 2500 m, so both edges round to the same number.
    const std::vector<Case> cases = {
        // Each case also breaks every later check.
        {"empty buffer", {}, "", View(0, 0, nan), tight, "Nothing to export"},
        {"no path", OneLine(), "", View(0, 0, nan), tight, "No output file was provided for the PDF plan."},
        {"a folder", OneLine(), dir.path().string() + "/", View(0, 0, nan), tight,
         "No output file was provided for the PDF plan."},
        {"missing folder", OneLine(), dir.path() / "missing" / "plan.pdf", View(0, 0, nan), tight,
         "The selected folder does not exist."},
        {"folder below a file", OneLine(), file / "sub" / "plan.pdf", View(0, 0, nan), tight,
         "Unable to verify the selected folder for the PDF plan."},
        {"no width", OneLine(), good, View(0, 900, nan), tight, "The 2D viewport is not ready for export."},
        {"no height", OneLine(), good, View(1600, 0, 1.0f), tight, "The 2D viewport is not ready for export."},
        {"zoom 0", OneLine(), good, View(1600, 900, 0.0f), tight, "Invalid zoom value provided for export."},
        {"zoom -1", OneLine(), good, View(1600, 900, -1.0f), tight, "Invalid zoom value provided for export."},
        {"zoom NaN", OneLine(), good, View(1600, 900, nan), tight, "Invalid zoom value provided for export."},
        {"zoom infinite", OneLine(), good, View(1600, 900, std::numeric_limits<float>::infinity()), tight,
         "Invalid zoom value provided for export."},
        {"margins", OneLine(), good, View(1600, 900, 1.0f), tight,
         "The selected paper size and margins leave no space for drawing."},
        {"cancelled extent", OneLine(), good, View(1, 1, 100.0f, 1e30f, 0.0f), LandscapeA4(),
         "Viewport dimensions are invalid for export."},
    };
    for (const Case& c : cases) {
        const PdfExportResult result = ExportPlanToPdf(c.buffer, c.view, c.options, c.path, nullptr);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.message, c.message) << c.what;
        // Tested inside the loop, so a file left by a refused export is tied to the case that left
        // it.
        EXPECT_FALSE(fs::exists(good)) << c.what;
    }
    // Counting the entries also catches leftovers under other names, such as a temporary file or a
    // folder made on the way to the missing one.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // the note only
}

// A bare name has an empty parent path. That must be taken as the current folder, not reported as
// a folder that does not exist.
TEST_F(PlanPdfExport, BareFileNameSkipsTheFolderTest) {
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process. The checks below are EXPECTs, which let
    // the body go on after a failure, so the old directory is put back even then.
    fs::current_path(dir.path());
    const PdfExportResult result =
        ExportPlanToPdf(OneLine(), View(1600, 900, 1.0f), LandscapeA4(), "bare.pdf", nullptr);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(result.message.empty());
    EXPECT_TRUE(fs::exists(dir.path() / "bare.pdf"));
    fs::current_path(before);
}

// On Linux, writes to /dev/full fail as if the disk were full. Its folder /dev exists, so the
// folder check has nothing to object to and the failure comes from the output itself.
TEST_F(PlanPdfExport, UnwritableDestinationIsReported) {
    const PdfExportResult result =
        ExportPlanToPdf(OneLine(), View(1600, 900, 1.0f), LandscapeA4(), "/dev/full", nullptr);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Unable to open the destination file for writing.");
}

// Holds one definition, with bounds equal to the square it draws: x from -0.2 to 0.2 and y from
// -0.1 to 0.3. The snapshot shares ownership of the map, so the definitions live as long as some
// snapshot of them does.
SymbolSnapshot SquareSymbol(std::uint32_t id) {
    auto map = std::make_shared<std::unordered_map<std::uint32_t, SymbolDefinition>>();
    SymbolDefinition& definition = (*map)[id];
    definition.id = id;
    definition.bounds = {-0.2f, -0.1f, 0.2f, 0.3f};
    definition.buffer = CommandBufferBuilder()
                            .Source("sym")
                            .Rectangle(-0.2f, -0.1f, 0.4f, 0.4f, {{0, 0, 0, 1}, 1.0f}, CanvasColor{0.5f, 0.5f, 0.5f, 1})
                            .Buffer();
    return map;
}

// A symbol used many times is written once as a form XObject, and each placement invokes it by
// name.
TEST_F(PlanPdfExport, OneFormPerSymbolPlacedFiftyTimes) {
    CommandBufferBuilder plan;
    plan.Line(-30, -17, 30, 17);
    // The remainder gives columns -5 to 4 and the quotient rows -2 to 2, so i = 37 lands at (2,
    // 1). Each symbol has its own source name, which shows that the form is shared by symbol id
    // and not by source.
    for (int i = 0; i < 50; ++i) {
        Affine2D at;
        at.tx = static_cast<float>(i % 10) - 5.0f;
        at.ty = static_cast<float>(i / 10) - 2.0f;
        plan.Source("fixture" + std::to_string(i)).Symbol(7, at);
    }
    const fs::path pdf = dir.path() / "symbols.pdf";
    const PdfExportResult result =
        ExportPlanToPdf(plan.Buffer(), View(1600, 900, 1.0f), LandscapeA4(), pdf, SquareSymbol(7));
    ASSERT_TRUE(result.ok) << result.message;

    // The macro declares its first argument as the tool's result, so each use within a test needs
    // a new name. The last argument is the path that ends the command line: the input here, but
    // the output for --qdf below, whose input is therefore quoted by hand.
    CORVALUME_RUN_TOOL_OR_SKIP(check, "qpdf", "--check", pdf);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const fs::path expanded = dir.path() / "expanded.pdf";
    CORVALUME_RUN_TOOL_OR_SKIP(qdf, "qpdf", "--qdf --object-streams=disable " + testsupport::ShellQuote(pdf.string()),
                               expanded);
    ASSERT_EQ(qdf.exitCode, 0) << qdf.output;
    const std::string qdfText = testsupport::ReadFileBytes(expanded);
    // Counted in the copy without object streams, where a second form could not hide inside a
    // packed object.
    EXPECT_EQ(CountOf(qdfText, "/Subtype /Form"), 1u);

    const std::string raw = testsupport::ReadFileBytes(pdf);
    EXPECT_EQ(CountOf(raw, "/XObject << /S7 "), 1u);  // the one resource entry
    std::smatch contents;
    // The first /Contents reference gives the number of the page's content stream, which qpdf then
    // prints decoded.
    ASSERT_TRUE(std::regex_search(raw, contents, std::regex("/Contents (\\d+) 0 R")));
    CORVALUME_RUN_TOOL_OR_SKIP(stream, "qpdf", "--show-object=" + contents[1].str() + " --filtered-stream-data", pdf);
    ASSERT_EQ(stream.exitCode, 0) << stream.output;
    // Equal counts show that the fifty invocations all name S7 and that no other XObject is drawn.
    EXPECT_EQ(CountOf(stream.output, " Do"), 50u);
    EXPECT_EQ(CountOf(stream.output, "/S7 Do"), 50u);
    // The drawing is clipped to the page inside its margins (the line runs
    // far beyond the view), the clip undone at its end.
    std::string clip = "q\n36 36 ";
    // The exporter's own number routine writes the width and height, so the test does not depend
    // on how trailing zeros are treated.
    AppendPdfShortNumber(clip, 3, kA4Long - 72.0);
    clip += ' ';
    AppendPdfShortNumber(clip, 3, kA4Short - 72.0);
    clip += " re W n\n";
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test: the clip has to come before any drawing.
    EXPECT_EQ(stream.output.rfind(clip, 0), 0u) << stream.output.substr(0, 80);
    EXPECT_EQ(stream.output.substr(stream.output.size() - 2), "Q\n");
}

TEST_F(PlanPdfExport, FormBoxAndUnknownSymbols) {
    // The form's box: the bounds widened by 0.25, at precision 3.
    PdfObjectList objects;
    PdfExportOptions options = LandscapeA4(false);
    PdfWriteContext context{3, options, objects};
    const SymbolSnapshot square = SquareSymbol(3);
    // Writes the form without a page or file and reads it back from the object list, where
    // numbering starts at 1. The box follows from the symbol's bounds: x from -0.2 - 0.25 = -0.450
    // to 0.2 + 0.25 = 0.450, y from -0.1 - 0.25 = -0.350 to 0.3 + 0.25 = 0.550.
    const std::size_t number =
        WriteSymbolFormXObject(context, PdfPagePlacement{}, 1.0, square->at(3).buffer, square->at(3).bounds);
    EXPECT_EQ(number, 1u);
    EXPECT_EQ(objects.Body(1).rfind("<< /Type /XObject /Subtype /Form /BBox [-0.450 -0.350 0.450 0.550] "
                                    "/Resources << >> /Length ",
                                    0),
              0u)
        << objects.Body(1);
    // BT opens a text object in PDF. A symbol without labels has none, in keeping with its empty
    // resources.
    EXPECT_EQ(objects.Body(1).find("BT"), std::string::npos);

    // Ids the snapshot lacks, or no snapshot at all: nothing drawn, no
    // XObject dictionary.
    const CommandBuffer plan = CommandBufferBuilder().Line(0, 0, 1, 0).Symbol(99, Affine2D{}).Buffer();
    // Both rounds still succeed, because the plan's line is drawn regardless. They use the same
    // path, so the second export replaces the first file.
    for (const SymbolSnapshot& snapshot : {SquareSymbol(3), SymbolSnapshot{}}) {
        const fs::path pdf = dir.path() / "unknown.pdf";
        const PdfExportResult result = ExportPlanToPdf(plan, View(1600, 900, 1.0f), LandscapeA4(false), pdf, snapshot);
        ASSERT_TRUE(result.ok) << result.message;
        const std::string raw = testsupport::ReadFileBytes(pdf);
        EXPECT_EQ(raw.find("/XObject"), std::string::npos);
        EXPECT_EQ(raw.find(" Do"), std::string::npos);
        // No filter means that the streams are plain, without which the search for " Do" above
        // would prove nothing.
        EXPECT_EQ(raw.find("/Filter"), std::string::npos);
    }
}

// In points from the top left corner of the page, y growing downwards, as pdftotext reports them.
struct WordBox {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The word goes into the pattern unescaped, so it must hold no regular expression characters. The
// first match wins, so a word should occur once on the page; an absent word gives an empty result.
std::optional<WordBox> FindWord(const std::string& html, const std::string& word) {
    const std::regex pattern("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">" +
                             word + "</word>");
    std::smatch match;
    if (!std::regex_search(html, match, pattern)) {
        return std::nullopt;
    }
    return WordBox{std::stod(match[1]), std::stod(match[2]), std::stod(match[3]), std::stod(match[4])};
}

TEST_F(PlanPdfExport, LabelsLandWhereThePlacementPutsThem) {
    TextStyle left;
    left.fontFamily = "sans";
    left.fontSize = 1.0f;
    TextStyle right = left;
    right.hAlign = 2;
    // World (0, 0) is the page centre; the right-aligned label ends at
    // world x -20, 12 m right of the drawing's left edge.
    const CommandBuffer plan = CommandBufferBuilder()
                                   .Source("fx1")
                                   .Text(0.0f, 0.0f, "Centre", left)
                                   .Text(-20.0f, 10.0f, "Flush", right)
                                   .Buffer();
    const fs::path pdf = dir.path() / "labels.pdf";
    const PdfExportResult result = ExportPlanToPdf(plan, View(1600, 900, 1.0f), LandscapeA4(), pdf, nullptr);
    ASSERT_TRUE(result.ok) << result.message;
    const fs::path html = dir.path() / "labels.html";
    CORVALUME_RUN_TOOL_OR_SKIP(bbox, "pdftotext", "-bbox " + testsupport::ShellQuote(pdf.string()), html);
    ASSERT_EQ(bbox.exitCode, 0) << bbox.output;
    const std::string page = testsupport::ReadFileBytes(html);
    // The placement is worked out here from the view and the page instead of being taken from
    // FitViewToPage, so the two are independent. The vertical offset comes to 81.106, as in the
    // first case of the fitting test.
    const double scale = (kA4Long - 72.0) / 64.0;
    const double offsetY = (kA4Short - 72.0 - 36.0 * scale) / 2.0 + 36.0;

    const std::optional<WordBox> centre = FindWord(page, "Centre");
    ASSERT_TRUE(centre) << page;
    // World x 0 lies 32 m from the left edge at -32, so the label starts at 32 * 12.0295 + 36 =
    // 420.945, half the page width.
    EXPECT_NEAR(centre->xMin, 32.0 * scale + 36.0, 0.5);
    // pdftotext measures from the top of the page; the baseline lies inside the box.
    const double centreBaseline = kA4Short - (18.0 * scale + offsetY);
    EXPECT_LT(centre->yMin, centreBaseline);
    EXPECT_GT(centre->yMax, centreBaseline);

    const std::optional<WordBox> flush = FindWord(page, "Flush");
    ASSERT_TRUE(flush) << page;
    // 12 * 12.0295 + 36 = 180.354. The right side of the box is compared because right alignment
    // fixes that side, however wide the font's letters are.
    EXPECT_NEAR(flush->xMax, 12.0 * scale + 36.0, 0.5);
}

// A small outlined label: readable on the page (it grows to the smallest
// plan text size) and found once by a text search, its outline being no
// second copy of the text.
TEST_F(PlanPdfExport, OutlinedSmallLabelIsReadableAndFoundOnce) {
    // At 12.03 points per metre a height of 0.2 m would be 2.4 points, so both labels are raised
    // to the 6 points looked for below.
    TextStyle style;
    style.fontFamily = "sans";
    style.fontSize = 0.2f;
    style.outlineWidth = 0.02f;
    style.outlineColor = {1, 1, 1, 1};
    const CommandBuffer plan = CommandBufferBuilder()
                                   .Source("fx1")
                                   .Text(0.0f, 0.0f, "ID: 33", style)
                                   .Text(5.0f, 5.0f, "ID: 34", style)
                                   .Buffer();
    const fs::path pdf = dir.path() / "outlined.pdf";
    const PdfExportResult result = ExportPlanToPdf(plan, View(1600, 900, 1.0f), LandscapeA4(false), pdf, nullptr);
    ASSERT_TRUE(result.ok) << result.message;
    const std::string raw = testsupport::ReadFileBytes(pdf);
    EXPECT_EQ(CountOf(raw, " 6 Tf\n"), 4u) << "two labels, each filled and outlined, at 6 pt";
    // The outline is a run of its own, marked as an artifact, PDF's term for content that is not
    // part of the document's real text.
    EXPECT_EQ(CountOf(raw, "/Artifact BMC"), 2u);
    const fs::path text = dir.path() / "outlined.txt";
    CORVALUME_RUN_TOOL_OR_SKIP(extracted, "pdftotext", testsupport::ShellQuote(pdf.string()), text);
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    const std::string page = testsupport::ReadFileBytes(text);
    EXPECT_EQ(CountOf(page, "ID: 33"), 1u) << page;
    EXPECT_EQ(CountOf(page, "ID: 34"), 1u) << page;
    // Readers that keep every text run in stream order, overlapping copies
    // included, find the label once too: the outline's glyphs are no
    // characters.
    const std::vector<std::pair<std::string, std::string>> readers = {
        {"pdftotext", "-raw " + testsupport::ShellQuote(pdf.string())},
        {"mutool", "draw -F txt -o " + testsupport::ShellQuote((dir.path() / "mutool.txt").string())},
    };
    if (raw.find("/FontFile2") == std::string::npos) {
        return;  // the Type1 fallback has no such copy
    }
    // A reader that gives no result is passed over, so the other one is still tried.
    for (const auto& [tool, arguments] : readers) {
        // This path ends the command line. pdftotext expects its output there, mutool its input,
        // since -o already names its output; hence the text is read back from different files.
        const fs::path out = tool == "mutool" ? pdf : dir.path() / "raw.txt";
        const auto run = testsupport::RunTool(tool, arguments, out);
        if (!run) {
            continue;
        }
        ASSERT_EQ(run->exitCode, 0) << tool << " " << run->output;
        const std::string found = testsupport::ReadFileBytes(tool == "mutool" ? dir.path() / "mutool.txt" : out);
        EXPECT_EQ(CountOf(found, "ID: 33"), 1u) << tool << ": " << found;
        EXPECT_EQ(CountOf(found, "ID: 34"), 1u) << tool << ": " << found;
    }
}

// A plan of nothing but its grid and ruler labels stays small: the fonts
// are subsets of the glyphs it shows, compressed, and the file is named.
TEST_F(PlanPdfExport, AnEmptyPlanIsSmallAndCarriesItsTitle) {
    TextStyle ruler;
    ruler.fontFamily = "sans";
    ruler.fontSize = 0.3f;
    CommandBufferBuilder builder;
    builder.Source("grid");
    // Gives 61 grid lines over the full visible height. The 13 ruler labels that follow stand at y
    // 17, inside the view, which ends at 18.
    for (int x = -30; x <= 30; ++x) {
        builder.Line(static_cast<float>(x), -18.0f, static_cast<float>(x), 18.0f);
    }
    builder.Source("ruler");
    for (int x = -30; x <= 30; x += 5) {
        builder.Text(static_cast<float>(x), 17.0f, std::to_string(x) + " m", ruler);
    }
    // The title is expected to be this name without its extension. The space also shows that paths
    // survive the shell.
    const fs::path pdf = dir.path() / "empty plan.pdf";
    const PdfExportResult result =
        ExportPlanToPdf(builder.Buffer(), View(1600, 900, 1.0f), LandscapeA4(), pdf, nullptr);
    ASSERT_TRUE(result.ok) << result.message;
    const std::string raw = testsupport::ReadFileBytes(pdf);
    if (raw.find("/FontFile2") == std::string::npos) {
        GTEST_SKIP() << "no TrueType font of the built-in list is installed";
    }
    EXPECT_LT(raw.size(), 100u * 1024);
    EXPECT_EQ(CountOf(raw, "/Subtype /Type0"), 4u) << "regular and bold, each with its copy for outlines";
    CORVALUME_RUN_TOOL_OR_SKIP(check, "qpdf", "--check", pdf);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    CORVALUME_RUN_TOOL_OR_SKIP(info, "pdfinfo", "", pdf);
    // pdfinfo pads its labels to a fixed column, so the run of spaces is part of the expected
    // text.
    EXPECT_NE(info.output.find("Title:           empty plan\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Creator:         Corvalume\n"), std::string::npos) << info.output;
    const fs::path txt = dir.path() / "empty.txt";
    CORVALUME_RUN_TOOL_OR_SKIP(text, "pdftotext", testsupport::ShellQuote(pdf.string()), txt);
    ASSERT_EQ(text.exitCode, 0) << text.output;
    const std::string page = testsupport::ReadFileBytes(txt);
    EXPECT_EQ(CountOf(page, "-25 m"), 1u) << page;
    EXPECT_EQ(CountOf(page, "30 m"), 2u) << page;  // "30 m" and "-30 m"
}

}  // namespace
