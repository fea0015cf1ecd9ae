#pragma once

#include <cstdint>
#include <functional>

#include "shell/mat4.h"
#include "shell/shader_program.h"

// What the scene's decorations (the disc and the sky box) share: each draws one
// textured vertex array, fed by one vertex buffer, with a program that takes a
// position attribute and two matrices.

// Loads shader from vertexFile and fragmentFile, looking up the attribute "pos", then
// the uniforms "PMV" and "R". Fails as ShaderProgram::load does.
void loadDecorationProgram(ShaderProgram& shader, const char* vertexFile, const char* fragmentFile);

// Draws one decoration: uses shader's program with PMV = pmvMatrix and R = rotation,
// binds vao and texture (to textureTarget, on the active texture unit), fills both
// polygon faces, runs drawCall (the draw itself, with vao bound), then unbinds the
// vertex array, the texture and the program, in that order. Needs a current context.
void drawDecoration(const ShaderProgram& shader, const Mat4& rotation, uint32_t vao,
                    uint32_t textureTarget, uint32_t texture,
                    const std::function<void()>& drawCall);

// Sets linear minification and magnification on the texture bound to textureTarget.
void filterLinearly(uint32_t textureTarget);

// Deletes a decoration's vertex array, its vertex buffer and its texture, in that
// order. Needs a current context.
void deleteDecorationObjects(uint32_t vao, uint32_t vbo, uint32_t texture);
