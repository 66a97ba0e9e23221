// The default layout of an imported show (the demo show, the festival): its
// legend as the page canvas shows it and as the layout print writes it. Both are laid out by the same box layout,
// so they show the same rows, texts and symbol cells at the same places of
// the frame; their pixels (the canvas image and the printed page drawn by
// an independent renderer) match within a small bound.
#include "main_window_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <wx/image.h>

#include "core/base/logger.h"
#include "core/layouts/layout_collection.h"
#include "gui/layouts/layout_element_legend.h"
#include "gui/layouts/layout_legend_capture.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/mainwindow/mainwindow_print.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "pdf_check_tools.h"
#include "test_support.h"
#include "viewer2d/legend/legend_items.h"
#include "viewer2d/pdf/layout_pdf_blocks.h"
#include "viewer2d/pdf/pdf_fonts.h"
#include "viewer2d/pdf/print_jobs.h"

namespace {

namespace fs = std::filesystem;

struct Show {
    const char* file;
};

// Grey levels of an image, row by row.
struct Grey {
    int width = 0;
    int height = 0;
    std::vector<int> levels;
    int At(int x, int y) const { return levels[static_cast<std::size_t>(y) * width + x]; }
};

Grey GreyOf(const wxImage& image) {
    Grey grey;
    grey.width = image.GetWidth();
    grey.height = image.GetHeight();
    grey.levels.reserve(static_cast<std::size_t>(grey.width) * grey.height);
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x)
            grey.levels.push_back((image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / 3);
    return grey;
}

// A binary PPM as pdftoppm writes it.
std::optional<Grey> ReadPpm(const fs::path& file) {
    const std::string bytes = testsupport::ReadFileBytes(file);
    std::istringstream in(bytes);
    std::string magic;
    Grey grey;
    int maxValue = 0;
    in >> magic >> grey.width >> grey.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255 || grey.width < 1 || grey.height < 1) {
        return std::nullopt;
    }
    const std::size_t start = static_cast<std::size_t>(in.tellg());
    const std::size_t count = static_cast<std::size_t>(grey.width) * grey.height;
    if (bytes.size() < start + 3 * count) {
        return std::nullopt;
    }
    grey.levels.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + start + 3 * i);
        grey.levels.push_back((p[0] + p[1] + p[2]) / 3);
    }
    return grey;
}

// The mean darkness (0 white .. 255 black) of each `block` x `block` cell.
std::vector<double> BlockDarkness(const Grey& grey, int block, int columns, int rows) {
    std::vector<double> cells;
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < columns; ++bx) {
            double sum = 0.0;
            int n = 0;
            for (int y = by * block; y < std::min(grey.height, (by + 1) * block); ++y)
                for (int x = bx * block; x < std::min(grey.width, (bx + 1) * block); ++x) {
                    sum += 255 - grey.At(x, y);
                    ++n;
                }
            cells.push_back(n > 0 ? sum / n : 0.0);
        }
    return cells;
}

// The texts of a box list in drawing order; a name broken over two lines
// counts as one text.
std::vector<std::string> TextsOf(const layouts::LayoutBoxList& list) {
    std::vector<std::string> texts;
    double lastTextX = -1.0;
    double lastTextTop = -1.0;
    for (const layouts::LayoutBox& box : list.boxes) {
        if (box.kind != layouts::LayoutBoxKind::Text) {
            continue;
        }
        if (!texts.empty() && box.x == lastTextX && box.y > lastTextTop && box.y - lastTextTop < box.height * 1.5) {
            texts.back() += " " + box.text;
        } else {
            texts.push_back(box.text);
        }
        lastTextX = box.x;
        lastTextTop = box.y;
    }
    return texts;
}

struct Cell {
    int row, column;
    bool outline;
    bool operator==(const Cell&) const = default;
};

std::vector<Cell> CellsOf(const layouts::LayoutBoxList& list) {
    std::vector<Cell> cells;
    for (const layouts::LayoutBox& box : list.boxes) {
        if (box.kind == layouts::LayoutBoxKind::Symbol) {
            cells.push_back({box.row, box.column, box.outline});
        }
    }
    return cells;
}

class LegendMatch : public mwtest::RealProjectIoFixture, public ::testing::WithParamInterface<Show> {
protected:
    void TearDown() override {
        print_hooks::SetLayoutExporter({});
        if (!saved_.empty()) {
            layouts::LayoutCollection::Instance().SetLayouts(saved_);
        }
        mwtest::RealProjectIoFixture::TearDown();
    }

    // The show imported, the default layout it comes with shown; false when
    // the import or the layouts fail.
    bool Open(const fs::path& show) {
        saved_ = layouts::LayoutCollection::Instance().GetLayouts();
        files.Answer(show.string());
        Command(cmd::ImportMvr);
        if (config.GetScene().fixtures.empty() || layouts::LayoutCollection::Instance().GetLayouts().empty()) {
            return false;
        }
        // The types' plan symbols follow the import in turns of their own:
        // both legends show the symbols once they are all made.
        if (!WaitForSymbolRun()) {
            return false;
        }
        layout = layouts::LayoutCollection::Instance().GetLayouts().front();
        frame->OnLayoutSelected(layout.name);
        shelltest::Pump(10);
        return !layout.legendViews.empty();
    }

    // Prints the shown layout uncompressed to `pdf`, keeping the job's
    // legend record and options.
    bool Print(const fs::path& pdf) {
        print_hooks::SetLayoutExporter([this](LayoutPrintJob& job) {
            job.options.compress = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!job.page.legends.empty()) {
                    printedLegend = job.page.legends.front();
                }
                printedViews = job.page.views;
                printOptions = job.options;
            }
            return RunLayoutPrintJob(std::move(job));
        });
        dialogs.shown.clear();
        files.Answer(pdf.string());
        Command(cmd::PrintLayout);
        if (!shelltest::PumpUntil([&] { return !dialogs.shown.empty(); }, 60000)) {
            return false;
        }
        shelltest::PumpUntil([&] { return !frame->GetPrintJobs().HasRunningJobs(); }, 60000);
        return dialogs.shown.back().message == "Layout saved to " + pdf.string();
    }

    layouts::LayoutDefinition layout;
    std::optional<LayoutLegendExportData> printedLegend;
    std::vector<LayoutViewExportData> printedViews;
    PdfExportOptions printOptions;

private:
    std::vector<layouts::LayoutDefinition> saved_;
    std::mutex mutex_;
};

TEST_P(LegendMatch, TheCanvasLegendAndThePrintedLegendAgreeBoxByBoxAndPixelByPixel) {
    CORVALUME_CORPUS_FILE_OR_SKIP(show, GetParam().file);
    ASSERT_TRUE(Open(show));
    const layouts::LayoutLegendDefinition& legend = layout.legendViews.front();
    const std::vector<LegendRow> rows =
        viewer2d::OrderLegendRows(viewer2d::BuildSharedLayoutLegendItems(config.GetScene()), &legend.itemSettings);
    ASSERT_GE(rows.size(), 2u);
    Viewer2DPanel* panel = frame->GetViewer2DOffscreenRenderer()->GetViewer();
    ASSERT_NE(panel, nullptr);
    const SymbolSnapshot symbols = CaptureLegendSymbolSnapshotWithAllLayers(panel, config, true);

    testsupport::TempDir dir;
    const fs::path pdf = dir.path() / "festival.pdf";
    ASSERT_TRUE(Print(pdf));
    ASSERT_TRUE(printedLegend);
    // The print writes the legend's rows in the canvas's order.
    ASSERT_EQ(printedLegend->rows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(printedLegend->rows[i].displayName, rows[i].displayName);
    }

    // The print's box list, measured with the fonts the export embeds.
    PdfObjectList objects;
    PdfFontPair fonts = SetUpPdfFonts(objects, DefaultPdfFontCandidates(), Logger::Instance());
    std::string content;
    LayoutPdfBlockContext context;
    context.pageHeight = printOptions.pageHeight;
    context.content = &content;
    context.precision = 3;
    context.blockScale = std::max((printOptions.scaleX + printOptions.scaleY) * 0.5, 0.1);
    context.regular = &fonts.regular;
    context.bold = &fonts.bold;
    PdfOutlineSymbolCache outlines;
    context.outlines = &outlines;
    const viewer2d::LegendBlockBoxes printed = viewer2d::LayoutLegendBlock(context, *printedLegend);
    const layouts::LayoutBoxList& print = printed.boxes.list;

    const double frameWidth = legend.frame.width;
    const double frameHeight = legend.frame.height;
    // Print points per layout point, across and down.
    const double sx = printOptions.scaleX;
    const double sy = printOptions.scaleY;
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const int width = static_cast<int>(std::lround(frameWidth * scale));
        const int height = static_cast<int>(std::lround(frameHeight * scale));
        const layouts::LegendBoxes shown = gui::LegendImageBoxes(width, height, legend.frame.width, legend.frame.height,
                                                                 scale, rows, symbols, legend.showChannelColumn);
        const layouts::LayoutBoxList& screen = shown.list;

        // The same rows, texts (every name on the same lines) and cells.
        EXPECT_EQ(shown.measures.rowsDrawn, printed.boxes.measures.rowsDrawn);
        EXPECT_EQ(TextsOf(screen), TextsOf(print));
        EXPECT_EQ(CellsOf(screen), CellsOf(print));
        ASSERT_EQ(screen.boxes.size(), print.boxes.size());

        // Every box at the same place of the frame: lefts and tops within
        // 3 layout points, symbol extents within 25 % (the print's fonts and
        // symbols are 1.45 times the rule, the screen's whole pixels of point
        // sizes, so the print's columns and second lines sit a little
        // further).
        for (std::size_t i = 0; i < screen.boxes.size(); ++i) {
            const layouts::LayoutBox& a = screen.boxes[i];
            const layouts::LayoutBox& b = print.boxes[i];
            SCOPED_TRACE("box " + std::to_string(i) + " " + a.text);
            ASSERT_EQ(a.kind, b.kind);
            EXPECT_EQ(a.text, b.text);
            EXPECT_NEAR(a.x / scale, b.x / sx, 3.0);
            if (a.kind == layouts::LayoutBoxKind::Symbol) {
                EXPECT_NEAR(a.y / scale + a.height / scale / 2, b.y / sy + b.height / sy / 2, 3.0);
                EXPECT_NEAR(a.width / scale, b.width / sx, 0.25 * b.width / sx + 1.0);
            } else {
                EXPECT_NEAR(a.y / scale, b.y / sy, 3.0);
            }
        }
    }

    // The pixels: the canvas image against the printed page's legend frame
    // drawn at the same pixels per layout point, compared as the mean
    // darkness of 8 x 8 pixel cells.
    if (!testsupport::HasTool("pdftoppm")) {
        GTEST_SKIP() << "pdftoppm is not installed";
    }
    const double scale = 2.0;
    const int width = static_cast<int>(std::lround(frameWidth * scale));
    const int height = static_cast<int>(std::lround(frameHeight * scale));
    const wxImage image = RenderLegendImage(width, height, legend.frame.width, legend.frame.height, scale, rows,
                                            symbols, legend.showChannelColumn);
    ASSERT_TRUE(image.IsOk());
    const Grey screenGrey = GreyOf(image);
    const double dpi = 72.0 * scale / sx;
    const LayoutExportFrame& f = printedLegend->frame;
    const int x0 = static_cast<int>(std::lround(f[0] * dpi / 72.0));
    const int y0 = static_cast<int>(std::lround(f[1] * dpi / 72.0));
    std::ostringstream arguments;
    arguments << "-r " << dpi << " -x " << x0 << " -y " << y0 << " -W " << width << " -H " << height << " -singlefile "
              << testsupport::ShellQuote(pdf.string());
    const auto run = testsupport::RunTool("pdftoppm", arguments.str(), dir.path() / "legend");
    ASSERT_TRUE(run && run->exitCode == 0) << (run ? run->output : std::string());
    const std::optional<Grey> pageGrey = ReadPpm(dir.path() / "legend.ppm");
    ASSERT_TRUE(pageGrey);
    // Both images for a reader to look at, when asked for.
    if (const char* shots = std::getenv("CORVALUME_TEST_SHOTS")) {
        const std::string stem = (fs::path(shots) / fs::path(GetParam().file).stem()).string();
        image.SaveFile(wxString::FromUTF8(stem + "_legend_screen.png"), wxBITMAP_TYPE_PNG);
        wxImage page;
        if (page.LoadFile(wxString::FromUTF8((dir.path() / "legend.ppm").string()), wxBITMAP_TYPE_PNM)) {
            page.SaveFile(wxString::FromUTF8(stem + "_legend_pdf.png"), wxBITMAP_TYPE_PNG);
        }
    }
    ASSERT_EQ(pageGrey->width, width);
    ASSERT_EQ(pageGrey->height, height);

    // Every symbol cell shows ink on both: an outline's lines or a captured
    // drawing, not an empty place on one of them.
    {
        const layouts::LegendBoxes shown = gui::LegendImageBoxes(width, height, legend.frame.width, legend.frame.height,
                                                                 scale, rows, symbols, legend.showChannelColumn);
        const auto inkIn = [](const Grey& grey, double x, double y, double w, double h) {
            int ink = 0;
            for (int py = std::max(0, static_cast<int>(y)); py < std::min(grey.height, static_cast<int>(y + h) + 1);
                 ++py)
                for (int px = std::max(0, static_cast<int>(x)); px < std::min(grey.width, static_cast<int>(x + w) + 1);
                     ++px)
                    ink += grey.At(px, py) < 160 ? 1 : 0;
            return ink;
        };
        ASSERT_EQ(shown.list.boxes.size(), print.boxes.size());
        for (std::size_t i = 0; i < shown.list.boxes.size(); ++i) {
            const layouts::LayoutBox& a = shown.list.boxes[i];
            if (a.kind != layouts::LayoutBoxKind::Symbol)
                continue;
            const layouts::LayoutBox& b = print.boxes[i];
            SCOPED_TRACE(rows[static_cast<std::size_t>(a.row)].displayName + " column " + std::to_string(a.column) +
                         (a.outline ? " (outline)" : " (captured)"));
            EXPECT_GE(inkIn(screenGrey, a.x, a.y, a.width, a.height), 3) << "nothing drawn on screen";
            EXPECT_GE(inkIn(*pageGrey, b.x / sx * scale, b.y / sy * scale, b.width / sx * scale, b.height / sy * scale),
                      3)
                << "nothing drawn in print";
        }
    }

    // The frame's border of the print is left out: two pixels in.
    constexpr int kBlock = 8;
    const int columns = (width - 4) / kBlock;
    const int blockRows = (height - 4) / kBlock;
    auto inner = [](const Grey& grey) {
        Grey cut;
        cut.width = grey.width - 4;
        cut.height = grey.height - 4;
        for (int y = 2; y < grey.height - 2; ++y)
            for (int x = 2; x < grey.width - 2; ++x)
                cut.levels.push_back(grey.At(x, y));
        return cut;
    };
    const std::vector<double> a = BlockDarkness(inner(screenGrey), kBlock, columns, blockRows);
    const std::vector<double> b = BlockDarkness(inner(*pageGrey), kBlock, columns, blockRows);
    double total = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        total += std::fabs(a[i] - b[i]);
    }
    const double mean = total / static_cast<double>(a.size());
    // The share of one side's inked cells that have ink on the other side
    // in the same cell or a neighbour (the print's places lie up to 3
    // points, 6 pixels, off).
    const auto inked = [](const std::vector<double>& cells, int at) {
        return cells[static_cast<std::size_t>(at)] > 8.0;
    };
    const auto covered = [&](const std::vector<double>& from, const std::vector<double>& on) {
        int inkedCells = 0;
        int hits = 0;
        for (int y = 0; y < blockRows; ++y)
            for (int x = 0; x < columns; ++x) {
                if (!inked(from, y * columns + x))
                    continue;
                ++inkedCells;
                bool hit = false;
                for (int dy = -1; dy <= 1 && !hit; ++dy)
                    for (int dx = -1; dx <= 1 && !hit; ++dx) {
                        const int nx = x + dx;
                        const int ny = y + dy;
                        hit = nx >= 0 && ny >= 0 && nx < columns && ny < blockRows && inked(on, ny * columns + nx);
                    }
                hits += hit ? 1 : 0;
            }
        return std::make_pair(inkedCells, inkedCells > 0 ? static_cast<double>(hits) / inkedCells : 0.0);
    };
    const auto [screenInked, screenCovered] = covered(a, b);
    const auto [printInked, printCovered] = covered(b, a);
    std::printf("legend pixels: mean cell difference %.2f; inked cells %d on screen (%.3f covered), %d in print "
                "(%.3f covered)\n",
                mean, screenInked, screenCovered, printInked, printCovered);
    EXPECT_GT(screenInked, 100);
    EXPECT_LT(mean, 6.0);
    EXPECT_GE(screenCovered, 0.95);
    EXPECT_GE(printCovered, 0.85);
}

// The ids of `symbols` that `ids` reach, themselves and what they place at
// any depth.
std::set<std::uint32_t> Reached(const SymbolSnapshot& symbols, std::vector<std::uint32_t> ids) {
    std::set<std::uint32_t> reached;
    while (symbols && !ids.empty()) {
        const std::uint32_t id = ids.back();
        ids.pop_back();
        const auto found = symbols->find(id);
        if (found != symbols->end() && reached.insert(id).second) {
            const std::vector<std::uint32_t> placed = PlacedSymbolIds(found->second.buffer);
            ids.insert(ids.end(), placed.begin(), placed.end());
        }
    }
    return reached;
}

std::set<std::uint32_t> IdsOf(const SymbolSnapshot& symbols) {
    std::set<std::uint32_t> ids;
    for (const auto& [id, definition] : *symbols) {
        ids.insert(id);
    }
    return ids;
}

// The symbols of the legend's types, reached from them.
std::vector<std::uint32_t> IdsOfTypes(const SymbolSnapshot& symbols, const std::vector<std::string>& keys) {
    std::vector<std::uint32_t> ids;
    for (const auto& [id, definition] : *symbols) {
        if (std::find(keys.begin(), keys.end(), definition.key.modelKey) != keys.end()) {
            ids.push_back(id);
        }
    }
    return ids;
}

// The page and its print keep what they draw, not a copy of every symbol
// the capture panel recorded: a view the symbols its recording places (all
// of them, at any depth), a legend those of the scene's fixture types.
TEST_P(LegendMatch, ThePageAndItsPrintKeepTheSymbolsTheyDrawAndNoOthers) {
    CORVALUME_CORPUS_FILE_OR_SKIP(show, GetParam().file);
    ASSERT_TRUE(Open(show));
    ASSERT_FALSE(layout.view2dViews.empty());
    Command(cmd::LayoutModeView);
    LayoutViewerPanel* page = frame->GetLayoutViewer();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return page->IsShownOnScreen() && !page->HasPendingRenderWork(); }, 30000));
    const std::vector<std::string> keys = LegendModelKeys(viewer2d::BuildSharedLayoutLegendItems(config.GetScene()));
    ASSERT_FALSE(keys.empty());

    const auto expectKept = [&keys](const SymbolSnapshot& legend, const CommandBuffer& view,
                                    const SymbolSnapshot& viewSymbols, const char* where) {
        ASSERT_TRUE(legend) << where;
        EXPECT_FALSE(legend->empty()) << where << ": the types have their symbols";
        EXPECT_EQ(IdsOf(legend), Reached(legend, IdsOfTypes(legend, keys))) << where;
        const std::vector<std::uint32_t> placed = PlacedSymbolIds(view);
        ASSERT_FALSE(placed.empty()) << where << ": the view places symbols";
        ASSERT_TRUE(viewSymbols) << where;
        for (const std::uint32_t id : placed) {
            EXPECT_EQ(viewSymbols->count(id), 1u) << where << ": symbol " << id << " is placed but not kept";
        }
        EXPECT_EQ(IdsOf(viewSymbols), Reached(viewSymbols, placed)) << where << ": a symbol kept that nothing places";
    };
    const LayoutViewCapture* shown = page->GetViewCapture(layout.view2dViews.front().id);
    ASSERT_NE(shown, nullptr);
    expectKept(page->GetLegendSymbols(), shown->commands, shown->symbols, "page");
    // The legend drawn from what the page kept has every pixel of the legend
    // drawn from the whole capture.
    const layouts::LayoutLegendDefinition& legend = layout.legendViews.front();
    const std::vector<LegendRow> rows =
        viewer2d::OrderLegendRows(viewer2d::BuildSharedLayoutLegendItems(config.GetScene()), &legend.itemSettings);
    const SymbolSnapshot whole =
        CaptureLegendSymbolSnapshotWithAllLayers(frame->GetViewer2DOffscreenRenderer()->GetViewer(), config, true);
    const auto draw = [&](const SymbolSnapshot& symbols) {
        return RenderLegendImage(legend.frame.width * 2, legend.frame.height * 2, legend.frame.width,
                                 legend.frame.height, 2.0, rows, symbols, legend.showChannelColumn);
    };
    const wxImage fromKept = draw(page->GetLegendSymbols());
    const wxImage fromWhole = draw(whole);
    ASSERT_TRUE(fromKept.IsOk() && fromWhole.IsOk());
    ASSERT_EQ(fromKept.GetSize(), fromWhole.GetSize());
    const std::size_t bytes = static_cast<std::size_t>(fromKept.GetWidth()) * fromKept.GetHeight() * 3;
    std::size_t differing = 0;
    std::size_t inked = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        differing += fromKept.GetData()[i] != fromWhole.GetData()[i] ? 1 : 0;
        inked += fromKept.GetData()[i] < 128 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "of " << bytes << " bytes";
    EXPECT_GT(inked, 1000u) << "the legend draws its rows";

    testsupport::TempDir dir;
    ASSERT_TRUE(Print(dir.path() / "kept.pdf"));
    ASSERT_TRUE(printedLegend);
    ASSERT_FALSE(printedViews.empty());
    expectKept(printedLegend->symbols, printedViews.front().commands, printedViews.front().symbols, "print");
}

INSTANTIATE_TEST_SUITE_P(Corpus, LegendMatch,
                         ::testing::Values(Show{"open-stage__python-mvr/tests/demo_show.mvr"},
                                           Show{"BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr"}),
                         [](const ::testing::TestParamInfo<Show>& info) {
                             return testsupport::TestNameFromFileStem(info.param.file);
                         });

}  // namespace
