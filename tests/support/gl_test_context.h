#pragma once

#include <functional>
#include <string>

// Opens one window of the program's kind (createProgramWindow) for this test
// process and loads the GL entry points; later calls do nothing. Needs an X display
// (the tests run under Xvfb).
void ensureGlContext();

// Makes a fresh temporary copy of the program's data directory (under TMPDIR) and
// changes the working directory into it, as the program runs. Returns its path. The
// copy is removed when the process exits, if the test has not removed it before.
std::string enterDataCopy();

// Runs action with no GL context current, as at process exit once the window is
// gone, then makes the test's context current again.
void withoutCurrentContext(const std::function<void()>& action);
