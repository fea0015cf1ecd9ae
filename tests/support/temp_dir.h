#pragma once

#include <string>

// A new, empty directory named prefix-XXXXXX (six random characters) in the
// directory that TMPDIR names, or in /tmp when TMPDIR is unset or empty. Returns
// its path, or an empty string when it could not be made.
std::string makeTempDir(const std::string& prefix);

// Removes path and everything in it when this process exits normally. A child that
// this process forks and that exits through the C library's exit (e.g. a death
// test) leaves it alone: the directory belongs to the process that asked.
void removeAtExit(const std::string& path);
