#pragma once

#include <memory>

#include "shell/mat4.h"

class PBF;
class GLImage;
class Skybox;
namespace Me {
class Timer;
}

// The scene's long-lived objects, released at process exit in reverse order.
extern std::shared_ptr<PBF> scenePbf;
extern std::shared_ptr<Me::Timer> sceneTimer;
extern std::shared_ptr<GLImage> sceneImage;
extern std::shared_ptr<Skybox> sceneSkybox;

extern Mat4 pmvMatrix;      // projection times view, rebuilt by reshape
extern Mat4 sceneRotation;  // turned by the right-button drag
extern bool firstFrame;     // cleared by the first display

// One-time scene set-up; needs a current GL context with its entry points loaded.
void init();
// Window callbacks.
void display();
void idle();
void keyboard(unsigned char key, int x, int y);

// The rotation that the first frame loads into sceneRotation.
Mat4 firstFrameRotation();
