#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "simulation/pbf.h"
#include "surface/membrance_grid.h"
#include "surface/sparse_matrix.h"
#include "surface/tri_mesh.h"

// What every stage of one step receives on the recorded mid-run state
// (bench/state/midrun.txt): the surface stages are those of the step that ended in the
// recorded state, run once stage by stage on a computation-only grid whose previous
// steps (and the process-wide averaging history) had already seen the same state, so
// the mesh properties and the history are in their steady state.
struct StageInputs {
    std::vector<Particle> particles;  // as recorded, neighbour lists searched
    std::vector<Particle> predicted;  // projection input: moved by one velocity step
    double kernelRadius = 0.0;

    std::vector<GridVertex> splatted;        // grid records after the splat
    std::vector<GridVertexInfo> vertexInfo;  // after classification
    std::vector<int32_t> insideVertices;     // after classification
    size_t contourCount = 0;
    TriMesh flatMesh;      // region mesh as built (all heights 0)
    TriMesh solvedMesh;    // heights applied, not yet relaxed
    TriMesh relaxedMesh;   // after the relaxation: what averaging receives
    TriMesh averagedMesh;  // after averaging: what the normals are computed on
    TriMesh shownMesh;     // with normals: what the upload sends

    // The height system as the solver layer receives it.
    std::unique_ptr<SparseMatrix> matrix;
    std::vector<double> rhs;
    std::vector<double> solution;
    // Zero-based compressed rows of matrix.
    std::vector<int32_t> rowStarts;
    std::vector<int32_t> columns;
    std::vector<double> values;
};

// Built at the first call: reads the recorded state (aborts with a message when it is
// missing or malformed) and checks that the stage-by-stage height solve gives exactly
// the mesh SurfaceSolver::computeHeights gives.
const StageInputs& stageInputs();

// A liquid holding the recorded state: computation-only for nullptr, with the GL grid
// for &MembranceGridGraphics::openGL (needs a current context and the data directory as the
// working directory). Its console lines are swallowed.
std::unique_ptr<PBF> recordedPbf(const MembranceGridGraphics* graphics);

// Lets pbf's grid run `updates` surface updates on pbf's current particles, so that its
// surface mesh carries normals, the first update's special case is spent and the
// process-wide averaging history is past its first two calls: the steady state of a run.
void warmUpSurface(PBF& pbf, int updates = 3);

// One computation-only liquid, warmed up on the recorded state, that the stage
// benchmarks share; each sets the members its stage reads before it starts.
PBF& stagePbf();
