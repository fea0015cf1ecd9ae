#pragma once

#include <memory>
#include <vector>

#include "simulation/particle.h"
#include "surface/membrance_grid_graphics.h"

class MembranceGrid;

// The liquid: 676 particles under one position-based density constraint pass per
// step, inside a circular wall of radius 0.8, with the fluid surface built after
// every step by its MembranceGrid.
class PBF {
public:
    // Lays the 26 x 26 lattice over -0.5..0.5, finds neighbours, creates the grid
    // (with graphics, or a computation-only grid for nullptr) and prints
    // "#Particles:676".
    explicit PBF(const MembranceGridGraphics* graphics);

    // One time step: predict, project, wall, velocity with damping, neighbours,
    // then the grid's splat and surface update.
    void step();

    // One Gauss-Seidel density-constraint pass over all particles, in place.
    void projectDensity();

    // Appends every pair closer than 3 kernel radii to both lists. The caller
    // empties the lists first.
    void findNeighbours();

    std::vector<Particle> particles;
    double kernelRadius = 0.12;
    double timeStep = 0.005;
    // Declared last so that it is released before the particles.
    std::shared_ptr<MembranceGrid> grid;
};
