#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "simulation/pbf.h"
#include "surface/membrance_grid.h"
#include "surface/surface_state.h"
#include "tests/support/test_support.h"

namespace {

constexpr int n = 100;
constexpr float r = 0.12f;

// A PBF whose particles are replaced by the given positions; the splat under test
// is the one of a separate computation-only grid.
struct SplatFixture {
    SplatFixture() : pbf(makeQuietPbf()), grid(makeHeadlessGrid()) {}

    void splat(const std::vector<Vec2>& positions) {
        pbf->particles.assign(positions.size(), Particle{});
        for (size_t i = 0; i < positions.size(); ++i) pbf->particles[i].pos = positions[i];
        grid->splatParticles(*pbf, r);
    }

    std::unique_ptr<PBF> pbf;
    std::unique_ptr<MembranceGrid> grid;
};

// A round bump of density with its iso line (1.8) a circle of radius about 0.37.
std::function<double(double, double)> bumpAt(double cx, double cy) {
    return [cx, cy](double x, double y) {
        const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 0.25;
        return 4.0 * std::max(0.0, 1.0 - d2);
    };
}

}  // namespace

TEST(MembranceGrid, SetUpBuildsRestGridAndTriangulation) {
    auto grid = makeHeadlessGrid();
    EXPECT_EQ(grid->gridSize, n);
    EXPECT_EQ(grid->spacing, 2.0 / 99.0);
    EXPECT_EQ(grid->isoValue, 1.8);
    EXPECT_EQ(std::vector<int32_t>(grid->neighbourOffsets, grid->neighbourOffsets + 4),
              (std::vector<int32_t>{100, -1, -100, 1}));

    ASSERT_EQ(grid->gridVertices.size(), size_t(n * n));
    ASSERT_EQ(grid->restVertices.size(), size_t(n * n));
    ASSERT_EQ(grid->vertexInfo.size(), size_t(n * n));
    EXPECT_GE(grid->insideVertices.capacity(), 20000u);
    EXPECT_GE(grid->contours.capacity(), 10u);

    struct Row {
        int index;
        double x, y;
    };
    for (const Row& row : {Row{0, -1, -1}, Row{99, 1, -1}, Row{9900, -1, 1}, Row{9999, 1, 1},
                           Row{101, -1 + 2.0 / 99, -1 + 2.0 / 99}}) {
        SCOPED_TRACE(row.index);
        const TriMesh::Point p = grid->gridMesh.point(grid->gridMesh.vertex_handle(row.index));
        for (const OpenMesh::Vec3d& q :
             {grid->restVertices[row.index].pos, grid->gridVertices[row.index].pos, p}) {
            EXPECT_NEAR(q[0], row.x, 1e-15);
            EXPECT_NEAR(q[1], row.y, 1e-15);
            EXPECT_EQ(q[2], 0.0);
        }
    }
    for (int k = 0; k < n * n; ++k) {
        ASSERT_EQ(grid->gridVertices[k].value, 0.0);
        ASSERT_EQ(grid->restVertices[k].pos, grid->gridVertices[k].pos);
        ASSERT_EQ(grid->vertexInfo[k].meshIndex, 0);
        ASSERT_EQ(grid->vertexInfo[k].type, 0);
    }

    const TriMesh& mesh = grid->gridMesh;
    EXPECT_EQ(mesh.n_vertices(), 10000u);
    EXPECT_EQ(mesh.n_faces(), 19602u);
    EXPECT_EQ(mesh.n_edges(), 29601u);
    // Cell (row j, column k) gives first the lower-right, then the upper-left triangle.
    const std::vector<std::array<int, 3>> triangles = meshTriangles(mesh);
    EXPECT_EQ(triangles[0], (std::array<int, 3>{0, 1, 101}));
    EXPECT_EQ(triangles[1], (std::array<int, 3>{0, 101, 100}));
    EXPECT_EQ(triangles[2], (std::array<int, 3>{1, 2, 102}));
    EXPECT_EQ(triangles[198], (std::array<int, 3>{100, 101, 201}));
    EXPECT_EQ(triangles[19601], (std::array<int, 3>{9898, 9999, 9998}));

    EXPECT_TRUE(grid->edgeVisited.is_valid());
    EXPECT_EQ(mesh.property(grid->edgeVisited).n_elements(), 29601u);

    EXPECT_EQ(grid->crossings.horizontal.size(), 9900u);
    EXPECT_EQ(grid->crossings.vertical.size(), 9900u);
    for (const auto* edges : {&grid->crossings.horizontal, &grid->crossings.vertical})
        for (const EdgeCrossing& c : *edges) ASSERT_EQ(c.vertexIndex, -1);
}

TEST(MembranceGrid, SplatReachesExactlyTheVerticesWithinTheKernelRadius) {
    SplatFixture f;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        Vec2 pos;
    };
    const Row rows[] = {
        {"centre", {0.013, -0.021}},
        {"right edge, box clamped to column 99", {0.95, 0.1}},
        {"left edge, box clamped to column 0", {-0.95, 0.1}},
        {"top right corner", {0.99, 0.97}},
        {"box starting a few rows and columns before the grid", {-0.92, -0.93}},
        {"bottom left corner", {-0.97, -0.99}},
        {"just outside the grid square", {1.05, -0.3}},
        {"far outside the grid", {5.0, 5.0}},
        {"far below the grid", {0.2, -3.0}},
        {"beyond the int range", {1e12, -1e12}},
        {"infinitely far", {-inf, inf}},
        {"no position", {nan, 0.2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        f.splat({row.pos});
        for (int k = 0; k < n * n; ++k) {
            const OpenMesh::Vec3d& g = f.grid->restVertices[k].pos;
            const double d = std::hypot(row.pos.x - g[0], row.pos.y - g[1]);
            const double value = f.grid->gridVertices[k].value;
            ASSERT_GE(value, 0.0) << k;
            ASSERT_LE(value, 1.0) << k;
            // Away from the rim (where single precision decides) a vertex gains
            // exactly when it lies within r.
            if (d < r - 1e-6) {
                ASSERT_GT(value, 0.0) << k;
            }
            if (!(d < r + 1e-6)) {
                ASSERT_EQ(value, 0.0) << k;
            }
        }
    }
}

TEST(MembranceGrid, SplatKernelFigures) {
    SplatFixture f;
    const OpenMesh::Vec3d& v = f.grid->restVertices[5050].pos;

    f.splat({{v[0], v[1]}});
    EXPECT_EQ(f.grid->gridVertices[5050].value, 1.0) << "a particle on a vertex adds 1";

    f.splat({{v[0], v[1]}, {v[0], v[1]}, {0.9, 0.9}});
    EXPECT_EQ(f.grid->gridVertices[5050].value, 2.0) << "particles add up";

    // -1 + r lies exactly r (as a float) from vertex 0 at (-1, -1).
    const double rimX = -1.0 + double(r);
    ASSERT_EQ(float(rimX - -1.0), r);
    f.splat({{rimX, -1.0}, {-1.0, rimX}});
    EXPECT_EQ(f.grid->gridVertices[0].value, 0.0) << "a vertex exactly r away gains nothing";
    EXPECT_GT(f.grid->gridVertices[1].value, 0.0);
    EXPECT_GT(f.grid->gridVertices[n].value, 0.0);
}

// Figures worked outside the code, one IEEE single-precision operation at a time,
// for vertex (50, 50) at (1/99, 1/99) and a particle at (-0.059, -0.014):
// dx = float(-0.059 - 1/99), dy = float(-0.014 - 1/99), d2 = dx*dx + dy*dy,
// d = sqrt(d2), w = (1 - d / 0.12f)^2, each result rounded to float. That gives
// w = 0.15220795571804047; the same kernel in double gives 0.15220799691010653, and
// keeping dx and dy in double, or d2 in double, or q and w in double each give
// another figure. A second particle at (0, 0.02) adds the float 0.7781760096549988;
// the sum is kept in double (0.9303839653730392), where a float sum would round to
// 0.9303839802742004.
TEST(MembranceGrid, SplatEvaluatesTheKernelInSinglePrecisionAndSumsInDouble) {
    SplatFixture f;
    const int vertex = 50 * n + 50;
    f.splat({{-0.059, -0.014}});
    EXPECT_EQ(f.grid->gridVertices[vertex].value, 0.15220795571804047);
    f.splat({{-0.059, -0.014}, {0.0, 0.02}});
    EXPECT_EQ(f.grid->gridVertices[vertex].value, 0.9303839653730392);
}

TEST(MembranceGrid, SplatPutsEveryRecordBackAtRest) {
    SplatFixture f;
    for (GridVertex& g : f.grid->gridVertices) {
        g.pos = OpenMesh::Vec3d(3.0, -2.0, 0.7);
        g.value = 9.0;
    }
    f.splat({});
    for (int k = 0; k < n * n; ++k) {
        ASSERT_EQ(f.grid->gridVertices[k].pos, f.grid->restVertices[k].pos) << k;
        ASSERT_EQ(f.grid->gridVertices[k].value, 0.0) << k;
    }
}

// The first update of the process is the first of the case, whichever cases ran before.
struct MembranceGridUpdate : ::testing::Test {
    void SetUp() override { surfaceState::resetForTests(); }
};

TEST_F(MembranceGridUpdate, FirstUpdateShowsItsOwnContoursLaterOnesTheStepBefore) {
    auto grid = makeHeadlessGrid();
    setGridValues(*grid, bumpAt(0.0, 0.0));
    grid->update();
    ASSERT_FALSE(grid->contours.empty());
    EXPECT_EQ(grid->previousContours, grid->contours);
    const std::vector<Contour> first = grid->contours;

    setGridValues(*grid, bumpAt(0.2, -0.1));
    grid->update();
    EXPECT_NE(grid->contours, first);
    EXPECT_EQ(grid->previousContours, first);

    const std::vector<Contour> second = grid->contours;
    setGridValues(*grid, bumpAt(-0.1, 0.1));
    grid->update();
    EXPECT_EQ(grid->previousContours, second);
}

TEST(MembranceGrid, FirstRebuildRequestsNormalsOnceLaterRebuildsOnlyRecompute) {
    auto grid = makeHeadlessGrid();
    TriMesh& mesh = grid->surfaceMesh;
    ASSERT_FALSE(mesh.has_face_normals());
    ASSERT_FALSE(mesh.has_vertex_normals());

    setGridValues(*grid, bumpAt(0.0, 0.0));
    grid->update();
    ASSERT_TRUE(mesh.has_face_normals());
    ASSERT_TRUE(mesh.has_vertex_normals());

    setGridValues(*grid, bumpAt(0.05, 0.0));
    grid->update();
    for (auto f : mesh.faces()) ASSERT_NEAR(mesh.normal(f).norm(), 1.0, 1e-9);
    for (auto v : mesh.vertices()) {
        const TriMesh::Normal& nv = mesh.normal(v);
        ASSERT_TRUE(std::isfinite(nv[0]) && std::isfinite(nv[1]) && std::isfinite(nv[2]));
    }

    // One release drops each kind: the second rebuild did not request it again.
    mesh.release_face_normals();
    mesh.release_vertex_normals();
    EXPECT_FALSE(mesh.has_face_normals());
    EXPECT_FALSE(mesh.has_vertex_normals());
}
