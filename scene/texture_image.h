#pragma once

#include <cstdint>
#include <string>

// What an upload put into the texture image.
struct UploadedImage {
    bool loaded = false;  // false: the image could not be loaded and grey stands in for it
    int width = 0;
    int height = 0;
};

// Uploads the image at path (loaded as 8-bit RGB) to the currently bound texture
// target `target` (GL_TEXTURE_2D or a cube-map face), level 0. Rows of any width
// upload correctly; an image that cannot be loaded becomes one neutral grey texel.
// Prints nothing.
UploadedImage uploadTextureImage(uint32_t target, const std::string& path);

// Uploads a width x height image of neutral grey (128, 128, 128) to the currently
// bound texture target `target`, level 0: what stands in for an image that did not load.
void uploadGreyImage(uint32_t target, int width, int height);
