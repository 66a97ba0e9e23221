// The legend element's image of 20 rows at 1000 x 1400 pixels (scale 2),
// each row with a captured plan symbol (a filled rectangle), its count, its
// name and its channel count, next to the bare baseline of drawing the same
// texts and rectangles with a graphics context on a bitmap of that size and
// turning it into an image. The legend should stay within 1.5x the
// baseline. Runs under an X server (xvfb-run).

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/bitmap.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>

#include "bench_gui_main.h"
#include "gui/layouts/layout_element_legend.h"

namespace {

// Both benchmarks draw the same generated rows, so their times differ by the drawing path and not
// by the texts. Rows and symbols are joined by the model key: row i asks for "model" plus i, and
// Symbols defines a shape under exactly that key. This input and the baseline's fonts are made
// before the timed loop. Each pass then starts from a new image and ends by handing its pixel data
// to DoNotOptimize.
constexpr int kRows = 20;
constexpr int kWidth = 1000;
constexpr int kHeight = 1400;
constexpr double kScale = 2.0;

std::vector<LegendRow> Rows() {
    std::vector<LegendRow> rows;
    for (int i = 0; i < kRows; ++i) {
        LegendRow row;
        row.typeName = "Fixture type " + std::to_string(i + 1);
        row.displayName = row.typeName;
        row.count = 3 + i;
        row.channelCount = 12 + i;
        row.modelKey = "model" + std::to_string(i);
        rows.push_back(row);
    }
    return rows;
}

SymbolSnapshot Symbols() {
    auto definitions = std::make_shared<std::unordered_map<std::uint32_t, SymbolDefinition>>();
    for (int i = 0; i < kRows; ++i) {
        SymbolDefinition definition;
        definition.id = static_cast<std::uint32_t>(i + 1);
        definition.key = {"model" + std::to_string(i), SymbolViewKind::Bottom, 1};
        definition.bounds = {-0.3f, -0.2f, 0.3f, 0.2f};
        // The rectangle fills the bounds exactly: from -0.3 with width 0.6 to 0.3, and from -0.2
        // with height 0.4 to 0.2.
        definition.buffer.commands.push_back(RectangleCommand{
            -0.3f, -0.2f, 0.6f, 0.4f, CanvasStroke{{0, 0, 0, 1}, 1.0f}, CanvasColor{0.2f, 0.4f, 0.9f, 1.0f}, true});
        definitions->emplace(definition.id, definition);
    }
    return definitions;
}

void BM_LegendImage20Rows(benchmark::State& state) {
    const std::vector<LegendRow> rows = Rows();
    const SymbolSnapshot symbols = Symbols();
    for (auto _ : state) {
        // The pixel size is the logical size times the scale: 500 x 700 at 2.0 gives 1000 x 1400.
        const wxImage image = RenderLegendImage(kWidth, kHeight, kWidth / 2, kHeight / 2, kScale, rows, symbols, true);
        benchmark::DoNotOptimize(image.GetData());
    }
}
BENCHMARK(BM_LegendImage20Rows)->Unit(benchmark::kMillisecond);

void BM_BareTextsAndRectangles(benchmark::State& state) {
    const std::vector<LegendRow> rows = Rows();
    const wxFont normal = MakeLayoutFont(13, 400);
    const wxFont bold = MakeLayoutFont(13, 700);
    // One share goes to the header line and one to each row: 1400 / 21 gives 66 pixels. The last
    // row's top is then 66 + 4 + 19 * 66 = 1324 and its rectangle ends at 1368, inside the bitmap.
    const int pitch = kHeight / (kRows + 1);
    for (auto _ : state) {
        wxBitmap bitmap(kWidth, kHeight, 32);
        wxMemoryDC memory(bitmap);
        {
            // The inner scope destroys this context before the bitmap is deselected, so that
            // pending drawing reaches the bitmap.
            wxGCDC dc(memory);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            dc.SetFont(bold);
            dc.DrawText("Count", 80, 4);
            dc.DrawText("Type", 160, 4);
            dc.DrawText("Ch", 940, 4);
            dc.SetPen(wxPen(wxColour(200, 200, 200), 1));
            dc.DrawLine(0, pitch, kWidth, pitch);
            dc.SetFont(normal);
            wxGraphicsContext* graphics = dc.GetGraphicsContext();
            for (int i = 0; i < kRows; ++i) {
                const int top = pitch + 4 + i * pitch;
                graphics->SetPen(wxPen(*wxBLACK, 2));
                // The fill colour of the symbols in bytes: 0.2, 0.4 and 0.9 times 255, cut to
                // whole numbers.
                graphics->SetBrush(wxBrush(wxColour(51, 102, 229)));
                graphics->DrawRectangle(10, top + 10, 50, 34);
                dc.DrawText(std::to_string(rows[i].count), 80, top + 20);
                dc.DrawText(wxString::FromUTF8(rows[i].displayName), 160, top + 20);
                dc.DrawText(std::to_string(*rows[i].channelCount), 940, top + 20);
            }
        }
        // The bitmap must leave the memory DC before its pixels are read.
        memory.SelectObject(wxNullBitmap);
        wxImage image = bitmap.ConvertToImage();
        if (image.HasAlpha())
            image.ClearAlpha();
        benchmark::DoNotOptimize(image.GetData());
    }
}
BENCHMARK(BM_BareTextsAndRectangles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunGuiBenchmarks(argc, argv); }
