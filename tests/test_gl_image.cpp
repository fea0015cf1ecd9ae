/*
 * Tests GLImage, the textured disc: each case may write a small mesh or image under Texture/,
 * builds a GLImage from a backslash path, then reads its GL objects back or draws it into an
 * offscreen target and checks pixels. What is read back covers buffer sizes and contents, vertex
 * array state, texture parameters and texels, and the rotation uniform. The fixture gives every
 * case a current context, the data copy, identity matrices and reset decoration state, so no case
 * sees what an earlier one left behind. Cases that overwrite or remove Texture/circle.obj rely on
 * the disc reading its mesh from there, whatever image path it is given.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "scene/decoration_state.h"
#include "scene/gl_image.h"
#include "shell/scene_globals.h"
#include "shell/view.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/gl_test_support.h"
#include "tests/support/matrix_checks.h"

namespace {

class GLImageTest : public ::testing::Test {
protected:
    // The disc's frozen rotation starts as in a fresh process, whichever cases ran before.
    void SetUp() override {
        decorationState::resetForTests();
        ensureGlContext();
        // The cases write and remove files through relative paths such as Texture/circle.obj, so
        // they depend on the directory this call leaves current.
        enterDataCopy();
        // Identity matrices, so a case that sets neither draws with no projection and no turn.
        pmvMatrix = Mat4();
        sceneRotation = Mat4();
    }
};

// The RGB that target.pixel gives where the disc drew nothing, as the cases expect it.
const std::vector<uint8_t> kBlack = {0, 0, 0};

}  // namespace

TEST_F(GLImageTest, BufferSizesFollowTheMeshCounts) {
    struct Case {
        const char* name;
        std::string obj;
        int vertices;
        int faces;
    };
    // Each vertex takes 24 bytes, three doubles, and each face 12 bytes, three 32-bit indices: the
    // square of two gives 4 * 24 = 96 and 2 * 12 = 24 bytes, and 6 indices.
    const Case cases[] = {
        {"one triangle", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", 3, 1},
        {"square of two", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n", 4, 2},
        {"fan of four",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nv -1 0 0\nv 0 -1 0\n"
         "f 1 2 3\nf 1 3 4\nf 1 4 5\nf 1 5 2\n",
         5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeTextFile("Texture/circle.obj", c.obj);
        // The image path names stone.jpg, yet the mesh checked is the circle.obj just written.
        GLImage image("Texture\\stone.jpg");
        EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, image.vbo), 24 * c.vertices);
        EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, image.ebo), 12 * c.faces);
        EXPECT_EQ(image.indexCount, 3 * c.faces);
        // Every index must name one of the file's vertices, whatever order they come in.
        for (uint32_t index : readBuffer<uint32_t>(GL_ELEMENT_ARRAY_BUFFER, image.ebo))
            EXPECT_LT(index, uint32_t(c.vertices));
    }
}

TEST_F(GLImageTest, IndicesKeepEachFacesWindingFromTheFile) {
    // The second face is listed clockwise on purpose: the winding must come through
    // as written (up to where the triangle starts), not be normalised.
    writeTextFile("Texture/circle.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 3 4 1\n");
    GLImage image("Texture\\stone.jpg");
    const std::vector<uint32_t> indices = readBuffer<uint32_t>(GL_ELEMENT_ARRAY_BUFFER, image.ebo);
    ASSERT_EQ(indices.size(), 6u);
    // The file's faces with indices counted from zero: "f 3 4 1" becomes {2, 3, 0}.
    const uint32_t faces[2][3] = {{0, 1, 2}, {2, 3, 0}};
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        bool isRotation = false;
        // Any of the three starting points is accepted: for {2, 3, 0} that is (2,3,0), (3,0,2) or
        // (0,2,3), while the reversed (0,3,2) is not.
        for (int start = 0; start < 3; ++start)
            isRotation |= indices[3 * f] == faces[f][start] &&
                          indices[3 * f + 1] == faces[f][(start + 1) % 3] &&
                          indices[3 * f + 2] == faces[f][(start + 2) % 3];
        EXPECT_TRUE(isRotation) << indices[3 * f] << " " << indices[3 * f + 1] << " "
                                << indices[3 * f + 2];
    }
}

TEST_F(GLImageTest, PointsAreScaledByTheSinglePrecisionNineTenths) {
    writeTextFile("Texture/circle.obj", "v 1 0 0.5\nv 0 1 0\nv 0 0 0\nf 1 2 3\n");
    GLImage image("Texture\\stone.jpg");
    // Three vertices of three doubles each, hence nine values; points[4] is the second vertex's y.
    const std::vector<double> points = readBuffer<double>(GL_ARRAY_BUFFER, image.vbo);
    ASSERT_EQ(points.size(), 9u);
    // 0.9 held as a float and widened to double is 0.8999999761581421, and 0.5 times it is
    // 0.44999998807907104, so equality pins a float factor, not a double one.
    EXPECT_EQ(points[0], 0.8999999761581421);
    EXPECT_EQ(points[1], 0.0);
    EXPECT_EQ(points[2], 0.44999998807907104);
    EXPECT_EQ(points[4], 0.8999999761581421);
}

TEST_F(GLImageTest, ShippedDiscIsAUnitDiscShrunkToNineTenths) {
    GLImage image("Texture\\stone.jpg");
    const std::vector<double> points = readBuffer<double>(GL_ARRAY_BUFFER, image.vbo);
    ASSERT_GT(points.size(), 300u);
    EXPECT_GT(image.indexCount, 3000);
    // The largest distance from the disc's centre; with every z zero, it must be 0.9 within 1e-6,
    // which the float 0.9 meets.
    double maxRadius = 0.0;
    for (size_t i = 0; i < points.size(); i += 3) {
        EXPECT_EQ(points[i + 2], 0.0);
        maxRadius = std::max(maxRadius, std::hypot(points[i], points[i + 1]));
    }
    EXPECT_NEAR(maxRadius, 0.9, 1e-6);
}

TEST_F(GLImageTest, MissingMeshGivesAnEmptyDiscThatStillDraws) {
    // Without a mesh the disc still builds: silent, with empty buffers, zero indices and a
    // texture.
    std::remove("Texture/circle.obj");
    testing::internal::CaptureStdout();
    GLImage image("Texture\\stone.jpg");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, image.vbo), 0);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, image.ebo), 0);
    EXPECT_EQ(image.indexCount, 0);
    EXPECT_NE(image.texture, 0u);

    // Drawing zero indices must raise no GL error and leave the target black.
    OffscreenTarget target;
    image.draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(target.pixel(32, 32), kBlack);
}

TEST_F(GLImageTest, DrawShowsTheTextureInsideTheDiscOnly) {
    // A uniform texture, so that any texel the disc samples gives the same colour.
    const std::vector<uint8_t> red = {200, 40, 30};
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16; ++i) rgb.insert(rgb.end(), red.begin(), red.end());
    // Sixteen texels of one colour, so linear filtering, even where the default repeat wrap blends
    // opposite edges, gives exactly that colour anywhere.
    writeRgbPng("Texture/flat.png", 4, 4, rgb);
    GLImage image("Texture\\flat.png");

    OffscreenTarget target;
    pmvMatrix = viewProjection(OffscreenTarget::kSize, OffscreenTarget::kSize);
    image.draw();
    EXPECT_EQ(target.pixel(32, 32), red);   // the centre of the disc
    EXPECT_EQ(target.pixel(32, 60), red);   // 0.89 of the half height, just inside the rim
    EXPECT_EQ(target.pixel(1, 1), kBlack);  // a corner, outside radius 0.9
    // On the same scale as the rim check, row 63 lies (63.5 − 32) / 32 ≈ 0.98 of the half height
    // from the centre, beyond the disc's 0.9.
    EXPECT_EQ(target.pixel(32, 63), kBlack);
}

TEST_F(GLImageTest, DiscKeepsTheRotationOfItsFirstDraw) {
    GLImage image("Texture\\stone.jpg");
    const Mat4 first = rotate(Mat4(), 30.0f, {0.0f, 0.0f, 1.0f});
    sceneRotation = first;
    image.draw();
    // A second, different turn; the uniform must still hold the first one afterwards.
    sceneRotation = rotate(Mat4(), 75.0f, {1.0f, 0.0f, 0.0f});
    image.draw();

    expectMatrixElementsEq(readUniformMatrix(image.shader.program, image.shader.rLocation), first);
}

TEST_F(GLImageTest, DrawLeavesNothingBoundAndFillMode) {
    GLImage image("Texture\\stone.jpg");
    // Line mode is set first, so the mode found after the draw is the draw's own doing, not GL's
    // default fill.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    image.draw();

    expectDrawLeftNothingBound(GL_TEXTURE_BINDING_2D);
}

// The vertex array records the element buffer and reads positions as three doubles 24 bytes apart,
// matching the 24 bytes per vertex of the buffer sizes.
TEST_F(GLImageTest, VertexArrayKeepsTheElementBufferAndDoublePositions) {
    GLImage image("Texture\\stone.jpg");
    glBindVertexArray(image.vao);
    GLint elementBuffer = 0, enabled = 0, size = 0, type = 0, stride = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    glGetVertexAttribiv(image.shader.posLocation, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(image.shader.posLocation, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(image.shader.posLocation, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribiv(image.shader.posLocation, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glBindVertexArray(0);
    EXPECT_EQ(GLuint(elementBuffer), image.ebo);
    EXPECT_EQ(enabled, GL_TRUE);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(type, GL_DOUBLE);
    EXPECT_EQ(stride, 24);
}

// Geometry and texture go up once and never change: both buffers are static. The
// texture's wrap modes are left at GL's default, repeat, so linear filtering at the
// image's edge blends with the opposite edge; only the filters are set.
TEST_F(GLImageTest, BuffersAreStaticAndTheTextureKeepsTheDefaultWrap) {
    GLImage image("Texture\\stone.jpg");
    struct Buffer {
        const char* name;
        GLenum target;
        GLuint buffer;
    };
    const Buffer buffers[] = {{"vertices", GL_ARRAY_BUFFER, image.vbo},
                              {"elements", GL_ELEMENT_ARRAY_BUFFER, image.ebo}};
    for (const Buffer& b : buffers) {
        SCOPED_TRACE(b.name);
        GLint usage = -1;
        glBindBuffer(b.target, b.buffer);
        glGetBufferParameteriv(b.target, GL_BUFFER_USAGE, &usage);
        glBindBuffer(b.target, 0);
        EXPECT_EQ(usage, GL_STATIC_DRAW);
    }

    // The positions are read from the start of the vertex buffer, unscaled.
    glBindVertexArray(image.vao);
    GLint normalised = -1, source = -1;
    // Starts non-null, so a query that wrote nothing cannot pass for the expected zero offset.
    void* offset = reinterpret_cast<void*>(1);
    glGetVertexAttribiv(image.shader.posLocation, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalised);
    glGetVertexAttribiv(image.shader.posLocation, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &source);
    glGetVertexAttribPointerv(image.shader.posLocation, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
    glBindVertexArray(0);
    EXPECT_EQ(normalised, GL_FALSE);
    EXPECT_EQ(GLuint(source), image.vbo);
    EXPECT_EQ(offset, nullptr);

    glBindTexture(GL_TEXTURE_2D, image.texture);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
        SCOPED_TRACE(wrap);
        GLint mode = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, wrap, &mode);
        EXPECT_EQ(mode, GL_REPEAT);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLImageTest, TextureSamplesWithoutMipmaps) {
    // The default minifying filter needs mipmaps, which are never made; without
    // linear filtering the texture would be incomplete and sample black.
    GLImage image("Texture\\stone.jpg");
    glBindTexture(GL_TEXTURE_2D, image.texture);
    GLint minFilter = 0, magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);

    // The shipped stone.jpg reaches GL as a single 512 x 512 level.
    const TexelImage texels = readTexture(GL_TEXTURE_2D, image.texture, GL_TEXTURE_2D);
    EXPECT_EQ(texels.width, 512);
    EXPECT_EQ(texels.height, 512);
}

// The disc's own answer to an image it cannot read: no message, and one grey texel
// to sample (how the loader makes that texel is pinned with the loader).
TEST_F(GLImageTest, UnreadableImageGivesOneGreyTexelSilently) {
    writeTextFile("Texture/broken.png", "this is not an image");
    // A file that is absent and one that exists but is not an image must both end in the same grey
    // texel.
    const char* const paths[] = {"Texture\\missing.jpg", "Texture\\broken.png"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        GLImage image(path);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        const TexelImage texels = readTexture(GL_TEXTURE_2D, image.texture, GL_TEXTURE_2D);
        EXPECT_EQ(texels.width, 1);
        EXPECT_EQ(texels.height, 1);
        EXPECT_EQ(texels.rgb, std::vector<uint8_t>({128, 128, 128}));
    }
}

// Leaving the scope with a context current must delete all four names, so GL no longer reports any
// of them as objects.
TEST_F(GLImageTest, DestructorDeletesItsObjectsOnlyWhileAContextIsCurrent) {
    GLuint names[4];
    {
        GLImage image("Texture\\stone.jpg");
        image.draw();
        names[0] = image.vao, names[1] = image.vbo, names[2] = image.texture, names[3] = image.ebo;
    }
    EXPECT_FALSE(glIsVertexArray(names[0]));
    EXPECT_FALSE(glIsBuffer(names[1]));
    EXPECT_FALSE(glIsTexture(names[2]));
    EXPECT_FALSE(glIsBuffer(names[3]));

    // As at process exit, once the window's context is gone: nothing is deleted and
    // nothing crashes.
    auto image = std::make_unique<GLImage>("Texture\\stone.jpg");
    image->draw();
    names[0] = image->vao, names[1] = image->vbo, names[2] = image->texture, names[3] = image->ebo;
    // Destroyed while no context is current; once the context is back, all four objects must still
    // exist.
    withoutCurrentContext([&] { image.reset(); });
    EXPECT_TRUE(glIsVertexArray(names[0]));
    EXPECT_TRUE(glIsBuffer(names[1]));
    EXPECT_TRUE(glIsTexture(names[2]));
    EXPECT_TRUE(glIsBuffer(names[3]));
}
