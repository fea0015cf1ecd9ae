#include "scene/skybox.h"

// Placeholder; the owner of this file replaces it.
Skybox::Skybox() {}
Skybox::~Skybox() {}
void Skybox::draw() {}
void Skybox::loadShader() {}
