#pragma once
// OpenGL for window tests: a shown frame holding a wxGLCanvas whose context
// is current with GLEW initialised, a framebuffer object of a given size to
// draw into, and its pixels read back as RGBA. Runs on Mesa's llvmpipe under
// the test X server (OpenGL 4.5 compatibility profile).

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class wxFrame;
class wxGLCanvas;
class wxGLContext;

namespace testsupport {

using Rgba = std::array<std::uint8_t, 4>;

// RGBA pixels, bottom row first (as OpenGL reads them).
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    // The pixel at column x, row y counted from the bottom.
    Rgba At(int x, int y) const;
    // Pixels whose red, green or blue differs from `color` by more than
    // `tolerance` (alpha ignored).
    std::size_t CountOffColor(const Rgba& color, int tolerance = 2) const;
    // Share (0..1) of pixels whose red, green or blue differs from the same
    // pixel of `other` (same size) by more than `tolerance`.
    double ShareDifferentFrom(const RgbaImage& other, int tolerance = 8) const;
};

class GlTestContext {
public:
    // Shows a small frame with a GL canvas, makes its context current,
    // initialises GLEW and binds an RGBA8 + depth framebuffer object of the
    // given size with the viewport set to it. ok() tells whether all of that
    // worked; error() says what did not.
    GlTestContext(int width, int height);
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }
    wxGLCanvas* canvas() const { return canvas_; }

    // Makes the context current and binds the framebuffer object again.
    bool MakeCurrent();
    // Clears colour and depth with the colour (0..1).
    void Clear(float r, float g, float b, float a = 1.0f);
    // Reads the framebuffer object's pixels after finishing the drawing.
    RgbaImage ReadPixels();

private:
    int width_;
    int height_;
    bool ok_ = false;
    std::string error_;
    wxFrame* frame_ = nullptr;
    wxGLCanvas* canvas_ = nullptr;
    std::unique_ptr<wxGLContext> context_;
    GLuint framebuffer_ = 0;
    GLuint colorBuffer_ = 0;
    GLuint depthBuffer_ = 0;
};

}  // namespace testsupport

// Skips the current test with the reason when no GL context could be made;
// otherwise declares `var` as a current GlTestContext of that size.
#define CORVALUME_GL_CONTEXT_OR_SKIP(var, width, height)                                                               \
    ::testsupport::GlTestContext var(width, height);                                                                   \
    if (!var.ok()) {                                                                                                   \
        GTEST_SKIP() << "no OpenGL context: " << var.error();                                                          \
    }
