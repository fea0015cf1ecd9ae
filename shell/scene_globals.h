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
