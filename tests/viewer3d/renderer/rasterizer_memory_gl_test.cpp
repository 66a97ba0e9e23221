// What the software rasteriser keeps of a large frame once it is drawn, and
// the flushes that make it give that back without touching the picture or
// the state of the target drawn into.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVALUME_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CORVALUME_TEST_ASAN 1
#endif
#if defined(CORVALUME_TEST_ASAN)
// The address sanitizer's allocator serves every allocation (the driver's
// too); it says how much of it is in use.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

#include "gl_test_fixture.h"
#include "viewer3d/renderer/rasterizer_memory.h"

namespace {

// Bytes the process holds on its heap (the driver's allocations included).
double HeapMegabytes() {
#if defined(CORVALUME_TEST_ASAN)
    return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1024.0 * 1024.0);
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
    return 0.0;
#endif
}

// A frame of many small triangles over the whole target, as a large rig
// drawn from afar bins them: `rows` x `rows` cells of two triangles each,
// in a colour that depends on the cell.
void DrawManyTriangles(int rows) {
    std::vector<float> positions;
    std::vector<float> colours;
    positions.reserve(static_cast<std::size_t>(rows) * rows * 12);
    colours.reserve(static_cast<std::size_t>(rows) * rows * 18);
    const float step = 2.0f / static_cast<float>(rows);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < rows; ++x) {
            const float x0 = -1.0f + step * x, y0 = -1.0f + step * y, x1 = x0 + step, y1 = y0 + step;
            positions.insert(positions.end(), {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1});
            const float r = static_cast<float>(x % 7) / 6.0f, g = static_cast<float>(y % 5) / 4.0f;
            for (int k = 0; k < 6; ++k) {
                colours.insert(colours.end(), {r, g, 0.5f});
            }
        }
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, positions.data());
    glColorPointer(3, GL_FLOAT, 0, colours.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(positions.size() / 2));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace

TEST(RasterizerMemoryGl, ALargeFrameGivesBackWhatItBinnedAndKeepsItsPixelsAndState) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 512, 512);
    if (!CurrentContextBinsScenes()) {
        GTEST_SKIP() << "the renderer is not llvmpipe: " << reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    }
    gl.Clear(0.1f, 0.2f, 0.3f);
    // A first small frame and its flushes, so that the measure starts from
    // scenes that hold nothing.
    DrawManyTriangles(4);
    ReleaseRasterizerFrameMemory();
    const double before = HeapMegabytes();

    // 2 x 420 x 420 triangles fill about two of its scenes.
    DrawManyTriangles(420);
    const testsupport::RgbaImage drawn = gl.ReadPixels();
    const double kept = HeapMegabytes() - before;
    EXPECT_GT(kept, 20.0) << "the frame's bins are expected with the driver until its scenes are taken up again";

    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glViewport(3, 4, 200, 100);
    glEnable(GL_SCISSOR_TEST);
    glScissor(5, 6, 50, 40);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);

    EXPECT_GT(ReleaseRasterizerFrameMemory(), 0u);
    const double left = HeapMegabytes() - before;
    EXPECT_LT(left, kept / 4.0) << kept << " MB kept after the frame";

    GLint boundAfter = 0, viewport[4] = {}, scissor[4] = {};
    GLfloat clear[4] = {};
    GLboolean mask[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &boundAfter);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(boundAfter, framebuffer);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{3, 4, 200, 100}));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(std::vector<GLint>(scissor, scissor + 4), (std::vector<GLint>{5, 6, 50, 40}));
    EXPECT_EQ(std::vector<GLfloat>(clear, clear + 4), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(std::vector<GLboolean>(mask, mask + 4), (std::vector<GLboolean>{GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const testsupport::RgbaImage after = gl.ReadPixels();
    EXPECT_EQ(after.pixels, drawn.pixels);
}

TEST(RasterizerMemoryGl, NothingIsDoneWithoutACurrentContext) {
    // No window test context here: no context is current on this thread.
    if (CurrentContextBinsScenes()) {
        GTEST_SKIP() << "a context is current";
    }
    EXPECT_EQ(ReleaseRasterizerFrameMemory(), 0u);
}
