#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

std::string makeTempDir(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    std::string pattern = base + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

namespace {

// The directories to remove and the process that owns them.
struct ExitRemovals {
    pid_t owner = getpid();
    std::vector<std::string> paths;
};

ExitRemovals& exitRemovals() {
    // Made before removeAll is registered, so still alive when removeAll runs.
    static ExitRemovals removals;
    return removals;
}

void removeAll() {
    ExitRemovals& removals = exitRemovals();
    if (getpid() != removals.owner) return;
    std::error_code ignored;
    // The working directory may lie inside one of them; it is no longer needed.
    std::filesystem::current_path("/", ignored);
    for (const std::string& path : removals.paths) std::filesystem::remove_all(path, ignored);
    removals.paths.clear();
}

}  // namespace

void removeAtExit(const std::string& path) {
    ExitRemovals& removals = exitRemovals();
    if (removals.paths.empty()) std::atexit(removeAll);
    removals.paths.push_back(path);
}
