#pragma once

// Small fixture builders shared by the tests: computation only, no GL. The GL
// helpers are in tests/support/gl_test_support.h.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "surface/membrance_grid.h"

// A computation-only grid (no GL): 100 x 100 vertices set up and at rest, every
// value 0, no surface yet. Safe to run every stage of the pipeline on.
std::unique_ptr<MembranceGrid> makeHeadlessGrid();

// A computation-only particle set (no GL) on its start-up lattice, with the
// "#Particles:" line it prints swallowed.
std::unique_ptr<PBF> makeQuietPbf();

// Hand-sets the density of every grid vertex from its rest position:
// value = density(x, y). Positions are put back to rest first.
void setGridValues(MembranceGrid& grid, const std::function<double(double x, double y)>& density);

// Index of grid vertex (row, column) in the grid's per-vertex arrays: row * n + column.
int32_t gridIndex(const MembranceGrid& grid, int32_t row, int32_t column);

// The point a fraction t of the way from grid vertex a's rest position to b's, formed
// as a (1 - t) + b t: the form in which the contours and the region mesh place a
// crossing, so that equal figures compare exactly.
OpenMesh::Vec3d pointBetween(const MembranceGrid& grid, int32_t a, int32_t b, double t);

// Sets the density of grid vertex (row, column) of a hand-set grid.
void setGridVertexValue(MembranceGrid& grid, int32_t row, int32_t column, double value);

// Sets the density of every grid vertex in rows rowFirst..rowLast and columns
// columnFirst..columnLast (inclusive).
void fillGridBlock(MembranceGrid& grid, int32_t rowFirst, int32_t rowLast, int32_t columnFirst,
                   int32_t columnLast, double value);

// Signed area of a closed polygon in the x-y plane: positive when counter-clockwise.
double contourSignedArea(const Contour& contour);

// The triangles of a mesh as vertex index triples, in face order, each starting at
// the first vertex it was added with.
std::vector<std::array<int, 3>> meshTriangles(const TriMesh& mesh);

// The flat index list a GL upload of the mesh holds, written out independently of the
// product's walk: for each face in face order, the end vertex of the face's halfedge,
// of the next and of the one after that.
std::vector<uint32_t> uploadOrderIndices(const TriMesh& mesh);

// One hand-made step for the averaging over time: the inside grid vertices (grid
// index and solved position, indices ascending) and the positions of the surface
// vertices on grid edges that follow them.
struct HandStep {
    std::vector<std::pair<int32_t, OpenMesh::Vec3d>> inside;
    std::vector<OpenMesh::Vec3d> edges;
};

// Sets insideVertices, vertexInfo (type 1 inside, -1 elsewhere) and surfaceMesh as
// the classification, region mesh and height solve would leave them for `step`: the
// inside vertices first, in order, then the edge vertices, joined by a triangle fan
// around vertex 0. surfaceMesh keeps the properties it carries (e.g. normals).
void setHandStep(MembranceGrid& grid, const HandStep& step);

// A cols x rows lattice over [-0.8, 0.8]^2 with heights, two triangles per cell, and
// face and vertex normals computed: a surface mesh of any size for the GL buffers.
void fillLatticeMesh(TriMesh& mesh, int32_t cols, int32_t rows);

// Writes text to the file at path, replacing it: exactly these bytes, no translation.
void writeTextFile(const std::string& path, const std::string& text);

// Writes an 8-bit RGB PNG (no compression) of width x height pixels, rows top
// first, 3 bytes per pixel tightly packed; makes the image files the loader reads.
void writeRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

// This process's resident memory in kilobytes, from /proc/self/statm. A reading
// that cannot be taken, or that is not positive, fails the calling test and
// returns -1.
long residentKilobytes();
