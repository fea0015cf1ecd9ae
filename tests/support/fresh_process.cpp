/*
 * Re-runs the current gtest test on its own in a child process of this same binary, and uses an
 * environment variable holding the test's full name to tell the child from the parent.
 * runInFreshProcess reads its own executable path from /proc and builds a --gtest_filter for the
 * test. It copies the environment without any earlier marker, adds a new one, and spawns the
 * binary with stdout and stderr sent into a pipe. The parent drains the pipe, reaps the child, and
 * records a failure unless the child exited 0 and its output shows one passed test. In the child,
 * inFreshProcess is true for the filtered test, so its body runs there instead of spawning again.
 */
#include "tests/support/fresh_process.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Set in the child's environment to the full name of the test it runs.
constexpr const char* kFreshTestVariable = "LIQUID_FRESH_PROCESS_TEST";

// Gives the name in the Suite.Name form that --gtest_filter matches and the marker carries; it
// must be called while a test is running.
std::string currentTestName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

}  // namespace

bool inFreshProcess() {
    const char* name = std::getenv(kFreshTestVariable);
    // Presence of the variable is not enough: it must name this very test.
    return name != nullptr && currentTestName() == name;
}

void runInFreshProcess() {
    const std::string name = currentTestName();
    std::vector<char> self(4096, '\0');
    // One byte is held back so the zero-filled buffer stays terminated, because readlink adds no
    // terminator.
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    ASSERT_GT(length, 0) << "cannot find this test binary";

    std::string filter = "--gtest_filter=" + name;
    // Without colour codes the summary line stays plain text, so the search at the end can match
    // it.
    std::string colour = "--gtest_color=no";
    char* argv[] = {self.data(), filter.data(), colour.data(), nullptr};

    std::vector<std::string> variables;
    // Every entry that starts with the marker's name is dropped, so the child sees exactly one
    // marker, set to this test.
    for (char** v = environ; *v != nullptr; ++v)
        if (std::strncmp(*v, kFreshTestVariable, std::strlen(kFreshTestVariable)) != 0)
            variables.push_back(*v);
    variables.push_back(std::string(kFreshTestVariable) + "=" + name);
    std::vector<char*> envp;
    // envp points into the strings of variables, so variables must stay unchanged until the spawn
    // is done.
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    // The child's output comes back through a pipe, to be shown if it fails.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the read end is closed and the write end becomes both stdout and stderr before
    // its own descriptor is closed, so the pipe reaches end of file once the child exits.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, self.data(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end before reading; otherwise read would never see end of file.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        FAIL() << "cannot start " << self.data() << ": " << std::strerror(spawned);
    }

    std::string output;
    char buffer[4096];
    // Reads until end of file. An interrupted read is retried, and any other error stops with what
    // has been collected so far.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        output.append(buffer, size_t(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    // Retries waitpid while a signal interrupts it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ADD_FAILURE() << name << " failed in its own process:\n" << output;
    else if (output.find("[  PASSED  ] 1 test.") == std::string::npos)
        ADD_FAILURE() << name << " did not run in its own process:\n" << output;
}
