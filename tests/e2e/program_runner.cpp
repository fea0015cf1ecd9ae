/*
 * Runs the real program in a forked child inside a temporary copy of the data directory, with its
 * standard output and error sent to files beside that copy, which the test rereads to follow its
 * progress. X work goes through shell commands run with popen: xdotool finds the window by the
 * unique title passed as argv[0], moves it and sends input, and ImageMagick import grabs it as
 * PPM. Every wait polls a predicate every 50 ms until a deadline. The window id and exit status
 * are cached in the object, and the destructor kills a child still running and deletes the whole
 * temporary directory.
 */
#include "tests/e2e/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

template <typename Pred>
bool waitUntil(Pred pred, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        sleepSeconds(0.05);
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts, and a zero time-out still tries once.
    return pred();
}

}  // namespace

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Collects the whole output in 4 KB chunks; if popen fails the result is empty, and the command's
// exit status is dropped.
std::string run(const std::string& command) {
    std::string result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.append(buffer, n);
    pclose(pipe);
    return result;
}

ProgramRun::ProgramRun() {
    dir = makeTempDir("liquid-e2e");
    if (dir.empty()) throw std::runtime_error("mkdtemp failed");
    fs::copy(LIQUID_DATA_DIR, dir + "/data", fs::copy_options::recursive);
    // From here dir names the copy; its parent holds stdout.txt and stderr.txt.
    dir += "/data";
    // The title is the program name as invoked, so a unique name finds our window.
    title = "liquid-e2e-" + std::to_string(getpid());
}

ProgramRun::~ProgramRun() {
    if (pid > 0 && !exited) {
        // Reaping after the kill leaves no zombie behind.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    std::error_code ignored;
    fs::remove_all(fs::path(dir).parent_path(), ignored);
}

void ProgramRun::start() {
    if (!display.connected()) throw std::runtime_error("cannot connect to the X display");
    pid = fork();
    if (pid == 0) {
        // In the child every failure before exec ends with _exit(127), which skips the exit
        // handlers and stdio buffers copied from the parent.
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int outFd = open("../stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = open("../stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(outFd, 1);
        dup2(errFd, 2);
        execl(LIQUID_PROGRAM, title.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

std::string ProgramRun::out() const { return readFile(dir + "/../stdout.txt"); }
std::string ProgramRun::err() const { return readFile(dir + "/../stderr.txt"); }

std::vector<std::string> ProgramRun::outLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool ProgramRun::waitForLine(const std::string& prefix, double seconds) {
    return waitUntil(
        [&] {
            // Rereads the whole output file on each poll; rfind at position 0 is a prefix test.
            for (const auto& line : outLines())
                if (line.rfind(prefix, 0) == 0) return true;
            return false;
        },
        seconds);
}

bool ProgramRun::running() {
    if (exited || pid <= 0) return false;
    // waitpid returns pid only once the child has ended, and then status holds the wait status
    // that waitExit returns.
    if (waitpid(pid, &status, WNOHANG) == pid) exited = true;
    return !exited;
}

int ProgramRun::waitExit(double seconds) {
    if (!waitUntil([&] { return !running(); }, seconds)) return -1;
    return status;
}

unsigned long ProgramRun::window(double seconds) {
    // A found id is reused; 0 means the next call searches again.
    if (windowId) return windowId;
    waitUntil(
        [&] {
            const std::string ids = run("xdotool search --name '^" + title + "$' 2>/dev/null");
            // strtoul takes the first id of xdotool's list; no output gives 0, so the polling goes
            // on.
            windowId = std::strtoul(ids.c_str(), nullptr, 10);
            return windowId != 0;
        },
        seconds);
    // With no window manager the window library leaves the window at (-1, -1), a
    // pixel off the screen; a grab would lose its first row and column.
    if (windowId) {
        run("xdotool windowmove --sync " + std::to_string(windowId) + " 0 0");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return windowId;
}

Image ProgramRun::grab() {
    Image image;
    const std::string ppm =
        run("import -silent -window " + std::to_string(window()) + " -depth 8 ppm:- 2>/dev/null");
    std::istringstream in(ppm);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    // Skips the single whitespace byte that ends the P6 header, so the pixel bytes follow; any
    // other magic or maximum gives an empty Image.
    in.get();
    if (magic != "P6" || maxValue != 255 || image.width <= 0 || image.height <= 0) return Image{};
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()),
            static_cast<std::streamsize>(image.rgb.size()));
    return image;
}

void ProgramRun::drag(int button, int x0, int y0, int x1, int y1, int steps) {
    const std::string w = std::to_string(window());
    std::ostringstream cmd;
    cmd << "xdotool mousemove --window " << w << ' ' << x0 << ' ' << y0 << " sleep 0.1 mousedown "
        << button << " sleep 0.1";
    for (int i = 1; i <= steps; ++i) {
        // Integer steps that land exactly on the end: x0 150, x1 380, steps 16 gives 164 at i 1
        // and 380 at i 16.
        const int x = x0 + (x1 - x0) * i / steps;
        const int y = y0 + (y1 - y0) * i / steps;
        cmd << " mousemove --window " << w << ' ' << x << ' ' << y << " sleep 0.05";
    }
    cmd << " mouseup " << button;
    run(cmd.str());
}

int ProgramRun::closeWindow(double seconds) {
    run(std::string(LIQUID_CLOSE_WINDOW) + ' ' + std::to_string(window()));
    return waitExit(seconds);
}
