/*
 * Asks GLX first, then EGL; a current context from either suffices.
 */
#include "viewer3d/contexts/gl_current.h"

#include <EGL/egl.h>
#include <GL/glx.h>

bool HasCurrentGlContext() { return glXGetCurrentContext() != nullptr || eglGetCurrentContext() != EGL_NO_CONTEXT; }
