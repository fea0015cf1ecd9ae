#pragma once

#include "surface/tri_mesh.h"

// Exchanges the whole contents of a and b (connectivity, points, normals, status and
// every other property), so each afterwards holds exactly what the other held.
// spare is scratch and keeps only storage. Once the three meshes have held meshes of
// this size and the same standard properties, an exchange allocates nothing.
void exchangeMeshes(TriMesh& a, TriMesh& b, TriMesh& spare);
