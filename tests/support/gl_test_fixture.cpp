/*
 * Builds an offscreen render target inside the GL context of a real window and compares the pixels
 * read back from it. The constructor is a chain of steps that each need the one before; the first
 * that fails leaves its reason in error_, and ok_ turns true only at the end. MakeCurrent restores
 * the context, framebuffer binding and viewport, while Clear and ReadPixels rely on the context
 * being current already. The returned image owns its bytes, so it outlives later drawing and the
 * context.
 */
#include "gl_test_fixture.h"

#include <cstdlib>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/utils.h>

namespace testsupport {

Rgba RgbaImage::At(int x, int y) const {
    // Rows are packed without padding: with width 10, the pixel x = 3, y = 2 starts at byte (2 *
    // 10 + 3) * 4 = 92. Both coordinates must lie inside the image.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4u;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

std::size_t RgbaImage::CountOffColor(const Rgba& color, int tolerance) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            // The limit itself still matches: with tolerance 2, a channel of 102 against 100
            // passes and 103 counts.
            if (std::abs(static_cast<int>(pixels[i + c]) - static_cast<int>(color[c])) > tolerance) {
                ++count;
                // One differing channel is enough; going on would count the same pixel up to three
                // times.
                break;
            }
        }
    }
    return count;
}

double RgbaImage::ShareDifferentFrom(const RgbaImage& other, int tolerance) const {
    // Images that cannot be compared count as wholly different; an empty one would otherwise end
    // in 0 / 0 below.
    if (pixels.empty() || other.pixels.size() != pixels.size()) {
        return 1.0;
    }
    std::size_t different = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(static_cast<int>(pixels[i + c]) - static_cast<int>(other.pixels[i + c])) > tolerance) {
                ++different;
                break;
            }
        }
    }
    return static_cast<double>(different) / static_cast<double>(pixels.size() / 4);
}

GlTestContext::GlTestContext(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) {
        error_ = "the framebuffer needs a positive size";
        return;
    }
    frame_ = new wxFrame(nullptr, wxID_ANY, "GL test", wxDefaultPosition, wxSize(160, 120));
    wxGLAttributes attributes;
    attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
    if (!wxGLCanvas::IsDisplaySupported(attributes)) {
        error_ = "the display offers no such GL visual";
        return;
    }
    // The frame is the canvas's parent and deletes it, so canvas_ is never deleted here.
    canvas_ = new wxGLCanvas(frame_, attributes, wxID_ANY, wxDefaultPosition, wxSize(160, 120));
    frame_->Show();
    // A canvas must be on screen before its context can be made current.
    for (int i = 0; i < 200 && !canvas_->IsShownOnScreen(); ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    wxTheApp->Yield(true);
    context_ = std::make_unique<wxGLContext>(canvas_);
    if (!context_->IsOK() || !canvas_->SetCurrent(*context_)) {
        error_ = "the GL context cannot be made current";
        return;
    }
    // Must be set before glewInit, so that GLEW loads entry points the driver does not advertise
    // as extensions.
    glewExperimental = GL_TRUE;
    const GLenum glew = glewInit();
    // GLEW_ERROR_NO_GLX_DISPLAY (4) comes on contexts without a GLX display
    // although every entry point is loaded.
    if (glew != GLEW_OK && glew != 4) {
        error_ = std::string("glewInit failed: ") + reinterpret_cast<const char*>(glewGetErrorString(glew));
        return;
    }
    // GLEW entry points are function pointers that stay null when not loaded, so they are tested
    // before the first call.
    if (!glGenFramebuffers || !glGenRenderbuffers) {
        error_ = "no framebuffer objects";
        return;
    }
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glGenRenderbuffers(1, &colorBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
    glGenRenderbuffers(1, &depthBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error_ = "the framebuffer object is incomplete";
        return;
    }
    glViewport(0, 0, width, height);
    ok_ = true;
}

GlTestContext::~GlTestContext() {
    // GL objects can only be deleted with their context current. After a setup that stopped early
    // the ids are still 0 and the GLEW pointers may be null, hence the separate tests.
    if (context_ && canvas_ && canvas_->SetCurrent(*context_)) {
        if (framebuffer_ && glDeleteFramebuffers) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer_);
        }
        if (glDeleteRenderbuffers) {
            for (GLuint* buffer : {&colorBuffer_, &depthBuffer_}) {
                if (*buffer) {
                    glDeleteRenderbuffers(1, buffer);
                }
            }
        }
    }
    context_.reset();
    if (frame_) {
        frame_->Destroy();
        // Destroying a frame only queues its deletion; this gives event processing a turn to carry
        // it out.
        wxTheApp->Yield(true);
    }
}

bool GlTestContext::MakeCurrent() {
    // ok_ comes first because canvas_ and context_ may be null after a failed setup.
    if (!ok_ || !canvas_->SetCurrent(*context_)) {
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
    return true;
}

void GlTestContext::Clear(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    // glClear obeys the write masks, so drawing that turned depth writes off must turn them on
    // again before this.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

RgbaImage GlTestContext::ReadPixels() {
    RgbaImage image;
    image.width = width_;
    image.height = height_;
    image.pixels.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4u, 0);
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Drawing code may have left another alignment: with 8, a row of 3 pixels (12 bytes) would be
    // padded to 16 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    return image;
}

}  // namespace testsupport
