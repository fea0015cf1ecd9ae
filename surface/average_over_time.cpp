// OpenMesh's property arrays grow by pushing a default point whose constructor
// leaves it unset on purpose; GCC flags that inside the library's own header.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "surface/average_over_time.h"

#include <limits>

#include "surface/membrance_grid.h"
#include "surface/surface_state.h"

namespace {

// True when the mesh carries the library's bookkeeping, its points and at most the
// normals and status flags, and nothing else: then copyStandardMesh copies all of it.
bool hasOnlyStandardProperties(const TriMesh& mesh) {
    return mesh.n_mprops() == 0 &&
           mesh.n_vprops() == 2u + mesh.has_vertex_normals() + mesh.has_vertex_status() &&
           mesh.n_hprops() == 1u + mesh.has_halfedge_status() &&
           mesh.n_eprops() == 1u + mesh.has_edge_status() &&
           mesh.n_fprops() == 1u + mesh.has_face_normals() + mesh.has_face_status();
}

bool sameStandardProperties(const TriMesh& a, const TriMesh& b) {
    return a.has_vertex_normals() == b.has_vertex_normals() &&
           a.has_face_normals() == b.has_face_normals() &&
           a.has_vertex_status() == b.has_vertex_status() &&
           a.has_halfedge_status() == b.has_halfedge_status() &&
           a.has_edge_status() == b.has_edge_status() &&
           a.has_face_status() == b.has_face_status() && hasOnlyStandardProperties(a) &&
           hasOnlyStandardProperties(b);
}

// dst = src for two meshes of the same standard property set, into the storage dst
// already has. The library's own assignment deletes and clones every property array,
// which would allocate the whole mesh again in every step.
void copyStandardMesh(TriMesh& dst, const TriMesh& src) {
    dst.assign_connectivity(src);  // vertices, edges, faces and status; resizes the rest
    dst.property(dst.points_pph()).data_vector() = src.property(src.points_pph()).data_vector();
    if (src.has_vertex_normals())
        dst.property(dst.vertex_normals_pph()).data_vector() =
            src.property(src.vertex_normals_pph()).data_vector();
    if (src.has_face_normals())
        dst.property(dst.face_normals_pph()).data_vector() =
            src.property(src.face_normals_pph()).data_vector();
}

void copyMesh(TriMesh& dst, const TriMesh& src) {
    if (sameStandardProperties(dst, src))
        copyStandardMesh(dst, src);
    else
        dst = src;  // anything unusual: the library's complete copy
}

}  // namespace

// OpenMesh's meshes declare no move operations (their kernels have user-declared
// destructors and property containers that clone on copy), so std::swap on them would
// make three deep copies with fresh allocations. The copies here go through a spare
// that keeps its storage, and copy only what the mesh carries.
void exchangeMeshes(TriMesh& a, TriMesh& b, TriMesh& spare) {
    copyMesh(spare, a);
    copyMesh(a, b);
    copyMesh(b, spare);
}

void MembranceGrid::averageOverTime() {
    AverageHistory& history = surfaceState::averageHistory();

    // The step's record: outside vertices at rest, inside vertices on the solved
    // surface. Surface vertex k is grid vertex insideVertices[k] (the region mesh
    // puts the inside grid vertices first, in this order).
    gridVertices = restVertices;
    for (size_t k = 0; k < insideVertices.size(); ++k)
        gridVertices[insideVertices[k]].pos = surfaceMesh.point(TriMesh::VertexHandle(int(k)));

    if (history.averageStepCount == 0) {
        history.pastVertices = gridVertices;
        history.pastInfo = vertexInfo;
        history.averageStepCount = 1;
        return;
    }
    if (history.averageStepCount == 1) {
        history.delayedVertices = gridVertices;
        history.delayedInfo = vertexInfo;
        history.delayedInside = insideVertices;
        history.delayedMesh = surfaceMesh;
        history.averageStepCount = 2;
        return;
    }

    history.currentVertices = gridVertices;
    history.currentInfo = vertexInfo;

    // The latest step is shown now, one step late, at the mean of its own position,
    // where it was shown one step earlier and where it is now; the neighbouring steps
    // count only where the vertex was inside in them. Sums in this order (delayed,
    // past, current), each component divided by the count in double.
    for (size_t k = 0; k < history.delayedInside.size(); ++k) {
        const int32_t v = history.delayedInside[k];
        OpenMesh::Vec3d s = history.delayedVertices[v].pos;
        int32_t c = 1;
        if (history.pastInfo[v].type >= 1) {
            s += history.pastVertices[v].pos;
            c = 2;
        }
        if (history.currentInfo[v].type >= 1) {
            s += history.currentVertices[v].pos;
            c = c + 1;
        }
        const double count = double(c);
        const OpenMesh::Vec3d m(s[0] / count, s[1] / count, s[2] / count);
        history.delayedVertices[v].pos = m;
        history.delayedMesh.point(TriMesh::VertexHandle(int(k))) = m;
    }

    // The shown record carries the means, so the next step averages recursively.
    history.pastVertices = history.delayedVertices;
    history.delayedVertices = history.currentVertices;
    history.pastInfo = history.delayedInfo;
    history.delayedInfo = history.currentInfo;

    exchangeMeshes(surfaceMesh, history.delayedMesh, history.exchangeSpare);

    history.delayedInside = insideVertices;
    // Only 0, 1 and "2 or more" matter; stopping at the top keeps the count defined
    // however long the program runs.
    if (history.averageStepCount < std::numeric_limits<int32_t>::max()) ++history.averageStepCount;
}
