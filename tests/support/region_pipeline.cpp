/*
 * Runs the grid's surface stages in update order and calls an optional callback after each, so a
 * caller can inspect the grid between stages.
 */
#include "tests/support/region_pipeline.h"

namespace {

void report(const RegionStageDone& done, RegionStage stage) {
    // An empty callback, such as the default nullptr, is skipped.
    if (done) done(stage);
}

}  // namespace

void splatLiquid(MembranceGrid& grid, const PBF& pbf) {
    grid.splatParticles(pbf, float(pbf.kernelRadius));
}

void buildRegionMesh(MembranceGrid& grid, const RegionStageDone& done) {
    grid.classifyGridVertices();
    report(done, RegionStage::Classification);
    // RegionMesh is reported only once both vertices and faces exist; nothing is reported between
    // those two steps.
    grid.buildSurfaceVertices();
    grid.buildSurfaceFaces();
    report(done, RegionStage::RegionMesh);
}

void buildRegionFromParticles(MembranceGrid& grid, const PBF& pbf, const RegionStageDone& done) {
    splatLiquid(grid, pbf);
    report(done, RegionStage::Splat);
    grid.traceContours();
    report(done, RegionStage::Contours);
    buildRegionMesh(grid, done);
}
