/*
 * Builds, once, the inputs every stage benchmark starts from: a liquid loaded from the recorded
 * mid-run state and warmed up, plus a snapshot of what each stage of one step produces on it. Both
 * stagePbf and stageInputs are function-local statics, so the first caller pays for loading and
 * capture. Capture runs on stagePbf's own grid and leaves it one region build and one averaging
 * further on. Any inconsistency ends the process through fail.
 */
#include "bench/stage_inputs.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "bench/midrun_state.h"
#include "surface/pardiso_solver.h"
#include "surface/surface_solver.h"
#include "tests/support/region_pipeline.h"

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "stage benchmarks: " << message << '\n';
    std::exit(1);
}

// Puts x, y, z of each vertex in vertex order, so two meshes compare by exact coordinates.
std::vector<double> pointsOf(const TriMesh& mesh) {
    std::vector<double> xyz;
    xyz.reserve(3 * mesh.n_vertices());
    for (const TriMesh::VertexHandle v : mesh.vertices())
        for (int c = 0; c < 3; ++c) xyz.push_back(mesh.point(v)[c]);
    return xyz;
}

StageInputs capture() {
    StageInputs in;
    PBF* pbf = &stagePbf();
    in.particles = pbf->particles;
    in.kernelRadius = pbf->kernelRadius;
    in.predicted = pbf->particles;
    // One explicit velocity step: pos (0, 0), vel (1, 2) and timeStep 0.01 give pos (0.01, 0.02),
    // and prevPos keeps (0, 0).
    for (Particle& p : in.predicted) {
        p.prevPos = p.pos;
        p.pos += p.vel * pbf->timeStep;
    }

    MembranceGrid& grid = *pbf->grid;
    // The callback runs after each stage and keeps that stage's output.
    buildRegionFromParticles(grid, *pbf, [&](RegionStage done) {
        switch (done) {
            case RegionStage::Splat:
                in.splatted = grid.gridVertices;
                // As the step's update does before it traces the new contours.
                grid.previousContours = grid.contours;
                break;
            case RegionStage::Contours:
                in.contourCount = grid.contours.size();
                break;
            case RegionStage::Classification:
                in.vertexInfo = grid.vertexInfo;
                in.insideVertices = grid.insideVertices;
                break;
            case RegionStage::RegionMesh:
                in.flatMesh = grid.surfaceMesh;
                break;
        }
    });

    TriMesh& mesh = grid.surfaceMesh;
    SurfaceSolver solver(
        &mesh, std::vector<MeshVertexInfo>(mesh.n_vertices(), MeshVertexInfo{0, 0}), grid.spacing);
    solver.classifyVertices();
    in.matrix = std::make_unique<SparseMatrix>(solver.unknownCount, solver.unknownCount);
    solver.assembleSystem(*in.matrix, in.rhs);
    PardisoSolver direct;
    direct.factorize(*in.matrix);
    in.solution.assign(solver.unknownCount, 0.0);
    direct.solve(in.rhs.data(), in.solution.data());
    if (direct.error != 0) fail("the recorded height system does not solve");
    // The solver layer keeps one-based CSR arrays; subtracting one gives the zero-based arrays
    // UMFPACK reads, e.g. row starts 1, 3, 6 become 0, 2, 5.
    in.rowStarts.assign(direct.ia.begin(), direct.ia.end());
    for (int32_t& s : in.rowStarts) --s;
    in.columns.assign(direct.ja.begin(), direct.ja.end());
    for (int32_t& c : in.columns) --c;
    in.values = direct.values;
    direct.release();
    // Applying the heights and then relaxing on the same mesh reproduces the tail of
    // computeHeights, with a snapshot after each.
    solver.applyHeights(in.solution);
    in.solvedMesh = mesh;
    solver.relax();
    in.relaxedMesh = mesh;

    // The stages timed apart must add up to the height solve the step runs.
    TriMesh whole = in.flatMesh;
    SurfaceSolver(&whole, std::vector<MeshVertexInfo>(whole.n_vertices(), MeshVertexInfo{0, 0}),
                  grid.spacing)
        .computeHeights();
    if (pointsOf(whole) != pointsOf(in.relaxedMesh))
        fail("the stage-by-stage height solve differs from computeHeights");

    // mesh refers to grid.surfaceMesh, so the normals below are computed on the averaged mesh.
    grid.averageOverTime();
    in.averagedMesh = grid.surfaceMesh;
    mesh.update_face_normals();
    mesh.update_vertex_normals();
    in.shownMesh = grid.surfaceMesh;
    if (!in.shownMesh.has_vertex_normals()) fail("the warmed-up surface has no normals");
    return in;
}

}  // namespace

std::unique_ptr<PBF> recordedPbf(const MembranceGridGraphics* graphics) {
    std::streambuf* console = std::cout.rdbuf();
    std::ostringstream sink;
    std::cout.rdbuf(sink.rdbuf());
    auto pbf = std::make_unique<PBF>(graphics);
    std::cout.rdbuf(console);

    std::ifstream file(LIQUID_MIDRUN_STATE);
    if (!file) fail(std::string("cannot read ") + LIQUID_MIDRUN_STATE);
    // The particle count comes from the constructor; the file must match it.
    if (!readMidrunState(*pbf, file))
        fail(std::string(LIQUID_MIDRUN_STATE) + " does not hold " +
             std::to_string(pbf->particles.size()) + " positions and velocities");
    return pbf;
}

void warmUpSurface(PBF& pbf, int updates) {
    for (int u = 0; u < updates; ++u) {
        // Each round splats the current particles and runs the grid's update without stepping the
        // particles.
        splatLiquid(*pbf.grid, pbf);
        pbf.grid->update();
    }
}

PBF& stagePbf() {
    // capture and several benchmarks share this liquid and change its grid in place.
    static const std::unique_ptr<PBF> pbf = [] {
        std::unique_ptr<PBF> made = recordedPbf(nullptr);
        warmUpSurface(*made);
        return made;
    }();
    return *pbf;
}

const StageInputs& stageInputs() {
    // The first call runs capture, which itself goes through stagePbf.
    static const StageInputs inputs = capture();
    return inputs;
}
