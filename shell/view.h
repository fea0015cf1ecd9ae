#pragma once

#include <cstdint>

#include "shell/mat4.h"

// Window size in pixels, written only by reshape.
extern uint32_t windowWidth;
extern uint32_t windowHeight;

// Projection times view for a window of the given size (both non-zero).
Mat4 viewProjection(int width, int height);

// The window library's reshape callback: stores the size, sets the viewport and
// rebuilds pmvMatrix. A zero width or height keeps the previous pmvMatrix.
void reshape(int width, int height);
