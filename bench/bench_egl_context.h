/*
 * Brings up EGL, a desktop OpenGL context, GLEW and a framebuffer object in that order, since each
 * stage needs the one before it. The whole chain runs in the initialiser of a function-local
 * static, so its result, success or failure, is kept and later calls just return it. The
 * framebuffer stays bound at the end, and callers draw straight into it.
 */
#pragma once
// An offscreen OpenGL context for the renderer benchmarks: Mesa's
// surfaceless EGL platform, a small pbuffer, and a framebuffer object of the
// given size bound with the viewport set to it (made once per program).

#include <GL/glew.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace bench {

inline bool OffscreenContext(int width, int height) {
    // The first call fixes the size: after a call with 1280 and 720, one with 640 and 480 returns
    // the same result and the framebuffer stays 1280 x 720.
    static const bool ok = [width, height] {
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay)
            return false;
        EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
            return false;
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // eglChooseConfig also succeeds when no config matches, so the count is tested too.
        if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1)
            return false;
        // The pbuffer is there to make the context current; drawing goes to the framebuffer
        // object, so its size doesn't matter.
        const EGLint pbufferAttribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(display, config, pbufferAttribs);
        // EGL starts with OpenGL ES as the bound API, so desktop OpenGL has to be chosen before
        // the context is created.
        eglBindAPI(EGL_OPENGL_API);
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context))
            return false;
        glewExperimental = GL_TRUE;
        const GLenum code = glewInit();
        if (code != GLEW_OK && code != 4)
            return false;  // 4: no GLX display, entry points loaded
        GLuint fbo = 0, color = 0, depth = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        glViewport(0, 0, width, height);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }();
    return ok;
}

}  // namespace bench
