#include "scene/gl_image.h"

// Placeholder; the owner of this file replaces it.
GLImage::GLImage(const std::string&) {}
GLImage::~GLImage() {}
void GLImage::draw() {}
void GLImage::loadShader() {}
