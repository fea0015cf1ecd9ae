// The membrane height solve of one real simulation step: the particle file (or the
// starting lattice when it is missing), a few steps, then this step's flat region
// mesh, as the surface pipeline hands it to the solver.
#include <benchmark/benchmark.h>

// OpenMesh's property arrays grow with a default-constructed (uninitialised) point,
// which GCC flags once the mesh copies below are inlined; the value is always
// overwritten before it is read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "shell/particle_file.h"
#include "simulation/pbf.h"
#include "surface/pardiso_solver.h"
#include "surface/sparse_matrix.h"
#include "surface/surface_solver.h"

namespace {

struct StepMesh {
    TriMesh mesh;
    double spacing = 0.0;
};

const StepMesh& realStepMesh() {
    static const StepMesh built = [] {
        // The PBF prints its particle count; keep the benchmark table clean.
        std::streambuf* out = std::cout.rdbuf();
        std::ostringstream sink;
        std::cout.rdbuf(sink.rdbuf());
        PBF pbf(nullptr);
        std::ifstream in(std::string(LIQUID_DATA_DIR) + "/Frame/PBF.txt");
        if (in) readParticleState(pbf, in);
        for (int step = 0; step < 10; ++step) pbf.step();
        std::cout.rdbuf(out);

        MembranceGrid& grid = *pbf.grid;
        grid.splatParticles(pbf, static_cast<float>(pbf.kernelRadius));
        grid.traceContours();
        grid.classifyGridVertices();
        grid.buildSurfaceVertices();
        grid.buildSurfaceFaces();
        StepMesh result;
        result.mesh = grid.surfaceMesh;
        result.spacing = grid.spacing;
        return result;
    }();
    return built;
}

SurfaceSolver solverFor(TriMesh& mesh, double spacing) {
    return SurfaceSolver(
        &mesh, std::vector<MeshVertexInfo>(mesh.n_vertices(), MeshVertexInfo{0, 0}), spacing);
}

void reportSize(benchmark::State& state, const SurfaceSolver& solver, const SparseMatrix* matrix) {
    state.counters["unknowns"] = solver.unknownCount;
    if (matrix) state.counters["nonzeros"] = matrix->nonZeros;
}

// Classification and assembly of the normal equations.
void BM_AssembleSystem(benchmark::State& state) {
    TriMesh mesh = realStepMesh().mesh;
    SurfaceSolver solver = solverFor(mesh, realStepMesh().spacing);
    int32_t nonZeros = 0;
    for (auto _ : state) {
        solver.classifyVertices();
        SparseMatrix matrix(solver.unknownCount, solver.unknownCount);
        std::vector<double> rhs;
        solver.assembleSystem(matrix, rhs);
        nonZeros = matrix.nonZeros;
        benchmark::DoNotOptimize(rhs.data());
    }
    state.counters["unknowns"] = solver.unknownCount;
    state.counters["nonzeros"] = nonZeros;
}
BENCHMARK(BM_AssembleSystem)->Unit(benchmark::kMillisecond);

// Copy into CSR, analysis with factorisation, one solve, release: the direct solver's share.
void BM_FactorizeAndSolve(benchmark::State& state) {
    TriMesh mesh = realStepMesh().mesh;
    SurfaceSolver solver = solverFor(mesh, realStepMesh().spacing);
    solver.classifyVertices();
    SparseMatrix matrix(solver.unknownCount, solver.unknownCount);
    std::vector<double> rhs;
    solver.assembleSystem(matrix, rhs);
    std::vector<double> solution(solver.unknownCount);
    for (auto _ : state) {
        PardisoSolver direct;
        direct.factorize(matrix);
        direct.solve(rhs.data(), solution.data());
        benchmark::DoNotOptimize(solution.data());
    }
    reportSize(state, solver, &matrix);
}
BENCHMARK(BM_FactorizeAndSolve)->Unit(benchmark::kMillisecond);

// The whole height solve of one step: classify, assemble, factorise, solve,
// heights and relaxation, on a fresh copy of the flat mesh every time.
void BM_ComputeHeights(benchmark::State& state) {
    const StepMesh& step = realStepMesh();
    TriMesh mesh;
    int32_t unknowns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        mesh = step.mesh;
        state.ResumeTiming();
        SurfaceSolver solver = solverFor(mesh, step.spacing);
        solver.computeHeights();
        unknowns = solver.unknownCount;
        benchmark::ClobberMemory();
    }
    state.counters["unknowns"] = unknowns;
}
BENCHMARK(BM_ComputeHeights)->Unit(benchmark::kMillisecond);

}  // namespace
