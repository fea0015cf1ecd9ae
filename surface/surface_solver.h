#pragma once

#include <cstdint>
#include <vector>

#include "surface/tri_mesh.h"

// Class of one mesh vertex for the height solve.
struct MeshVertexInfo {
    int32_t type;         // 1 boundary (height stays 0), 2 interior next to the boundary, 3 interior
    int32_t unknownIndex; // row/column of the height in the system (types 2 and 3)
};

// Shapes a flat region mesh: boundary vertices stay at height 0, the other heights
// come from one sparse least-squares solve (cotangent smoothness, a weak membrane
// term on every edge, and a 60-degree contact rise at the ring next to the
// boundary); then every interior vertex is relaxed once to the cotangent-weighted
// mean of its one-ring, in place and in vertex order.
class SurfaceSolver {
public:
    SurfaceSolver(TriMesh* mesh, std::vector<MeshVertexInfo> info, double spacing);

    void computeHeights();
    void classifyVertices();
    // One weight per neighbour of vertex in one-ring order, normalised to sum 1.
    void cotangentWeights(int vertex, std::vector<double>& weights);

    TriMesh* mesh;                   // not owned; points changed in place
    std::vector<MeshVertexInfo> info;
    int32_t unknownCount = 0;
    double spacing;
};
