#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "surface/tri_mesh.h"

// Writes mesh's triangles as a flat index list, the layout GL draws as GL_TRIANGLES:
// the f-th face in face order fills indices[3f], [3f + 1] and [3f + 2] with the end
// vertices of its halfedge, of the next halfedge and of the one after that (its
// vertices in its own cyclic order, starting where its halfedge ends). Entries from
// the last one written on keep their values; an array shorter than 3 * n_faces() is
// first lengthened to exactly that. Returns the number of entries written: 3 per face
// walked (a deleted face is passed over).
size_t writeFaceIndices(const TriMesh& mesh, std::vector<uint32_t>& indices);
