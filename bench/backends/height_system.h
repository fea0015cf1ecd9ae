#pragma once

#include <string>
#include <vector>

#include "bench/backends/csr_system.h"
#include "surface/tri_mesh.h"

// The membrane height system of a flat region mesh exactly as the height solve hands it
// to the solver layer: SurfaceSolver classifies the vertices and assembles the
// SparseMatrix and right-hand side, and PardisoSolver::setMatrix copies the matrix into
// the one-based CSR arrays that reach pardiso. The mesh is not changed.
CsrSystem heightSystemOf(TriMesh& mesh, double spacing, const std::string& name);

// A flat disc of the given radius cut from the 100 x 100 grid over [-1, 1]^2 (two
// triangles per cell, diagonal from lower-left to upper-right, as the density grid lays
// them): the grid vertices inside the disc and the cells whose four corners are inside.
TriMesh discMesh(double radius);

// Systems captured from a real run: a computation-only PBF started from
// dataDir/Frame/PBF.txt (or from its own lattice when that file is missing; note says
// which), stepped up to the largest of steps. After each listed step the particles are
// splatted into a fresh computation-only grid whose contour, classification and
// region-mesh stages rebuild the flat mesh of that step, and its height system is taken
// through heightSystemOf. The run's own grid is left alone, so capturing does not change
// the run. Systems are named "run_step<k>".
std::vector<CsrSystem> captureRunSystems(const std::string& dataDir, const std::vector<int>& steps,
                                         std::string& note);
