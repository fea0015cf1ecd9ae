#include "scene/texture_image.h"

#include <GL/glew.h>
#include <SOIL/SOIL.h>

#include <vector>

#include "shell/path_separators.h"

namespace {

// Uploads tightly packed RGB rows. The loader packs rows at 3 bytes per pixel; GL's
// default alignment of 4 would misread every width whose row is not a multiple of 4
// bytes.
void uploadRgb(uint32_t target, int width, int height, const unsigned char* rgb) {
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(target, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
}

}  // namespace

void uploadGreyImage(uint32_t target, int width, int height) {
    const std::vector<unsigned char> grey(size_t(width) * size_t(height) * 3, 128);
    uploadRgb(target, width, height, grey.data());
}

UploadedImage uploadTextureImage(uint32_t target, const std::string& path) {
    int width = 0;
    int height = 0;
    int fileChannels = 0;  // asked for only because the loader may write it unconditionally
    unsigned char* pixels = SOIL_load_image(normaliseSeparators(path).c_str(), &width, &height,
                                            &fileChannels, SOIL_LOAD_RGB);

    // A missing or unreadable image must still leave a defined texture rather than an
    // undefined level (which samples black or stays incomplete): one neutral grey texel.
    if (!pixels) {
        uploadGreyImage(target, 1, 1);
        return {false, 1, 1};
    }
    uploadRgb(target, width, height, pixels);
    SOIL_free_image_data(pixels);
    return {true, width, height};
}
