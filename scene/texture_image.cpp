#include "scene/texture_image.h"

#include <GL/glew.h>
#include <SOIL/SOIL.h>

#include "shell/data_path.h"

void uploadTextureImage(uint32_t target, const std::string& path) {
    int width = 0;
    int height = 0;
    int fileChannels = 0;  // asked for only because the loader may write it unconditionally
    unsigned char* pixels =
        SOIL_load_image(dataPath(path).c_str(), &width, &height, &fileChannels, SOIL_LOAD_RGB);

    // A missing or unreadable image must still leave a defined texture rather than an
    // undefined level (which samples black or stays incomplete): one neutral grey texel.
    static const unsigned char grey[3] = {128, 128, 128};
    const unsigned char* data = pixels ? pixels : grey;
    if (!pixels) {
        width = 1;
        height = 1;
    }

    // The loader packs rows at 3 bytes per pixel; GL's default alignment of 4 would
    // misread every width whose row is not a multiple of 4 bytes.
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(target, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);

    if (pixels) SOIL_free_image_data(pixels);
}
