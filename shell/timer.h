#pragma once

#include <cstdint>
#include <functional>
#include <iostream>

namespace Me {

// The operating system's millisecond tick count; an unsigned 32-bit count that wraps.
uint32_t systemTicks();

// Counts frames and prints "fps: N" once more than 1000 ms have passed since the
// window started. The tick source and the stream are injectable for tests.
class Timer {
public:
    using TickSource = std::function<uint32_t()>;

    Timer();
    explicit Timer(TickSource ticks, std::ostream& out = std::cout);

    void countFrame();

    uint32_t startTick = 0;   // tick at the start of the current counting window
    uint32_t lastTick = 0;    // tick at the latest counted frame
    uint32_t frameCount = 0;  // frames counted in the current window
    bool started = false;     // false until the first frame has been counted

private:
    TickSource ticks;
    std::ostream* out;
};

}  // namespace Me
