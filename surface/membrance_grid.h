#pragma once

#include <cstdint>
#include <vector>

#include "shell/shader_program.h"
#include "surface/membrance_grid_graphics.h"
#include "surface/tri_mesh.h"

class PBF;

// One grid vertex: its position (at rest (x, y, 0)) and the density summed into it.
struct GridVertex {
    OpenMesh::Vec3d pos;
    double value = 0.0;
};

// Classification of one grid vertex.
struct GridVertexInfo {
    int32_t meshIndex;  // position in insideVertices (= surface-mesh vertex), -1 outside
    int32_t type;       // -1 outside, 1 inside, 2 inside with a neighbour below the iso value
};

// The surface-mesh vertex placed on one grid edge.
struct EdgeCrossing {
    int32_t vertexIndex = -1;
};

// One entry per grid edge: horizontal[(n-1)*i + j] joins (i, j)-(i, j+1),
// vertical[n*i + j] joins (i, j)-(i+1, j).
struct EdgeCrossings {
    std::vector<EdgeCrossing> horizontal;
    std::vector<EdgeCrossing> vertical;
};

// A closed iso-line, liquid on its left; the first point is not repeated at the end.
typedef std::vector<OpenMesh::VectorT<double, 3>> Contour;

// The density grid of the liquid and the surface built from it in every step:
// splat -> contours -> classification -> region mesh -> height solve -> averaging
// over time -> normals -> upload. Grid vertex (row i, column j) has index i*n + j
// and rests at (j*spacing - 1, i*spacing - 1, 0).
class MembranceGrid {
public:
    // Builds the grid: with the GL half of `graphics`, or computation only for nullptr.
    explicit MembranceGrid(const MembranceGridGraphics* graphics);
    ~MembranceGrid();
    MembranceGrid(const MembranceGrid&) = delete;
    MembranceGrid& operator=(const MembranceGrid&) = delete;

    void initGrid();
    // Resets gridVertices to rest and adds every particle's kernel (1 - d/r)^2 to the
    // grid vertices closer than r (kernel evaluated in single precision, summed in double).
    void splatParticles(const PBF& pbf, float r);
    // The per-step surface pipeline; runs after the splat.
    void update();
    void rebuildSurface();

    // Contours and classification (surface/contours.cpp).
    void traceContours();
    void classifyGridVertices();
    // Region mesh by marching squares (surface/region_mesh.cpp).
    void buildSurfaceVertices();
    void buildSurfaceFaces();
    // Averaging over three steps (surface/average_over_time.cpp).
    void averageOverTime();

    // GL layer (surface/membrance_grid_gl.cpp); need a current context.
    void loadGridShader();
    void loadSurfaceShader();
    void createSurfaceBuffers();
    void uploadSurface();
    // Deletes the surface buffers, only while a GL context is current.
    void deleteSurfaceBuffers();
    void drawSurface();
    void drawContours();

    int32_t neighbourOffsets[4] = {0, 0, 0, 0};  // {n, -1, -n, 1}
    int32_t gridSize = 100;                      // n, grid vertices per side
    double spacing = 0.0;                        // 2 / (n - 1)
    ShaderProgram gridShader;
    std::vector<GridVertex> restVertices;    // n*n, never changed after set-up
    std::vector<GridVertex> gridVertices;    // n*n working records of the step
    std::vector<GridVertexInfo> vertexInfo;  // n*n
    std::vector<int32_t> insideVertices;     // inside grid vertices in scan order
    double isoValue = 1.8;
    std::vector<Contour> contours;
    std::vector<Contour> previousContours;  // what the contour view draws
    TriMesh gridMesh;                       // the whole grid, two triangles per cell
    OpenMesh::EPropHandleT<int32_t> edgeVisited;
    EdgeCrossings crossings;
    TriMesh surfaceMesh;  // the liquid region, rebuilt every step
    uint32_t surfaceVao = 0;
    uint32_t surfaceVbo = 0;
    uint32_t surfaceEbo = 0;
    ShaderProgram surfaceShader;

    // GL layer bookkeeping: how many vertices and triangles the surface buffers hold
    // (n*n and 2*n*n at creation; grown when a mesh does not fit).
    int32_t surfaceVertexCapacity = 0;
    int32_t surfaceFaceCapacity = 0;

private:
    const MembranceGridGraphics* graphics;
};
