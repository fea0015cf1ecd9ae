#include "surface/surface_solver.h"

// Placeholder stage; the owner of this file replaces it.
SurfaceSolver::SurfaceSolver(TriMesh* mesh, std::vector<MeshVertexInfo> info, double spacing)
    : mesh(mesh), info(std::move(info)), spacing(spacing) {}
void SurfaceSolver::computeHeights() {}
void SurfaceSolver::classifyVertices() {}
void SurfaceSolver::cotangentWeights(int, std::vector<double>& weights) { weights.clear(); }
