#include <GL/glew.h>

#include "viewer3d/renderer/rasterizer_memory.h"

#include <cstring>

#include "viewer3d/contexts/gl_current.h"

namespace {

// The rasteriser takes up the first of its scenes that is done; a flush
// made while the ones before it are still being worked on takes the next.
// Eight covers the two or three scenes a frame leaves and the ones of the
// frames before it.
constexpr std::size_t kFlushes = 8;

}  // namespace

bool CurrentContextBinsScenes() {
    if (!HasCurrentGlContext()) {
        return false;
    }
    const GLubyte* renderer = glGetString(GL_RENDERER);
    return renderer && std::strstr(reinterpret_cast<const char*>(renderer), "llvmpipe") != nullptr;
}

std::size_t ReleaseRasterizerFrameMemory() {
    if (!CurrentContextBinsScenes() || !glGenFramebuffers || !glGenRenderbuffers) {
        return 0;
    }
    GLint drawFramebuffer = 0, readFramebuffer = 0, renderbuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT | GL_VIEWPORT_BIT);
    GLuint target = 0, colour = 0;
    glGenFramebuffers(1, &target);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    std::size_t flushes = 0;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glViewport(0, 0, 1, 1);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        for (; flushes < kFlushes; ++flushes) {
            glClear(GL_COLOR_BUFFER_BIT);
            glFlush();
        }
        glFinish();
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &target);
    glPopAttrib();
    return flushes;
}
