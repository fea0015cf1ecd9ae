#pragma once

#include <cstdint>

// Mouse state: the button of the latest event (0 left, 1 middle, 2 right) and the
// pointer at the last press or effective drag step, y counted from the bottom row.
extern int32_t mouseButton;
extern int32_t lastMouseX;
extern int32_t lastMouseY;

// Asks the window library for a redraw; tests replace it to count requests.
extern void (*requestRedisplay)();

// Window callbacks: press/release, and motion while a button is held.
void mouse(int button, int state, int x, int y);
void motion(int x, int y);
