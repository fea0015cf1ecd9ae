#pragma once

#include <string>

// Data paths are written with either '\' or '/' between directories; on this
// platform only '/' separates, so every path is normalised before it is opened.
std::string normaliseSeparators(const std::string& path);
