#pragma once

// True while a GL context is current on this thread. At process exit the window
// library has already closed the window, so the destructors that delete GL objects
// ask this first and skip the deletions when there is nothing to delete them from.
bool glContextCurrent();
