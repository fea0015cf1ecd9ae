#include "scene/skybox.h"

#include <GL/glew.h>

#include <string>

#include "scene/decoration_program.h"
#include "scene/texture_image.h"
#include "shell/gl_context.h"
#include "shell/scene_globals.h"

namespace {

// Unit cube, faces -Z, +Z, -X, +X, -Y, +Y, each as the triangles (c0, c1, c2) and
// (c2, c3, c0). Per vertex: position, normal, texture coordinate. Only the position
// feeds the program, but the other five floats fix the 32-byte stride.
const float kUnitCube[36][8] = {
    {-0.5f, -0.5f, -0.5f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f},
    {0.5f, -0.5f, -0.5f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f},
    {0.5f, 0.5f, -0.5f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f},
    {0.5f, 0.5f, -0.5f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f},
    {-0.5f, 0.5f, -0.5f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f},
    {-0.5f, -0.5f, -0.5f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f},

    {-0.5f, -0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    {0.5f, -0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
    {0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f},
    {0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f},
    {-0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
    {-0.5f, -0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},

    {-0.5f, 0.5f, 0.5f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f},
    {-0.5f, 0.5f, -0.5f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f},
    {-0.5f, -0.5f, -0.5f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    {-0.5f, -0.5f, -0.5f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    {-0.5f, -0.5f, 0.5f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {-0.5f, 0.5f, 0.5f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f},

    {0.5f, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f},
    {0.5f, 0.5f, -0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f},
    {0.5f, -0.5f, -0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    {0.5f, -0.5f, -0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    {0.5f, -0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.5f, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f},

    {-0.5f, -0.5f, -0.5f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f},
    {0.5f, -0.5f, -0.5f, 0.0f, -1.0f, 0.0f, 1.0f, 1.0f},
    {0.5f, -0.5f, 0.5f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f},
    {0.5f, -0.5f, 0.5f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f},
    {-0.5f, -0.5f, 0.5f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f},
    {-0.5f, -0.5f, -0.5f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f},

    {-0.5f, 0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f},
    {0.5f, 0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f},
    {0.5f, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {0.5f, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {-0.5f, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {-0.5f, 0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f},
};

// Side of the cube: its half-size 10.05 exceeds the eye's distance of 10 from the
// origin, so the cube encloses the eye at every rotation.
constexpr float kSide = 20.1f;

// Face i goes to GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, so the order is GL's.
const char* const kFaceFiles[6] = {"posx.png", "negx.png", "posy.png",
                                   "negy.png", "posz.png", "negz.png"};

}  // namespace

Skybox::Skybox() {
    loadShader();

    float vertices[36][8];
    for (int v = 0; v < 36; ++v) {
        for (int k = 0; k < 8; ++k) vertices[v][k] = kUnitCube[v][k];
        // Single precision on purpose: the stored coordinates are exactly +-0.5f * 20.1f.
        for (int k = 0; k < 3; ++k) vertices[v][k] = vertices[v][k] * kSide;
    }
    static_assert(sizeof(vertices) == 1152, "36 records of 32 bytes");

    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glVertexAttribPointer(shader.posLocation, 3, GL_FLOAT, GL_FALSE, 32, nullptr);
    glEnableVertexAttribArray(shader.posLocation);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    glGenTextures(1, &cubeTexture);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cubeTexture);
    bool loaded[6];
    int side = 0;  // of the first square face that loaded
    for (int i = 0; i < 6; ++i) {
        const UploadedImage face = uploadTextureImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i,
                                                      std::string("Texture\\") + kFaceFiles[i]);
        loaded[i] = face.loaded;
        if (face.loaded && side == 0 && face.width == face.height) side = face.width;
    }
    // A cube map samples only when its six faces are square and of one size; anything
    // else samples black, the whole sky and every reflection of it. A face that did
    // not load is therefore grey at the size of the faces that did (faces that loaded
    // at differing sizes are beyond repair here and stay as they are).
    if (side > 1)
        for (int i = 0; i < 6; ++i)
            if (!loaded[i]) uploadGreyImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, side, side);
    filterLinearly(GL_TEXTURE_CUBE_MAP);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

Skybox::~Skybox() {
    deleteWhileContextCurrent([this] { deleteDecorationObjects(vao, vbo, cubeTexture); });
}

void Skybox::loadShader() { loadDecorationProgram(shader, "skybox_v.txt", "skybox_f.txt"); }

void Skybox::draw() {
    drawDecoration(shader, sceneRotation, vao, GL_TEXTURE_CUBE_MAP, cubeTexture,
                   [] { glDrawArrays(GL_TRIANGLES, 0, 36); });
}
