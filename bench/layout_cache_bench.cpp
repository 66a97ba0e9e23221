// The layout canvas's render cache on a shown 1000 x 700 canvas: a rebuild
// of a page with 20 image elements whose renderer makes 512 x 512 pictures,
// next to the bare baseline of making the same pictures, turning them into
// RGBA buffers and uploading each with glTexImage2D in the same context. The
// rebuild should stay within 1.3x the baseline. Runs under an X server
// (xvfb-run).
#include <GL/glew.h>

#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/frame.h>

#include "bench_gui_main.h"
#include "bench_layout_canvas.h"
#include "core/layouts/layout_canvas.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/viewer2d/viewer2d_panel.h"

namespace {

constexpr int kElements = 20;
constexpr int kSide = 512;

wxImage Picture(int index) {
    wxImage image(kSide, kSide, false);
    image.SetRGB(wxRect(0, 0, kSide, kSide), static_cast<unsigned char>(index * 12), 80, 200);
    return image;
}

using Canvas = BenchLayoutCanvas;

Canvas& Shown() {
    static Canvas c = [] {
        LayoutElementRenderers renderers;
        renderers.image = [](const layouts::LayoutImageDefinition& image, const auto&, double) {
            return Picture(image.id);
        };
        layouts::LayoutDefinition layout;
        layout.name = "Bench";
        for (int i = 0; i < kElements; ++i) {
            layouts::LayoutImageDefinition image;
            image.id = i + 1;
            image.zIndex = i;
            image.frame = {(i % 5) * 150, (i / 5) * 140, 140, 130};
            layout.imageViews.push_back(image);
        }
        return MakeBenchLayoutCanvas(renderers, layout);
    }();
    return c;
}

void BM_LayoutRebuild20Images(benchmark::State& state) {
    Canvas& c = Shown();
    if (!c.ok) {
        state.SkipWithError("no GL context on the canvas");
        return;
    }
    layouts::LayoutDefinition layout = *c.panel->GetLayout();
    for (auto _ : state) {
        state.PauseTiming();
        // A new content key for every image (a scene change leaves images as
        // they are).
        for (auto& image : layout.imageViews)
            image.aspectRatio = image.aspectRatio == 1.0f ? 1.01f : 1.0f;
        c.panel->SetLayout(layout);
        wxTheApp->ProcessPendingEvents();
        state.ResumeTiming();
        c.panel->RebuildCachedTexture();
        glFinish();
    }
    state.counters["elements_rendered"] = static_cast<double>(c.panel->GetRenderCounters().elementsRendered);
}
BENCHMARK(BM_LayoutRebuild20Images)->Unit(benchmark::kMillisecond);

void BM_BarePicturesAndTexImage(benchmark::State& state) {
    Canvas& c = Shown();
    if (!c.ok || !c.panel->EnsureGLContext()) {
        state.SkipWithError("no GL context on the canvas");
        return;
    }
    std::vector<GLuint> textures(kElements, 0);
    glGenTextures(kElements, textures.data());
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kSide) * kSide * 4);
    for (auto _ : state) {
        for (int i = 0; i < kElements; ++i) {
            const wxImage image = Picture(i + 1);
            layouts::FillTextureRows(image.GetData(), nullptr, kSide, kSide, false, rgba.data());
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        }
        glFinish();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(kElements, textures.data());
}
BENCHMARK(BM_BarePicturesAndTexImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunGuiBenchmarks(argc, argv, {}, [] {
        Canvas& c = Shown();
        LayoutViewerPanel::SetOffscreenRendererSource({});
        c.renderer.reset();
        if (c.frame)
            c.frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    });
}
