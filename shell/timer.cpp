#include "shell/timer.h"

#include <time.h>

namespace Me {

uint32_t systemTicks() {
    // A monotonic clock in milliseconds, cut to 32 bits: it wraps like the tick
    // counter the frame counter was written for, which countFrame tolerates.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

Timer::Timer() : Timer(systemTicks, std::cout) {}

Timer::Timer(TickSource ticks, std::ostream& out) : ticks(std::move(ticks)), out(&out) {}

void Timer::countFrame() {
    if (!started) {
        started = true;
        startTick = ticks();
    }
    ++frameCount;
    lastTick = ticks();
    // Unsigned subtraction, so a tick counter wrapping inside a window still
    // gives the elapsed time.
    const uint32_t elapsed = lastTick - startTick;
    if (elapsed > 1000u) {
        startTick = lastTick;
        // Flushed: the program is often run with its output piped and then killed.
        *out << "fps: " << frameCount << std::endl;
        frameCount = 0;
    }
}

}  // namespace Me
