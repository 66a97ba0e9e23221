/*
 * Tests a PDF exporter for page layouts by building small records, exporting them to a temporary
 * folder and examining the resulting bytes. Helper functions supply valid defaults, so a test
 * changes just the property it is about, and the fixture's Export passes the records on with a
 * captured log. Results are then checked by searching the raw file for operators, by decoding the
 * page through qpdf, or by rendering it and reading pixels. Searching raw bytes works on
 * uncompressed output, which is why those tests switch compression off. Steps that need an
 * external tool or an installed font skip when it is missing.
 */
#include "viewer2d/pdf/layout_pdf_export.h"

#include <fstream>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "captured_log.h"
#include "command_buffer_builder.h"
#include "core/symbols/svg_symbol_document.h"
#include "gdtf_test_archives.h"
#include "pdf_check_tools.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::CommandBufferBuilder;
using testsupport::ShellQuote;

// A4 in points, from millimetres at 72 points to 25.4 mm: 210 * 72 / 25.4 = 595.2756 and 297 * 72
// / 25.4 = 841.8898. Expected y values below start from the long side, because frames measure down
// from the top while PDF measures up from the bottom.
constexpr double kA4Short = 595.2755905512;
constexpr double kA4Long = 841.8897637795;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using testsupport::CountOf;

Viewer2DViewState View(int width, int height, float zoom, float offsetX = 0.0f, float offsetY = 0.0f) {
    Viewer2DViewState view;
    view.viewportWidth = width;
    view.viewportHeight = height;
    view.zoom = zoom;
    view.offsetX = offsetX;
    view.offsetY = offsetY;
    return view;
}

// The default buffer holds one short line because a view with no commands is rejected before
// anything is drawn. The viewport and zoom are valid too, so a test can spoil one of them at a
// time.
LayoutViewExportData ViewRecord(LayoutExportFrame frame, std::int32_t zIndex = 0,
                                CommandBuffer commands = CommandBufferBuilder().Line(0, 0, 1, 0).Buffer()) {
    LayoutViewExportData view;
    view.commands = std::move(commands);
    view.view = View(800, 600, 1.0f);
    view.frame = frame;
    view.zIndex = zIndex;
    return view;
}

// Makes a legend with a single row. The row has no model key, so a test that wants a symbol has to
// set one that matches its snapshot or names an archive.
LayoutLegendExportData LegendRecord(LayoutExportFrame frame, std::int32_t zIndex, const std::string& name) {
    LayoutLegendExportData legend;
    legend.frame = frame;
    legend.zIndex = zIndex;
    LegendRow row;
    row.typeName = row.displayName = name;
    row.count = 1;
    legend.rows.push_back(row);
    return legend;
}

// The box covers x 300 to 500 and y 600 to 640 from the top of the page. It holds one line with
// one run, whose size and weight stay at their defaults.
LayoutTextExportData TextRecord(const std::string& text, std::int32_t zIndex = 0) {
    LayoutTextExportData data;
    data.x = 300;
    data.y = 600;
    data.width = 200;
    data.height = 40;
    data.zIndex = zIndex;
    data.lines = {{LayoutTextRun{text}}};
    return data;
}

LayoutImageExportData ImageRecord(LayoutExportFrame frame, int width, int height, std::uint8_t value,
                                  std::int32_t zIndex = 0) {
    LayoutImageExportData image;
    image.frame = frame;
    image.zIndex = zIndex;
    image.pixelWidth = width;
    image.pixelHeight = height;
    // Three bytes per pixel, all equal, give a uniform grey. The cast comes first so the product
    // is computed in size_t and not in int. A 3 by 2 image gets 18 bytes.
    image.rgb.assign(static_cast<std::size_t>(width) * height * 3, value);
    return image;
}

// Compression is on unless a test asks otherwise. Tests that look for drawing operators in the raw
// file must pass false, since compressed streams hide them.
PdfExportOptions PortraitA4(bool compress = true) {
    PdfExportOptions options;
    options.pageWidth = kA4Short;
    options.pageHeight = kA4Long;
    options.compress = compress;
    return options;
}

// Builds a snapshot with one symbol. The id is both the map key and a field of the definition, and
// the two must agree with the id used by the drawing commands.
SymbolSnapshot SquareSymbol(std::uint32_t id, const std::string& key = "Spot",
                            SymbolViewKind view = SymbolViewKind::Top,
                            std::array<float, 4> bounds = {-0.2f, -0.2f, 0.2f, 0.2f}) {
    auto map = std::make_shared<std::unordered_map<std::uint32_t, SymbolDefinition>>();
    SymbolDefinition& definition = (*map)[id];
    definition.id = id;
    definition.key.modelKey = key;
    definition.key.viewKind = view;
    definition.bounds = bounds;
    // The rectangle fills the bounds exactly. Bounds are minimum x, minimum y, maximum x, maximum
    // y, so the size is a difference: the default gives 0.2 - (-0.2) = 0.4 on each side.
    definition.buffer = CommandBufferBuilder()
                            .Source("sym")
                            .Rectangle(bounds[0], bounds[1], bounds[2] - bounds[0], bounds[3] - bounds[1],
                                       {{0, 0, 0, 1}, 1.0f}, CanvasColor{0.5f, 0.5f, 0.5f, 1})
                            .Buffer();
    return map;
}

class LayoutPdfExport : public ::testing::Test {
protected:
    // The lists keep the order of the page's members, since the page is filled by position: views,
    // legends, event tables, texts, images. Tests that need embedded fonts call the exporter
    // directly, as the empty candidate list here rules them out.
    PdfExportResult Export(const std::vector<LayoutViewExportData>& views,
                           const std::vector<LayoutLegendExportData>& legends,
                           const std::vector<LayoutEventTableExportData>& tables,
                           const std::vector<LayoutTextExportData>& texts,
                           const std::vector<LayoutImageExportData>& images, const fs::path& path,
                           const PdfExportOptions& options = PortraitA4()) {
        // No font candidates: the built-in Helvetica, quickly.
        const viewer2d::LayoutPdfPage page{views, legends, tables, texts, images};
        return ExportLayoutToPdf(page, options, path, {}, log.logger());
    }

    // The decoded page content, through an independent reader.
    std::string PageContent(const fs::path& pdf) {
        const std::string raw = testsupport::ReadFileBytes(pdf);
        std::smatch contents;
        // Takes the object number from the first page content reference. Dictionaries are searched
        // as plain text, so this works with compressed streams as long as the reference itself is
        // written in the clear.
        if (!std::regex_search(raw, contents, std::regex("/Contents (\\d+) 0 R"))) {
            ADD_FAILURE() << "no /Contents";
            return {};
        }
        // qpdf prints the stream of that object with its filters undone. An empty return means
        // that no reference was found, which is also recorded as a failure, or that the tool could
        // not be run; callers treat it as a reason to skip.
        const auto run =
            testsupport::RunTool("qpdf", "--show-object=" + contents[1].str() + " --filtered-stream-data", pdf);
        if (!run) {
            return {};
        }
        EXPECT_EQ(run->exitCode, 0) << run->output;
        return run->output;
    }

    // The test framework makes a new fixture for each test, so folder and log start empty. The
    // file count and the log count below depend on that.
    testsupport::TempDir dir;
    testsupport::CapturedLog log;
};

// Checks which message wins when several things are wrong. Many rows carry a later fault as well:
// the first has no elements, no path and no paper height, yet must report the empty layout.
TEST_F(LayoutPdfExport, InputChecksInOrderLeaveNoFile) {
    const fs::path file = dir.path() / "note.txt";
    // The temporary stream is closed at the end of this statement, so the file exists from here
    // on. It also serves as a path component that is not a folder, which must be told apart from a
    // folder that is merely missing.
    std::ofstream(file) << "x";
    const fs::path good = dir.path() / "layout.pdf";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PdfExportOptions noPaper = PortraitA4();
    noPaper.pageHeight = 0.0;
    LayoutViewExportData empty = ViewRecord({0, 0, 100, 100});
    empty.commands = {};
    LayoutViewExportData notReady = ViewRecord({0, 0, 100, 100});
    notReady.view = View(0, 600, 1.0f);
    LayoutViewExportData zeroZoom = ViewRecord({0, 0, 100, 100});
    zeroZoom.view = View(800, 600, 0.0f);
    LayoutViewExportData nanZoom = ViewRecord({0, 0, 100, 100});
    nanZoom.view = View(800, 600, nan);
    LayoutViewExportData flat = ViewRecord({0, 0, 100, 0});
    LayoutViewExportData cancelled = ViewRecord({0, 0, 100, 100});
    // The huge offset swallows the extent of the single pixel. Near 1e30 neighbouring floats are
    // about 7.6e22 apart, and doubles about 1.4e14, so two edges computed from it coincide and
    // their difference is zero although zoom and viewport are valid.
    cancelled.view = View(1, 1, 100.0f, 1e30f, 0.0f);
    const std::vector<LayoutTextExportData> text = {TextRecord("x")};
    struct Case {
        const char* what;
        std::vector<LayoutViewExportData> views;
        std::vector<LayoutTextExportData> texts;
        fs::path path;
        PdfExportOptions options;
        const char* message;
    };
    // The rows follow the order of the checks: content, path, folder, paper, then the views. The
    // text record keeps the layout from counting as empty, so the later checks are reached.
    // Inserting a new check means placing its row here and giving the earlier rows that fault too,
    // where possible.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, "", noPaper, "The selected layout is empty."},
        {"no path", {}, text, "", noPaper, "No output file was provided for the PDF layout."},
        {"a folder", {}, text, dir.path().string() + "/", noPaper, "No output file was provided for the PDF layout."},
        {"missing folder", {}, text, dir.path() / "missing" / "a.pdf", noPaper, "The selected folder does not exist."},
        {"folder below a file",
         {},
         text,
         file / "sub" / "a.pdf",
         noPaper,
         "Unable to verify the selected folder for the PDF layout."},
        {"no paper", {empty}, text, good, noPaper, "The selected paper size leaves no space for drawing."},
        {"empty view buffer",
         {ViewRecord({0, 0, 10, 10}), empty, notReady},
         text,
         good,
         PortraitA4(),
         "Unable to capture one or more layout views."},
        {"viewport", {notReady, zeroZoom}, text, good, PortraitA4(), "The 2D viewport is not ready for layout export."},
        {"zoom 0", {zeroZoom}, text, good, PortraitA4(), "Invalid zoom value provided for layout export."},
        {"zoom NaN", {nanZoom, flat}, text, good, PortraitA4(), "Invalid zoom value provided for layout export."},
        {"frame 0 high", {flat}, text, good, PortraitA4(), "Layout frame dimensions are invalid for export."},
        {"cancelled extent", {cancelled}, text, good, PortraitA4(), "Layout view dimensions are invalid for export."},
    };
    for (const Case& c : cases) {
        const PdfExportResult result = Export(c.views, {}, {}, c.texts, {}, c.path, c.options);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.message, c.message) << c.what;
        EXPECT_FALSE(fs::exists(good)) << c.what;
    }
    // Counting entries also catches leftovers under another name, such as a temporary file or a
    // newly created folder, which the test for the target path would miss.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // the note only

    // On Linux this device refuses writes for lack of space. Its parent folder exists and the
    // layout is valid, so the checks above pass and the failure has to come from the output stage.
    const PdfExportResult full = Export({}, {}, {}, text, {}, "/dev/full");
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.message, "Unable to open the destination file for writing.");
}

// Text needs neither forms nor images, so the resources must not mention external objects. The
// page box also shows the rounding to three decimals: 841.88976 becomes 841.890.
TEST_F(LayoutPdfExport, TextOnlyLayoutHasNoXObject) {
    const fs::path pdf = dir.path() / "text.pdf";
    const PdfExportResult result = Export({}, {}, {}, {TextRecord("Hello")}, {}, pdf, PortraitA4(false));
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(result.message.empty());
    const std::string raw = testsupport::ReadFileBytes(pdf);
    EXPECT_FALSE(Has(raw, "/XObject")) << raw;
    EXPECT_TRUE(Has(raw, "(Hello) Tj"));
    EXPECT_TRUE(Has(raw, "/MediaBox [0 0 595.276 841.890]"));
    // The tool check stands last because the macro ends the test when qpdf is missing; the byte
    // checks above have run by then.
    CORVALUME_RUN_TOOL_OR_SKIP(check, "qpdf", "--check", pdf);
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(LayoutPdfExport, ElementsAreDrawnByZIndexThenKindThenListOrder) {
    struct Case {
        const char* what;
        std::int32_t viewZ, firstLegendZ, secondLegendZ, textZ;
        std::vector<std::string> order;  // markers in the expected order
    };
    // The view contains no text, so its clip rectangle serves as its marker. The frame starts 100
    // below the page top and is 100 high, so its lower edge is at 841.890 - 100 - 100 = 641.890.
    const std::string viewClip = "20.000 641.890 200.000 100.000 re W n";
    // In the second row the text and the first legend share z 0, so kind decides and the legend
    // comes first. The view follows at 1 and the second legend at 2, although both legends stand
    // together in the input.
    const std::vector<Case> cases = {
        {"equal: view, legends in list order, text", 0, 0, 0, 0, {viewClip, "(First)", "(Second)", "(Note)"}},
        {"a legend at 0 before a view at 1", 1, 0, 2, 0, {"(First)", "(Note)", viewClip, "(Second)"}},
        {"negative first", 0, 0, 0, -3, {"(Note)", viewClip, "(First)", "(Second)"}},
    };
    for (const Case& c : cases) {
        const fs::path pdf = dir.path() / "order.pdf";
        const PdfExportResult result = Export({ViewRecord({20, 100, 200, 100}, c.viewZ)},
                                              {LegendRecord({300, 50, 200, 80}, c.firstLegendZ, "First"),
                                               LegendRecord({300, 200, 200, 80}, c.secondLegendZ, "Second")},
                                              {}, {TextRecord("Note", c.textZ)}, {}, pdf);
        ASSERT_TRUE(result.ok) << result.message;
        const std::string content = PageContent(pdf);
        if (content.empty()) {
            GTEST_SKIP() << "qpdf is not installed";
        }
        // Positions in the decoded stream are the paint order, since later operators cover earlier
        // ones. Each marker may not begin before the one found ahead of it.
        std::size_t last = 0;
        for (const std::string& marker : c.order) {
            const std::size_t at = content.find(marker);
            ASSERT_NE(at, std::string::npos) << c.what << ": " << marker << "\n" << content;
            EXPECT_GE(at, last) << c.what << ": " << marker;
            last = at;
        }
    }
}

TEST_F(LayoutPdfExport, EachViewGetsItsOwnSymbolForms) {
    // Both views draw symbol 7 from the same commands. The form names must therefore carry the
    // view index as well as the symbol id, or the two resources would collide.
    const CommandBuffer plan = CommandBufferBuilder().Line(-5, 0, 5, 0).Symbol(7, Affine2D{}).Buffer();
    std::vector<LayoutViewExportData> views = {ViewRecord({20, 100, 200, 100}, 0, plan),
                                               ViewRecord({20, 300, 200, 100}, 0, plan)};
    views[0].symbols = SquareSymbol(7);
    views[1].drawFrame = true;  // no snapshot of its own: the first view's
    const fs::path pdf = dir.path() / "views.pdf";
    const PdfExportResult result = Export(views, {}, {}, {}, {}, pdf, PortraitA4(false));
    ASSERT_TRUE(result.ok) << result.message;
    const std::string raw = testsupport::ReadFileBytes(pdf);
    EXPECT_TRUE(Has(raw, "/SXV0_7 ")) << raw;
    EXPECT_TRUE(Has(raw, "/SXV1_7 ")) << raw;
    EXPECT_EQ(CountOf(raw, "/SXV0_7 Do"), 1u);
    EXPECT_EQ(CountOf(raw, "/SXV1_7 Do"), 1u);
    // Two form objects are expected although there is one symbol definition: the second view gets
    // a form of its own even when it borrows the first view's snapshot.
    EXPECT_EQ(CountOf(raw, "/Subtype /Form"), 2u);
    // Only the second view has a border, after its clipped content.
    EXPECT_EQ(CountOf(raw, "q\n0 0 0 RG 0.5 w "), 1u);
    // The lower edge is 841.890 - 300 - 100 = 441.890. The leading Q matters: the clip must be
    // undone before the border is stroked, or the outer half of the line would be cut away.
    EXPECT_TRUE(Has(raw, "Q\nq\n0 0 0 RG 0.5 w 20.000 441.890 200.000 100.000 re S\nQ\n")) << raw;
    CORVALUME_RUN_TOOL_OR_SKIP(check, "qpdf", "--check", pdf);
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(LayoutPdfExport, LegendSymbolFormsArePreScaled) {
    // 89.6 units wide and 44.8 high: scale 0.5 into the 44.8-point square.
    LayoutLegendExportData legend = LegendRecord({40, 50, 300, 120}, 0, "Par");
    // The row and the snapshot are joined by this key; the symbol's name and the row's display
    // name alone are not what is being set up here.
    legend.rows[0].modelKey = "Par";
    legend.symbols = SquareSymbol(5, "Par", SymbolViewKind::Bottom, {0.0f, 0.0f, 89.6f, 44.8f});
    const fs::path pdf = dir.path() / "legend.pdf";
    const PdfExportResult result = Export({}, {legend}, {}, {}, {}, pdf, PortraitA4(false));
    ASSERT_TRUE(result.ok) << result.message;
    const std::string raw = testsupport::ReadFileBytes(pdf);
    EXPECT_TRUE(Has(raw, "/XObject << /L5 ")) << raw;
    // At scale 0.5 the bounds become 44.8 by 22.4. The box is widened by 0.25 on each side, giving
    // -0.25 to 45.05 and -0.25 to 22.65. The scale is thus already in the form's own coordinates.
    EXPECT_TRUE(Has(raw, "/BBox [-0.250 -0.250 45.050 22.650]")) << raw;
    EXPECT_FALSE(Has(raw, "/L5 Do"));  // the legend draws its symbols inline
}

TEST(LayoutPdfOutlineForm, PointsTurnUpwardsAndTheOffsetIsKeptAsItIs) {
    SvgSymbol outline;
    outline.width = 10;
    outline.height = 20;
    outline.offsetX = 1;
    outline.offsetY = 2;
    // The first list is the outer ring, the second its holes. With height 20 and scale 2 a point
    // becomes (2x, 2(20 - y)): (0, 0) turns into (0, 40) and the hole's (1, 1) into (2, 38). The
    // two-point hole is dropped while its polygon stays, and even-odd filling keeps the remaining
    // hole open.
    outline.polygons.push_back({{{0, 0}, {10, 0}, {10, 20}}, {{{1, 1}, {2, 1}, {2, 2}}, {{5, 5}, {6, 6}}}});
    outline.polygons.push_back({{{0, 0}, {1, 1}}, {}});  // fewer than three points: left out
    outline.polylines.push_back({{0, 20}, {10, 20}});
    PdfObjectList objects;
    PdfExportOptions options = PortraitA4(false);
    PdfWriteContext context{3, options, objects};
    const double grey = 224.0 / 255.0;
    // The writer returns the number of the object it added. The list was empty, so that is 1, and
    // the same number fetches the body below.
    ASSERT_EQ(WriteOutlineSymbolForm(context, outline, 2.0, 0.03, {grey, grey, grey}), 1u);
    const std::string& body = objects.Body(1);
    // A search limited to position 0 tests for a prefix, which leaves the stream length open. The
    // box includes the scaled offset (2, 4) and a margin of 0.25: x runs from 2 - 0.25 to 2 + 20 +
    // 0.25, y from 4 - 0.25 to 4 + 40 + 0.25.
    EXPECT_EQ(
        body.rfind("<< /Type /XObject /Subtype /Form /BBox [1.750 3.750 22.250 44.250] /Resources << >> /Length ", 0),
        0u)
        << body;
    // The offset moves the form without turning it (y stays downward-added).
    EXPECT_TRUE(Has(body, "stream\n0.878 0.878 0.878 rg\n0 0 0 RG 0.030 w\nq\n1 0 0 1 2.000 4.000 cm\n"
                          "0.000 40.000 m\n20.000 40.000 l\n20.000 0.000 l\nh\n"
                          "2.000 38.000 m\n4.000 38.000 l\n4.000 36.000 l\nh\nf*\n"
                          "0.000 0.000 m\n20.000 0.000 l\nS\nQ\nendstream"))
        << body;
}

TEST_F(LayoutPdfExport, ImagesAtTheirPixelSizeAndShortBuffersSkipped) {
    LayoutImageExportData shortOne = ImageRecord({300, 300, 50, 50}, 4, 4, 0x80);
    // A 4 by 4 image needs 48 bytes; this leaves 47, one short. The export must go on without the
    // image instead of failing.
    shortOne.rgb.pop_back();
    const std::vector<LayoutImageExportData> images = {ImageRecord({20, 20, 60, 40}, 3, 2, 0x10), shortOne,
                                                       ImageRecord({100, 20, 50, 40}, 5, 4, 0xF0),
                                                       ImageRecord({200, 20, 0, 40}, 2, 2, 0x00)};
    const fs::path pdf = dir.path() / "images.pdf";
    const PdfExportResult result = Export({}, {}, {}, {TextRecord("Rest")}, images, pdf, PortraitA4(false));
    ASSERT_TRUE(result.ok) << result.message;
    const std::string raw = testsupport::ReadFileBytes(pdf);
    // The matrix stretches the unit square of an image to 60 by 40 points and puts its lower left
    // corner at y 841.890 - 20 - 40 = 781.890.
    EXPECT_TRUE(Has(raw, "q\n60.000 0 0 40.000 20.000 781.890 cm\n/I0 Do\nQ\n")) << raw;
    // Names follow the position in the input list, so the third image stays I2 after I1 was
    // skipped. The last one is left out because its frame has no width.
    EXPECT_TRUE(Has(raw, "/I2 Do"));
    EXPECT_FALSE(Has(raw, "/I1"));
    EXPECT_FALSE(Has(raw, "/I3"));
    EXPECT_TRUE(Has(raw, "(Rest) Tj"));
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "[INFO] PDF export: skipping invalid layout image 'I1' due to pixel buffer mismatch"),
              1)
        << ::testing::PrintToString(lines);

    // Reads the stored pixel sizes back, which the frame sizes must not influence. Columns 3 and 4
    // are width and height, 5 is the colour space and 7 the bits per component.
    CORVALUME_RUN_TOOL_OR_SKIP(list, "pdfimages", "-list", pdf);
    ASSERT_EQ(list.exitCode, 0) << list.output;
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(list.output);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string w; words >> w;) {
            fields.push_back(w);
        }
        // Keeps just the image rows: the heading has another word in the third column and the
        // dashed rule has too few fields.
        if (fields.size() > 8 && fields[2] == "image") {
            rows.push_back(fields);
        }
    }
    ASSERT_EQ(rows.size(), 2u) << list.output;
    const std::vector<std::pair<std::string, std::string>> sizes = {{"3", "2"}, {"5", "4"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][3], sizes[i].first) << list.output;
        EXPECT_EQ(rows[i][4], sizes[i].second) << list.output;
        EXPECT_EQ(rows[i][5], "rgb") << list.output;
        EXPECT_EQ(rows[i][7], "8") << list.output;
    }
}

// An RGB picture with three bytes per pixel, stored row by row from the top, so y counts downwards
// like the layout frames do.
struct Raster {
    int width = 0, height = 0;
    std::string pixels;
    std::array<int, 3> At(int x, int y) const {
        // Coordinates are not range-checked, so callers must stay inside the page. In a picture
        // 596 wide, pixel (200, 120) starts at byte (120 * 596 + 200) * 3 = 215160. The casts
        // below keep 255 from reading as -1 where char is signed.
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        return {static_cast<unsigned char>(pixels[at]), static_cast<unsigned char>(pixels[at + 1]),
                static_cast<unsigned char>(pixels[at + 2])};
    }
};

// The page drawn at 72 dpi by an independent renderer (one pixel a point).
std::optional<Raster> Rasterise(const fs::path& pdf, const fs::path& prefix) {
    // With -singlefile the tool adds no page number, so the output is the prefix plus ".ppm". At
    // 72 dpi a pixel equals a point, which lets tests use layout coordinates directly.
    const auto run = testsupport::RunTool("pdftoppm", "-r 72 -singlefile " + ShellQuote(pdf.string()), prefix);
    if (!run || run->exitCode != 0) {
        return std::nullopt;
    }
    const std::string bytes = testsupport::ReadFileBytes(prefix.string() + ".ppm");
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 0;
    Raster raster;
    in >> magic >> raster.width >> raster.height >> maxValue;
    // Exactly one whitespace byte separates the header from the pixels. Reading it with an
    // extraction would also swallow pixel bytes that happen to look like whitespace.
    in.get();
    // A header that failed to parse leaves the magic empty or the maximum at 0, so it is rejected
    // here too. The size check below then makes sure that every pixel of the declared size is
    // present.
    if (magic != "P6" || maxValue != 255) {
        return std::nullopt;
    }
    raster.pixels = bytes.substr(static_cast<std::size_t>(in.tellg()));
    if (raster.pixels.size() < static_cast<std::size_t>(raster.width) * raster.height * 3) {
        return std::nullopt;
    }
    return raster;
}

// Allows 40 levels of difference per channel for rounding and edge smoothing: 215 still passes for
// 255, 214 does not.
bool Near(const std::array<int, 3>& pixel, const std::array<int, 3>& expected) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(pixel[i] - expected[i]) > 40) {
            return false;
        }
    }
    return true;
}

TEST_F(LayoutPdfExport, ViewsPaintWhiteInsideTheirClipAndNothingOutside) {
    if (!testsupport::HasTool("pdftoppm")) {
        GTEST_SKIP() << "pdftoppm is not installed";
    }
    // A black image under the whole page; the view above it fills the lower
    // half of its world red far beyond its frame.
    const CommandBuffer plan =
        CommandBufferBuilder().Rectangle(-100, -100, 200, 100, {{1, 0, 0, 1}, 0.0f}, CanvasColor{1, 0, 0, 1}).Buffer();
    const fs::path pdf = dir.path() / "clip.pdf";
    // The image at z -1 is slightly larger than the page, 596 by 842, so no white rim remains.
    // White pixels inside the frame can then only come from the view's own background.
    const PdfExportResult result = Export({ViewRecord({100, 100, 200, 100}, 0, plan)}, {}, {}, {},
                                          {ImageRecord({0, 0, 596, 842}, 2, 2, 0x00, -1)}, pdf);
    ASSERT_TRUE(result.ok) << result.message;
    const std::optional<Raster> page = Rasterise(pdf, dir.path() / "clip");
    ASSERT_TRUE(page);
    // The frame covers x 100 to 300 and rows 100 to 200, with world y 0 in the middle at row 150.
    // Rows 120 are above it and white, rows 180 and 190 below it and red.
    const std::array<int, 3> white{255, 255, 255}, red{255, 0, 0}, black{0, 0, 0};
    EXPECT_TRUE(Near(page->At(200, 120), white)) << ::testing::PrintToString(page->At(200, 120));
    EXPECT_TRUE(Near(page->At(110, 120), white));
    EXPECT_TRUE(Near(page->At(200, 180), red)) << ::testing::PrintToString(page->At(200, 180));
    EXPECT_TRUE(Near(page->At(110, 190), red));
    // One point on each side of the frame: left, right, below and above. Red here would mean that
    // the clip was lost, white that the background was painted too far.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{50, 180}, {350, 180}, {200, 250}, {200, 60}}) {
        EXPECT_TRUE(Near(page->At(x, y), black)) << x << "," << y << ": " << ::testing::PrintToString(page->At(x, y));
    }
}

TEST_F(LayoutPdfExport, LegendOutlineSymbolsPrintInTheirColour) {
    if (!testsupport::HasTool("pdftoppm")) {
        GTEST_SKIP() << "pdftoppm is not installed";
    }
    const std::string gdtf = (dir.path() / "Spot.gdtf").string();
    // The drawing is filled with grey and exists for the bottom view alone. Red pixels in the
    // output therefore prove that the row's colour replaced the one in the drawing.
    ASSERT_TRUE(gdtftest::WriteZip(
        gdtf,
        {{"description.xml", gdtftest::GdtfDescription("Name=\"Spot\"", R"(<Models><Model Name="Body"/></Models>)")},
         {"models/svg_bottom/Body.svg",
          R"(<svg viewBox="0 0 100 100"><polygon points="0,0 100,0 100,100 0,100" fill="#ccc"/></svg>)"}}));
    LayoutLegendExportData legend = LegendRecord({40, 50, 300, 120}, 0, "Spot");
    legend.rows[0].modelKey = gdtf;
    legend.rows[0].colorHex = "#FF0000";
    legend.rows[0].showFrontSymbol = false;
    // The throwaway legends supply two more rows, which settle the row height used for the pixel
    // positions below. They have no model key and no colour.
    legend.rows.push_back(LegendRecord({}, 0, "Par").rows[0]);
    legend.rows.push_back(LegendRecord({}, 0, "Wash").rows[0]);
    const fs::path pdf = dir.path() / "red.pdf";
    const PdfExportResult result = Export({}, {legend}, {}, {}, {}, pdf);
    ASSERT_TRUE(result.ok) << result.message;
    const std::optional<Raster> page = Rasterise(pdf, dir.path() / "red");
    ASSERT_TRUE(page);
    // Three rows 29.5 high: the symbol is 17.92 points square, in the first
    // row (page rows 82 to 111) of the 18-point column right of the 2-point
    // pad.
    std::size_t redPixels = 0;
    // The window is a little larger than the symbol. A full square of 17.92 points has about 321
    // pixels, so the limit of 200 tolerates blurred edges but not a mere outline; the last check
    // probes the centre.
    for (int y = 80; y < 115; ++y) {
        for (int x = 40; x < 64; ++x) {
            redPixels += Near(page->At(x, y), {255, 0, 0}) ? 1 : 0;
        }
    }
    EXPECT_GT(redPixels, 200u);
    EXPECT_TRUE(Near(page->At(51, 96), {255, 0, 0})) << ::testing::PrintToString(page->At(51, 96));
}

TEST_F(LayoutPdfExport, EventTableLabelsWithAnEmbeddedFont) {
    LayoutEventTableExportData table;
    table.frame = {40, 600, 300, 140};
    table.texts = {"Arena", "Town", "Today", "Main", "3", "Crew", "crew@example.org"};
    const fs::path pdf = dir.path() / "event.pdf";
    // Bypasses the fixture's Export to pass real font candidates. If none of them is installed the
    // file has no embedded TrueType program, and the measurements below, which assume one, are
    // skipped.
    const PdfExportResult result = ExportLayoutToPdf(viewer2d::LayoutPdfPage{{}, {}, {table}, {}, {}}, PortraitA4(),
                                                     pdf, BuiltInPdfFontCandidates(), log.logger());
    ASSERT_TRUE(result.ok) << result.message;
    const std::string raw = testsupport::ReadFileBytes(pdf);
    if (!Has(raw, "/FontFile2")) {
        GTEST_SKIP() << "no TrueType font of the built-in list is installed";
    }
    const fs::path html = dir.path() / "event.html";
    CORVALUME_RUN_TOOL_OR_SKIP(bbox, "pdftotext", "-bbox " + ShellQuote(pdf.string()), html);
    ASSERT_EQ(bbox.exitCode, 0) << bbox.output;
    const std::string page = testsupport::ReadFileBytes(html);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(page, match,
                                  std::regex("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                                             "yMax=\"([0-9.]+)\">Venue:</word>")))
        << page;
    // The label starts 6 points inside the frame's left edge at 40.
    EXPECT_NEAR(std::stod(match[1]), 46.0, 0.5);
    // pdftotext measures down from the top; the box reaches from the
    // ascender (1854 of 2048 units in Liberation Sans) to the descender
    // (434) around the baseline.
    const double yMin = std::stod(match[2]);
    const double yMax = std::stod(match[4]);
    const double baseline = yMin + (yMax - yMin) * 1854.0 / (1854.0 + 434.0);
    // The difference turns the baseline into a height above the page bottom. The expected 222.958
    // lies about 18.9 points below the frame's top edge, which is 600 from the top of the page.
    EXPECT_NEAR(kA4Long - baseline, 222.958, 0.5) << yMin << " " << yMax;
    EXPECT_TRUE(Has(page, ">Location:</word>"));
    EXPECT_TRUE(Has(page, ">Arena</word>"));
}

// The lines of a tool's output that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Only position 0 is tried, so a match further along the line does not count. An empty
        // prefix matches every line, which a later test uses to split a whole listing.
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Characters beyond WinAnsi print as themselves: the text comes back from
// the file unchanged, every font is an embedded subset, and the file names
// its title and creator.
TEST_F(LayoutPdfExport, TextBeyondWinAnsiComesBackUnchanged) {
    // The literal is split after some escapes because a hex escape takes in all the hex digits
    // that follow it: a "d" or "a" written directly behind one would become part of the number.
    const std::string text = "\xC5\x81\xC3\xB3"
                             "d\xC5\xBA \xC4\x8C"
                             "apek \xE2\x86\x92 \xE2\x89\xA5 \xCE\xA9 "
                             "\xE6\x97\xA5\xE6\x9C\xAC";
    // The box is widened and moved left so the text fits on one line; a wrapped text would not be
    // found as one piece below. The bold copy sits 100 points lower, clear of this one.
    LayoutTextExportData record = TextRecord(text);
    record.x = 40;
    record.width = 400;
    LayoutTextExportData bold = TextRecord(text);
    bold.x = 40;
    bold.y = 700;
    bold.width = 400;
    bold.lines = {{LayoutTextRun{text, 12, true}}};
    // The file name contains a space on purpose: its stem is expected as the document title, and
    // the path must be quoted for the tools.
    const fs::path pdf = dir.path() / "Unicode plot.pdf";
    const PdfExportResult result = ExportLayoutToPdf(viewer2d::LayoutPdfPage{{}, {}, {}, {record, bold}, {}},
                                                     PortraitA4(), pdf, BuiltInPdfFontCandidates(), log.logger());
    ASSERT_TRUE(result.ok) << result.message;
    if (!Has(testsupport::ReadFileBytes(pdf), "/FontFile2")) {
        GTEST_SKIP() << "no TrueType font of the built-in list is installed";
    }
    // Coverage of the last two characters depends on this one fallback font, so its presence
    // decides how much of the text is expected back.
    const bool cjkFont = fs::exists("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf");

    CORVALUME_RUN_TOOL_OR_SKIP(qpdf, "qpdf", "--check", pdf);
    EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;
    EXPECT_FALSE(Has(qpdf.output, "WARNING")) << qpdf.output;

    const fs::path txt = dir.path() / "unicode.txt";
    CORVALUME_RUN_TOOL_OR_SKIP(extracted, "pdftotext", "-enc UTF-8 " + ShellQuote(pdf.string()), txt);
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    const std::string page = testsupport::ReadFileBytes(txt);
    if (cjkFont) {
        EXPECT_EQ(CountOf(page, text), 2u) << page;
    } else {
        // The last two characters take three UTF-8 bytes each, so cutting 6 bytes removes exactly
        // those. The count stays 2, one for the regular text and one for the bold.
        EXPECT_EQ(CountOf(page, text.substr(0, text.size() - 6)), 2u) << page;
    }
    // Holds without the fallback font as well: a character that no font covers must not come out
    // as a question mark.
    EXPECT_FALSE(Has(page, "?")) << page;

    CORVALUME_RUN_TOOL_OR_SKIP(fonts, "pdffonts", "", pdf);
    ASSERT_EQ(fonts.exitCode, 0) << fonts.output;
    // name, type (two words), encoding, emb, sub, uni, object, id
    const std::regex subsetLine("^[A-Z]{6}\\+\\S+ +CID TrueType +Identity-H +yes +yes +yes +\\d+ +0$");
    // The empty prefix returns the whole listing. The size check that follows also ensures that
    // the two heading lines can be erased.
    std::vector<std::string> listed = LinesStartingWith(fonts.output, "");
    ASSERT_GE(listed.size(), 4u) << fonts.output;
    listed.erase(listed.begin(), listed.begin() + 2);  // the header and the rule
    for (const std::string& line : listed) {
        EXPECT_TRUE(std::regex_match(line, subsetLine)) << line;
    }
    // Regular and bold, and a fallback face for the characters they lack.
    // Each also as the copy whose glyphs are no characters.
    EXPECT_EQ(CountOf(fonts.output, "+CorvalumeSans "), 2u) << fonts.output;
    // The blank behind the name is needed, as it keeps the regular face's pattern from matching
    // the bold one too.
    EXPECT_EQ(CountOf(fonts.output, "+CorvalumeSansBold "), 2u) << fonts.output;
    if (cjkFont) {
        EXPECT_TRUE(Has(fonts.output, "+DroidSansFallback")) << fonts.output;
    }

    CORVALUME_RUN_TOOL_OR_SKIP(info, "pdfinfo", "", pdf);
    ASSERT_EQ(info.exitCode, 0) << info.output;
    // Comparing with a one-element list checks the text and also that the line occurs once. The
    // padding is part of pdfinfo's output. The creation date varies from run to run, so just its
    // presence is tested.
    EXPECT_EQ(LinesStartingWith(info.output, "Title:"), std::vector<std::string>{"Title:           Unicode plot"});
    EXPECT_EQ(LinesStartingWith(info.output, "Creator:"), std::vector<std::string>{"Creator:         Corvalume"});
    ASSERT_EQ(LinesStartingWith(info.output, "CreationDate:").size(), 1u) << info.output;
    EXPECT_LT(fs::file_size(pdf), 60u * 1024) << "subsets, not whole fonts";
}

}  // namespace
