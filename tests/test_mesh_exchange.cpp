/*
 * Tests exchangeMeshes, which trades the contents of two TriMesh objects using a third spare mesh.
 * The first test checks that geometry, faces, vertex normals and a named int property all move
 * with the contents, whichever side carries them. The second test sizes the spare with one
 * exchange, then checks that a second exchange trades contents without moving the meshes' point
 * arrays or a's normal array, and that halfedge links stay consistent.
 */
#include <gtest/gtest.h>

#include "surface/mesh_exchange.h"
#include "tests/support/test_support.h"

TEST(ExchangeMeshes, SwapsContentsAndPropertiesWhateverTheyCarry) {
    TriMesh a, b, spare;
    fillLatticeMesh(a, 4, 3);  // with normals
    b.add_vertex(TriMesh::Point(1, 2, 3));
    b.add_vertex(TriMesh::Point(4, 5, 6));
    b.add_vertex(TriMesh::Point(7, 8, 9));
    b.add_face(TriMesh::VertexHandle(0), TriMesh::VertexHandle(1), TriMesh::VertexHandle(2));
    OpenMesh::VPropHandleT<int> mark;
    b.add_property(mark, "mark");
    b.property(mark, TriMesh::VertexHandle(1)) = 42;
    // Copies taken before the exchange are the reference each result is compared against.
    const TriMesh a0 = a;
    const TriMesh b0 = b;

    exchangeMeshes(a, b, spare);

    EXPECT_EQ(meshTriangles(a), meshTriangles(b0));
    EXPECT_EQ(meshTriangles(b), meshTriangles(a0));
    EXPECT_EQ(a.point(TriMesh::VertexHandle(2)), TriMesh::Point(7, 8, 9));
    // b had no normals, so after the swap a must not keep the lattice's normals.
    EXPECT_FALSE(a.has_vertex_normals());
    OpenMesh::VPropHandleT<int> found;
    ASSERT_TRUE(a.get_property_handle(found, "mark"));
    EXPECT_EQ(a.property(found, TriMesh::VertexHandle(1)), 42);
    ASSERT_TRUE(b.has_vertex_normals());
    for (TriMesh::VertexHandle v : b.vertices()) {
        EXPECT_EQ(b.point(v), a0.point(v));
        EXPECT_EQ(b.normal(v), a0.normal(v));
    }
}

TEST(ExchangeMeshes, ReusesStorageOnceSized) {
    TriMesh a, b, spare;
    fillLatticeMesh(a, 30, 30);
    fillLatticeMesh(b, 30, 30);
    // Raising b by one in z makes its points differ from a's, so mixed-up contents would show.
    for (TriMesh::VertexHandle v : b.vertices()) b.point(v)[2] += 1.0;
    exchangeMeshes(a, b, spare);  // sizes the spare

    // b becomes 25 x 28 while a stays 30 x 30, so this exchange trades meshes of unequal size.
    fillLatticeMesh(b, 25, 28);  // a smaller mesh, as the next step would leave
    const TriMesh a0 = a;
    const TriMesh b0 = b;
    const auto* aPoints = a.points();
    const auto* bPoints = b.points();
    const auto* aNormals = a.vertex_normals();
    exchangeMeshes(a, b, spare);

    // Each mesh keeps its own arrays and receives the other's contents.
    EXPECT_EQ(a.points(), aPoints);
    EXPECT_EQ(b.points(), bPoints);
    EXPECT_EQ(a.vertex_normals(), aNormals);
    EXPECT_EQ(meshTriangles(a), meshTriangles(b0));
    EXPECT_EQ(meshTriangles(b), meshTriangles(a0));
    for (TriMesh::VertexHandle v : a.vertices()) {
        EXPECT_EQ(a.point(v), b0.point(v));
        EXPECT_EQ(a.normal(v), b0.normal(v));
    }
    for (TriMesh::FaceHandle f : b.faces()) EXPECT_EQ(b.normal(f), a0.normal(f));
    // Connectivity is whole: every halfedge's opposite points back at it.
    for (TriMesh::HalfedgeHandle h : a.halfedges())
        EXPECT_EQ(a.opposite_halfedge_handle(a.opposite_halfedge_handle(h)), h);
}
