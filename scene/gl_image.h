#pragma once

#include <cstdint>
#include <string>

#include "shell/shader_program.h"

// The textured disc under the liquid: the mesh of "Texture\circle.obj" scaled to
// 0.9, drawn with its own program and a 2D texture that the surface also samples.
class GLImage {
public:
    explicit GLImage(const std::string& texturePath);
    ~GLImage();
    GLImage(const GLImage&) = delete;
    GLImage& operator=(const GLImage&) = delete;

    void draw();
    void loadShader();

    uint32_t vao = 0;
    uint32_t vbo = 0;
    uint32_t ebo = 0;
    ShaderProgram shader;
    uint32_t texture = 0;
    int32_t indexCount = 0;
};
