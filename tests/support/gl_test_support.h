#pragma once

// Fixture helpers for the tests that draw: they need a current GL context (see
// tests/support/gl_test_context.h). The computation helpers come with them.

#include <cstdint>
#include <cstring>
#include <vector>

#include "shell/mat4.h"
#include "tests/support/test_support.h"

// After a draw that uses a shader program: no program in use, no vertex array bound,
// nothing bound to textureBinding (e.g. GL_TEXTURE_BINDING_2D) on the active unit,
// filled polygons on both faces, and no GL error.
void expectDrawLeftNothingBound(uint32_t textureBinding);

// glGetIntegerv for a single value (-1 if the query writes nothing).
int32_t glInteger(uint32_t name);

// A matrix of the fixed-function stack as GL holds it (e.g. GL_MODELVIEW_MATRIX).
Mat4 readGlMatrix(uint32_t name);

// The mat4 uniform at location of program, as GL holds it.
Mat4 readUniformMatrix(uint32_t program, uint32_t location);

// Size in bytes of a buffer object's store (-1 if the query fails); leaves target
// unbound.
int32_t bufferSize(uint32_t target, uint32_t buffer);

// The whole store of a buffer object, read back as bytes; leaves target unbound. No
// vertex array may be bound when target is GL_ELEMENT_ARRAY_BUFFER, or the read-back
// would rebind the vertex array's element buffer.
std::vector<uint8_t> readBufferBytes(uint32_t target, uint32_t buffer);

// Sets every byte of a buffer object's store to value; leaves target unbound.
void fillBuffer(uint32_t target, uint32_t buffer, uint8_t value);

// Whether bytes [at, at + count * sizeof(T)) of a read-back hold data[0..count) exactly.
template <typename T>
bool holdsAt(const std::vector<uint8_t>& bytes, size_t at, const T* data, size_t count) {
    return at + count * sizeof(T) <= bytes.size() &&
           std::memcmp(bytes.data() + at, data, count * sizeof(T)) == 0;
}

// The same store as values of type T (trailing bytes short of a whole T left out).
template <typename T>
std::vector<T> readBuffer(uint32_t target, uint32_t buffer) {
    const std::vector<uint8_t> bytes = readBufferBytes(target, buffer);
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// Level 0 of a texture image read back as tightly packed RGB, rows as stored.
struct TexelImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};
// bindTarget is GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP; imageTarget the 2D target or one
// cube face (GL_TEXTURE_CUBE_MAP_POSITIVE_X + i).
TexelImage readTexture(uint32_t bindTarget, uint32_t texture, uint32_t imageTarget);

// A width x height RGBA colour and 24-bit depth framebuffer object, bound only when
// asked. While it is bound, draws (a whole display included) land in it instead of
// the window, and can be read back after the window's swap.
class Framebuffer {
public:
    Framebuffer(int width, int height);
    ~Framebuffer();
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    bool complete() const;  // binds it, asks GL, and unbinds it
    void bind() const;
    static void unbindAll();  // back to the window's framebuffer
    // The bound framebuffer's colour as RGBA rows, bottom row first.
    std::vector<uint8_t> readRgba() const;

    const int width;
    const int height;

private:
    uint32_t fbo = 0;
    uint32_t renderbuffers[2] = {0, 0};
};

// A 64 x 64 offscreen colour and depth target, bound for drawing while it lives,
// cleared to black with depth 1, depth test on with less-or-equal as the scene
// sets it; pixels read back whatever state the test window is in.
class OffscreenTarget {
public:
    OffscreenTarget();
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // RGB of pixel (x, y), y counted from the bottom row.
    std::vector<uint8_t> pixel(int x, int y) const;

    static constexpr int kSize = 64;

private:
    Framebuffer framebuffer{kSize, kSize};
};

// The window callbacks ask for a redisplay through requestRedisplay (GLUT's in the
// program). This puts in a stand-in that only counts the requests, so the callbacks
// run without a window, and zeroes the count.
void stubRedisplay();

// Requests made of the stand-in since stubRedisplay().
int redisplayRequests();
