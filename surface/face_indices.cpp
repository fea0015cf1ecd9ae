#include "surface/face_indices.h"

size_t writeFaceIndices(const TriMesh& mesh, std::vector<uint32_t>& indices) {
    // Never shrunk: the surface reuses one array for every upload and sends only
    // the front that this mesh fills.
    if (indices.size() < 3 * mesh.n_faces()) indices.resize(3 * mesh.n_faces());

    size_t k = 0;
    for (TriMesh::FaceHandle face : mesh.faces()) {
        const TriMesh::HalfedgeHandle h0 = mesh.halfedge_handle(face);
        const TriMesh::HalfedgeHandle h1 = mesh.next_halfedge_handle(h0);
        const TriMesh::HalfedgeHandle h2 = mesh.next_halfedge_handle(h1);
        indices[k] = uint32_t(mesh.to_vertex_handle(h0).idx());
        indices[k + 1] = uint32_t(mesh.to_vertex_handle(h1).idx());
        indices[k + 2] = uint32_t(mesh.to_vertex_handle(h2).idx());
        k += 3;
    }
    return k;
}
