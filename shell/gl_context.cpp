#include "shell/gl_context.h"

#include <GL/glx.h>

// freeglut and GLEW on this platform run on GLX, so GLX knows whether a context
// is current.
bool glContextCurrent() { return glXGetCurrentContext() != nullptr; }
