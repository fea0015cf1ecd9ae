#pragma once

// The stages that turn the particles into the flat region mesh, in the order a surface
// update runs them: splat, contours, classification, region mesh (vertices, then
// faces). The tests and the stage benchmarks build their meshes through these, so
// this needs the computation only: no gtest, no GL.

#include <functional>

#include "simulation/pbf.h"
#include "surface/membrance_grid.h"

// The stages, each named once it has run.
enum class RegionStage { Splat, Contours, Classification, RegionMesh };

// Called after each stage with the stage just run, e.g. to record what it left.
using RegionStageDone = std::function<void(RegionStage)>;

// The splat as the step runs it: pbf's particles into grid, with pbf's kernel radius
// taken to single precision.
void splatLiquid(MembranceGrid& grid, const PBF& pbf);

// Classification, then the region mesh (buildSurfaceVertices, buildSurfaceFaces): what
// follows the contours in a surface update, on the densities grid holds.
void buildRegionMesh(MembranceGrid& grid, const RegionStageDone& done = nullptr);

// The whole sequence on grid from pbf's particles: splatLiquid, traceContours, then
// buildRegionMesh, with nothing else in between. MembranceGrid::update also keeps the
// contours it is about to replace; a caller that needs that does it in `done` after
// the splat.
void buildRegionFromParticles(MembranceGrid& grid, const PBF& pbf,
                              const RegionStageDone& done = nullptr);
