#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "shell/scene.h"
#include "shell/view.h"
#include "tests/support/fresh_process.h"
#include "tests/support/gl_test_context.h"

namespace {

// Mean of the RGB bytes of the 512 x 512 back buffer, where display draws.
double backBufferBrightness() {
    std::vector<unsigned char> pixels(512 * 512 * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 512, 512, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    double sum = 0.0;
    for (unsigned char p : pixels) sum += p;
    return sum / static_cast<double>(pixels.size());
}

// Mean of the RGB bytes that the window itself shows, read back from the X server.
double windowBrightness();

}  // namespace

// A frame is drawn into the back buffer and shown by the next display: the first
// display shows nothing, and the second shows the first frame while it draws its own.
// The scene is set up once per process, onto a window that has shown nothing yet, so
// this runs in a process of its own.
TEST(Scene, EachFrameIsShownByTheNextDisplay) {
    if (!inFreshProcess()) return runInFreshProcess();
    ensureGlContext();
    const std::string dir = enterDataCopy();
    reshape(512, 512);
    init();

    const double before = windowBrightness();

    idle();
    display();
    glFinish();
    EXPECT_FALSE(firstFrame);
    EXPECT_GT(backBufferBrightness(), 20.0) << "the first frame is drawn";
    EXPECT_EQ(windowBrightness(), before) << "and not shown yet";

    idle();
    display();
    glFinish();
    EXPECT_GT(windowBrightness(), 20.0) << "the second display shows the first frame";
    EXPECT_GT(backBufferBrightness(), 20.0);

    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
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
