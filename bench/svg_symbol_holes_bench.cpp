// Reading an SVG symbol of N squares, each with a white ring inside (which
// becomes its hole), against the same document whose rings are grey (every
// ring an outline of its own, no hole to place). The gap is what placing the
// holes costs; it should stay a small share of the parse at 50,000 squares.

#include <benchmark/benchmark.h>

#include <string>

#include "core/symbols/svg_symbol_document.h"

namespace {

std::string Document(int squares, bool whiteRings) {
    std::string body = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 1000\">";
    const char* ringFill = whiteRings ? "#ffffff" : "#808080";
    int side = 1;
    while (side * side < squares)
        ++side;
    for (int i = 0; i < squares; ++i) {
        const int x = (i % side) * 10;
        const int y = (i / side) * 10;
        body += "<polygon points=\"" + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(x + 8) + "," +
                std::to_string(y) + " " + std::to_string(x + 8) + "," + std::to_string(y + 8) + " " +
                std::to_string(x) + "," + std::to_string(y + 8) + "\" fill=\"#202020\"/>";
        body += "<polygon points=\"" + std::to_string(x + 2) + "," + std::to_string(y + 2) + " " +
                std::to_string(x + 6) + "," + std::to_string(y + 2) + " " + std::to_string(x + 6) + "," +
                std::to_string(y + 6) + " " + std::to_string(x + 2) + "," + std::to_string(y + 6) + "\" fill=\"" +
                ringFill + "\"/>";
    }
    return body + "</svg>";
}

void Read(benchmark::State& state, bool whiteRings) {
    const std::string text = Document(static_cast<int>(state.range(0)), whiteRings);
    for (auto _ : state) {
        SvgSymbol symbol;
        benchmark::DoNotOptimize(ParseSvgSymbolDocument(text.data(), text.size(), symbol));
        benchmark::DoNotOptimize(symbol.polygons.size());
    }
}

void BM_SquaresWithHoles(benchmark::State& state) { Read(state, true); }
void BM_SquaresWithGreyRings(benchmark::State& state) { Read(state, false); }

}  // namespace

BENCHMARK(BM_SquaresWithHoles)->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquaresWithGreyRings)->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);
