#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "surface/face_indices.h"

namespace {

// The unit square's corners 0 (0,0), 1 (1,0), 2 (1,1), 3 (0,1) and its two triangles
// (0, 1, 2) and (0, 2, 3), added in that order. OpenMesh gives each face the halfedge
// that closes it (last vertex to first), so face order alone yields the triangles as
// added; advancing a face's halfedge by `steps[f]` makes face f start one vertex
// further on, and `deleted` (when not -1) marks that face deleted, left in place.
TriMesh squareMesh(const std::array<int, 2>& steps = {0, 0}, int deleted = -1) {
    TriMesh mesh;
    const TriMesh::VertexHandle v0 = mesh.add_vertex(TriMesh::Point(0, 0, 0));
    const TriMesh::VertexHandle v1 = mesh.add_vertex(TriMesh::Point(1, 0, 0));
    const TriMesh::VertexHandle v2 = mesh.add_vertex(TriMesh::Point(1, 1, 0));
    const TriMesh::VertexHandle v3 = mesh.add_vertex(TriMesh::Point(0, 1, 0));
    const TriMesh::FaceHandle faces[2] = {mesh.add_face(v0, v1, v2), mesh.add_face(v0, v2, v3)};
    for (int f = 0; f < 2; ++f) {
        TriMesh::HalfedgeHandle h = mesh.halfedge_handle(faces[f]);
        for (int s = 0; s < steps[f]; ++s) h = mesh.next_halfedge_handle(h);
        mesh.set_halfedge_handle(faces[f], h);
    }
    if (deleted >= 0) {
        mesh.request_vertex_status();
        mesh.request_edge_status();
        mesh.request_halfedge_status();
        mesh.request_face_status();
        mesh.delete_face(faces[deleted], false);
    }
    return mesh;
}

TEST(FaceIndices, EachFaceStartsWhereItsHalfedgeEndsInFaceOrder) {
    struct Case {
        const char* name;
        std::array<int, 2> steps;
        int deleted;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"halfedges as added", {0, 0}, -1, {0, 1, 2, 0, 2, 3}},
        {"second face's halfedge one on", {0, 1}, -1, {0, 1, 2, 2, 3, 0}},
        {"first face's halfedge two on", {2, 0}, -1, {2, 0, 1, 0, 2, 3}},
        {"first face deleted", {0, 1}, 0, {2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TriMesh mesh = squareMesh(c.steps, c.deleted);
        std::vector<uint32_t> indices(6, 99u);
        EXPECT_EQ(writeFaceIndices(mesh, indices), c.expected.size());
        indices.resize(c.expected.size());
        EXPECT_EQ(indices, c.expected);
    }
}

TEST(FaceIndices, WritesOnlyTheFrontAndLengthensOnlyAShortArray) {
    struct Case {
        const char* name;
        std::vector<uint32_t> before;
        std::vector<uint32_t> after;
    };
    const Case cases[] = {
        {"empty", {}, {0, 1, 2, 2, 3, 0}},
        {"shorter", {77, 77}, {0, 1, 2, 2, 3, 0}},
        {"exact", std::vector<uint32_t>(6, 77u), {0, 1, 2, 2, 3, 0}},
        {"longer keeps its tail", std::vector<uint32_t>(9, 77u), {0, 1, 2, 2, 3, 0, 77, 77, 77}},
    };
    const TriMesh mesh = squareMesh({0, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> indices = c.before;
        EXPECT_EQ(writeFaceIndices(mesh, indices), 6u);
        EXPECT_EQ(indices, c.after);
    }
}

TEST(FaceIndices, MeshWithoutFacesLeavesTheArrayAsItWas) {
    TriMesh mesh;
    mesh.add_vertex(TriMesh::Point(0, 0, 0));
    std::vector<uint32_t> indices = {5, 6, 7};
    EXPECT_EQ(writeFaceIndices(mesh, indices), 0u);
    EXPECT_EQ(indices, (std::vector<uint32_t>{5, 6, 7}));
}

}  // namespace
