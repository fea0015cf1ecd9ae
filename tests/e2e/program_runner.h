#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/x_display.h"

// An RGB image grabbed from a window, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* at(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
};

// The real program, started in a directory of its own (a copy of data/ that a test
// may spoil), driven with real X input through xdotool and grabbed with ImageMagick.
// Needs an X display; tests that use it must not run alongside others (pointer and
// window stacking are shared).
class ProgramRun {
public:
    // Copies data/ into a fresh temporary directory; the test may change it before start().
    ProgramRun();
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    const std::string& dataDir() const { return dir; }

    void start();
    // Standard output and error so far.
    std::string out() const;
    std::string err() const;
    std::vector<std::string> outLines() const;
    // Waits until standard output holds a line starting with prefix.
    bool waitForLine(const std::string& prefix, double seconds);
    // Waits for the process to end; returns its wait status, or -1 on time-out.
    int waitExit(double seconds);
    bool running();

    // The program's window (found by its unique title); 0 if it does not show.
    unsigned long window(double seconds = 10.0);
    Image grab();
    // Presses button (1 left, 3 right) at (x0, y0), moves in steps to (x1, y1), releases.
    void drag(int button, int x0, int y0, int x1, int y1, int steps = 10);
    // Asks the window to close as a window manager would, and waits for the exit status.
    int closeWindow(double seconds = 10.0);

private:
    HeldDisplay display;
    std::string dir;
    std::string title;
    pid_t pid = -1;
    int status = 0;
    bool exited = false;
    unsigned long windowId = 0;
};

std::string readFile(const std::string& path);
// Runs a shell command, returns its standard output.
std::string run(const std::string& command);
