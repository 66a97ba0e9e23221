#pragma once
// Whether an OpenGL context (GLX or EGL) is current on this thread: GL
// objects are only created or deleted while one is.

bool HasCurrentGlContext();
