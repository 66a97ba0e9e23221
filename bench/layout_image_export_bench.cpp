// A layout image element turned into its print pixels by
// BuildLayoutImageExportData (the checked file read, decode, high-quality
// resampling to 300 pixels per inch and the flattening onto white) for a
// 4000 x 3000 PNG, against the framework's decode plus high-quality rescale
// to the same size alone. It should stay within 1.3x.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "bench_gui_main.h"
#include "gui/layouts/layout_image_export.h"

namespace {

// 480 x 360 points: 2000 x 1500 pixels.
constexpr int kFrameWidth = 480;
constexpr int kFrameHeight = 360;

const std::string& PicturePath() {
    static const std::string path = [] {
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("bench-layout-image-" + std::to_string(::getpid()) + ".png");
        wxImage image(4000, 3000);
        unsigned char* data = image.GetData();
        for (int y = 0; y < 3000; ++y) {
            for (int x = 0; x < 4000; ++x) {
                unsigned char* p = data + (static_cast<std::size_t>(y) * 4000 + x) * 3;
                p[0] = static_cast<unsigned char>(x * 255 / 3999);
                p[1] = static_cast<unsigned char>(y * 255 / 2999);
                p[2] = static_cast<unsigned char>((x / 40 + y / 40) % 2 ? 200 : 40);
            }
        }
        image.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG);
        return file.string();
    }();
    return path;
}

void BM_DecodeAndRescale(benchmark::State& state) {
    const std::string& path = PicturePath();
    const auto [width, height] = LayoutImagePixelSize(kFrameWidth, kFrameHeight);
    for (auto _ : state) {
        wxImage image;
        image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
        const wxImage scaled = image.Scale(width, height, wxIMAGE_QUALITY_HIGH);
        benchmark::DoNotOptimize(scaled.GetData());
    }
}
BENCHMARK(BM_DecodeAndRescale)->Unit(benchmark::kMillisecond);

void BM_BuildLayoutImageExportData(benchmark::State& state) {
    layouts::LayoutImageDefinition element;
    element.frame = {0, 0, kFrameWidth, kFrameHeight};
    element.imagePath = PicturePath();
    for (auto _ : state) {
        const std::optional<LayoutImageExportData> data = BuildLayoutImageExportData(element, 1.0, 1.0);
        if (!data) {
            state.SkipWithError("the picture was refused");
            break;
        }
        benchmark::DoNotOptimize(data->rgb.data());
    }
}
BENCHMARK(BM_BuildLayoutImageExportData)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunGuiBenchmarks(
        argc, argv, [] { wxInitAllImageHandlers(); }, [] { std::filesystem::remove(PicturePath()); });
}
