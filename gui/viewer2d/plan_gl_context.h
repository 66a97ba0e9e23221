#pragma once
// The OpenGL context a 2D plan panel owns, and the framebuffer objects its
// captures draw into. A panel on screen uses a context of its canvas, which
// can be made current only once the canvas is realised; the offscreen panel
// uses an EGL context of its own on a small pbuffer (Mesa's surfaceless
// platform), so that it never needs a shown window. While the EGL context
// is current no GLX context is; afterwards an EGL context current before
// comes back, a GLX one does not (its window may be gone by then, and every
// canvas makes its own context current before it draws).

#include <GL/glew.h>

#include <memory>

class wxGLCanvas;

class PlanGlContext {
public:
    virtual ~PlanGlContext() = default;

    // A context of the canvas (not shared with any other).
    static std::unique_ptr<PlanGlContext> ForCanvas(wxGLCanvas& canvas);
    // An EGL pbuffer context; null when EGL offers none.
    static std::unique_ptr<PlanGlContext> Offscreen();

    // Makes the context current for a piece of work; false when it cannot
    // be (a canvas not realised, a lost context). With `requireShown` a
    // canvas context also needs its canvas shown on screen.
    virtual bool MakeCurrent(bool requireShown) = 0;
    // Ends a piece of work begun by a successful MakeCurrent.
    virtual void Done() = 0;
    // Whether this context is the one current on this thread.
    virtual bool IsCurrent() const = 0;
    // Whether frames go to a window whose buffers can be swapped.
    virtual bool HasWindow() const = 0;
    virtual void SwapBuffers() = 0;
    // Lets the native context go with every object in it (the driver gives
    // back what it kept for it); the next MakeCurrent makes a fresh one.
    // Nothing while a piece of work holds it current.
    virtual void Drop() = 0;
};

// Makes no context current on this thread (GLX or EGL), so that code that
// frees OpenGL objects finds none to free them in.
void ReleaseAnyCurrentGlContext();

// MakeCurrent in the constructor, Done in the destructor.
class ScopedPlanGlContext {
public:
    ScopedPlanGlContext(PlanGlContext* context, bool requireShown)
        : context_(context), current_(context && context->MakeCurrent(requireShown)) {}
    ~ScopedPlanGlContext() {
        if (current_)
            context_->Done();
    }
    ScopedPlanGlContext(const ScopedPlanGlContext&) = delete;
    ScopedPlanGlContext& operator=(const ScopedPlanGlContext&) = delete;
    explicit operator bool() const { return current_; }

private:
    PlanGlContext* context_;
    bool current_;
};

// An RGBA8 colour and 24-bit depth framebuffer object, bound while it lives
// (the previous binding and viewport come back when it goes). Made and
// destroyed with the same context current.
class PlanFramebuffer {
public:
    PlanFramebuffer(int width, int height);
    ~PlanFramebuffer();
    PlanFramebuffer(const PlanFramebuffer&) = delete;
    PlanFramebuffer& operator=(const PlanFramebuffer&) = delete;

    // False when the size is beyond GL_MAX_RENDERBUFFER_SIZE or the object
    // is incomplete.
    bool ok() const { return ok_; }
    // Reads the colour attachment as RGBA bytes, bottom row first.
    void ReadPixels(unsigned char* out) const;

private:
    int width_;
    int height_;
    bool ok_ = false;
    GLint previous_ = 0;
    GLint previousViewport_[4] = {0, 0, 0, 0};
    GLuint framebuffer_ = 0;
    GLuint color_ = 0;
    GLuint depth_ = 0;
};
