// GLEW must come before any other GL header.
// clang-format off
#include <GL/glew.h>
#include <GL/freeglut.h>
// clang-format on

#include <cstdlib>
#include <iostream>

#include "shell/frame_loop.h"
#include "shell/gl_context.h"
#include "shell/mouse.h"
#include "shell/view.h"

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    // An empty argument vector is possible (exec with no arguments); the title
    // is then empty rather than a null pointer.
    createProgramWindow(argc > 0 && argv[0] ? argv[0] : "");

    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutIdleFunc(idle);
    glutKeyboardFunc(keyboard);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);

    if (glewInit() != GLEW_OK) {
        std::cout << "failed to init glew\n" << std::flush;
        std::exit(-1);
    }

    init();
    // Closing the window ends the process from inside the loop through exit(),
    // which releases the scene.
    glutMainLoop();
    return 0;
}
