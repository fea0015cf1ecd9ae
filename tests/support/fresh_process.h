#pragma once

// For a test that must be the first thing its process does (e.g. one that checks
// what holds before any window exists), whatever ran before it in this process:
//
//     TEST(Suite, Name) {
//         if (!inFreshProcess()) return runInFreshProcess();
//         ... the body ...
//     }
//
// True in a process started by runInFreshProcess to run the current test alone.
bool inFreshProcess();

// Runs the current test again, alone, in a new process of this test binary (a new
// program image, so it inherits no window or GL context), waits for it and reports
// a failure here, with the child's output, unless that run passed.
void runInFreshProcess();
