#pragma once

#include <cstdint>
#include <vector>

#include "surface/membrance_grid.h"

// The process-wide history that averaging over time keeps between steps: created
// at its first use, freed at process exit (members in reverse order). Records are
// indexed like MembranceGrid::gridVertices (n*n entries once written).
struct AverageHistory {
    std::vector<GridVertex> pastVertices;     // record of the step before the latest, as shown
    std::vector<GridVertex> currentVertices;  // record of the current step (from call 3 on)
    std::vector<GridVertex> delayedVertices;  // record of the latest step, shown next
    std::vector<int32_t> delayedInside;       // insideVertices of the latest step
    TriMesh delayedMesh;                      // the latest step's mesh as solved
    std::vector<GridVertexInfo> pastInfo;
    std::vector<GridVertexInfo> currentInfo;
    std::vector<GridVertexInfo> delayedInfo;
    int32_t averageStepCount = 0;  // completed calls; stops at INT32_MAX

    // Scratch for exchanging surfaceMesh and delayedMesh; its contents mean nothing.
    TriMesh exchangeSpare;
};

// The one history of the process, created at the first call.
AverageHistory& averageHistory();

// Exchanges the whole contents of a and b (connectivity, points, normals, status and
// every other property), so each afterwards holds exactly what the other held.
// spare is scratch and keeps only storage. Once the three meshes have held meshes of
// this size and the same standard properties, an exchange allocates nothing.
void exchangeMeshes(TriMesh& a, TriMesh& b, TriMesh& spare);
