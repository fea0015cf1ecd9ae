#include "surface/membrance_grid.h"

#include "simulation/pbf.h"

// Placeholder stages; the owner of this file replaces them.
MembranceGrid::MembranceGrid(const Graphics* graphics) : graphics(graphics) {
    crossings.horizontal.resize(9900);
    crossings.vertical.resize(9900);
    if (graphics) graphics->loadShaders(*this);
    initGrid();
    neighbourOffsets[0] = gridSize;
    neighbourOffsets[1] = -1;
    neighbourOffsets[2] = -gridSize;
    neighbourOffsets[3] = 1;
    isoValue = 1.8;
}
MembranceGrid::~MembranceGrid() {
    if (graphics) graphics->deleteBuffers(*this);
}
void MembranceGrid::initGrid() {
    if (graphics) graphics->createBuffers(*this);
}
void MembranceGrid::splatParticles(const PBF&, float) {}
void MembranceGrid::update() {
    previousContours = contours;
    traceContours();
    classifyGridVertices();
    rebuildSurface();
    if (graphics) graphics->upload(*this);
}
void MembranceGrid::rebuildSurface() {}
