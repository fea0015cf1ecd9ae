#include <gtest/gtest.h>

#include "shell/gl_context.h"
#include "tests/support/fresh_process.h"
#include "tests/support/gl_test_context.h"

// Whether a context is current before any window exists can only be seen in a
// process that has not opened one yet, so this runs in a process of its own.
TEST(GlContext, GlContextCurrentOnlyOnceAWindowHasOne) {
    if (!inFreshProcess()) return runInFreshProcess();
    EXPECT_FALSE(glContextCurrent());
    ensureGlContext();
    EXPECT_TRUE(glContextCurrent());
}
