#include "scene/texture_image.h"

// Placeholder; the owner of this file replaces it.
void uploadTextureImage(uint32_t, const std::string&) {}
