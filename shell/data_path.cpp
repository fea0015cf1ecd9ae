/*
 * Turns every backslash into a forward slash, leaving other characters unchanged.
 */
#include "shell/data_path.h"

#include <algorithm>

std::string dataPath(const std::string& path) {
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}
