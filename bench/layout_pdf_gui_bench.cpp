// A layout page through ExportLayoutToPdf: three captured views of
// basic_festival's plan, two legends of eight rows, an event table and a
// 2000 x 2000-pixel image, against a bare baseline that writes the same
// operators, image bytes and forms raw (one string each, each deflated once
// with compress2, one file write). The export should stay within 1.5x the
// baseline.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <wx/frame.h>

#include "bench_gui_main.h"
#include "bench_pdf_baseline.h"
#include "bench_plan_capture.h"
#include "viewer2d/pdf/layout_pdf_export.h"

namespace {

// Both benchmarks write the same page, which is built on first use and kept for the whole run, so
// the capture is not part of either time. The start hook in main creates the host frame that the
// capture needs, and the page must not be asked for before that. If the capture fails, the page
// stays empty and both benchmarks skip with an error. The end hook empties the page first and
// destroys the frame after it.
wxFrame* gHost = nullptr;

struct Page {
    std::vector<LayoutViewExportData> views;
    std::vector<LayoutLegendExportData> legends;
    std::vector<LayoutEventTableExportData> tables;
    std::vector<LayoutTextExportData> texts;
    std::vector<LayoutImageExportData> images;
    // Set last, once everything above is filled; false means that the capture failed and the
    // vectors are empty.
    bool ok = false;
};

// Returns a changeable reference because the end hook in main replaces the page with an empty one.
Page& FestivalPage() {
    static Page page = [] {
        Page p;
        const bench::PlanCapture capture = bench::CaptureFestivalPlan(gHost);
        if (!capture.ok) {
            return p;
        }
        // One wide view above two narrow ones: 305 + 270 ends at 575, the same right edge as 20 +
        // 555.
        const LayoutExportFrame frames[3] = {{20, 20, 555, 300}, {20, 340, 270, 200}, {305, 340, 270, 200}};
        for (int i = 0; i < 3; ++i) {
            LayoutViewExportData view;
            view.commands = capture.buffer;
            view.view = capture.view;
            view.frame = frames[i];
            view.zIndex = i;
            view.drawFrame = true;
            view.symbols = capture.symbols;
            p.views.push_back(std::move(view));
        }
        std::vector<std::string> keys;
        if (capture.symbols) {
            // Several symbols can share a model key, so the set lets each key into the list once,
            // at its first appearance in the map.
            std::set<std::string> seen;
            for (const auto& [id, definition] : *capture.symbols) {
                if (seen.insert(definition.key.modelKey).second) {
                    keys.push_back(definition.key.modelKey);
                }
            }
        }
        for (int l = 0; l < 2; ++l) {
            LayoutLegendExportData legend;
            // The second legend starts at 20 + 285 = 305, in line with the right-hand view. Both
            // end at 560 + 160 = 720, above the table and the image at 730.
            legend.frame = {20 + l * 285, 560, 270, 160};
            legend.showChannelColumn = true;
            legend.symbols = capture.symbols;
            for (int r = 0; r < 8; ++r) {
                LegendRow row;
                row.typeName = row.displayName = "Fixture type " + std::to_string(r);
                row.count = 10 + r;
                row.channelCount = 16 + r;
                // The rows go round the captured keys: with three keys, rows 0 to 7 take keys 0,
                // 1, 2, 0, 1, 2, 0, 1. The test for an empty list also keeps the remainder from
                // dividing by zero.
                row.modelKey = keys.empty() ? "" : keys[static_cast<std::size_t>(r) % keys.size()];
                legend.rows.push_back(row);
            }
            p.legends.push_back(std::move(legend));
        }
        LayoutEventTableExportData table;
        table.frame = {20, 730, 270, 100};
        table.texts = {"Festival grounds", "Main field",      "2026-12-27", "Main stage", "3",
                       "Lighting",         "crew@example.org"};
        p.tables.push_back(table);
        LayoutImageExportData image;
        image.frame = {305, 730, 100, 100};
        image.pixelWidth = image.pixelHeight = 2000;
        image.rgb.resize(2000u * 2000u * 3u);
        for (std::size_t i = 0; i < image.rgb.size(); ++i) {
            // A grey ramp from left to right: i / 3 is the pixel and its remainder by 2000 the
            // column, so the three bytes of a pixel are equal. Column 0 gives 0, column 1000 gives
            // 127 and column 1999 gives 255.
            image.rgb[i] = static_cast<std::uint8_t>((i / 3) % 2000 * 255 / 1999);
        }
        p.images.push_back(std::move(image));
        p.ok = true;
        return p;
    }();
    return page;
}

PdfExportOptions Options() {
    PdfExportOptions options;
    // A4 in points: 210 mm and 297 mm, divided by 25.4 and multiplied by 72.
    options.pageWidth = 595.2755905512;
    options.pageHeight = 841.8897637795;
    return options;
}

void BM_BareLayoutPage(benchmark::State& state) {
    Page& page = FestivalPage();
    if (!page.ok) {
        state.SkipWithError("festival capture not available");
        return;
    }
    const auto path = bench::PdfOutputPath("bench-layout-bare");
    for (auto _ : state) {
        // The strings start empty in each pass, so their growth counts towards the baseline's
        // time.
        std::string content;
        for (const LayoutViewExportData& view : page.views) {
            bench::BareOperators(content, view.commands, 12.0);
        }
        for (const LayoutLegendExportData& legend : page.legends) {
            for (const LegendRow& row : legend.rows) {
                // Each row writes its name twice, as two text blocks; two legends of eight rows
                // make 32 blocks.
                for (const std::string* text : {&row.displayName, &row.displayName}) {
                    content += "BT\n/F1 9.000 Tf\n";
                    bench::PutPoint(content, 10, 20, 1.0, " Td\n(");
                    content += *text;
                    content += ") Tj\nET\n";
                }
            }
        }
        for (const std::string& text : page.tables[0].texts) {
            content += "BT\n/F2 9.000 Tf\n10.000 20.000 Td\n(";
            content += text;
            content += ") Tj\nET\n";
        }
        std::string forms;
        // The forms are added once per view, so a symbol set that the three views share is written
        // three times into this string.
        for (const LayoutViewExportData& view : page.views) {
            if (view.symbols) {
                for (const auto& [id, definition] : *view.symbols) {
                    bench::BareOperators(forms, definition.buffer, 1.0);
                }
            }
        }
        const std::vector<std::uint8_t>& rgb = page.images[0].rgb;
        // Three separate deflate streams joined end to end, with no PDF objects around them. The
        // view over the pixels avoids a copy of the 12,000,000 bytes before compression.
        const std::string file =
            bench::Deflate(content) + bench::Deflate(forms) +
            bench::Deflate(std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size()));
        bench::WriteOnce(path, file);
        benchmark::DoNotOptimize(file.data());
        // The input does not change between passes, so overwriting these counters leaves the same
        // sizes.
        state.counters["bytes"] = static_cast<double>(file.size());
        state.counters["content"] = static_cast<double>(content.size());
        state.counters["forms"] = static_cast<double>(forms.size());
    }
    state.counters["commands"] = static_cast<double>(page.views[0].commands.commands.size());
    state.counters["symbols"] = page.views[0].symbols ? static_cast<double>(page.views[0].symbols->size()) : 0.0;
    std::filesystem::remove(path);
}
BENCHMARK(BM_BareLayoutPage)->Unit(benchmark::kMillisecond);

void BM_ExportLayoutToPdf(benchmark::State& state) {
    Page& page = FestivalPage();
    if (!page.ok) {
        state.SkipWithError("festival capture not available");
        return;
    }
    const auto path = bench::PdfOutputPath("bench-layout-export");
    const PdfExportOptions options = Options();
    const viewer2d::LayoutPdfPage records{page.views, page.legends, page.tables, page.texts, page.images};
    for (auto _ : state) {
        const PdfExportResult result = ExportLayoutToPdf(records, options, path);
        if (!result.ok) {
            // The benchmark library expects the loop to be left after an error is reported.
            state.SkipWithError(result.message.c_str());
            break;
        }
    }
    // With the error code, a missing file after a failed export does not throw here.
    std::error_code ec;
    state.counters["pdf_bytes"] = static_cast<double>(std::filesystem::file_size(path, ec));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ExportLayoutToPdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunGuiBenchmarks(
        argc, argv, [] { gHost = new wxFrame(nullptr, wxID_ANY, "layout pdf bench"); },
        [] {
            // The assignment frees the captured buffers and this page's hold on the symbols while
            // the host frame still exists.
            FestivalPage() = Page{};
            if (gHost) {
                gHost->Destroy();
                gHost = nullptr;
            }
        });
}
