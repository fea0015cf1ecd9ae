#pragma once

#include <cstdint>
#include <vector>

#include "surface/tri_mesh.h"

class SparseMatrix;

// Class of one mesh vertex for the height solve.
struct MeshVertexInfo {
    int32_t type;  // 1 boundary (height stays 0), 2 interior next to the boundary, 3 interior
    int32_t unknownIndex;  // row/column of the height in the system (types 2 and 3)
};

// Shapes a flat region mesh: boundary vertices stay at height 0, the other heights
// come from one sparse least-squares solve (cotangent smoothness, a weak membrane
// term on every edge, and a 60-degree contact rise at the ring next to the
// boundary); then every interior vertex is relaxed once to the cotangent-weighted
// mean of its one-ring, in place and in vertex order.
//
// A vertex is a boundary vertex when its outgoing halfedge is missing or has no
// face. The one-ring of v starts at v's outgoing halfedge h0 and steps with
// h = next(opposite(h)) until h0 comes round again; neighbour lists, weights and the
// relaxation all follow that order.
class SurfaceSolver {
public:
    // mesh is not owned; info holds one record per mesh vertex (contents not read).
    SurfaceSolver(TriMesh* mesh, std::vector<MeshVertexInfo> info, double spacing);

    // classifyVertices, assembleSystem, factorise and solve, applyHeights, relax.
    // If the solver reports a failure the step keeps flat heights (all 0) and is
    // still relaxed.
    void computeHeights();
    // Fills type and unknownIndex of every vertex and sets unknownCount; unknowns are
    // numbered in ascending vertex order, boundary vertices skipped.
    void classifyVertices();
    // One weight per neighbour of vertex (an interior vertex) in one-ring order,
    // normalised to sum 1, from the current points: cot of the two angles opposite
    // each edge. Where a corner is degenerate (a zero-length side, an angle of
    // exactly 0 or 180 degrees) or the weights sum to no usable non-zero, every
    // neighbour gets the same weight 1/d instead.
    void cotangentWeights(int vertex, std::vector<double>& weights);

    // The normal equations of the height problem, on the current (flat) mesh:
    // matrix is unknownCount x unknownCount and receives the accumulated
    // coefficients; rhs (resized to unknownCount) is 0.15 * spacing * tan(angle) on
    // type-2 rows and 0 elsewhere. Needs classifyVertices first.
    void assembleSystem(SparseMatrix& matrix, std::vector<double>& rhs);
    // z of every vertex of type 2 or 3 from heights[unknownIndex]; x, y stay.
    void applyHeights(const std::vector<double>& heights);
    // One in-place pass in vertex order: every interior vertex moves to the weighted
    // mean of its neighbours, later vertices seeing the moved points of earlier ones.
    void relax();

    // Contact angle as stored (60 degrees through 3.1415926, not pi / 3).
    static constexpr double contactAngle = 60 * 3.1415926 / 180;
    static constexpr double membraneWeight = 0.01;
    static constexpr double contactWeight = 0.15;

    TriMesh* mesh;  // not owned; points changed in place
    std::vector<MeshVertexInfo> info;
    int32_t unknownCount = 0;
    double spacing;

private:
    bool isBoundary(int vertex) const;
    // v's neighbours in one-ring order into neighbourList.
    void collectNeighbours(int vertex);

    // Reused for every vertex of one call, so the per-vertex work allocates nothing.
    std::vector<int> neighbourList;
    std::vector<int32_t> neighbourUnknowns;
    std::vector<double> weightList;
};
