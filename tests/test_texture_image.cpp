#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scene/texture_image.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/gl_test_support.h"

namespace {

class TextureImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGlContext();
        enterDataCopy();
    }
};

// A 2D texture object of its own, as the disc's texture is, deleted with it.
class Texture2D {
public:
    Texture2D() { glGenTextures(1, &name); }
    ~Texture2D() { glDeleteTextures(1, &name); }
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    // The image at path uploaded into level 0; nothing is left bound.
    UploadedImage upload(const std::string& path) {
        glBindTexture(GL_TEXTURE_2D, name);
        const UploadedImage uploaded = uploadTextureImage(GL_TEXTURE_2D, path);
        glBindTexture(GL_TEXTURE_2D, 0);
        return uploaded;
    }
    // A grey stand-in of width x height uploaded into level 0; nothing is left bound.
    void uploadGrey(int width, int height) {
        glBindTexture(GL_TEXTURE_2D, name);
        uploadGreyImage(GL_TEXTURE_2D, width, height);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    TexelImage texels() const { return readTexture(GL_TEXTURE_2D, name, GL_TEXTURE_2D); }

private:
    GLuint name = 0;
};

// An image whose every byte differs from its neighbours, so a row read from the
// wrong offset cannot match.
std::vector<uint8_t> patternedPixels(int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(17 + 23 * i);
    return rgb;
}

}  // namespace

TEST_F(TextureImageTest, ImagesOfEveryWidthUploadTexelForTexel) {
    // Rows of 3, 6, 9, 12 and 15 bytes: only the fourth is a multiple of the default
    // unpack alignment of 4.
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}};
    for (const auto& size : sizes) {
        const int width = size[0], height = size[1];
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const std::vector<uint8_t> rgb = patternedPixels(width, height);
        writeRgbPng("Texture/odd.png", width, height, rgb);

        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        Texture2D texture;
        texture.upload("Texture\\odd.png");
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 2) << "the caller's unpack alignment is restored";

        const TexelImage texels = texture.texels();
        EXPECT_EQ(texels.width, width);
        EXPECT_EQ(texels.height, height);
        EXPECT_EQ(texels.rgb, rgb);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

TEST_F(TextureImageTest, UnreadableImageGivesOneGreyTexelSilently) {
    writeTextFile("Texture/broken.png", "this is not an image");
    const char* const paths[] = {"Texture\\missing.jpg", "Texture\\broken.png"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Texture2D texture;
        texture.upload(path);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        const TexelImage texels = texture.texels();
        EXPECT_EQ(texels.width, 1);
        EXPECT_EQ(texels.height, 1);
        EXPECT_EQ(texels.rgb, std::vector<uint8_t>({128, 128, 128}));
    }
}

// What the sky box sizes the grey stand-in of a missing face by.
TEST_F(TextureImageTest, UploadReportsWhetherTheImageLoadedAndTheSizeItUploaded) {
    writeRgbPng("Texture/wide.png", 5, 3, patternedPixels(5, 3));
    writeTextFile("Texture/broken.png", "this is not an image");
    struct Case {
        const char* path;
        bool loaded;
        int width, height;
    };
    const Case cases[] = {
        {"Texture\\wide.png", true, 5, 3},
        {"Texture/wide.png", true, 5, 3},
        {"Texture\\missing.jpg", false, 1, 1},
        {"Texture\\broken.png", false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Texture2D texture;
        const UploadedImage uploaded = texture.upload(c.path);
        EXPECT_EQ(uploaded.loaded, c.loaded);
        EXPECT_EQ(uploaded.width, c.width);
        EXPECT_EQ(uploaded.height, c.height);
        const TexelImage texels = texture.texels();
        EXPECT_EQ(texels.width, c.width);
        EXPECT_EQ(texels.height, c.height);
    }
}

TEST_F(TextureImageTest, GreyImageOfAnySizeIsNeutralGreyTexelForTexel) {
    // Rows of 3, 9 and 15 bytes, none a multiple of the caller's alignment of 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    const int sizes[][2] = {{1, 1}, {3, 2}, {5, 5}};
    for (const auto& size : sizes) {
        const int width = size[0], height = size[1];
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        Texture2D texture;
        texture.uploadGrey(width, height);
        const TexelImage texels = texture.texels();
        EXPECT_EQ(texels.width, width);
        EXPECT_EQ(texels.height, height);
        EXPECT_EQ(texels.rgb, std::vector<uint8_t>(size_t(width) * height * 3, 128));
    }
    EXPECT_EQ(glInteger(GL_UNPACK_ALIGNMENT), 8) << "the caller's unpack alignment is restored";
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}
