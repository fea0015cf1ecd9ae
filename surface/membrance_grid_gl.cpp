#include "surface/membrance_grid.h"

// Placeholder GL layer; the owner of this file replaces it.
namespace {
void loadShaders(MembranceGrid& grid) {
    grid.loadGridShader();
    grid.loadSurfaceShader();
}
void createBuffers(MembranceGrid& grid) { grid.createSurfaceBuffers(); }
void upload(MembranceGrid& grid) { grid.uploadSurface(); }
void deleteBuffers(MembranceGrid&) {}
}  // namespace

const MembranceGrid::Graphics MembranceGrid::openGL = {loadShaders, createBuffers, upload,
                                                        deleteBuffers};

void MembranceGrid::loadGridShader() {}
void MembranceGrid::loadSurfaceShader() {}
void MembranceGrid::createSurfaceBuffers() {}
void MembranceGrid::uploadSurface() {}
void MembranceGrid::drawSurface() {}
void MembranceGrid::drawContours() {}
