// clang-format off
#include <GL/glew.h>
#include <GL/freeglut.h>
// clang-format on
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scene/decoration_state.h"
#include "shell/frame_loop.h"
#include "shell/scene_globals.h"
#include "shell/view.h"
#include "surface/surface_state.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/matrix_checks.h"

namespace {

// Mean of the RGB bytes that the window itself shows, read back from the X server.
double windowBrightness();

// The scene as the program has it when its event loop starts: a 512 x 512 window
// with the scene set up, showing black, the first frame still to come and no draw
// holding a rotation yet, whatever ran before in this process.
class Scene : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGlContext();
        dir = enterDataCopy();
        surfaceState::resetForTests();
        decorationState::resetForTests();
        reshape(512, 512);
        init();
        firstFrame = true;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glutSwapBuffers();
        glFinish();
    }
    void TearDown() override {
        std::filesystem::current_path("/");
        std::filesystem::remove_all(dir);
    }

    std::string dir;
};

}  // namespace

// The frame a display draws is on the window when that display returns: nothing is
// left in the back buffer for a later call to show.
TEST_F(Scene, DisplayShowsItsOwnFrameBeforeItReturns) {
    ASSERT_LT(windowBrightness(), 1.0) << "the window starts black";

    idle();
    display();
    glFinish();
    // The disc, the liquid and the sky cover the middle of the window; black
    // would mean the frame is still waiting in the back buffer.
    EXPECT_GT(windowBrightness(), 20.0) << "the first display's frame is shown";
}

// Only the first display loads the first-frame rotation; later frames keep whatever
// the right-button drag has made of it.
TEST_F(Scene, FirstDisplayAloneLoadsTheFirstFrameRotation) {
    sceneRotation = rotate(Mat4(), 30.0f, {0.0f, 0.0f, 1.0f});
    display();
    EXPECT_FALSE(firstFrame);
    EXPECT_TRUE(sameMatrix(sceneRotation, firstFrameRotation()));

    const Mat4 dragged = rotate(Mat4(), 45.0f, {1.0f, 0.0f, 0.0f});
    sceneRotation = dragged;
    display();
    display();
    EXPECT_TRUE(sameMatrix(sceneRotation, dragged));
}

TEST(View, FirstFrameRotationIsReadColumnByColumn) {
    const Mat4 r = firstFrameRotation();
    // Row 0 of the matrix as it opens the scene, then column 0.
    EXPECT_EQ(r.at(0, 0), 0.930349f);
    EXPECT_EQ(r.at(0, 1), -0.364029f);
    EXPECT_EQ(r.at(0, 2), 0.0439219f);
    EXPECT_EQ(r.at(1, 0), 0.366249f);
    EXPECT_EQ(r.at(2, 0), -0.0175686f);
    EXPECT_EQ(r.at(3, 3), 1.0f);
    // It is a rotation: orthonormal columns, no translation.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.at(3, i), 0.0f);
        EXPECT_EQ(r.at(i, 3), 0.0f);
        for (int j = 0; j < 3; ++j) {
            const float d =
                r.at(0, i) * r.at(0, j) + r.at(1, i) * r.at(1, j) + r.at(2, i) * r.at(2, j);
            EXPECT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-5f);
        }
    }
}

// Last: X11's headers define None, Bool and Status as macros.
#include <GL/glx.h>

namespace {

double windowBrightness() {
    Display* display = glXGetCurrentDisplay();
    XSync(display, False);
    // The window's corner lies just off the screen; its middle is read.
    constexpr int side = 400;
    XImage* image =
        XGetImage(display, glXGetCurrentDrawable(), 56, 56, side, side, AllPlanes, ZPixmap);
    if (!image) {
        ADD_FAILURE() << "the window could not be read back";
        return -1.0;
    }
    double sum = 0.0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            sum += ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff);
        }
    XDestroyImage(image);
    return sum / (side * side * 3.0);
}

}  // namespace
