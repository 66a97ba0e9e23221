// A paint of the layout canvas with nothing stale (a page of an event table,
// two texts and three images, every image cached) next to two baselines:
// the canvas's own paint of the same textures with its cache checks skipped
// (nothing asked about stale entries, captures or texture sizes), which the
// paint should stay within 1.1x of; and a bare draw of the same page fill
// and the same number of textured quads of the same sizes straight in the
// canvas's context, with no cache lookups, z order, outlines or staleness
// checks. Each is presented, and read back instead in a second pair. The
// presented paints are asked for as the window system asks (an expose), so
// they draw; a repaint the canvas asks for itself with nothing changed rests
// (BM_PaintAtRest: nothing drawn, nothing swapped).
// Runs under an X server (xvfb-run).
#include <GL/glew.h>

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

using Canvas = BenchLayoutCanvas;

layouts::LayoutDefinition Page() {
    layouts::LayoutDefinition page;
    page.name = "Bench";
    layouts::LayoutEventTableDefinition table;
    table.id = 1;
    table.frame = {600, 400, 220, 160};
    table.venue = "Grand Hall";
    page.eventTables.push_back(table);
    for (int i = 0; i < 2; ++i) {
        layouts::LayoutTextDefinition text;
        text.id = i + 1;
        text.frame = {20 + i * 300, 440, 280, 60};
        text.text = "Light Plot";
        page.textViews.push_back(text);
    }
    for (int i = 0; i < 3; ++i) {
        layouts::LayoutImageDefinition image;
        image.id = i + 1;
        image.frame = {20 + i * 200, 20, 180, 180};
        page.imageViews.push_back(image);
    }
    return page;
}

Canvas& Shown() {
    static Canvas c = [] {
        LayoutElementRenderers renderers;
        renderers.image = [](const layouts::LayoutImageDefinition&, const layouts::RenderPixelSize& size, double) {
            wxImage image(size.width, size.height, false);
            image.SetRGB(wxRect(0, 0, size.width, size.height), 40, 90, 200);
            return image;
        };
        Canvas made = MakeBenchLayoutCanvas(renderers, Page());
        // Let the deferred rebuild render everything once.
        for (int i = 0; i < 200 && made.panel->HasPendingRenderWork(); ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
        return made;
    }();
    return c;
}

void PaintPresented(benchmark::State& state, bool skipChecks) {
    Canvas& c = Shown();
    if (!c.ok || c.panel->HasPendingRenderWork()) {
        state.SkipWithError("the canvas did not render its page");
        return;
    }
    const std::uint64_t rendered = c.panel->GetRenderCounters().elementsRendered;
    const std::uint64_t presented = c.panel->GetRenderCounters().framesPresented;
    c.panel->SkipCacheChecksInPaint(skipChecks);
    for (auto _ : state) {
        // The window system's repaint (the canvas's own would rest).
        c.panel->wxGLCanvas::Refresh(false);
        c.panel->Update();
        glFinish();
    }
    c.panel->SkipCacheChecksInPaint(false);
    state.counters["renders_during_run"] =
        static_cast<double>(c.panel->GetRenderCounters().elementsRendered - rendered);
    state.counters["frames_presented"] = static_cast<double>(c.panel->GetRenderCounters().framesPresented - presented);
}

void BM_PaintWithNothingStale(benchmark::State& state) { PaintPresented(state, false); }
BENCHMARK(BM_PaintWithNothingStale)->Unit(benchmark::kMicrosecond);

// The same paint of the same textures with the cache checks skipped.
void BM_PaintWithCacheChecksSkipped(benchmark::State& state) { PaintPresented(state, true); }
BENCHMARK(BM_PaintWithCacheChecksSkipped)->Unit(benchmark::kMicrosecond);

// The canvas's own repaint with nothing changed since the frame on screen:
// it finds the frame current and draws nothing (frames_presented stays 0).
void BM_PaintAtRest(benchmark::State& state) {
    Canvas& c = Shown();
    if (!c.ok || c.panel->HasPendingRenderWork()) {
        state.SkipWithError("the canvas did not render its page");
        return;
    }
    c.panel->wxGLCanvas::Refresh(false);
    c.panel->Update();
    const std::uint64_t presented = c.panel->GetRenderCounters().framesPresented;
    for (auto _ : state) {
        c.panel->Refresh(false);
        c.panel->Update();
    }
    state.counters["frames_presented"] = static_cast<double>(c.panel->GetRenderCounters().framesPresented - presented);
}
BENCHMARK(BM_PaintAtRest)->Unit(benchmark::kMicrosecond);

// The bare draw of the page and its quads; with `readBack` the frame is read
// as RGBA like the canvas's read-back paint, else presented.
void BareQuads(benchmark::State& state, bool readBack) {
    Canvas& c = Shown();
    if (!c.ok || !c.panel->EnsureGLContext()) {
        state.SkipWithError("no GL context on the canvas");
        return;
    }
    const layouts::LayoutDefinition page = Page();
    std::vector<layouts::LayoutFrame> frames;
    page.ForEachElement([&](const auto& element) { frames.push_back(element.frame); });
    const double zoom = c.panel->GetZoom();
    std::vector<GLuint> textures(frames.size(), 0);
    glGenTextures(static_cast<GLsizei>(textures.size()), textures.data());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const layouts::RenderPixelSize size = layouts::ComputeRenderPixelSize(frames[i], zoom);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size.width) * size.height * 4, 200);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    const layouts::PagePlacement placement = c.panel->GetPlacement();
    std::vector<std::uint8_t> pixels;
    for (auto _ : state) {
        c.panel->EnsureGLContext();
        glViewport(0, 0, placement.clientWidth, placement.clientHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, placement.clientWidth, placement.clientHeight, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0.35f, 0.35f, 0.35f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const float left = static_cast<float>(placement.PageLeft());
        const float top = static_cast<float>(placement.PageTop());
        glColor4ub(255, 255, 255, 255);
        glRectf(left, top, left + static_cast<float>(placement.pageWidth * zoom),
                top + static_cast<float>(placement.pageHeight * zoom));
        glEnable(GL_TEXTURE_2D);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::optional<layouts::ScreenRect> rect = placement.FrameToScreen(frames[i]);
            if (!rect)
                continue;
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glBegin(GL_QUADS);
            glTexCoord2f(0, 1);
            glVertex2f(rect->x, rect->y);
            glTexCoord2f(1, 1);
            glVertex2f(rect->x + rect->width, rect->y);
            glTexCoord2f(1, 0);
            glVertex2f(rect->x + rect->width, rect->y + rect->height);
            glTexCoord2f(0, 0);
            glVertex2f(rect->x, rect->y + rect->height);
            glEnd();
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        if (readBack) {
            pixels.resize(static_cast<std::size_t>(placement.clientWidth) * placement.clientHeight * 4);
            glFinish();
            glReadBuffer(GL_BACK);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, placement.clientWidth, placement.clientHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        } else {
            glFlush();
            c.panel->SwapBuffers();
            glFinish();
        }
    }
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
}

void BM_BareTexturedQuads(benchmark::State& state) { BareQuads(state, false); }
BENCHMARK(BM_BareTexturedQuads)->Unit(benchmark::kMicrosecond);

// Both read the frame back instead of presenting it: no window-system
// round trip on either side, so the difference is the canvas's own work.
void PaintReadBack(benchmark::State& state, bool skipChecks) {
    Canvas& c = Shown();
    if (!c.ok || c.panel->HasPendingRenderWork()) {
        state.SkipWithError("the canvas did not render its page");
        return;
    }
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    c.panel->SkipCacheChecksInPaint(skipChecks);
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.panel->ReadFramePixels(pixels, width, height));
    }
    c.panel->SkipCacheChecksInPaint(false);
}

void BM_PaintReadBackWithNothingStale(benchmark::State& state) { PaintReadBack(state, false); }
BENCHMARK(BM_PaintReadBackWithNothingStale)->Unit(benchmark::kMicrosecond);

void BM_PaintReadBackWithCacheChecksSkipped(benchmark::State& state) { PaintReadBack(state, true); }
BENCHMARK(BM_PaintReadBackWithCacheChecksSkipped)->Unit(benchmark::kMicrosecond);

void BM_BareTexturedQuadsReadBack(benchmark::State& state) { BareQuads(state, true); }
BENCHMARK(BM_BareTexturedQuadsReadBack)->Unit(benchmark::kMicrosecond);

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
