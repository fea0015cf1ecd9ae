#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "scene/skybox.h"
#include "shell/scene_globals.h"
#include "shell/view.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/gl_test_support.h"
#include "tests/support/matrix_checks.h"

namespace {

struct Face {
    const char* file;
    GLenum target;
    std::vector<uint8_t> colour;
};

// Six distinct colours, none a rotation of another's channels, so that a face on
// the wrong target or a row read at the wrong offset shows.
const Face kFaces[6] = {
    {"posx.png", GL_TEXTURE_CUBE_MAP_POSITIVE_X, {250, 10, 10}},
    {"negx.png", GL_TEXTURE_CUBE_MAP_NEGATIVE_X, {10, 250, 60}},
    {"posy.png", GL_TEXTURE_CUBE_MAP_POSITIVE_Y, {30, 40, 240}},
    {"negy.png", GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, {240, 230, 20}},
    {"posz.png", GL_TEXTURE_CUBE_MAP_POSITIVE_Z, {200, 20, 210}},
    {"negz.png", GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, {20, 190, 200}},
};

class SkyboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGlContext();
        enterDataCopy();
        pmvMatrix = Mat4();
        sceneRotation = Mat4();
    }

    // Replaces the six faces by 2 x 2 images of one colour each (rows of 6 bytes,
    // which the default unpack alignment would misread).
    static void writeSolidFaces() {
        for (const Face& face : kFaces) {
            std::vector<uint8_t> rgb;
            for (int i = 0; i < 4; ++i)
                rgb.insert(rgb.end(), face.colour.begin(), face.colour.end());
            writeRgbPng(std::string("Texture/") + face.file, 2, 2, rgb);
        }
    }
};

TexelImage readFace(GLuint cubeTexture, GLenum target) {
    return readTexture(GL_TEXTURE_CUBE_MAP, cubeTexture, target);
}

std::vector<uint8_t> repeated(const std::vector<uint8_t>& colour, int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), colour.begin(), colour.end());
    return out;
}

}  // namespace

TEST_F(SkyboxTest, VertexBufferHolds1152BytesStartingWithTheScaledCorner) {
    Skybox sky;
    const std::vector<float> data = readBuffer<float>(GL_ARRAY_BUFFER, sky.vbo);
    ASSERT_EQ(data.size() * sizeof(float), 1152u);
    const float corner = -0.5f * 20.1f;
    const std::vector<float> first(data.begin(), data.begin() + 8);
    EXPECT_EQ(first, std::vector<float>({corner, corner, corner, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f}));
}

TEST_F(SkyboxTest, EveryFaceIsTwoTrianglesOnItsOwnSideOfTheCube) {
    Skybox sky;
    const std::vector<float> data = readBuffer<float>(GL_ARRAY_BUFFER, sky.vbo);
    ASSERT_EQ(data.size(), 36u * 8u);
    const float half = 0.5f * 20.1f;
    // Faces in the order -Z, +Z, -X, +X, -Y, +Y: axis and sign of the outward normal.
    const int axes[6] = {2, 2, 0, 0, 1, 1};
    const float signs[6] = {-1, 1, -1, 1, -1, 1};
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE("face " + std::to_string(f));
        const float* v = &data[size_t(f) * 6 * 8];
        for (int k = 0; k < 6; ++k) {
            const float* r = v + 8 * k;
            for (int c = 0; c < 3; ++c) EXPECT_EQ(std::abs(r[c]), half);
            EXPECT_EQ(r[axes[f]], signs[f] * half) << "vertex " << k << " on its face";
            for (int c = 0; c < 3; ++c) EXPECT_EQ(r[3 + c], c == axes[f] ? signs[f] : 0.0f);
        }
        // Stored as c0, c1, c2, c2, c3, c0: the triangles share their diagonal.
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(v[8 * 3 + c], v[8 * 2 + c]);
            EXPECT_EQ(v[8 * 5 + c], v[8 * 0 + c]);
        }
        // The four corners are distinct, so neither triangle is degenerate.
        for (int a = 0; a < 5; ++a)
            for (int b = a + 1; b < 5; ++b) {
                if ((a == 2 && b == 3)) continue;
                const bool same = v[8 * a] == v[8 * b] && v[8 * a + 1] == v[8 * b + 1] &&
                                  v[8 * a + 2] == v[8 * b + 2];
                EXPECT_FALSE(same) << "vertices " << a << " and " << b;
            }
    }
}

TEST_F(SkyboxTest, OnlyThePositionFeedsTheProgram) {
    Skybox sky;
    glBindVertexArray(sky.vao);
    GLint enabled = 0, size = 0, type = 0, stride = 0;
    glGetVertexAttribiv(sky.shader.posLocation, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(sky.shader.posLocation, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(sky.shader.posLocation, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribiv(sky.shader.posLocation, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    GLint maxAttributes = 0, enabledCount = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
    for (GLint a = 0; a < maxAttributes; ++a) {
        GLint on = 0;
        glGetVertexAttribiv(GLuint(a), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
        enabledCount += on ? 1 : 0;
    }
    glBindVertexArray(0);
    EXPECT_EQ(enabled, GL_TRUE);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(type, GL_FLOAT);
    EXPECT_EQ(stride, 32);
    EXPECT_EQ(enabledCount, 1);
}

TEST_F(SkyboxTest, BufferIsStaticAndEveryCornerCarriesItsTextureCoordinate) {
    Skybox sky;
    GLint usage = -1;
    glBindBuffer(GL_ARRAY_BUFFER, sky.vbo);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(usage, GL_STATIC_DRAW);

    // The position is read from the start of each record, unscaled.
    glBindVertexArray(sky.vao);
    GLint normalised = -1;
    void* offset = reinterpret_cast<void*>(1);
    glGetVertexAttribiv(sky.shader.posLocation, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalised);
    glGetVertexAttribPointerv(sky.shader.posLocation, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
    glBindVertexArray(0);
    EXPECT_EQ(normalised, GL_FALSE);
    EXPECT_EQ(offset, nullptr);

    // No attribute reads them, but the records carry them: on each face (u, v) is
    // the corner's position over the side, shifted by one half, in two of its axes.
    // On the z faces u follows x and v follows y; on the x faces u follows y and v
    // runs against z; on the y faces u follows x and v runs against z.
    const std::vector<float> data = readBuffer<float>(GL_ARRAY_BUFFER, sky.vbo);
    ASSERT_EQ(data.size(), 36u * 8u);
    const float side = 20.1f;
    struct Rule {
        const char* faces;
        int uAxis;
        float uSign;
        int vAxis;
        float vSign;
    };
    const Rule rules[3] = {
        {"-Z, +Z", 0, 1, 1, 1}, {"-X, +X", 1, 1, 2, -1}, {"-Y, +Y", 0, 1, 2, -1}};
    for (int v = 0; v < 36; ++v) {
        const Rule& rule = rules[v / 12];
        SCOPED_TRACE(std::string(rule.faces) + ", vertex " + std::to_string(v));
        const float* r = &data[size_t(v) * 8];
        EXPECT_EQ(r[6], rule.uSign * r[rule.uAxis] / side + 0.5f);
        EXPECT_EQ(r[7], rule.vSign * r[rule.vAxis] / side + 0.5f);
    }
}

TEST_F(SkyboxTest, EachFaceGetsTheImageOfItsName) {
    writeSolidFaces();
    Skybox sky;
    for (const Face& face : kFaces) {
        SCOPED_TRACE(face.file);
        const TexelImage image = readFace(sky.cubeTexture, face.target);
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 2);
        EXPECT_EQ(image.rgb, repeated(face.colour, 4));
    }
}

TEST_F(SkyboxTest, CubeMapIsCompleteWithClampedLinearSampling) {
    Skybox sky;
    glBindTexture(GL_TEXTURE_CUBE_MAP, sky.cubeTexture);
    struct Param {
        GLenum name;
        GLint expected;
    };
    const Param params[] = {{GL_TEXTURE_MIN_FILTER, GL_LINEAR},
                            {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                            {GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE},
                            {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
                            {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE}};
    for (const Param& p : params) {
        SCOPED_TRACE(p.name);
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, p.name, &value);
        EXPECT_EQ(value, p.expected);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    // The shipped faces are square and of one size, which completeness needs.
    for (const Face& face : kFaces) {
        SCOPED_TRACE(face.file);
        const TexelImage image = readFace(sky.cubeTexture, face.target);
        EXPECT_GT(image.width, 0);
        EXPECT_EQ(image.width, image.height);
        EXPECT_EQ(image.width, readFace(sky.cubeTexture, kFaces[0].target).width);
    }
}

TEST_F(SkyboxTest, MissingFaceBecomesGreyOfTheLoadedFacesSizeAndTheRestStillLoad) {
    // The faces written here are 2 x 2, so a grey stand-in must be 2 x 2 as well; with
    // no face at all there is no size to match and each is a single grey texel.
    struct Case {
        const char* name;
        std::vector<const char*> missing;
        int greySide;
    };
    const Case cases[] = {
        {"one face in the middle of the list", {"negy.png"}, 2},
        {"the first face, before any size is known", {"posx.png"}, 2},
        {"two faces", {"posx.png", "negz.png"}, 2},
        {"every face", {"posx.png", "negx.png", "posy.png", "negy.png", "posz.png", "negz.png"}, 1},
    };
    const std::vector<uint8_t> grey = {128, 128, 128};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSolidFaces();
        for (const char* file : c.missing) std::remove((std::string("Texture/") + file).c_str());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Skybox sky;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        for (const Face& face : kFaces) {
            SCOPED_TRACE(face.file);
            const bool missing =
                std::find_if(c.missing.begin(), c.missing.end(), [&](const char* f) {
                    return std::string(f) == face.file;
                }) != c.missing.end();
            const TexelImage image = readFace(sky.cubeTexture, face.target);
            const int side = missing ? c.greySide : 2;
            EXPECT_EQ(image.width, side);
            EXPECT_EQ(image.height, side);
            EXPECT_EQ(image.rgb, repeated(missing ? grey : face.colour, side * side));
        }
    }
}

// The sky is drawn looking down the view's -Z with the cube turned so that each face
// in turn lies there: the centre pixel is what the cube map gives for that face's
// direction. An incomplete cube map (faces of differing sizes) samples black everywhere.
TEST_F(SkyboxTest, MissingFaceSamplesGreyAndTheOtherDirectionsTheirOwnImages) {
    writeSolidFaces();
    std::remove("Texture/posx.png");
    Skybox sky;
    OffscreenTarget target;
    pmvMatrix = viewProjection(OffscreenTarget::kSize, OffscreenTarget::kSize);

    // The turn that brings a face's outward direction d to (0, 0, -1): about y, +90
    // degrees takes +X to -Z (x' = x cos a + z sin a, z' = -x sin a + z cos a), -90 takes
    // -X there and 180 takes +Z; about x, -90 takes +Y to -Z (z' = y sin a + z cos a)
    // and +90 takes -Y.
    struct Turn {
        GLenum face;
        float degrees;
        Vec3 axis;
    };
    const Turn turns[] = {
        {GL_TEXTURE_CUBE_MAP_POSITIVE_X, 90.0f, {0.0f, 1.0f, 0.0f}},
        {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, -90.0f, {0.0f, 1.0f, 0.0f}},
        {GL_TEXTURE_CUBE_MAP_POSITIVE_Y, -90.0f, {1.0f, 0.0f, 0.0f}},
        {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 90.0f, {1.0f, 0.0f, 0.0f}},
        {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 180.0f, {0.0f, 1.0f, 0.0f}},
        {GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0.0f, {0.0f, 1.0f, 0.0f}},
    };
    for (const Turn& turn : turns) {
        const Face& face = kFaces[turn.face - GL_TEXTURE_CUBE_MAP_POSITIVE_X];
        SCOPED_TRACE(face.file);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        sceneRotation = rotate(Mat4(), turn.degrees, turn.axis);
        sky.draw();
        const std::vector<uint8_t> expected = turn.face == GL_TEXTURE_CUBE_MAP_POSITIVE_X
                                                  ? std::vector<uint8_t>({128, 128, 128})
                                                  : face.colour;
        EXPECT_EQ(target.pixel(32, 32), expected);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SkyboxTest, ViewDownMinusZSeesTheNegativeZFaceBehindTheScene) {
    writeSolidFaces();
    Skybox sky;
    OffscreenTarget target;
    pmvMatrix = viewProjection(OffscreenTarget::kSize, OffscreenTarget::kSize);
    sky.draw();
    EXPECT_EQ(target.pixel(32, 32), kFaces[5].colour);
    EXPECT_EQ(target.pixel(2, 61), kFaces[5].colour);

    // Turned a quarter turn about y, the cube shows its +X face where -Z was
    // (the picture turns with the cube).
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    sceneRotation = rotate(Mat4(), 90.0f, {0.0f, 1.0f, 0.0f});
    sky.draw();
    EXPECT_EQ(target.pixel(32, 32), kFaces[0].colour);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SkyboxTest, SkyLiesBehindWhatIsAlreadyDrawn) {
    writeSolidFaces();
    Skybox sky;
    OffscreenTarget target;
    pmvMatrix = viewProjection(OffscreenTarget::kSize, OffscreenTarget::kSize);
    // Something far behind the origin, yet nearer than the cube's back face at 20.05:
    // the sky drawn afterwards must not cover it.
    glUseProgram(0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(pmvMatrix.data());
    glColor3ub(255, 255, 255);
    glBegin(GL_TRIANGLES);
    glVertex3f(-50.0f, -50.0f, -9.0f);
    glVertex3f(50.0f, -50.0f, -9.0f);
    glVertex3f(0.0f, 50.0f, -9.0f);
    glEnd();
    glLoadIdentity();
    sky.draw();
    EXPECT_EQ(target.pixel(32, 32), std::vector<uint8_t>({255, 255, 255}));
}

TEST_F(SkyboxTest, DrawLeavesNothingBoundAndFillMode) {
    Skybox sky;
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    sky.draw();

    expectDrawLeftNothingBound(GL_TEXTURE_BINDING_CUBE_MAP);
}

TEST_F(SkyboxTest, DrawUploadsTheCurrentRotationEveryTime) {
    Skybox sky;
    sceneRotation = rotate(Mat4(), 30.0f, {0.0f, 0.0f, 1.0f});
    sky.draw();
    const Mat4 later = rotate(Mat4(), 75.0f, {1.0f, 0.0f, 0.0f});
    sceneRotation = later;
    sky.draw();
    expectMatrixElementsEq(readUniformMatrix(sky.shader.program, sky.shader.rLocation), later);
}

TEST_F(SkyboxTest, DestructorDeletesItsObjectsOnlyWhileAContextIsCurrent) {
    GLuint names[3];
    {
        Skybox sky;
        names[0] = sky.vao, names[1] = sky.vbo, names[2] = sky.cubeTexture;
    }
    EXPECT_FALSE(glIsVertexArray(names[0]));
    EXPECT_FALSE(glIsBuffer(names[1]));
    EXPECT_FALSE(glIsTexture(names[2]));

    auto sky = std::make_unique<Skybox>();
    sky->draw();
    names[0] = sky->vao, names[1] = sky->vbo, names[2] = sky->cubeTexture;
    withoutCurrentContext([&] { sky.reset(); });
    EXPECT_TRUE(glIsVertexArray(names[0]));
    EXPECT_TRUE(glIsBuffer(names[1]));
    EXPECT_TRUE(glIsTexture(names[2]));
}
