#pragma once

#include <cstdint>
#include <vector>

#include "shell/frozen_rotation.h"
#include "surface/membrance_grid.h"

// The fluid surface's process-wide state: everything the surface keeps outside its
// objects, from one step or frame to the next. Each part comes into being at its
// first use and lasts until process exit, where the index array and then the
// averaging history are freed before the scene objects. The program never resets
// any of it; tests that need a fresh process's state call resetForTests().

// The history that averaging over time keeps between steps (members freed in
// reverse order). Records are indexed like MembranceGrid::gridVertices (n*n entries
// once written).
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

namespace surfaceState {

// True until the end of the first MembranceGrid::update of the process: that update
// has no earlier step, so the contour view shows its own contours.
extern bool firstUpdate;

// The one averaging history (MembranceGrid::averageOverTime), created at its first
// call.
AverageHistory& averageHistory();

// The surface's index array (MembranceGrid::uploadSurface): empty until the first
// upload fills it with n*n*6 zeros; every later upload reuses it.
std::vector<uint32_t>& surfaceIndices();

// The contour view's rotation (MembranceGrid::drawContours): sceneRotation as it
// was at the first contour draw. The disc keeps a copy of its own.
extern FrozenRotation frozenRotation;

// Puts all of the above back as a fresh process has it. Only tests call this.
void resetForTests();

}  // namespace surfaceState
