/*
 * Makes OpenGL contexts current for plan drawing, through GLX for a canvas and through EGL for
 * offscreen work, and builds the framebuffer that captures are read from. Both context classes
 * release the other API's context before binding their own. The canvas context stays current after
 * Done, whereas the EGL one counts nested uses and puts back the earlier EGL context when the last
 * use ends. A PlanFramebuffer needs one of these contexts current from its construction to its
 * destruction.
 */
#include "gui/viewer2d/plan_gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glx.h>

#include <wx/glcanvas.h>

namespace {

// The surfaceless display, initialised once for the process.
EGLDisplay SurfacelessDisplay() {
    // The lambda runs on the first call alone, so a failure is remembered too: later calls return
    // EGL_NO_DISPLAY without another attempt.
    static const EGLDisplay display = [] {
        // The function belongs to an EGL extension and has to be looked up at run time.
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) {
            return EGL_NO_DISPLAY;
        }
        EGLDisplay d = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) {
            return EGL_NO_DISPLAY;
        }
        return d;
    }();
    return display;
}

// The EGL context current on the thread before a piece of work.
struct CurrentEgl {
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLSurface eglDraw = EGL_NO_SURFACE;
    EGLSurface eglRead = EGL_NO_SURFACE;
    EGLContext eglContext = EGL_NO_CONTEXT;

    // Display and surfaces are read only when a context is current; otherwise the fields keep
    // their "none" values, which tells Restore that there is nothing to bring back.
    static CurrentEgl Take() {
        CurrentEgl c;
        c.eglContext = eglGetCurrentContext();
        if (c.eglContext != EGL_NO_CONTEXT) {
            c.eglDisplay = eglGetCurrentDisplay();
            c.eglDraw = eglGetCurrentSurface(EGL_DRAW);
            c.eglRead = eglGetCurrentSurface(EGL_READ);
        }
        return c;
    }
};

void ReleaseEgl() {
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

void ReleaseGlx() {
    if (glXGetCurrentContext()) {
        glXMakeCurrent(glXGetCurrentDisplay(), None, nullptr);
    }
}

// Holds the canvas by reference, so the canvas must outlive it. The wxGLContext is made on the
// first MakeCurrent that finds an X window, not in the constructor.
class CanvasContext final : public PlanGlContext {
public:
    explicit CanvasContext(wxGLCanvas& canvas) : canvas_(canvas) {}

    bool MakeCurrent(bool requireShown) override {
        // The X window is 0 until the canvas is realised; that test applies even when the canvas
        // need not be shown.
        if ((requireShown && !canvas_.IsShownOnScreen()) || canvas_.GetXWindow() == 0) {
            return false;
        }
        if (!context_) {
            context_ = std::make_unique<wxGLContext>(&canvas_);
        }
        // A context that failed stays in context_, so further calls fail here until Drop clears
        // it.
        if (!context_->IsOK()) {
            return false;
        }
        // One API at a time may have a context current on a thread.
        ReleaseEgl();
        if (!canvas_.SetCurrent(*context_)) {
            return false;
        }
        native_ = glXGetCurrentContext();
        return true;
    }
    void Done() override {}
    // Without the test of native_, two null handles would compare equal and report a context as
    // current when there is none.
    bool IsCurrent() const override { return native_ && glXGetCurrentContext() == native_; }
    bool HasWindow() const override { return true; }
    void SwapBuffers() override { canvas_.SwapBuffers(); }
    void Drop() override {
        if (IsCurrent()) {
            ReleaseGlx();
        }
        context_.reset();
        // A stale handle must not stay behind, or IsCurrent could match it against a later
        // context.
        native_ = nullptr;
    }

private:
    wxGLCanvas& canvas_;
    std::unique_ptr<wxGLContext> context_;
    GLXContext native_ = nullptr;
};

// Surface and context exist together or not at all; Create and Destroy keep that rule. The config
// is kept so that MakeCurrent can build both again after a Drop.
class EglContext final : public PlanGlContext {
public:
    EglContext(EGLDisplay display, EGLConfig config, EGLSurface surface, EGLContext context)
        : display_(display), config_(config), surface_(surface), context_(context) {}
    ~EglContext() override { Destroy(); }

    bool MakeCurrent(bool) override {
        // Nested uses just count: after two MakeCurrent calls depth_ is 2, the first Done leaves
        // the context current at 1, and the second restores the previous one.
        if (depth_ > 0) {
            ++depth_;
            return true;
        }
        if (context_ == EGL_NO_CONTEXT && !Create()) {
            return false;
        }
        // The earlier EGL context must be noted before this one replaces it. On failure Restore
        // brings it back and depth_ stays 0, so no Done is owed.
        previous_ = CurrentEgl::Take();
        ReleaseGlx();
        if (!eglMakeCurrent(display_, surface_, surface_, context_)) {
            Restore();
            return false;
        }
        depth_ = 1;
        return true;
    }
    void Drop() override {
        if (depth_ == 0) {
            Destroy();
        }
    }
    // The pbuffer and the context; false (and neither) when EGL refuses one.
    bool Create() {
        // The pbuffer only gives the context a surface to be current on; its size does not limit a
        // PlanFramebuffer.
        const EGLint pbufferAttribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        surface_ = eglCreatePbufferSurface(display_, config_, pbufferAttribs);
        if (surface_ == EGL_NO_SURFACE) {
            return false;
        }
        // EGL creates contexts for the bound API, which is OpenGL ES by default, so desktop OpenGL
        // has to be bound first.
        if (eglBindAPI(EGL_OPENGL_API)) {
            context_ = eglCreateContext(display_, config_, EGL_NO_CONTEXT, nullptr);
        }
        if (context_ == EGL_NO_CONTEXT) {
            eglDestroySurface(display_, surface_);
            surface_ = EGL_NO_SURFACE;
            return false;
        }
        return true;
    }
    void Done() override {
        if (depth_ == 0 || --depth_ > 0) {
            return;
        }
        Restore();
    }
    bool IsCurrent() const override { return context_ != EGL_NO_CONTEXT && eglGetCurrentContext() == context_; }
    bool HasWindow() const override { return false; }
    void SwapBuffers() override {}

private:
    void Destroy() {
        if (context_ == EGL_NO_CONTEXT) {
            return;
        }
        // EGL puts off destroying a context that is still current, so it is unbound first.
        if (eglGetCurrentContext() == context_) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(display_, context_);
        eglDestroySurface(display_, surface_);
        context_ = EGL_NO_CONTEXT;
        surface_ = EGL_NO_SURFACE;
    }
    void Restore() {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (previous_.eglContext != EGL_NO_CONTEXT) {
            eglMakeCurrent(previous_.eglDisplay, previous_.eglDraw, previous_.eglRead, previous_.eglContext);
        }
        previous_ = {};
    }

    EGLDisplay display_;
    EGLConfig config_;
    EGLSurface surface_;
    EGLContext context_;
    int depth_ = 0;
    CurrentEgl previous_;
};

}  // namespace

std::unique_ptr<PlanGlContext> PlanGlContext::ForCanvas(wxGLCanvas& canvas) {
    return std::make_unique<CanvasContext>(canvas);
}

std::unique_ptr<PlanGlContext> PlanGlContext::Offscreen() {
    const EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY) {
        return nullptr;
    }
    // Attribute and value pairs closed by EGL_NONE; the colour and depth sizes are minimums.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_DEPTH_SIZE,
                                    24,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed with no match, hence the test of count.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
        return nullptr;
    }
    auto context = std::make_unique<EglContext>(display, config, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // Creating the context right away lets the caller learn here, by a null result, that EGL
    // refuses.
    if (!context->Create()) {
        return nullptr;
    }
    return context;
}

void ReleaseAnyCurrentGlContext() {
    ReleaseEgl();
    ReleaseGlx();
}

// Each early return leaves framebuffer_ at 0 and ok_ false, so the destructor has nothing to undo.
// The function pointers are null when GLEW has not loaded them. The viewport is saved but not set:
// sizing it is left to the caller.
PlanFramebuffer::PlanFramebuffer(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0 || !glGenFramebuffers || !glGenRenderbuffers) {
        return;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width > maxSize || height > maxSize) {
        return;
    }
    // Both must be read before the new framebuffer is bound, since the destructor puts them back.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_);
    glGetIntegerv(GL_VIEWPORT, previousViewport_);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

PlanFramebuffer::~PlanFramebuffer() {
    // Tests the object rather than ok_, so an incomplete framebuffer is also unbound and freed.
    if (framebuffer_ == 0) {
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_));
    glViewport(previousViewport_[0], previousViewport_[1], previousViewport_[2], previousViewport_[3]);
    glDeleteRenderbuffers(1, &depth_);
    glDeleteRenderbuffers(1, &color_);
    glDeleteFramebuffers(1, &framebuffer_);
}

// Needs this framebuffer still bound, and room for width * height * 4 bytes in `out`: 4 by 2
// pixels take 32. Alignment 1 means rows follow each other without padding.
void PlanFramebuffer::ReadPixels(unsigned char* out) const {
    glFinish();
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out);
}
