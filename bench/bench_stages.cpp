// One step of the demo timed whole and stage by stage on the recorded mid-run state
// (bench/state/midrun.txt), plus the from-scratch UMFPACK solve of the step's height
// system as the yardstick for the whole step. Every time is wall-clock time.
//
// A stage that changes its own input runs on a fresh copy of the input every
// iteration; the copy is made outside the measured interval (manual timing, two clock
// reads per iteration), so only the stage itself is counted. The GL benchmarks need
// an X display (scripts/bench.sh runs everything under xvfb-run) and are skipped
// without one.

// GLEW's header must come before every other GL header.
// clang-format off
#include <GL/glew.h>
#include <GL/freeglut.h>
// clang-format on
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <umfpack.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/stage_inputs.h"
#include "shell/frame_loop.h"
#include "shell/gl_context.h"
#include "shell/scene_globals.h"
#include "shell/view.h"
#include "simulation/pbf.h"
#include "surface/pardiso_solver.h"
#include "surface/surface_solver.h"
#include "surface/surface_state.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs reset() unmeasured and work() measured in every iteration.
template <class Reset, class Work>
void timeEach(benchmark::State& state, Reset reset, Work work) {
    for (auto _ : state) {
        reset();
        const Clock::time_point start = Clock::now();
        work();
        const Clock::time_point end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

// The console lines of the PBF, the shader loader, the scene and the frame counter
// would land in the middle of the benchmark table; they go here while one runs.
class QuietConsole {
public:
    QuietConsole() : console(std::cout.rdbuf(sink.rdbuf())) {}
    ~QuietConsole() { std::cout.rdbuf(console); }

private:
    std::ostringstream sink;
    std::streambuf* console;
};

// The program's own window set-up: a 512 x 512 double-buffered, multisampled window
// with depth, the GL entry points, the data directory as working directory (the
// shaders and textures are read relative to it) and the first reshape. False, with
// the benchmark skipped, when there is no display to open the window on.
bool glReady(benchmark::State& state) {
    static const bool ready = [] {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return false;
        int argc = 1;
        char name[] = "liquid-bench";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        createProgramWindow(name);
        if (glewInit() != GLEW_OK) return false;
        if (chdir(LIQUID_DATA_DIR) != 0) return false;
        reshape(512, 512);
        return true;
    }();
    if (!ready) state.SkipWithError("no X display with GL (run under xvfb-run)");
    return ready;
}

// The liquid the GL benchmarks step and upload from: the recorded state on the real
// program's GL grid, warmed up like the computation-only one.
PBF& glPbf() {
    static const std::unique_ptr<PBF> pbf = [] {
        QuietConsole quiet;
        std::unique_ptr<PBF> made = recordedPbf(&MembranceGridGraphics::openGL);
        warmUpSurface(*made);
        glFinish();
        return made;
    }();
    return *pbf;
}

PBF& computationPbf() {
    static const std::unique_ptr<PBF> pbf = [] {
        std::unique_ptr<PBF> made = recordedPbf(nullptr);
        warmUpSurface(*made);
        return made;
    }();
    return *pbf;
}

void meshCounters(benchmark::State& state, const TriMesh& mesh) {
    state.counters["vertices"] = double(mesh.n_vertices());
    state.counters["faces"] = double(mesh.n_faces());
}

void systemCounters(benchmark::State& state, const StageInputs& in) {
    state.counters["unknowns"] = double(in.matrix->rows);
    state.counters["nonzeros"] = double(in.matrix->nonZeros);
}

// Every step starts again from the recorded particles, so each iteration steps the
// same mid-run state (and the averaging history sees a steady run of equal steps).
// Assigning the particles reuses the neighbour lists' storage.
void stepFromRecorded(benchmark::State& state, PBF& pbf, bool finishGl) {
    const StageInputs& in = stageInputs();
    timeEach(
        state, [&] { pbf.particles = in.particles; },
        [&] {
            pbf.step();
            // The upload is complete only once GL has taken the data.
            if (finishGl) glFinish();
        });
    meshCounters(state, pbf.grid->surfaceMesh);
}

void BM_Step_Computation(benchmark::State& state) {
    stepFromRecorded(state, computationPbf(), false);
}
BENCHMARK(BM_Step_Computation)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The whole step as the program's idle callback runs it: surface upload included.
void BM_Step_Gl(benchmark::State& state) {
    if (!glReady(state)) return;
    stepFromRecorded(state, glPbf(), true);
}
BENCHMARK(BM_Step_Gl)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What the step benchmarks leave out of their measured interval.
void BM_ResetParticles(benchmark::State& state) {
    const StageInputs& in = stageInputs();
    PBF& pbf = stagePbf();
    for (auto _ : state) {
        pbf.particles = in.particles;
        benchmark::DoNotOptimize(pbf.particles.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ResetParticles)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_NeighbourSearch(benchmark::State& state) {
    const StageInputs& in = stageInputs();
    PBF& pbf = stagePbf();
    pbf.particles = in.particles;
    timeEach(
        state,
        [&] {
            for (Particle& p : pbf.particles) p.neighbours.clear();
        },
        [&] { pbf.findNeighbours(); });
    benchmark::DoNotOptimize(pbf.particles.back().neighbours.data());
}
BENCHMARK(BM_NeighbourSearch)->UseManualTime()->Unit(benchmark::kMicrosecond);

// On the positions the step hands it: the recorded ones moved by one velocity step,
// with the neighbour lists of the recorded state.
void BM_Projection(benchmark::State& state) {
    const StageInputs& in = stageInputs();
    PBF& pbf = stagePbf();
    pbf.particles = in.predicted;
    timeEach(
        state,
        [&] {
            for (size_t k = 0; k < pbf.particles.size(); ++k)
                pbf.particles[k].pos = in.predicted[k].pos;
        },
        [&] { pbf.projectDensity(); });
    benchmark::DoNotOptimize(pbf.particles.data());
}
BENCHMARK(BM_Projection)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Splat(benchmark::State& state) {
    const StageInputs& in = stageInputs();
    PBF& pbf = stagePbf();
    pbf.particles = in.particles;
    MembranceGrid& grid = *pbf.grid;
    const float r = float(in.kernelRadius);
    for (auto _ : state) {
        grid.splatParticles(pbf, r);
        benchmark::DoNotOptimize(grid.gridVertices.data());
        benchmark::ClobberMemory();
    }
    for (size_t k = 0; k < in.splatted.size(); ++k)
        if (grid.gridVertices[k].value != in.splatted[k].value) {
            state.SkipWithError("splat differs from the step's");
            break;
        }
}
BENCHMARK(BM_Splat)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Contours(benchmark::State& state) {
    const StageInputs& in = stageInputs();
    MembranceGrid& grid = *stagePbf().grid;
    grid.gridVertices = in.splatted;
    for (auto _ : state) {
        grid.traceContours();
        benchmark::DoNotOptimize(grid.contours.data());
        benchmark::ClobberMemory();
    }
    if (grid.contours.size() != in.contourCount)
        state.SkipWithError("contours differ from the step's");
    state.counters["contours"] = double(grid.contours.size());
}
BENCHMARK(BM_Contours)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Classification(benchmark::State& state) {
    const StageInputs& in = stageInputs();
    MembranceGrid& grid = *stagePbf().grid;
    grid.gridVertices = in.splatted;
    for (auto _ : state) {
        grid.classifyGridVertices();
        benchmark::DoNotOptimize(grid.insideVertices.data());
        benchmark::ClobberMemory();
    }
    if (grid.insideVertices != in.insideVertices) state.SkipWithError("classification differs");
    state.counters["inside"] = double(grid.insideVertices.size());
}
BENCHMARK(BM_Classification)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Both passes of marching squares; the first empties the mesh, so every iteration
// rebuilds it from nothing as the step does (into the storage the mesh kept).
void BM_RegionMesh(benchmark::State& state) {
    const StageInputs& in = stageInputs();
    MembranceGrid& grid = *stagePbf().grid;
    grid.gridVertices = in.splatted;
    grid.vertexInfo = in.vertexInfo;
    grid.insideVertices = in.insideVertices;
    for (auto _ : state) {
        grid.buildSurfaceVertices();
        grid.buildSurfaceFaces();
        benchmark::DoNotOptimize(grid.surfaceMesh.points());
        benchmark::ClobberMemory();
    }
    if (grid.surfaceMesh.n_faces() != in.flatMesh.n_faces()) state.SkipWithError("mesh differs");
    meshCounters(state, grid.surfaceMesh);
}
BENCHMARK(BM_RegionMesh)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The solver object with its per-vertex records, the classification and the
// normal equations in a fresh matrix, released at the end, as computeHeights does.
void BM_Assembly(benchmark::State& state) {
    const StageInputs& in = stageInputs();
    TriMesh mesh = in.flatMesh;
    const double spacing = stagePbf().grid->spacing;
    for (auto _ : state) {
        SurfaceSolver solver(
            &mesh, std::vector<MeshVertexInfo>(mesh.n_vertices(), MeshVertexInfo{0, 0}), spacing);
        solver.classifyVertices();
        SparseMatrix matrix(solver.unknownCount, solver.unknownCount);
        std::vector<double> rhs;
        solver.assembleSystem(matrix, rhs);
        benchmark::DoNotOptimize(rhs.data());
        benchmark::DoNotOptimize(matrix.nonZeros);
        benchmark::ClobberMemory();
    }
    systemCounters(state, in);
}
BENCHMARK(BM_Assembly)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Through the solver layer: the copy into compressed rows, analysis with
// factorisation, one solve and the release.
void BM_FactorizeSolve(benchmark::State& state) {
    const StageInputs& in = stageInputs();
    std::vector<double> x(in.solution.size());
    int32_t error = 0;
    for (auto _ : state) {
        PardisoSolver direct;
        direct.factorize(*in.matrix);
        direct.solve(in.rhs.data(), x.data());
        error |= direct.error;
        direct.release();
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    if (error != 0 || x != in.solution) state.SkipWithError("the layer's solve differs");
    systemCounters(state, in);
}
BENCHMARK(BM_FactorizeSolve)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The yardstick: the same system through UMFPACK directly, from scratch, with
// UMFPACK's default settings (ordering included) and whatever BLAS the loader found.
// The compressed rows of A read as compressed columns are A^T, hence the transposed
// solve.
void BM_UmfpackFromScratch(benchmark::State& state) {
    const StageInputs& in = stageInputs();
    const int n = int(in.matrix->rows);
    const int* starts = in.rowStarts.data();
    const int* columns = in.columns.data();
    const double* values = in.values.data();
    std::vector<double> x(n);
    int worst = UMFPACK_OK;
    for (auto _ : state) {
        void* symbolic = nullptr;
        void* numeric = nullptr;
        int status =
            umfpack_di_symbolic(n, n, starts, columns, values, &symbolic, nullptr, nullptr);
        if (status == UMFPACK_OK)
            status =
                umfpack_di_numeric(starts, columns, values, symbolic, &numeric, nullptr, nullptr);
        if (status == UMFPACK_OK)
            status = umfpack_di_solve(UMFPACK_At, starts, columns, values, x.data(), in.rhs.data(),
                                      numeric, nullptr, nullptr);
        if (status != UMFPACK_OK) worst = status;
        umfpack_di_free_numeric(&numeric);
        umfpack_di_free_symbolic(&symbolic);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    // Another ordering rounds differently; the answer must still be the step's.
    double largest = 0.0;
    double scale = 0.0;
    for (size_t k = 0; k < x.size(); ++k) {
        largest = std::max(largest, std::abs(x[k] - in.solution[k]));
        scale = std::max(scale, std::abs(in.solution[k]));
    }
    if (worst != UMFPACK_OK || !(largest <= 1e-9 * scale))
        state.SkipWithError("UMFPACK's answer differs from the step's");
    systemCounters(state, in);
}
BENCHMARK(BM_UmfpackFromScratch)->UseRealTime()->Unit(benchmark::kMicrosecond);

// On the solved mesh; the relaxation moves the points in place, so they are put back
// before every iteration (the connectivity never changes).
void BM_Relaxation(benchmark::State& state) {
    const StageInputs& in = stageInputs();
    TriMesh mesh = in.solvedMesh;
    SurfaceSolver solver(&mesh,
                         std::vector<MeshVertexInfo>(mesh.n_vertices(), MeshVertexInfo{0, 0}),
                         stagePbf().grid->spacing);
    solver.classifyVertices();
    std::vector<TriMesh::Point>& points = mesh.property(mesh.points_pph()).data_vector();
    const std::vector<TriMesh::Point> solved = points;
    timeEach(
        state, [&] { points = solved; }, [&] { solver.relax(); });
    if (points != in.relaxedMesh.property(in.relaxedMesh.points_pph()).data_vector())
        state.SkipWithError("relaxation differs from the step's");
    meshCounters(state, mesh);
}
BENCHMARK(BM_Relaxation)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The process-wide history's steady state: the relaxed mesh of the step goes in every
// iteration (the call exchanges it for the delayed one), after enough calls that the
// history holds three steps.
void BM_Averaging(benchmark::State& state) {
    const StageInputs& in = stageInputs();
    MembranceGrid& grid = *stagePbf().grid;
    grid.vertexInfo = in.vertexInfo;
    grid.insideVertices = in.insideVertices;
    for (int warm = 0; warm < 3; ++warm) {
        grid.surfaceMesh = in.relaxedMesh;
        grid.averageOverTime();
    }
    if (surfaceState::averageHistory().averageStepCount < 3)
        state.SkipWithError("history not in steady state");
    timeEach(
        state, [&] { grid.surfaceMesh = in.relaxedMesh; }, [&] { grid.averageOverTime(); });
    meshCounters(state, grid.surfaceMesh);
}
BENCHMARK(BM_Averaging)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Normals(benchmark::State& state) {
    const StageInputs& in = stageInputs();
    TriMesh mesh = in.averagedMesh;
    for (auto _ : state) {
        mesh.update_face_normals();
        mesh.update_vertex_normals();
        benchmark::DoNotOptimize(mesh.vertex_normals());
        benchmark::ClobberMemory();
    }
    meshCounters(state, mesh);
}
BENCHMARK(BM_Normals)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The step's surface with its normals into the GL buffers, waiting until GL has it.
void BM_Upload(benchmark::State& state) {
    if (!glReady(state)) return;
    const StageInputs& in = stageInputs();
    MembranceGrid& grid = *glPbf().grid;
    grid.surfaceMesh = in.shownMesh;
    for (auto _ : state) {
        grid.uploadSurface();
        glFinish();
    }
    meshCounters(state, grid.surfaceMesh);
}
BENCHMARK(BM_Upload)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One frame of the display callback (disc, surface, contour lines, sky box, frame
// counter, buffer swap) and GL's completion of it, on the scene set up by init():
// its particles are replaced by the recorded state and stepped three times, so the
// surface and the contour lines drawn are those of the run a few steps later.
void BM_DisplayFrame(benchmark::State& state) {
    if (!glReady(state)) return;
    QuietConsole quiet;
    static const bool sceneReady = [] {
        init();
        scenePbf->particles = stageInputs().particles;
        for (int s = 0; s < 3; ++s) scenePbf->step();
        display();
        glFinish();
        return true;
    }();
    benchmark::DoNotOptimize(sceneReady);
    for (auto _ : state) {
        display();
        glFinish();
    }
    meshCounters(state, scenePbf->grid->surfaceMesh);
}
BENCHMARK(BM_DisplayFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The file the BLAS routines were loaded from, through the alternatives' links.
std::string loadedBlas() {
    void* routine = dlsym(RTLD_DEFAULT, "dgemm_");
    Dl_info where;
    if (!routine || !dladdr(routine, &where) || !where.dli_fname) return "not loaded";
    char resolved[PATH_MAX];
    return realpath(where.dli_fname, resolved) ? resolved : where.dli_fname;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("blas", loadedBlas());
    benchmark::AddCustomContext("midrun_state", LIQUID_MIDRUN_STATE);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
