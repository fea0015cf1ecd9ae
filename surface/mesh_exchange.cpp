#include "surface/mesh_exchange.h"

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
