// The fixture edit dialog's thumbnail: LoadGdtfThumbnail (description read
// and parsed, candidates looked up, header checked, image decoded and
// fitted) against the bare baseline of reading the thumbnail entry alone
// through the entry reader and decoding it with wxImage.

#include <benchmark/benchmark.h>

#include <string>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "bench_corpus.h"
#include "core/gdtf/gdtf_archive.h"
#include "viewer3d/gdtf_thumbnail.h"
#include "viewer3d/mesh_texture.h"

namespace {

const char* kPixelBar =
    "BaukeWestendorp__mvr-gdtf/tests/mvr/basic_festival/Astera LED Technology@AX2-100 PixelBar.gdtf";

std::string PixelBarPath() {
    const auto path = bench::CorpusFile(kPixelBar);
    std::error_code ec;
    return std::filesystem::exists(path, ec) ? path.string() : std::string();
}

void BM_ThumbnailEntryAlone(benchmark::State& state) {
    const std::string path = PixelBarPath();
    if (path.empty()) {
        state.SkipWithError("corpus file not available");
        return;
    }
    EnsureModelImageHandlers();
    wxLogNull quiet;
    for (auto _ : state) {
        GdtfArchiveEntryReader reader(path);
        std::string bytes;
        reader.ReadFile("thumbnail.png", bytes, 64ull << 20);
        wxMemoryInputStream stream(bytes.data(), bytes.size());
        wxImage image;
        image.LoadFile(stream, wxBITMAP_TYPE_PNG);
        benchmark::DoNotOptimize(image.GetWidth());
    }
}
BENCHMARK(BM_ThumbnailEntryAlone)->Unit(benchmark::kMillisecond);

void BM_LoadGdtfThumbnail(benchmark::State& state) {
    const std::string path = PixelBarPath();
    if (path.empty()) {
        state.SkipWithError("corpus file not available");
        return;
    }
    for (auto _ : state) {
        wxImage image;
        if (!LoadGdtfThumbnail(path, image)) {
            state.SkipWithError("no thumbnail");
            return;
        }
        benchmark::DoNotOptimize(image.GetWidth());
    }
}
BENCHMARK(BM_LoadGdtfThumbnail)->Unit(benchmark::kMillisecond);

}  // namespace
