/*
 * Connects to the default X display, retrying up to 50 times 100 ms apart, and closes it on
 * destruction.
 */
#include "tests/support/x_display.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

HeldDisplay::HeldDisplay() {
    for (int attempt = 0; attempt < 50 && !display; ++attempt) {
        // Only retries wait, so at most 4.9 seconds of waiting in all.
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        display = XOpenDisplay(nullptr);
    }
}

HeldDisplay::~HeldDisplay() {
    if (display) XCloseDisplay(static_cast<Display*>(display));
}
