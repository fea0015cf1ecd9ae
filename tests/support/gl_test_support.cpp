#include "tests/support/gl_test_support.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "shell/mouse.h"

void expectDrawLeftNothingBound(uint32_t textureBinding) {
    // Each value starts at -1, so a query that writes nothing fails the zero checks.
    GLint program = -1, vertexArray = -1, texture = -1;
    GLint polygonMode[2] = {0, 0};
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(textureBinding, &texture);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(vertexArray, 0);
    EXPECT_EQ(texture, 0);
    EXPECT_EQ(polygonMode[0], GL_FILL);
    EXPECT_EQ(polygonMode[1], GL_FILL);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TexelImage readTexture(uint32_t bindTarget, uint32_t texture, uint32_t imageTarget) {
    TexelImage image;
    glBindTexture(bindTarget, texture);
    glGetTexLevelParameteriv(imageTarget, 0, GL_TEXTURE_WIDTH, &image.width);
    glGetTexLevelParameteriv(imageTarget, 0, GL_TEXTURE_HEIGHT, &image.height);
    // Three bytes per texel with no row padding, e.g. a 5 x 3 image reads back as 45 bytes;
    // converting to size_t first keeps the product out of int.
    image.rgb.assign(size_t(image.width) * image.height * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(imageTarget, 0, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
    glBindTexture(bindTarget, 0);
    return image;
}

Framebuffer::Framebuffer(int width, int height) : width(width), height(height) {
    glGenFramebuffers(1, &fbo);
    // renderbuffers[0] receives the colour store and renderbuffers[1] the depth store; the
    // destructor deletes both in one call.
    glGenRenderbuffers(2, renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              renderbuffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              renderbuffers[1]);
    // The framebuffer is left unbound so that construction does not redirect drawing; bind() does
    // that.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

Framebuffer::~Framebuffer() {
    glDeleteRenderbuffers(2, renderbuffers);
    glDeleteFramebuffers(1, &fbo);
}

bool Framebuffer::complete() const {
    bind();
    const bool result = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    unbindAll();
    return result;
}

void Framebuffer::bind() const { glBindFramebuffer(GL_FRAMEBUFFER, fbo); }

void Framebuffer::unbindAll() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

std::vector<uint8_t> Framebuffer::readRgba() const {
    // Four bytes per pixel, e.g. a 64 x 64 framebuffer gives 16384 bytes; glReadPixels reads
    // whichever framebuffer is bound.
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

OffscreenTarget::OffscreenTarget() {
    // The target stays bound for its whole lifetime, and the destructor returns drawing to the
    // window's framebuffer; the viewport matches kSize so a draw covers the whole target.
    framebuffer.bind();
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, kSize, kSize);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

OffscreenTarget::~OffscreenTarget() { Framebuffer::unbindAll(); }

std::vector<uint8_t> OffscreenTarget::pixel(int x, int y) const {
    std::vector<uint8_t> rgba(4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Alpha is read along with colour and then dropped, leaving RGB.
    rgba.resize(3);
    return rgba;
}

int32_t glInteger(uint32_t name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

Mat4 readGlMatrix(uint32_t name) {
    Mat4 m;
    glGetFloatv(name, m.m);
    return m;
}

Mat4 readUniformMatrix(uint32_t program, uint32_t location) {
    Mat4 m(0.0f);
    glGetUniformfv(program, GLint(location), m.m);
    return m;
}

int32_t bufferSize(uint32_t target, uint32_t buffer) {
    GLint size = -1;
    glBindBuffer(target, buffer);
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    glBindBuffer(target, 0);
    return size;
}

std::vector<uint8_t> readBufferBytes(uint32_t target, uint32_t buffer) {
    const int32_t size = bufferSize(target, buffer);
    // A failed query (-1) or an empty store gives an empty vector, and the read-back call is then
    // skipped.
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    glBindBuffer(target, buffer);
    if (!bytes.empty()) glGetBufferSubData(target, 0, GLsizeiptr(bytes.size()), bytes.data());
    glBindBuffer(target, 0);
    return bytes;
}

namespace {

int redisplayCount = 0;

void countRedisplay() { ++redisplayCount; }

}  // namespace

void stubRedisplay() {
    redisplayCount = 0;
    // requestRedisplay keeps pointing at the counter for the rest of the process, unless something
    // sets it again.
    requestRedisplay = countRedisplay;
}

int redisplayRequests() { return redisplayCount; }

void fillBuffer(uint32_t target, uint32_t buffer, uint8_t value) {
    const int32_t size = bufferSize(target, buffer);
    // Uses the same size guard as readBufferBytes: a store that is empty or cannot be measured is
    // left untouched.
    const std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0, value);
    glBindBuffer(target, buffer);
    if (!bytes.empty()) glBufferSubData(target, 0, GLsizeiptr(bytes.size()), bytes.data());
    glBindBuffer(target, 0);
}
