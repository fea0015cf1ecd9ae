#include "shell/frame_loop.h"

// GLEW must come before any other GL header.
// clang-format off
#include <GL/glew.h>
#include <GL/freeglut.h>
// clang-format on

#include <fstream>
#include <iostream>
#include <sstream>

#include "scene/gl_image.h"
#include "scene/skybox.h"
#include "shell/particle_file.h"
#include "shell/path_separators.h"
#include "shell/scene_globals.h"
#include "shell/timer.h"
#include "simulation/pbf.h"
#include "surface/membrance_grid.h"

bool firstFrame = true;

Mat4 firstFrameRotation() {
    // The view the scene opens with, read from its decimal text with the stream's
    // float extraction so that every element is exactly the float that text names.
    std::istringstream text(
        "0.930349 0.366249 -0.0175686 0 -0.364029 0.928328 0.0753928 0 0.0439219 "
        "-0.0637471 0.996997 0 0 0 0 1 ");
    Mat4 rotation;
    for (float& v : rotation.m) text >> v;
    return rotation;
}

void init() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    sceneRotation = Mat4(1.0f);
    scenePbf = std::make_shared<PBF>(&MembranceGridGraphics::openGL);
    sceneTimer = std::make_shared<Me::Timer>();
    sceneSkybox = std::make_shared<Skybox>();
    sceneImage = std::make_shared<GLImage>("Texture\\stone.jpg");

    // A missing file is not reported: the particles then keep their lattice.
    std::ifstream file(normaliseSeparators("Frame/PBF.txt"));
    readParticleState(*scenePbf, file);
    std::cout << "read pbf\n" << std::flush;
}

void display() {
    if (firstFrame) {
        firstFrame = false;
        sceneRotation = firstFrameRotation();
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    sceneImage->draw();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    scenePbf->grid->drawSurface();
    scenePbf->grid->drawContours();
    sceneSkybox->draw();
    sceneTimer->countFrame();
    // Shown as soon as it is drawn: a drag answers in the frame it caused, the last
    // frame before the window closes is seen, and a resized window never shows a
    // frame drawn at its old size.
    glutSwapBuffers();
}

void idle() {
    scenePbf->step();
    glutPostRedisplay();
}

void keyboard(unsigned char, int, int) {}
