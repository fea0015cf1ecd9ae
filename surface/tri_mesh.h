#pragma once

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

// Triangle mesh with double-precision points and normals, so its packed arrays
// go to GL as three doubles per vertex.
struct MyTraits : public OpenMesh::DefaultTraits {
    typedef OpenMesh::Vec3d Point;
    typedef OpenMesh::Vec3d Normal;
};

typedef OpenMesh::TriMesh_ArrayKernelT<MyTraits> TriMesh;
