#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "scene/decoration_program.h"
#include "shell/scene_globals.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/gl_test_support.h"
#include "tests/support/matrix_checks.h"

namespace {

// A context, the data files, and a vertex array and a texture name to draw with.
class DecorationProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGlContext();
        enterDataCopy();
        glGenVertexArrays(1, &vao);
        glGenTextures(1, &texture);
    }
    void TearDown() override {
        glDeleteTextures(1, &texture);
        glDeleteVertexArrays(1, &vao);
    }

    GLuint vao = 0;
    GLuint texture = 0;
};

}  // namespace

// Both decorations' programs take "pos", "PMV" and "R"; nothing else is looked up, so
// the other locations stay as unset.
TEST_F(DecorationProgramTest, LoadLooksUpPositionAndTheTwoMatricesOnly) {
    const char* const pairs[][2] = {{"image_v.txt", "image_F.txt"},
                                    {"skybox_v.txt", "skybox_f.txt"}};
    for (const auto& files : pairs) {
        SCOPED_TRACE(files[0]);
        ShaderProgram shader;
        loadDecorationProgram(shader, files[0], files[1]);
        ASSERT_NE(shader.program, 0u);
        EXPECT_EQ(shader.posLocation, uint32_t(glGetAttribLocation(shader.program, "pos")));
        EXPECT_EQ(shader.pmvLocation, uint32_t(glGetUniformLocation(shader.program, "PMV")));
        EXPECT_EQ(shader.rLocation, uint32_t(glGetUniformLocation(shader.program, "R")));
        EXPECT_NE(shader.posLocation, 0xFFFFFFFFu);
        EXPECT_NE(shader.pmvLocation, 0xFFFFFFFFu);
        EXPECT_NE(shader.rLocation, 0xFFFFFFFFu);
        EXPECT_EQ(shader.tLocation, 0xFFFFFFFFu);
        EXPECT_EQ(shader.normalLocation, 0xFFFFFFFFu);
    }
}

// The draw call runs inside the decoration's set-up: its program in use with both
// matrices set, its vertex array and texture bound on the active unit, polygons
// filled; afterwards nothing stays bound.
TEST_F(DecorationProgramTest, DrawCallRunsInsideTheSetUpAndNothingStaysBound) {
    ShaderProgram shader;
    loadDecorationProgram(shader, "image_v.txt", "image_F.txt");
    pmvMatrix = countingMatrix(1.0f);
    const Mat4 rotation = countingMatrix(100.0f);
    glActiveTexture(GL_TEXTURE0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);

    int calls = 0;
    drawDecoration(shader, rotation, vao, GL_TEXTURE_2D, texture, [&] {
        ++calls;
        EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), int32_t(shader.program));
        EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_BINDING), int32_t(vao));
        EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), int32_t(texture));
        EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
        GLint polygonMode[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        EXPECT_EQ(polygonMode[0], GL_FILL);
        EXPECT_TRUE(sameMatrix(readUniformMatrix(shader.program, shader.pmvLocation), pmvMatrix));
        EXPECT_TRUE(sameMatrix(readUniformMatrix(shader.program, shader.rLocation), rotation));
    });
    EXPECT_EQ(calls, 1);
    expectDrawLeftNothingBound(GL_TEXTURE_BINDING_2D);
}

// The sky box binds a cube map the same way, and unbinds that target afterwards.
TEST_F(DecorationProgramTest, CubeMapIsBoundDuringTheDrawAndUnboundAfter) {
    ShaderProgram shader;
    loadDecorationProgram(shader, "skybox_v.txt", "skybox_f.txt");

    GLint boundDuring = 0;
    drawDecoration(shader, Mat4(), vao, GL_TEXTURE_CUBE_MAP, texture,
                   [&] { glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &boundDuring); });
    EXPECT_EQ(boundDuring, GLint(texture));
    expectDrawLeftNothingBound(GL_TEXTURE_BINDING_CUBE_MAP);
}

// The two texture parameters the decorations set, on whichever target is bound.
TEST_F(DecorationProgramTest, FilterLinearlySetsBothFiltersOnTheBoundTarget) {
    const GLenum targets[] = {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP};
    for (GLenum target : targets) {
        SCOPED_TRACE(target);
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(target, name);
        filterLinearly(target);
        GLint minFilter = 0, magFilter = 0;
        glGetTexParameteriv(target, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(target, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_EQ(minFilter, GL_LINEAR);
        EXPECT_EQ(magFilter, GL_LINEAR);
        glBindTexture(target, 0);
        glDeleteTextures(1, &name);
    }
}

TEST_F(DecorationProgramTest, DeleteObjectsDeletesTheVertexArrayBufferAndTexture) {
    // Names become objects only once bound.
    GLuint vbo = 0;
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_TRUE(glIsVertexArray(vao) && glIsBuffer(vbo) && glIsTexture(texture));

    deleteDecorationObjects(vao, vbo, texture);
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_FALSE(glIsTexture(texture));
}
