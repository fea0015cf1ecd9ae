#pragma once

// True while a GL context is current on this thread.
bool glContextCurrent();

// Runs deletions (a callable that deletes GL objects) only while a GL context is
// current on this thread; otherwise does nothing. For destructors: at process exit
// the window library has already closed the window, and with it the context the
// objects belong to, so there is nothing to delete them from then.
template <typename Deletions>
void deleteWhileContextCurrent(Deletions&& deletions) {
    if (!glContextCurrent()) return;
    deletions();
}

// Creates the program's window, titled title: 512 x 512, RGBA, double-buffered,
// multisampled, with a depth buffer. Its GL context becomes current. Needs glutInit
// first. The tests and benchmarks open theirs with it too, so that they draw into
// the same kind of window as the program.
void createProgramWindow(const char* title);
