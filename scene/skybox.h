#pragma once

#include <cstdint>

#include "shell/shader_program.h"

// A cube of side 20.1 around the origin showing a cube map of six faces from
// "Texture\"; it turns with sceneRotation, and the surface samples its cube map.
class Skybox {
public:
    Skybox();
    ~Skybox();
    Skybox(const Skybox&) = delete;
    Skybox& operator=(const Skybox&) = delete;

    void draw();
    void loadShader();

    uint32_t vao = 0;
    uint32_t vbo = 0;
    ShaderProgram shader;
    uint32_t cubeTexture = 0;
};
