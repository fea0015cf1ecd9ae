/*
 * Returns a copy of a path with every backslash replaced by a forward slash.
 */
#include "shell/path_separators.h"

#include <algorithm>

std::string normaliseSeparators(const std::string& path) {
    std::string result = path;
    // For example, "data\shaders/v.txt" becomes "data/shaders/v.txt".
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}
