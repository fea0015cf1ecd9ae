#include "simulation/pbf.h"

#include <iostream>

// Placeholder; the owner of this file replaces it.
PBF::PBF(const MembranceGrid::Graphics* graphics) {
    particles.resize(676);
    grid = std::make_shared<MembranceGrid>(graphics);
    std::cout << "#Particles:" << particles.size() << std::endl;
}
void PBF::step() {}
void PBF::projectDensity() {}
void PBF::findNeighbours() {}
