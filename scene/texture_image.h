#pragma once

#include <cstdint>
#include <string>

// Uploads the image at path (loaded as 8-bit RGB) to the currently bound texture
// target `target` (GL_TEXTURE_2D or a cube-map face), level 0. Rows of any width
// upload correctly; an image that cannot be loaded becomes one neutral grey texel.
// Prints nothing.
void uploadTextureImage(uint32_t target, const std::string& path);
