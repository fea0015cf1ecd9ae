#include "surface/membrance_grid.h"

#include <cmath>

#include "simulation/pbf.h"
#include "surface/surface_solver.h"
#include "surface/surface_state.h"

namespace {

// First column (or row) of a splat box: (coordinate - r + 1) / spacing truncated,
// raised to 0. Decided in double before the conversion, so that a coordinate far
// off the grid cannot overflow the int; past the grid the box is simply empty.
int32_t boxStart(double scaled, int32_t n) {
    if (!(scaled > 0.0)) return 0;
    if (scaled >= n) return n;
    return int32_t(scaled);
}

// Last column (or row) of a splat box: truncated, lowered to n - 1.
int32_t boxEnd(double scaled, int32_t n) {
    if (scaled >= n) return n - 1;
    if (!(scaled > -1.0)) return -1;
    return int32_t(scaled);
}

}  // namespace

MembranceGrid::MembranceGrid(const MembranceGridGraphics* graphics)
    : crossings{std::vector<EdgeCrossing>(size_t(gridSize) * (gridSize - 1)),
                std::vector<EdgeCrossing>(size_t(gridSize) * (gridSize - 1))},
      graphics(graphics) {
    // The surface's vertex array takes its attribute locations from surfaceShader,
    // so the programs are loaded before the grid is set up.
    if (graphics) {
        (this->*graphics->loadGridShader)();
        (this->*graphics->loadSurfaceShader)();
    }
    initGrid();
    neighbourOffsets[0] = gridSize;
    neighbourOffsets[1] = -1;
    neighbourOffsets[2] = -gridSize;
    neighbourOffsets[3] = 1;
    isoValue = 1.8;
}

MembranceGrid::~MembranceGrid() {
    if (graphics) (this->*graphics->deleteSurfaceBuffers)();
}

void MembranceGrid::initGrid() {
    const int32_t n = gridSize;
    spacing = 2.0 / (n - 1.0);

    const GridVertex zero{OpenMesh::Vec3d(0.0, 0.0, 0.0), 0.0};
    gridVertices.assign(size_t(n) * n, zero);
    vertexInfo.assign(size_t(n) * n, GridVertexInfo{0, 0});
    insideVertices.reserve(20000);

    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            const double x = j * spacing - 1.0;
            const double y = i * spacing - 1.0;
            gridVertices[size_t(i) * n + j] = GridVertex{OpenMesh::Vec3d(x, y, 0.0), 0.0};
            gridMesh.add_vertex(TriMesh::Point(x, y, 0.0));
        }
    }
    restVertices = gridVertices;

    // The contour tracer walks the edges in the order these faces create them.
    for (int32_t j = 0; j < n - 1; ++j) {
        for (int32_t k = 0; k < n - 1; ++k) {
            const TriMesh::VertexHandle lowerLeft(n * j + k);
            const TriMesh::VertexHandle lowerRight(n * j + k + 1);
            const TriMesh::VertexHandle upperRight(n * (j + 1) + k + 1);
            const TriMesh::VertexHandle upperLeft(n * (j + 1) + k);
            gridMesh.add_face(lowerLeft, lowerRight, upperRight);
            gridMesh.add_face(lowerLeft, upperRight, upperLeft);
        }
    }

    gridMesh.add_property(edgeVisited);
    contours.reserve(10);

    if (graphics) (this->*graphics->createSurfaceBuffers)();
}

void MembranceGrid::splatParticles(const PBF& pbf, float r) {
    const int32_t n = gridSize;
    gridVertices = restVertices;

    // Distances and kernel values are single precision on purpose (the density
    // field is defined that way); only the sum is kept in double.
    const float r2 = r * r;
    const double rd = r;
    for (const Particle& p : pbf.particles) {
        const double x = p.pos.x;
        const double y = p.pos.y;
        // A particle with no position has no distance to any vertex: it adds nothing.
        if (std::isnan(x) || std::isnan(y)) continue;
        const int32_t c0 = boxStart((x - rd + 1.0) / spacing, n);
        const int32_t c1 = boxEnd((x + rd + 1.0) / spacing + 1.0, n);
        const int32_t r0 = boxStart((y - rd + 1.0) / spacing, n);
        const int32_t r1 = boxEnd((y + rd + 1.0) / spacing + 1.0, n);
        for (int32_t row = r0; row <= r1; ++row) {
            for (int32_t column = c0; column <= c1; ++column) {
                const size_t k = size_t(row) * n + column;
                const OpenMesh::Vec3d& rest = restVertices[k].pos;
                const float dx = float(x - rest[0]);
                const float dy = float(y - rest[1]);
                const float d2 = dx * dx + dy * dy;
                if (d2 < r2) {
                    const float d = float(std::sqrt(double(d2)));
                    const float q = 1.0f - d / r;
                    const float w = q * q;
                    gridVertices[k].value += double(w);
                }
            }
        }
    }
}

void MembranceGrid::update() {
    previousContours = contours;
    traceContours();
    classifyGridVertices();
    rebuildSurface();
    if (graphics) (this->*graphics->uploadSurface)();
    // The contour view draws previousContours; the very first update has no earlier
    // step, so it shows its own contours instead.
    if (surfaceState::firstUpdate) {
        surfaceState::firstUpdate = false;
        previousContours = contours;
    }
}

void MembranceGrid::rebuildSurface() {
    buildSurfaceVertices();
    buildSurfaceFaces();
    {
        SurfaceSolver solver(
            &surfaceMesh,
            std::vector<MeshVertexInfo>(surfaceMesh.n_vertices(), MeshVertexInfo{0, 0}), spacing);
        solver.computeHeights();
    }
    averageOverTime();
    // Requests are reference counted; asking only when missing keeps one request
    // alive however many steps run.
    if (!surfaceMesh.has_face_normals()) surfaceMesh.request_face_normals();
    if (!surfaceMesh.has_vertex_normals()) surfaceMesh.request_vertex_normals();
    surfaceMesh.update_face_normals();
    surfaceMesh.update_vertex_normals();
}
