#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>

#include "shell/particle_file.h"
#include "simulation/pbf.h"
#include "surface/membrance_grid.h"
#include "tests/support/region_pipeline.h"
#include "tests/support/test_support.h"

namespace {

const int32_t kRow = 50;
const int32_t kColumn = 50;

const EdgeCrossing& horizontalCrossing(const MembranceGrid& grid, int32_t row, int32_t column) {
    return grid.crossings.horizontal[(grid.gridSize - 1) * row + column];
}

const EdgeCrossing& verticalCrossing(const MembranceGrid& grid, int32_t row, int32_t column) {
    return grid.crossings.vertical[grid.gridSize * row + column];
}

double signedArea(const TriMesh& mesh, const std::array<int, 3>& t) {
    const OpenMesh::Vec3d a = mesh.point(OpenMesh::VertexHandle(t[0]));
    const OpenMesh::Vec3d b = mesh.point(OpenMesh::VertexHandle(t[1]));
    const OpenMesh::Vec3d c = mesh.point(OpenMesh::VertexHandle(t[2]));
    return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
}

// Number of edge-connected pieces of the mesh's faces.
int countPieces(const TriMesh& mesh) {
    std::vector<int> piece(mesh.n_faces(), -1);
    int pieces = 0;
    for (TriMesh::FaceHandle start : mesh.faces()) {
        if (piece[start.idx()] >= 0) continue;
        std::vector<TriMesh::FaceHandle> stack{start};
        piece[start.idx()] = pieces;
        while (!stack.empty()) {
            const TriMesh::FaceHandle f = stack.back();
            stack.pop_back();
            for (TriMesh::FaceHandle g : mesh.ff_range(f)) {
                if (piece[g.idx()] < 0) {
                    piece[g.idx()] = pieces;
                    stack.push_back(g);
                }
            }
        }
        ++pieces;
    }
    return pieces;
}

// What every region mesh must satisfy, whatever the field: counter-clockwise flat
// triangles, inside grid vertices first and inner, crossing vertices exactly the
// boundary, horizontal crossings numbered before vertical ones in scan order.
void expectRegionMeshInvariants(const MembranceGrid& grid) {
    const TriMesh& mesh = grid.surfaceMesh;
    const size_t m = grid.insideVertices.size();
    ASSERT_GE(mesh.n_vertices(), m);
    for (size_t k = 0; k < m; ++k)
        ASSERT_EQ(mesh.point(OpenMesh::VertexHandle(int(k))),
                  grid.restVertices[grid.insideVertices[k]].pos)
            << k;
    for (const std::array<int, 3>& t : meshTriangles(mesh)) ASSERT_GT(signedArea(mesh, t), 0.0);
    for (TriMesh::VertexHandle v : mesh.vertices()) {
        ASSERT_EQ(mesh.point(v)[2], 0.0);
        ASSERT_FALSE(mesh.is_isolated(v)) << v.idx();
        ASSERT_EQ(mesh.is_boundary(v), size_t(v.idx()) >= m) << v.idx();
    }

    // Crossing vertices in order: horizontal by rows, then vertical by rows.
    const int32_t n = grid.gridSize;
    auto crosses = [&](int32_t a, int32_t b) {
        const int32_t ta = grid.vertexInfo[a].type;
        const int32_t tb = grid.vertexInfo[b].type;
        return (ta > 0) != (tb > 0);
    };
    int32_t next = int32_t(m);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j + 1 < n; ++j)
            if (crosses(i * n + j, i * n + j + 1)) {
                ASSERT_EQ(horizontalCrossing(grid, i, j).vertexIndex, next++);
            }
    for (int32_t i = 0; i + 1 < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            if (crosses(i * n + j, (i + 1) * n + j)) {
                ASSERT_EQ(verticalCrossing(grid, i, j).vertexIndex, next++);
            }
    EXPECT_EQ(size_t(next), mesh.n_vertices());
}

TEST(RegionMesh, NoInsideVertexGivesEmptyMeshAndWritesNoCrossing) {
    auto grid = makeHeadlessGrid();
    // A mesh left from an earlier step must go.
    setGridVertexValue(*grid, kRow, kColumn, 3.0);
    buildRegionMesh(*grid);
    ASSERT_GT(grid->surfaceMesh.n_faces(), 0u);
    const int32_t sentinel = 4242;
    for (EdgeCrossing& c : grid->crossings.horizontal) c.vertexIndex = sentinel;
    for (EdgeCrossing& c : grid->crossings.vertical) c.vertexIndex = sentinel;
    setGridVertexValue(*grid, kRow, kColumn, 1.0);

    buildRegionMesh(*grid);

    EXPECT_EQ(grid->surfaceMesh.n_vertices(), 0u);
    EXPECT_EQ(grid->surfaceMesh.n_faces(), 0u);
    for (const EdgeCrossing& c : grid->crossings.horizontal) ASSERT_EQ(c.vertexIndex, sentinel);
    for (const EdgeCrossing& c : grid->crossings.vertical) ASSERT_EQ(c.vertexIndex, sentinel);
}

TEST(RegionMesh, LoneInsideVertexGivesFiveVerticesAndFourTriangles) {
    auto grid = makeHeadlessGrid();
    setGridVertexValue(*grid, kRow, kColumn, 3.0);

    buildRegionMesh(*grid);

    const TriMesh& mesh = grid->surfaceMesh;
    ASSERT_EQ(mesh.n_vertices(), 5u);
    const int32_t u = gridIndex(*grid, kRow, kColumn);
    const int32_t n = grid->gridSize;
    // t = (1.8 - value(a)) / (value(b) - value(a)), from the lower-numbered end a.
    const OpenMesh::Vec3d expected[5] = {
        grid->restVertices[u].pos,           // the inside vertex
        pointBetween(*grid, u - 1, u, 0.6),  // from the left neighbour
        pointBetween(*grid, u, u + 1, 0.4),  // to the right neighbour
        pointBetween(*grid, u - n, u, 0.6),  // from the neighbour below
        pointBetween(*grid, u, u + n, 0.4),  // to the neighbour above
    };
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR((mesh.point(OpenMesh::VertexHandle(k)) - expected[k]).norm(), 0.0, 1e-15);
    }
    EXPECT_EQ(horizontalCrossing(*grid, kRow, kColumn - 1).vertexIndex, 1);
    EXPECT_EQ(horizontalCrossing(*grid, kRow, kColumn).vertexIndex, 2);
    EXPECT_EQ(verticalCrossing(*grid, kRow - 1, kColumn).vertexIndex, 3);
    EXPECT_EQ(verticalCrossing(*grid, kRow, kColumn).vertexIndex, 4);
    const std::vector<std::array<int, 3>> expectedTriangles = {
        {3, 0, 1}, {3, 2, 0}, {1, 0, 4}, {0, 2, 4}};
    EXPECT_EQ(meshTriangles(mesh), expectedTriangles);
    expectRegionMeshInvariants(*grid);
}

TEST(RegionMesh, DiagonalPairGivesTwoSeparatePieces) {
    auto grid = makeHeadlessGrid();
    setGridVertexValue(*grid, kRow, kColumn, 3.0);
    setGridVertexValue(*grid, kRow + 1, kColumn + 1, 3.0);

    buildRegionMesh(*grid);

    const TriMesh& mesh = grid->surfaceMesh;
    EXPECT_EQ(mesh.n_vertices(), 10u);
    ASSERT_EQ(mesh.n_faces(), 8u);
    EXPECT_EQ(countPieces(mesh), 2);
    // The saddle cell between them gives both corner triangles, never a bridge.
    const int bottom = horizontalCrossing(*grid, kRow, kColumn).vertexIndex;
    const int right = verticalCrossing(*grid, kRow, kColumn + 1).vertexIndex;
    const int top = horizontalCrossing(*grid, kRow + 1, kColumn).vertexIndex;
    const int left = verticalCrossing(*grid, kRow, kColumn).vertexIndex;
    const std::vector<std::array<int, 3>> triangles = meshTriangles(mesh);
    const std::array<int, 3> lowerCorner = {0, bottom, left};
    const std::array<int, 3> upperCorner = {right, 1, top};
    EXPECT_EQ(triangles[3], lowerCorner);
    EXPECT_EQ(triangles[4], upperCorner);
    expectRegionMeshInvariants(*grid);
}

TEST(RegionMesh, FullBlockGivesTwoTrianglesPerCell) {
    auto grid = makeHeadlessGrid();
    fillGridBlock(*grid, 40, 45, 60, 66, 2.0);

    buildRegionMesh(*grid);

    const std::vector<std::array<int, 3>> triangles = meshTriangles(grid->surfaceMesh);
    std::map<std::array<int, 3>, int> count;
    for (const auto& t : triangles) ++count[t];
    auto index = [&](int32_t i, int32_t j) {
        return grid->vertexInfo[gridIndex(*grid, i, j)].meshIndex;
    };
    for (int32_t i = 40; i < 45; ++i) {
        for (int32_t j = 60; j < 66; ++j) {
            SCOPED_TRACE(testing::Message() << "cell " << i << "," << j);
            const int c0 = index(i, j), c1 = index(i, j + 1), c2 = index(i + 1, j + 1),
                      c3 = index(i + 1, j);
            EXPECT_EQ((count[{c0, c1, c2}]), 1);
            EXPECT_EQ((count[{c0, c2, c3}]), 1);
        }
    }
    // 5 x 6 full cells, 4 corner cells with one triangle and 2 x (5 + 6) edge cells with two.
    EXPECT_EQ(triangles.size(), 2u * 30 + 4 + 2 * 2 * 11);
    expectRegionMeshInvariants(*grid);
}

// Names a mesh vertex by where it lies on cell (kRow, kColumn): '0'..'3' for the
// corners c0 (lower left) to c3 (upper left) counter-clockwise, 'b', 'r', 't', 'l' for
// a crossing strictly inside the bottom, right, top or left side; '?' elsewhere. Read
// from the positions alone, so the names do not depend on how the mesh numbers them.
char cellPlace(const MembranceGrid& grid, const OpenMesh::Vec3d& p) {
    const OpenMesh::Vec3d lowerLeft = grid.restVertices[gridIndex(grid, kRow, kColumn)].pos;
    const OpenMesh::Vec3d upperRight =
        grid.restVertices[gridIndex(grid, kRow + 1, kColumn + 1)].pos;
    const double x0 = lowerLeft[0], y0 = lowerLeft[1], x1 = upperRight[0], y1 = upperRight[1];
    const int32_t corners[4][2] = {
        {kRow, kColumn}, {kRow, kColumn + 1}, {kRow + 1, kColumn + 1}, {kRow + 1, kColumn}};
    for (int k = 0; k < 4; ++k)
        if (p == grid.restVertices[gridIndex(grid, corners[k][0], corners[k][1])].pos)
            return char('0' + k);
    auto on = [](double a, double b) { return std::abs(a - b) < 1e-12; };
    const bool withinX = p[0] > x0 && p[0]<x1, withinY = p[1]> y0 && p[1] < y1;
    if (on(p[1], y0) && withinX) return 'b';
    if (on(p[0], x1) && withinY) return 'r';
    if (on(p[1], y1) && withinX) return 't';
    if (on(p[0], x0) && withinY) return 'l';
    return '?';
}

// Each of the sixteen corner patterns in one cell, its corners inside (value 3, so
// every crossing lies strictly inside its side) and every other vertex outside: the
// cell gives exactly the table's triangles, in the table's order, each with its
// vertices in the table's order (any rotation counts as a different triangle), and
// the mesh stays sound. A triangle of a neighbouring cell cannot have all three
// vertices on this cell's border without being flat, so the cell's triangles are the
// ones whose vertices all name a place of the cell.
TEST(RegionMesh, EveryCellCaseGivesItsTableTriangles) {
    const std::vector<std::string> table[16] = {
        {},
        {"0bl"},
        {"b1r"},
        {"01r", "0rl"},
        {"r2t"},
        {"0bl", "r2t"},
        {"b12", "b2t"},
        {"01l", "l1t", "t12"},
        {"lt3"},
        {"0bt", "0t3"},
        {"b1r", "lt3"},
        {"01r", "0rt", "0t3"},
        {"lr2", "l23"},
        {"0b3", "br3", "3r2"},
        {"b12", "b2l", "l23"},
        {"012", "023"},
    };
    for (int c = 0; c < 16; ++c) {
        SCOPED_TRACE(c);
        auto grid = makeHeadlessGrid();
        const int32_t corners[4][2] = {
            {kRow, kColumn}, {kRow, kColumn + 1}, {kRow + 1, kColumn + 1}, {kRow + 1, kColumn}};
        for (int k = 0; k < 4; ++k)
            if (c & (1 << k)) setGridVertexValue(*grid, corners[k][0], corners[k][1], 3.0);
        buildRegionMesh(*grid);
        std::vector<std::string> inCell;
        for (const auto& t : meshTriangles(grid->surfaceMesh)) {
            std::string places;
            for (int v : t)
                places += cellPlace(*grid, grid->surfaceMesh.point(OpenMesh::VertexHandle(v)));
            if (places.find('?') == std::string::npos) inCell.push_back(places);
        }
        EXPECT_EQ(inCell, table[c]);
        expectRegionMeshInvariants(*grid);
    }
}

// An inside vertex exactly at the iso value puts t at 0 or 1 before the clamp;
// horizontal edges clamp to the single-precision limits, vertical ones to the
// double limits, so the crossing never sits on the grid vertex.
TEST(RegionMesh, CrossingClampsPerEdgeDirection) {
    auto grid = makeHeadlessGrid();
    setGridVertexValue(*grid, kRow, kColumn, grid->isoValue);
    buildRegionMesh(*grid);

    const int32_t u = gridIndex(*grid, kRow, kColumn);
    const int32_t n = grid->gridSize;
    struct Case {
        const char* name;
        int vertex;
        int32_t a, b;
        double t;
    };
    const Case cases[] = {
        {"horizontal, inside end b", 1, u - 1, u, 0.9990000128746033},
        {"horizontal, inside end a", 2, u, u + 1, 0.0010000000474974513},
        {"vertical, inside end b", 3, u - n, u, 0.999},
        {"vertical, inside end a", 4, u, u + n, 0.001},
    };
    ASSERT_EQ(grid->surfaceMesh.n_vertices(), 5u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenMesh::Vec3d p = grid->surfaceMesh.point(OpenMesh::VertexHandle(c.vertex));
        EXPECT_EQ(p, pointBetween(*grid, c.a, c.b, c.t));
        EXPECT_NE(p, grid->restVertices[u].pos);
    }
}

// Vertex (50, 50) at 2.7, its four axis neighbours at 0.3. t is measured from the
// lower-numbered end a: t = (1.8 - 0.3) / (2.7 - 0.3) = 0.625 (0.6249999999999999 in
// double) on the edges coming from the left and from below, and
// t = (1.8 - 2.7) / (0.3 - 2.7) = 0.375 on the edges going right and up. The point
// a * (1 - t) + b * t, with columns and rows 49, 50, 51 at 49 * 2/99 - 1 and so on,
// worked in double: 0.002525252525252581 and 0.01767676767676779 across the edge,
// 0.010101010101010166 (1/99) along it. Measuring t from b instead, or writing the
// point as a + (b - a) * t, gives other last bits.
TEST(RegionMesh, CrossingIsMeasuredFromTheLowerNumberedEnd) {
    auto grid = makeHeadlessGrid();
    setGridVertexValue(*grid, kRow, kColumn, 2.7);
    for (const auto& [row, column] : {std::pair<int32_t, int32_t>{kRow, kColumn - 1},
                                      {kRow, kColumn + 1},
                                      {kRow - 1, kColumn},
                                      {kRow + 1, kColumn}})
        setGridVertexValue(*grid, row, column, 0.3);
    buildRegionMesh(*grid);

    ASSERT_EQ(grid->surfaceMesh.n_vertices(), 5u);
    const double along = 0.010101010101010166;
    const OpenMesh::Vec3d expected[4] = {
        {0.002525252525252581, along, 0.0},  // from the left
        {0.01767676767676779, along, 0.0},   // to the right
        {along, 0.002525252525252581, 0.0},  // from below
        {along, 0.01767676767676779, 0.0},   // to above
    };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(grid->surfaceMesh.point(OpenMesh::VertexHandle(k + 1)), expected[k]);
    }
}

TEST(RegionMesh, CrossingBetweenZeroAndTwiceIsoIsMidpoint) {
    auto grid = makeHeadlessGrid();
    setGridVertexValue(*grid, kRow, kColumn, 2.0 * grid->isoValue);
    buildRegionMesh(*grid);

    const int32_t u = gridIndex(*grid, kRow, kColumn);
    const int32_t n = grid->gridSize;
    const int32_t ends[4][2] = {{u - 1, u}, {u, u + 1}, {u - n, u}, {u, u + n}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const OpenMesh::Vec3d p = grid->surfaceMesh.point(OpenMesh::VertexHandle(k + 1));
        const OpenMesh::Vec3d mid =
            (grid->restVertices[ends[k][0]].pos + grid->restVertices[ends[k][1]].pos) * 0.5;
        EXPECT_DOUBLE_EQ(p[0], mid[0]);
        EXPECT_DOUBLE_EQ(p[1], mid[1]);
    }
}

// Only an outer-ring vertex carrying density could put both ends of a crossing
// edge exactly at the iso value (t = 0/0); the crossing then takes the lower
// limit rather than a NaN that would reach the screen.
TEST(RegionMesh, CrossingWithEqualEndValuesStaysFinite) {
    auto grid = makeHeadlessGrid();
    setGridVertexValue(*grid, 0, kColumn, grid->isoValue);
    setGridVertexValue(*grid, 1, kColumn, grid->isoValue);
    buildRegionMesh(*grid);

    ASSERT_EQ(grid->insideVertices.size(), 1u);
    const int index = verticalCrossing(*grid, 0, kColumn).vertexIndex;
    ASSERT_GE(index, 1);
    const OpenMesh::Vec3d p = grid->surfaceMesh.point(OpenMesh::VertexHandle(index));
    EXPECT_EQ(
        p, pointBetween(*grid, gridIndex(*grid, 0, kColumn), gridIndex(*grid, 1, kColumn), 0.001));
    for (TriMesh::VertexHandle v : grid->surfaceMesh.vertices())
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(std::isfinite(grid->surfaceMesh.point(v)[k]));
}

TEST(RegionMesh, RegionWithHoleKeepsInvariants) {
    auto grid = makeHeadlessGrid();
    fillGridBlock(*grid, 30, 60, 30, 60, 3.0);
    fillGridBlock(*grid, 42, 48, 40, 50, 0.0);
    setGridVertexValue(*grid, 45, 45, 2.0);  // an island in the hole
    buildRegionMesh(*grid);
    EXPECT_EQ(countPieces(grid->surfaceMesh), 2);
    expectRegionMeshInvariants(*grid);
}

// The whole pipeline on the liquid as it moves: the stages meet their guarantees on
// a real density field, not only on hand-made ones.
TEST(RegionMesh, RealSplattedStateGivesClosedContoursAndSoundMesh) {
    PBF pbf(nullptr);
    std::ifstream file(LIQUID_DATA_DIR "/Frame/PBF.txt");
    if (file) readParticleState(pbf, file);
    for (int k = 0; k < 36; ++k) pbf.step();

    MembranceGrid& grid = *pbf.grid;
    buildRegionFromParticles(grid, pbf);

    ASSERT_FALSE(grid.insideVertices.empty());
    ASSERT_FALSE(grid.contours.empty());
    expectRegionMeshInvariants(grid);
    // Closed lines: consecutive points, the last and the first included, lie in one
    // grid triangle, so never farther apart than its diagonal.
    double largestArea = 0.0;
    for (size_t c = 0; c < grid.contours.size(); ++c) {
        const Contour& contour = grid.contours[c];
        ASSERT_GE(contour.size(), 3u) << c;
        for (size_t k = 0; k < contour.size(); ++k) {
            const OpenMesh::Vec3d& p = contour[k];
            const OpenMesh::Vec3d& q = contour[(k + 1) % contour.size()];
            EXPECT_LE((p - q).norm(), 1.5 * grid.spacing) << "contour " << c << " point " << k;
        }
        const double area = contourSignedArea(contour);
        if (std::abs(area) > std::abs(largestArea)) largestArea = area;
    }
    // The liquid's outer boundary runs counter-clockwise.
    EXPECT_GT(largestArea, 0.0);

    // The contours and the mesh boundary see the same field: every crossing vertex
    // of the mesh (on an axis edge) is a contour point, and the contours have no
    // other point on an axis edge.
    const size_t m = grid.insideVertices.size();
    std::vector<OpenMesh::Vec3d> axisPoints;
    for (const Contour& contour : grid.contours) {
        for (const auto& p : contour) {
            const double x = (p[0] + 1.0) / grid.spacing, y = (p[1] + 1.0) / grid.spacing;
            if (std::abs(x - std::round(x)) < 1e-6 || std::abs(y - std::round(y)) < 1e-6)
                axisPoints.push_back(p);
        }
    }
    EXPECT_EQ(axisPoints.size(), grid.surfaceMesh.n_vertices() - m);
    for (size_t v = m; v < grid.surfaceMesh.n_vertices(); ++v) {
        const OpenMesh::Vec3d p = grid.surfaceMesh.point(OpenMesh::VertexHandle(int(v)));
        const bool found =
            std::any_of(axisPoints.begin(), axisPoints.end(),
                        [&](const OpenMesh::Vec3d& q) { return (p - q).norm() < 1e-12; });
        EXPECT_TRUE(found) << "crossing vertex " << v;
    }
}

}  // namespace
