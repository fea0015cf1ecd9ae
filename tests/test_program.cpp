/*
 * Runs the built program as a child process with its standard output on a pipe, collects that
 * output as lines, stops the program, and checks what it printed. runProgram forks, execs the
 * program, and polls the pipe. It splits what it reads into lines until a time limit or a
 * frame-rate line ends the wait. The test needs an X display, works in a copied data directory
 * that it removes afterwards, and checks the fixed start-up lines and every later "fps: " line.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/gl_test_context.h"
#include "tests/support/x_display.h"

namespace {

struct ProgramRun {
    std::vector<std::string> lines;  // standard output, line by line
    bool stillRunning = false;       // true when it had to be stopped
    int status = 0;
};

bool hasFpsLine(const std::vector<std::string>& lines) {
    // rfind from position 0 can only match at the start, so this is a prefix test.
    for (const std::string& line : lines)
        if (line.rfind("fps: ", 0) == 0) return true;
    return false;
}

// Runs the program with its standard output on a pipe, as "timeout" would: it is
// stopped with SIGTERM once it has run for minSeconds and printed a frame rate, or
// at maxSeconds. The program flushes every line, so nothing is lost by stopping it.
ProgramRun runProgram(double minSeconds, double maxSeconds) {
    ProgramRun run;
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe";
        return run;
    }
    const pid_t child = fork();
    if (child == 0) {
        // The child's standard output becomes the pipe's write end; both original descriptors are
        // closed so only that copy remains.
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(LIQUID_PROGRAM, LIQUID_PROGRAM, static_cast<char*>(nullptr));
        // Reached only if exec fails; _exit skips the parent's copied exit handlers.
        _exit(127);
    }
    // With the parent's write end closed, read sees end of file once the child's copy is gone.
    close(fds[1]);

    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::string pending;
    bool open = true;
    while (open) {
        const double t = elapsed();
        if (t >= maxSeconds || (t >= minSeconds && hasFpsLine(run.lines))) break;
        pollfd p{fds[0], POLLIN, 0};
        // The 100 ms timeout rechecks the time limits even when the child prints nothing; a
        // timeout or error skips the read.
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            open = false;
            break;
        }
        pending.append(buffer, static_cast<size_t>(n));
        // Only complete lines are taken; an unterminated tail stays in pending and is never added.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            run.lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    // WNOHANG returns 0 while the child is alive; it is then sent SIGTERM and reaped, so status is
    // its final one.
    if (waitpid(child, &run.status, WNOHANG) == 0) {
        run.stillRunning = true;
        kill(child, SIGTERM);
        waitpid(child, &run.status, 0);
    }
    close(fds[0]);
    return run;
}

}  // namespace

TEST(Program, StartsUpAndCountsFrames) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const HeldDisplay display;
    ASSERT_TRUE(display.connected()) << "cannot connect to the X display";
    const std::string dir = enterDataCopy();

    const ProgramRun run = runProgram(4.0, 20.0);
    // Leaves the copied directory before removing it.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);

    std::string output;
    for (const std::string& line : run.lines) output += line + "\n";
    SCOPED_TRACE("output:\n" + output);
    EXPECT_TRUE(run.stillRunning) << "the program ended by itself, status " << run.status;

    ASSERT_GE(run.lines.size(), 4u);
    EXPECT_TRUE(std::regex_match(
        run.lines[0], std::regex("vp: \\d+  pmv: \\d+ R: 4294967295 R2 \\d+ normal \\d+")));
    EXPECT_EQ(run.lines[1], "#Particles:676");
    EXPECT_EQ(run.lines[2], "read pbf");
    const std::regex fps("fps: ([0-9]+)");
    // Every line after the first three must be a frame-rate line with a count above zero.
    for (size_t i = 3; i < run.lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        std::smatch match;
        ASSERT_TRUE(std::regex_match(run.lines[i], match, fps));
        EXPECT_GT(std::stoul(match[1]), 0u);
    }
}
