/*
 * Sets up the GL state the drawing tests share. It opens one X connection and one program window
 * with GL entry points loaded per process, makes a scratch copy of the data directory to run in,
 * and can run code with no context current.
 */
#include "tests/support/gl_test_context.h"

// GLEW must come before any other GL header.
// clang-format off
#include <GL/glew.h>
#include <GL/freeglut.h>
// clang-format on
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/gl_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_display.h"

void ensureGlContext() {
    // ready is set only after every step has passed, so a failed assertion returns early and
    // leaves it false; held keeps the display open for the whole process.
    static bool ready = false;
    if (ready) return;
    static HeldDisplay held;
    ASSERT_TRUE(held.connected()) << "cannot connect to the X display (run under xvfb-run)";
    int argc = 1;
    char name[] = "liquid-test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    createProgramWindow(name);
    ASSERT_EQ(glewInit(), GLEW_OK) << "GL entry points could not be loaded";
    ready = true;
}

std::string enterDataCopy() {
    namespace fs = std::filesystem;
    const std::string dir = makeTempDir("liquid-data");
    EXPECT_FALSE(dir.empty()) << "no temporary directory";
    removeAtExit(dir);
    // The contents are copied into the new directory, so relative data paths resolve once the
    // working directory moves there.
    fs::copy(LIQUID_DATA_DIR, dir, fs::copy_options::recursive);
    fs::current_path(dir);
    return dir;
}

// Last: X11's headers define None, Bool and Status as macros.
#include <GL/glx.h>

void withoutCurrentContext(const std::function<void()>& action) {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    const GLXContext context = glXGetCurrentContext();
    // The display, drawable and context are saved first, so the same context can be made current
    // again after action runs.
    ASSERT_TRUE(glXMakeCurrent(display, None, nullptr));
    action();
    ASSERT_TRUE(glXMakeCurrent(display, drawable, context));
}
