// Tracing the four pictures of a symbol capture (1200 x 1200) when the
// silhouette holds 2,000 one-pixel holes and 2,000 short dark strokes,
// against the same pictures with the bare silhouette. The holes make 2,000
// nested rings and the strokes 2,000 skeleton lines checked against the
// contours, so the gap between the two shows whether ring nesting and the
// contour merge stay close to linear.
//
// The foreground gap filling is off in both runs: with the capture's gap of
// one pixel it would close every one-pixel hole before the contours are
// traced.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/symbols/symbol_tracer.h"

namespace {

constexpr int kSize = 1200;
constexpr int kMarks = 2000;

void Put(SymbolCaptureImage& image, int x, int y, std::uint8_t v) {
    const std::size_t at = (static_cast<std::size_t>(y) * kSize + x) * 4;
    image.pixels[at] = image.pixels[at + 1] = image.pixels[at + 2] = v;
    image.pixels[at + 3] = 255;
}

// A grey block with a white margin; with marks, holes and strokes on a grid
// inside it.
SymbolCaptureImage Picture(SymbolViewSlot slot, bool marks) {
    SymbolCaptureImage image;
    image.view = slot;
    image.width = kSize;
    image.height = kSize;
    image.pixels.assign(static_cast<std::size_t>(kSize) * kSize * 4, 255);
    for (int y = 100; y < kSize - 100; ++y) {
        for (int x = 100; x < kSize - 100; ++x) {
            Put(image, x, y, 160);
        }
    }
    if (!marks) {
        return image;
    }
    // 45 x 45 cells of 22 pixels: a hole at each cell's corner, a short
    // diagonal stroke in its middle, 2,000 of each.
    int holes = 0;
    int strokes = 0;
    for (int cy = 0; cy < 45; ++cy) {
        for (int cx = 0; cx < 45; ++cx) {
            const int x = 110 + cx * 22;
            const int y = 110 + cy * 22;
            if (holes < kMarks) {
                Put(image, x, y, 255);
                ++holes;
            }
            if (strokes < kMarks) {
                for (int i = 0; i < 8; ++i) {
                    Put(image, x + 6 + i, y + 6 + i / 2, 0);
                }
                ++strokes;
            }
        }
    }
    return image;
}

std::vector<SymbolCaptureImage> Capture(bool marks) {
    return {Picture(SymbolViewSlot::Front, marks), Picture(SymbolViewSlot::Top, marks),
            Picture(SymbolViewSlot::Bottom, marks), Picture(SymbolViewSlot::Left, marks)};
}

SymbolTraceOptions Options() {
    SymbolTraceOptions options;
    options.foregroundGapFill = 0;
    return options;
}

void Trace(benchmark::State& state, bool marks) {
    const std::vector<SymbolCaptureImage> images = Capture(marks);
    const SymbolTraceOptions options = Options();
    std::size_t holes = 0;
    std::size_t lines = 0;
    for (auto _ : state) {
        const std::vector<TracedSymbolView> views = TraceCaptureToOutlines(images, options);
        benchmark::DoNotOptimize(views.data());
        holes = 0;
        lines = 0;
        for (const TracedSymbolView& view : views) {
            for (const TracedPolygon& polygon : view.polygons) {
                holes += polygon.holes.size();
            }
            lines += view.polylines.size();
        }
    }
    state.counters["holes"] = static_cast<double>(holes);
    state.counters["polylines"] = static_cast<double>(lines);
}

void BM_TraceBareSilhouette(benchmark::State& state) { Trace(state, false); }
BENCHMARK(BM_TraceBareSilhouette)->Unit(benchmark::kMillisecond);

void BM_TraceWithHolesAndStrokes(benchmark::State& state) { Trace(state, true); }
BENCHMARK(BM_TraceWithHolesAndStrokes)->Unit(benchmark::kMillisecond);

}  // namespace
