// Hover picks and labels against what they are added to, in the same run on
// an offscreen EGL context (1280 x 720):
// - a 3D frame with the hover pick at the window centre and the hovered
//   fixture's label, against the same frame without them (at most 1.3x;
//   frame, pick and label keep their culled sets in the visible-set cache),
//   for basic_festival and 5,000 generated fixtures;
// - the 2D labels of the 5,000-fixture top plan with the 250-label limit,
//   against those of a plan of 250 fixtures (at most 3x);
// - 250 three-line label blocks through the text layer in one batch as the
//   2D pass draws them (and, for comparison, with one draw each), against
//   drawing the same number of glyph quads from one prepared buffer (at
//   most 2x).
#include "bench_frame_scenes.h"

#include <array>
#include <vector>

#include "viewer3d/labels/label_renderer.h"
#include "viewer3d/labels/label_text_layer.h"

namespace {

using bench::BenchScene;

// Runs the same frame with or without the hover work, so the difference between a pair of
// benchmarks is the cost of the pick plus the label. The controller is local, so each run starts
// with new controller state.
void Frame3D(benchmark::State& state, BenchScene& scene, bool hover) {
    Viewer3DController controller;
    if (!bench::Prepare(state, scene, controller))
        return;
    controller.EnsureLabelRenderer();
    // Declared outside the frame lambda so that the result lasts from one frame to the next and
    // can still be read for the counter after the loop.
    std::string hovered;
    const auto frame = [&]() {
        glClearColor(0.13f, 0.14f, 0.16f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        bench::Camera(controller);
        controller.RenderScene(false, Viewer2DRenderMode::White, Viewer2DView::Top, true, 0, 0.35f, 0.35f, 0.35f, false,
                               false, false);
        if (hover) {
            std::string label;
            std::array<int, 2> position{};
            // The pick's label text and position are dropped here; only the uuid is used further.
            // On a miss it is cleared, so that a fixture hit in an earlier frame does not stay
            // hovered.
            if (!controller.PickHoveredFixture(640, 360, 1280, 720, label, position, hovered))
                hovered.clear();
            // Must come before the label call, which is given only the window size and so depends
            // on the controller for the hovered fixture.
            controller.SetHoveredUuid(hovered);
            controller.DrawFixtureLabels(1280, 720);
        }
        // Waits until OpenGL has finished the commands, so that the measured time covers the
        // drawing and not just its submission.
        glFinish();
    };
    // One untimed frame first, so that work done only on first use stays out of the timing. The
    // cull count is read after it, so culls_per_frame covers the timed frames alone.
    frame();
    const std::uint64_t culls = controller.GetVisibleSetCullCount();
    for (auto _ : state)
        frame();
    state.counters["hovered"] = hovered.empty() ? 0.0 : 1.0;
    // The divisor is at least 1, which avoids a division by zero when no iteration was run.
    state.counters["culls_per_frame"] =
        double(controller.GetVisibleSetCullCount() - culls) / double(std::max<std::int64_t>(1, state.iterations()));
    controller.ReleaseGpuObjects();
}

// The 2D labels of a top plan over every box, the first `count` fixtures of
// the generated scene.
void Labels2D(benchmark::State& state, std::size_t count) {
    BenchScene& generated = bench::Generated();
    if (!generated.ok || !bench::OffscreenContext()) {
        state.SkipWithError("no scene or no offscreen OpenGL context");
        return;
    }
    // Holds only fixtures and the base path; whatever else the generated scene contains is left
    // out. With fewer than `count` fixtures available all of them are taken, and the "fixtures"
    // counter shows the real number.
    BenchScene subset;
    subset.ok = true;
    for (const auto& [uuid, fixture] : generated.scene.fixtures) {
        if (subset.scene.fixtures.size() >= count)
            break;
        subset.scene.fixtures[uuid] = fixture;
    }
    subset.scene.basePath = generated.scene.basePath;
    Viewer3DController controller;
    if (!bench::Prepare(state, subset, controller))
        return;
    controller.EnsureLabelRenderer();
    BoundingBox box;
    for (const auto& [uuid, item] : controller.GetFixtureBounds())
        box.Add(item);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Leaves a margin of one unit around the joined fixture bounds, so that fixtures at the edge
    // are not cut off.
    glOrtho(box.minX - 1, box.maxX + 1, box.minY - 1, box.maxY + 1, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Pixels per unit across the width, divided by 25; the 2 is the margin on both sides. A box 62
    // units wide gives 1280 / (64 * 25) = 0.8.
    const float zoom = 1280.0f / ((box.maxX - box.minX + 2.0f) * 25.0f);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        controller.DrawLabels2D(1280, 720, Viewer2DView::Top, zoom);
        glFinish();
    }
    state.counters["fixtures"] = double(subset.scene.fixtures.size());
    controller.ReleaseGpuObjects();
}

// Needs a current OpenGL context before it is constructed, which is why both users ask for the
// offscreen context first.
struct TextBench {
    std::unique_ptr<LabelTextLayer> layer = LabelTextLayer::Create();
    // Members are initialised in order of declaration, so `layer` must stay above `font`. A
    // missing layer gives -1, which lets callers detect either failure with the single test font <
    // 0.
    int font = layer ? layer->CreateFont("sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") : -1;

    // Places the blocks in 25 columns and 10 rows. The last one, i = 249, is in column 24 and row
    // 9, at x = 20 + 24 * 50 = 1220 and y = 20 + 9 * 70 = 650, still inside 1280 x 720. The
    // strings are built anew on each call, so that cost is part of the timed text drawing.
    void Draw250() {
        for (int i = 0; i < 250; ++i) {
            const std::vector<LabelLine> lines = {{font, "Spot " + std::to_string(i), 12.0f, "sans"},
                                                  {font, "ID: " + std::to_string(i), 8.0f, "sans"},
                                                  {font, "1." + std::to_string(i + 1), 16.0f, "sans-bold"}};
            DrawLabelLines(layer.get(), lines, 20 + (i % 25) * 50, 20 + (i / 25) * 70, LabelHAlign::Center,
                           {0, 0, 0, 1}, {1, 1, 1, 1}, true);
        }
    }
};

// As the 2D label pass draws them: one batch over the blocks.
void TextLayer250(benchmark::State& state, bool batched) {
    if (!bench::OffscreenContext())
        return state.SkipWithError("no offscreen OpenGL context");
    TextBench bench;
    if (bench.font < 0)
        return state.SkipWithError("no font");
    // An untimed pass with the same texts, so that first-use work is done before timing. The quad
    // count is read after it and so leaves it out.
    bench.Draw250();
    const std::uint64_t before = bench.layer->DrawnQuadCount();
    for (auto _ : state) {
        if (batched)
            bench.layer->BeginBatch();
        bench.Draw250();
        if (batched)
            bench.layer->EndBatch();
        glFinish();
    }
    state.counters["quads"] =
        double(bench.layer->DrawnQuadCount() - before) / double(std::max<std::int64_t>(1, state.iterations()));
}

// The same number of textured, coloured quads from one buffer made once.
void BM_TextLayer_PreparedQuads(benchmark::State& state) {
    if (!bench::OffscreenContext())
        return state.SkipWithError("no offscreen OpenGL context");
    TextBench bench;
    if (bench.font < 0)
        return state.SkipWithError("no font");
    const std::uint64_t before = bench.layer->DrawnQuadCount();
    // Drawn once only to learn how many quads the 250 blocks need; the text layer takes no part in
    // the timed loop.
    bench.Draw250();
    const std::size_t quads = bench.layer->DrawnQuadCount() - before;
    // Interleaved layout of four floats and four colour bytes, 20 bytes in all; the pointer calls
    // below use its size as stride and its member offsets, so they must change together.
    struct Vertex {
        float x, y, u, v;
        std::uint8_t rgba[4];
    };
    std::vector<Vertex> vertices;
    vertices.reserve(quads * 4);
    for (std::size_t q = 0; q < quads; ++q) {
        // Scatters the quads while keeping them in the window: x is at most 1269, plus 7 is 1276,
        // and y at most 709, plus 9 is 718. For q = 200 the corner is at 1400 % 1270 = 130 and
        // 2600 % 710 = 470.
        const float x = float((q * 7) % 1270), y = float((q * 13) % 710);
        const float u = float(q % 64) / 64.0f;
        vertices.push_back({x, y, u, 0.0f, {255, 255, 255, 255}});
        vertices.push_back({x + 7, y, u + 0.01f, 0.0f, {255, 255, 255, 255}});
        vertices.push_back({x + 7, y + 9, u + 0.01f, 0.01f, {255, 255, 255, 255}});
        vertices.push_back({x, y + 9, u, 0.01f, {255, 255, 255, 255}});
    }
    GLuint buffer = 0, texture = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    // A uniform half-transparent texture, so that every covered pixel goes through blending.
    std::vector<std::uint8_t> atlas(1024 * 1024, 128);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, 1024, 1024, 0, GL_ALPHA, GL_UNSIGNED_BYTE, atlas.data());
    // The default minifying filter expects mipmaps; with only level 0 uploaded the texture would
    // be incomplete and not sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per pixel with y pointing down, matching the coordinates of the vertices above.
    glOrtho(0, 1280, 720, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // With a buffer bound to GL_ARRAY_BUFFER these pointers are byte offsets into it, so it must
    // stay bound through all three calls.
    glVertexPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, rgba)));
    for (auto _ : state) {
        glDrawArrays(GL_QUADS, 0, GLsizei(vertices.size()));
        glFinish();
    }
    // Undoes the state set above, so that later drawing in this context does not fetch vertices
    // through arrays pointing at a deleted buffer.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &texture);
    state.counters["quads"] = double(quads);
}

void BM_TextLayer_250Labels(benchmark::State& state) { TextLayer250(state, true); }
void BM_TextLayer_250LabelsOneDrawEach(benchmark::State& state) { TextLayer250(state, false); }
void BM_Frame_Festival(benchmark::State& state) { Frame3D(state, bench::Festival(), false); }
void BM_FrameHoverLabel_Festival(benchmark::State& state) { Frame3D(state, bench::Festival(), true); }
void BM_Frame_5000Fixtures(benchmark::State& state) { Frame3D(state, bench::Generated(), false); }
void BM_FrameHoverLabel_5000Fixtures(benchmark::State& state) { Frame3D(state, bench::Generated(), true); }
void BM_Labels2D_250Fixtures(benchmark::State& state) { Labels2D(state, 250); }
void BM_Labels2D_5000Fixtures(benchmark::State& state) { Labels2D(state, 5000); }
// Each frame benchmark and its hover counterpart use the same fixed iteration count, so both
// average over equally many frames.
BENCHMARK(BM_Frame_Festival)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FrameHoverLabel_Festival)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Frame_5000Fixtures)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FrameHoverLabel_5000Fixtures)->Unit(benchmark::kMillisecond)->Iterations(2);
// No fixed count from here on: the library chooses the iterations and may call the function
// several times, repeating the untimed setup each time.
BENCHMARK(BM_Labels2D_250Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Labels2D_5000Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextLayer_250Labels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextLayer_250LabelsOneDrawEach)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextLayer_PreparedQuads)->Unit(benchmark::kMillisecond);

}  // namespace
