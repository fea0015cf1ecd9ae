/*
 * Gives the disc and the sky box one shared way to load their program, draw with it, filter their
 * texture linearly and delete their GL objects. A decoration loads its program before it draws,
 * because drawDecoration sets its uniforms through the locations held in the shader.
 */
#include "scene/decoration_program.h"

#include <GL/glew.h>

#include "shell/scene_globals.h"

void loadDecorationProgram(ShaderProgram& shader, const char* vertexFile,
                           const char* fragmentFile) {
    using namespace shaderLookup;
    ShaderProgram::load(shader, vertexFile, fragmentFile, {pos, pmv, r});
}

void drawDecoration(const ShaderProgram& shader, const Mat4& rotation, uint32_t vao,
                    uint32_t textureTarget, uint32_t texture,
                    const std::function<void()>& drawCall) {
    glUseProgram(shader.program);
    // PMV is the scene-wide pmvMatrix, so only R differs between the decorations.
    glUniformMatrix4fv(shader.pmvLocation, 1, GL_FALSE, pmvMatrix.data());
    glUniformMatrix4fv(shader.rLocation, 1, GL_FALSE, rotation.data());
    // The texture goes on the active unit (unit 0 in every frame), which the
    // program's sampler reads because it is never set.
    glBindVertexArray(vao);
    glBindTexture(textureTarget, texture);
    // Fill is set on every draw, so a decoration never keeps a polygon mode left set by another
    // draw.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    drawCall();
    glBindVertexArray(0);
    glBindTexture(textureTarget, 0);
    glUseProgram(0);
}

void filterLinearly(uint32_t textureTarget) {
    glTexParameteri(textureTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(textureTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void deleteDecorationObjects(uint32_t vao, uint32_t vbo, uint32_t texture) {
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteTextures(1, &texture);
}
