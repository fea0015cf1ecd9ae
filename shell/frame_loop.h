#pragma once

#include "shell/mat4.h"

// Scene set-up and the display, idle and keyboard callbacks of the window (the
// mouse's are in shell/mouse.h, reshape in shell/view.h). They work on the scene
// globals of shell/scene_globals.h.

extern bool firstFrame;  // cleared by the first display

// One-time scene set-up; needs a current GL context with its entry points loaded.
void init();
// Window callbacks.
void display();
void idle();
void keyboard(unsigned char key, int x, int y);

// The rotation that the first frame loads into sceneRotation.
Mat4 firstFrameRotation();
