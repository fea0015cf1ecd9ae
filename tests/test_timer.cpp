#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "shell/timer.h"

namespace {

// One row: the tick at every counted frame, and what must have been printed after
// each of them.
struct Case {
    const char* name;
    std::vector<uint32_t> frames;
    std::vector<std::string> printedAfter;
};

}  // namespace

TEST(Timer, PrintsOnceMoreThanOneSecondHasPassed) {
    const std::vector<Case> cases = {
        {"exactly 1000 ms prints nothing; 1001 ms prints the count including both ends",
         {0, 500, 1000, 1001},
         {"", "", "", "fps: 4\n"}},
        {"next window starts at the printing frame and counts from the next frame",
         {0, 1001, 1500, 2001, 2002},
         {"", "fps: 2\n", "fps: 2\n", "fps: 2\n", "fps: 2\nfps: 3\n"}},
        {"tick counter wrapping inside a window",
         {4294967000u, 4294967295u, 0, 500, 704, 705},
         {"", "", "", "", "", "fps: 6\n"}},
        {"a long pause prints at the first frame after it", {100, 5000}, {"", "fps: 2\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t now = 0;
        std::ostringstream out;
        Me::Timer timer([&now] { return now; }, out);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            now = c.frames[i];
            timer.countFrame();
            EXPECT_EQ(out.str(), c.printedAfter[i]);
        }
    }
}

TEST(Timer, PrintRestartsTheWindowAtThePrintingTick) {
    uint32_t now = 4294966800u;
    std::ostringstream out;
    Me::Timer timer([&now] { return now; }, out);
    EXPECT_FALSE(timer.started);
    EXPECT_EQ(timer.frameCount, 0u);
    timer.countFrame();
    EXPECT_TRUE(timer.started);
    EXPECT_EQ(timer.startTick, 4294966800u);
    EXPECT_EQ(timer.frameCount, 1u);
    now = 206;  // 702 ms later, across the wrap
    timer.countFrame();
    EXPECT_EQ(timer.lastTick, 206u);
    EXPECT_EQ(timer.frameCount, 2u);
    now = 300;  // 796 ms after the start
    timer.countFrame();
    EXPECT_EQ(out.str(), "");
    now = 506;  // 1002 ms after the start: prints
    timer.countFrame();
    EXPECT_EQ(out.str(), "fps: 4\n");
    EXPECT_EQ(timer.startTick, 506u);
    EXPECT_EQ(timer.lastTick, 506u);
    EXPECT_EQ(timer.frameCount, 0u);
}

TEST(Timer, FirstFrameReadsTheClockTwice) {
    // The start tick and the frame's tick are separate reads; a clock that moves
    // by more than a second between them prints at the very first frame.
    std::vector<uint32_t> ticks = {10, 1500};
    size_t next = 0;
    std::ostringstream out;
    Me::Timer timer([&] { return ticks[next++]; }, out);
    timer.countFrame();
    EXPECT_EQ(next, 2u);
    EXPECT_EQ(out.str(), "fps: 1\n");
}
