#include "shell/view.h"

#include <GL/glew.h>

#include <cmath>

#include "shell/scene_globals.h"

uint32_t windowWidth = 0;
uint32_t windowHeight = 0;

Mat4 viewProjection(int width, int height) {
    const Mat4 view = lookAt({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    // A field of view of 2 atan(0.1) shows half a height of 1 at the distance 10 of
    // the plane z = 0, so the world square fills the window's height. 3.141593 and
    // the single-precision steps are deliberate: they fix the figures of the view.
    const float fovy =
        static_cast<float>(std::atan(static_cast<double>(0.1f))) * 2.0f * 180.0f / 3.141593f;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Mat4 projection = perspective(fovy, aspect, 0.9f, 600.0f);
    return multiply(projection, view);
}

void reshape(int width, int height) {
    windowHeight = static_cast<uint32_t>(height);
    windowWidth = static_cast<uint32_t>(width);
    glViewport(0, 0, width, height);
    // A minimised window reports a zero size, which has no aspect ratio; the
    // previous projection stays so that nothing non-finite reaches the shaders.
    if (width <= 0 || height <= 0) return;
    pmvMatrix = viewProjection(width, height);
}
