#include "shell/gl_context.h"

#include <GL/freeglut.h>
#include <GL/glx.h>

// freeglut and GLEW on this platform run on GLX, so GLX knows whether a context
// is current.
bool glContextCurrent() { return glXGetCurrentContext() != nullptr; }

void createProgramWindow(const char* title) {
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_MULTISAMPLE | GLUT_DEPTH);
    glutInitWindowSize(512, 512);
    glutCreateWindow(title);
}
