#include "shell/scene_globals.h"

#include "scene/gl_image.h"
#include "scene/skybox.h"
#include "shell/timer.h"
#include "simulation/pbf.h"

// Declared in this order so that process exit releases them in reverse: the sky
// box, the disc, the timer, then the particle set.
std::shared_ptr<PBF> scenePbf;
std::shared_ptr<Me::Timer> sceneTimer;
std::shared_ptr<GLImage> sceneImage;
std::shared_ptr<Skybox> sceneSkybox;

Mat4 pmvMatrix;
Mat4 sceneRotation;
