/*
 * Supports the non-GL tests by reaching into MembranceGrid and meshes. It builds a grid or solver
 * without a window or console noise, writes densities and hand-made inside vertices into a grid,
 * and reads triangles and upload order out of a TriMesh. It also builds a lattice mesh, measures
 * contour area, writes text files and PNGs, and reads resident memory. Grid vertices are indexed
 * row * gridSize + column. Calling setGridValues replaces gridVertices with a copy of
 * restVertices, so it overwrites anything the single-vertex setters wrote before it.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "simulation/pbf.h"

std::unique_ptr<MembranceGrid> makeHeadlessGrid() {
    return std::make_unique<MembranceGrid>(nullptr);
}

std::unique_ptr<PBF> makeQuietPbf() {
    // The solver's constructor output is captured and thrown away; CaptureStdout and
    // GetCapturedStdout must come in pairs.
    testing::internal::CaptureStdout();
    auto pbf = std::make_unique<PBF>(nullptr);
    testing::internal::GetCapturedStdout();
    return pbf;
}

void setGridValues(MembranceGrid& grid, const std::function<double(double x, double y)>& density) {
    // Starting from restVertices puts positions and every field other than value in their rest
    // state; the density is then sampled at each vertex's x and y.
    grid.gridVertices = grid.restVertices;
    for (GridVertex& v : grid.gridVertices) v.value = density(v.pos[0], v.pos[1]);
}

int32_t gridIndex(const MembranceGrid& grid, int32_t row, int32_t column) {
    // Row-major, e.g. with gridSize 10, row 2 column 3 is index 23; row and column must lie in [0,
    // gridSize).
    return row * grid.gridSize + column;
}

OpenMesh::Vec3d pointBetween(const MembranceGrid& grid, int32_t a, int32_t b, double t) {
    // Linear interpolation between two rest positions: t = 0 gives a, t = 1 gives b, and t = 0.25
    // gives the point a quarter of the way from a to b.
    return grid.restVertices[a].pos * (1.0 - t) + grid.restVertices[b].pos * t;
}

void setGridVertexValue(MembranceGrid& grid, int32_t row, int32_t column, double value) {
    grid.gridVertices[gridIndex(grid, row, column)].value = value;
}

void fillGridBlock(MembranceGrid& grid, int32_t rowFirst, int32_t rowLast, int32_t columnFirst,
                   int32_t columnLast, double value) {
    // Both ranges include their ends, e.g. rows 1..2 and columns 4..6 set 2 x 3 = 6 vertices.
    for (int32_t i = rowFirst; i <= rowLast; ++i)
        for (int32_t j = columnFirst; j <= columnLast; ++j) setGridVertexValue(grid, i, j, value);
}

double contourSignedArea(const Contour& contour) {
    // Uses the shoelace formula over the closed loop, with the modulo joining the last point to
    // the first. The result is positive for counter-clockwise order in x-y; e.g. (0,0), (1,0),
    // (1,1), (0,1) gives 1. Fewer than three points give 0.
    double twiceArea = 0.0;
    for (size_t k = 0; k < contour.size(); ++k) {
        const auto& p = contour[k];
        const auto& q = contour[(k + 1) % contour.size()];
        twiceArea += p[0] * q[1] - q[0] * p[1];
    }
    return 0.5 * twiceArea;
}

std::vector<std::array<int, 3>> meshTriangles(const TriMesh& mesh) {
    std::vector<std::array<int, 3>> triangles;
    for (TriMesh::FaceHandle f : mesh.faces()) {
        // The face's halfedge is the one closing it (last vertex to first), so
        // its end is the first vertex the face was added with.
        TriMesh::HalfedgeHandle h = mesh.next_halfedge_handle(mesh.halfedge_handle(f));
        std::array<int, 3> triangle;
        // Taking the from-vertex of each of the three halfedges in turn lists the face in add_face
        // order, e.g. a face added as (4, 7, 2) comes out as {4, 7, 2}.
        for (int k = 0; k < 3; ++k) {
            triangle[k] = mesh.from_vertex_handle(h).idx();
            h = mesh.next_halfedge_handle(h);
        }
        triangles.push_back(triangle);
    }
    return triangles;
}

std::vector<uint32_t> uploadOrderIndices(const TriMesh& mesh) {
    std::vector<uint32_t> indices;
    for (TriMesh::FaceHandle face : mesh.faces()) {
        // Walks from the face's own halfedge and takes to-vertices, giving three indices per face,
        // with faces in mesh order, flattened into one list.
        TriMesh::HalfedgeHandle h = mesh.halfedge_handle(face);
        for (int k = 0; k < 3; ++k) {
            indices.push_back(uint32_t(mesh.to_vertex_handle(h).idx()));
            h = mesh.next_halfedge_handle(h);
        }
    }
    return indices;
}

void setHandStep(MembranceGrid& grid, const HandStep& step) {
    // Every vertex's info is reset and the inside list and mesh are emptied, so only the step's
    // vertices remain afterwards.
    for (GridVertexInfo& info : grid.vertexInfo) info = GridVertexInfo{-1, -1};
    grid.insideVertices.clear();
    grid.surfaceMesh.clean();
    for (size_t k = 0; k < step.inside.size(); ++k) {
        const int32_t v = step.inside[k].first;
        grid.insideVertices.push_back(v);
        // Inside vertex k becomes mesh vertex k and is recorded with k and 1; the edge points are
        // added after all the inside ones.
        grid.vertexInfo[v] = GridVertexInfo{int32_t(k), 1};
        grid.surfaceMesh.add_vertex(step.inside[k].second);
    }
    for (const OpenMesh::Vec3d& p : step.edges) grid.surfaceMesh.add_vertex(p);
    const int n = int(grid.surfaceMesh.n_vertices());
    // Fans triangles out from mesh vertex 0, e.g. 5 vertices give (0,1,2), (0,2,3) and (0,3,4);
    // fewer than 3 vertices give no face.
    for (int k = 1; k + 1 < n; ++k)
        grid.surfaceMesh.add_face(TriMesh::VertexHandle(0), TriMesh::VertexHandle(k),
                                  TriMesh::VertexHandle(k + 1));
}

void fillLatticeMesh(TriMesh& mesh, int32_t cols, int32_t rows) {
    mesh.clean();
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j) {
            // Spreads the lattice evenly over [-0.8, 0.8] in x and y; cols and rows must each be
            // at least 2, since cols - 1 and rows - 1 are divisors.
            const double x = -0.8 + 1.6 * j / (cols - 1);
            const double y = -0.8 + 1.6 * i / (rows - 1);
            mesh.add_vertex(
                TriMesh::Point(x, y, 0.05 * (1.0 - x * x - y * y) + 0.01 * std::sin(9.0 * x)));
        }
    for (int32_t i = 0; i + 1 < rows; ++i)
        for (int32_t j = 0; j + 1 < cols; ++j) {
            const TriMesh::VertexHandle a(i * cols + j), b(i * cols + j + 1),
                c((i + 1) * cols + j + 1), d((i + 1) * cols + j);
            // Each cell gets two triangles, a, b, c and a, c, d, both counter-clockwise in x-y;
            // e.g. cols 3 and rows 2 give 6 vertices and 4 faces.
            mesh.add_face(a, b, c);
            mesh.add_face(a, c, d);
        }
    // Normal properties are requested only when missing, then recomputed for the new geometry.
    if (!mesh.has_face_normals()) mesh.request_face_normals();
    if (!mesh.has_vertex_normals()) mesh.request_vertex_normals();
    mesh.update_face_normals();
    mesh.update_vertex_normals();
}

void writeTextFile(const std::string& path, const std::string& text) {
    // Binary mode writes the text byte for byte with no newline translation, and an existing file
    // is truncated.
    std::ofstream(path, std::ios::binary) << text;
}

namespace {

uint32_t pngCrc(const std::string& bytes) {
    // Computes the CRC that PNG places after each chunk, one bit at a time; 0u - (crc & 1) is all
    // ones when the low bit is set and zero otherwise, so the constant is folded in only then.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void putBigEndian(std::string& out, uint32_t v) {
    // Writes the most significant byte first, as PNG stores integers, e.g. 13 becomes 00 00 00 0D.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
}

void putChunk(std::string& out, const char* tag, const std::string& data) {
    putBigEndian(out, uint32_t(data.size()));
    // The CRC covers the four-byte tag and the data, but not the length.
    const std::string body = std::string(tag, 4) + data;
    out += body;
    putBigEndian(out, pngCrc(body));
}

}  // namespace

void writeRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    // Scanlines with filter byte 0, wrapped in a zlib stream of stored (uncompressed)
    // deflate blocks, so no compressor is needed.
    std::string raw;
    for (int y = 0; y < height; ++y) {
        // Each scanline is one filter byte followed by width * 3 bytes, e.g. a 2 x 2 image gives 2
        // * (1 + 6) = 14 bytes. rgb must hold width * height * 3 bytes, and its first row becomes
        // the image's top row.
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(rgb.data()) + size_t(y) * width * 3,
                   size_t(width) * 3);
    }
    std::string zlib = "\x78\x01";
    // A stored block holds at most 65535 bytes; the at == 0 test makes an empty raw still produce
    // one final block.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t len = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + len >= raw.size();
        zlib.push_back(last ? '\x01' : '\x00');
        // Each block header is the final flag, then the length and its ones' complement, both
        // little-endian, e.g. len 14 writes 0E 00 F1 FF.
        zlib.push_back(char(len & 0xFF));
        zlib.push_back(char(len >> 8));
        zlib.push_back(char(~len & 0xFF));
        zlib.push_back(char((~len >> 8) & 0xFF));
        zlib.append(raw, at, len);
        if (last) break;
    }
    // Computes the Adler-32 of the uncompressed scanlines, which a zlib stream carries after its
    // blocks, written big-endian as b then a.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(zlib, (b << 16) | a);

    std::string ihdr;
    putBigEndian(ihdr, uint32_t(width));
    putBigEndian(ihdr, uint32_t(height));
    ihdr +=
        std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace

    std::string png = "\x89PNG\r\n\x1a\n";
    putChunk(png, "IHDR", ihdr);
    putChunk(png, "IDAT", zlib);
    putChunk(png, "IEND", "");
    std::ofstream(path, std::ios::binary).write(png.data(), std::streamsize(png.size()));
}

long residentKilobytes() {
    // A reading that cannot be taken must not pass for a process using no memory,
    // which would satisfy any bound on its growth.
    const char* const path = "/proc/self/statm";
    std::ifstream statm(path);
    long size = 0, resident = 0;
    // The first two fields of statm are the total size and the resident set, both counted in
    // pages.
    statm >> size >> resident;
    const long pageBytes = sysconf(_SC_PAGESIZE);
    // A failed read, a resident count of zero or less, or a page size under 1 KiB all count as no
    // reading.
    if (!statm || resident <= 0 || pageBytes < 1024) {
        ADD_FAILURE() << "no resident memory reading from " << path;
        return -1;
    }
    // Converts pages to kilobytes, e.g. 5000 pages of 4096 bytes give 5000 * 4 = 20000.
    return resident * (pageBytes / 1024);
}
