#pragma once

// True while a GL context is current on this thread. At process exit the window
// library has already closed the window, so the destructors that delete GL objects
// ask this first and skip the deletions when there is nothing to delete them from.
bool glContextCurrent();

// Creates the program's window, titled title: 512 x 512, RGBA, double-buffered,
// multisampled, with a depth buffer. Its GL context becomes current. Needs glutInit
// first. The tests and benchmarks open theirs with it too, so that they draw into
// the same kind of window as the program.
void createProgramWindow(const char* title);
