/*
 * Checks the combined projection-and-view matrix that viewProjection(width, height) builds, and
 * how reshape keeps it in step with the window. The 512 x 512 window is the reference that the
 * other sizes are compared with. Expected figures are worked in single precision, so most
 * comparisons are exact. The reshape tests need a GL context because they read the viewport back,
 * and they leave the shared pmvMatrix, windowWidth and windowHeight as their last reshape set
 * them.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shell/scene_globals.h"
#include "shell/view.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/matrix_checks.h"

namespace {

// perspective's (2,2) and (2,3) for near 0.9 and far 600, in single precision.
constexpr float kP22 = -1.0030046f;
// With n = 0.9 and f = 600 these are -(f + n) / (f - n) = -600.9 / 599.1 and -2fn / (f - n) =
// -1080 / 599.1.
constexpr float kP23 = -1.8027041f;

}  // namespace

TEST(View, SquareWindowHasTheFiguresOfTheView) {
    const Mat4 pmv = viewProjection(512, 512);
    Mat4 expected(0.0f);
    // The scale is 1 / tanHalf with tanHalf 0.09999999, which rounds to 10.000001.
    expected.at(0, 0) = 10.000001f;
    expected.at(1, 1) = 10.000001f;
    expected.at(2, 2) = kP22;
    // A view moved 10 back along z puts P22 times -10 plus P23 into (2,3) and gives w = 10 at the
    // origin.
    const float p22TimesMinusTen = -10.0f * kP22;
    expected.at(2, 3) = p22TimesMinusTen + kP23;
    expected.at(3, 2) = -1.0f;
    expected.at(3, 3) = 10.0f;
    expectMatrixElementsEq(pmv, expected);
}

TEST(View, WorldSquareFillsTheWindowHeight) {
    // Corners of the square -1..1 in the plane z = 0 land on the window's corners.
    const Mat4 pmv = viewProjection(512, 512);
    for (float x : {-1.0f, 1.0f}) {
        for (float y : {-1.0f, 1.0f}) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            const float w = pmv.at(3, 0) * x + pmv.at(3, 1) * y + pmv.at(3, 3);
            // For corner (1, -1), x gives 10.000001 / 10, which is 1 within the tolerance.
            EXPECT_NEAR((pmv.at(0, 0) * x + pmv.at(0, 3)) / w, x, 1e-6f);
            EXPECT_NEAR((pmv.at(1, 1) * y + pmv.at(1, 3)) / w, y, 1e-6f);
            // At z = 0 the clip z is just (2,3), and w is 10 at every corner because (3,0) and
            // (3,1) are zero.
            EXPECT_NEAR(pmv.at(2, 3) / w, pmv.at(2, 3) / 10.0f, 1e-7f);
        }
    }
}

TEST(View, AspectChangesOnlyTheHorizontalScale) {
    // The horizontal scale is the square window's 10 scaled by height / width: a wide
    // window narrows the world, a tall one widens it. tanHalf is 0.09999999 in single
    // precision (the view's figures), so the exact figure is 1 / ((w / h) * tanHalf).
    struct Size {
        int width, height;
    };
    const Mat4 square = viewProjection(512, 512);
    for (const Size size : {Size{800, 600}, Size{600, 800}, Size{1024, 256}, Size{300, 900},
                            Size{640, 480}, Size{97, 101}, Size{100, 100}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const Mat4 pmv = viewProjection(size.width, size.height);
        const double ratio = static_cast<double>(size.height) / size.width;
        // For 800 x 600 this is 10 * 0.75 = 7.5.
        EXPECT_NEAR(pmv.at(0, 0), 10.0 * ratio, 1e-5 * 10.0 * ratio);
        const float aspect = static_cast<float>(size.width) / static_cast<float>(size.height);
        EXPECT_EQ(pmv.at(0, 0), 1.0f / (aspect * 0.09999999f));
        // Every other element matches the square window's, so the aspect only touches (0,0).
        for (int i = 1; i < 16; ++i) {
            SCOPED_TRACE("element " + std::to_string(i));
            EXPECT_EQ(pmv.m[i], square.m[i]);
        }
    }
}

TEST(View, ReshapeStoresSizeSetsViewportAndRebuildsTheMatrix) {
    ensureGlContext();
    reshape(800, 600);
    EXPECT_EQ(windowWidth, 800u);
    EXPECT_EQ(windowHeight, 600u);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    expectMatrixElementsEq(pmvMatrix, viewProjection(800, 600));
}

TEST(View, ZeroSizedWindowKeepsThePreviousMatrix) {
    ensureGlContext();
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{0, 600}, Size{800, 0}, Size{0, 0}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        // Each round starts from 640 x 480, so before is a known matrix.
        reshape(640, 480);
        const Mat4 before = pmvMatrix;
        reshape(size.width, size.height);
        EXPECT_EQ(windowWidth, static_cast<uint32_t>(size.width));
        EXPECT_EQ(windowHeight, static_cast<uint32_t>(size.height));
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], size.width);
        EXPECT_EQ(viewport[3], size.height);
        // Dividing by a zero size would give an infinite or zero scale, so the old matrix is kept
        // instead.
        for (int i = 0; i < 16; ++i) {
            EXPECT_TRUE(std::isfinite(pmvMatrix.m[i])) << "element " << i;
            EXPECT_EQ(pmvMatrix.m[i], before.m[i]) << "element " << i;
        }
    }
}
