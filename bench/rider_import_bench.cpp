// The rider import of a generated 500-line rider (20 positions, 200 truss and
// motor lines) on an empty scene, against a bare baseline of the text filter
// plus splitting its output into lines. The fixtures dictionary is empty, so
// the fixture lines make fixtures typed from their names alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_private_folders.h"
#include "bench_rider_import.h"
#include "core/base/logger.h"
#include "core/config/config_manager.h"
#include "core/rider/rider_importer.h"

namespace {

bench::PrivateFolders g_folders("cvbench_rider_import_");

std::string GeneratedRider() {
    std::string text;
    int lines = 0;
    for (int block = 1; lines < 500; ++block) {
        const std::string lx = "LX" + std::to_string((block - 1) % 20 + 1);
        const std::vector<std::string> blockLines = {
            lx + ":",
            "12 Acme Wash + 4 Spot 300",
            "1 truss 40x40 6m para " + lx,
            "2 motores 500kg para " + lx,
            "1 truss 52x52 3m para " + lx,
            "2 motores 1t para " + lx,
            "Colgar a la altura indicada.",
            "8 Acme Beam",
            "1 truss 40x40 2m para " + lx,
            "1 motor 250kg para " + lx,
        };
        for (const std::string& line : blockLines) {
            if (lines == 500)
                break;
            text += line;
            text += '\n';
            ++lines;
        }
    }
    return text;
}

const std::string& Rider() {
    static const std::string text = GeneratedRider();
    return text;
}

void BM_ImportText500Lines(benchmark::State& state) {
    bench::ImportRiderOnEmptyScenes(state, Rider(), g_folders.root / "log");
}

// The bare baseline: the filter and the split of its output into lines.
void BM_BaselineFilterAndSplit(benchmark::State& state) {
    for (auto _ : state) {
        const std::string filtered = RiderImporter::FilterText(Rider());
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start <= filtered.size()) {
            std::size_t end = filtered.find('\n', start);
            if (end == std::string::npos)
                end = filtered.size();
            lines.push_back(filtered.substr(start, end - start));
            start = end + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
}

}  // namespace

BENCHMARK(BM_ImportText500Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineFilterAndSplit)->Unit(benchmark::kMillisecond);
