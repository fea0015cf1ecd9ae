#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "tests/support/test_support.h"

namespace {

const double kUpperLimit = 0.9990000128746033;  // 0.999f widened
const int32_t kRow = 50;
const int32_t kColumn = 50;

// A crossing lies a fraction of the way along its grid edge from the below vertex l to
// the above vertex u: pointBetween(grid, l, u, fraction). Every test below has its
// below vertices at 0, so its fractions are worked by hand as 1.8 / value(u), kept
// within 0.001f and 0.999f. Worked fractions for the above values the tests use:
constexpr double kFractionAt3 = 0.6;  // 1.8 / 3
const std::map<double, double> kFractions = {
    {3.0, kFractionAt3},
    {2.5, 0.72},                // 1.8 / 2.5
    {5.0, 0.36},                // 1.8 / 5
    {1.9, 0.9473684210526316},  // 1.8 / 1.9, under 0.999f
    {1.8, kUpperLimit},         // 1.8 / 1.8 = 1, clamped
    {1.8000001, kUpperLimit},   // 0.99999994..., clamped
};

bool isAbove(const MembranceGrid& grid, OpenMesh::VertexHandle v) {
    return grid.gridVertices[v.idx()].value >= grid.isoValue;
}

// Grid edges with one end above and one below, each of which an iso-line crosses.
std::vector<OpenMesh::EdgeHandle> crossingEdges(const MembranceGrid& grid) {
    std::vector<OpenMesh::EdgeHandle> edges;
    for (OpenMesh::EdgeHandle e : grid.gridMesh.edges()) {
        const OpenMesh::HalfedgeHandle h = grid.gridMesh.halfedge_handle(e, 0);
        if (isAbove(grid, grid.gridMesh.from_vertex_handle(h)) !=
            isAbove(grid, grid.gridMesh.to_vertex_handle(h)))
            edges.push_back(e);
    }
    return edges;
}

// Every crossing edge carries exactly one point of exactly one contour, at its
// crossing point (below ends at 0, above values among those of kFractions).
void expectEveryCrossingEdgePassedOnce(const MembranceGrid& grid) {
    std::multiset<std::array<double, 3>> points;
    for (const Contour& contour : grid.contours)
        for (const auto& p : contour) points.insert({p[0], p[1], p[2]});
    const std::vector<OpenMesh::EdgeHandle> edges = crossingEdges(grid);
    EXPECT_EQ(points.size(), edges.size());
    for (OpenMesh::EdgeHandle e : edges) {
        const OpenMesh::HalfedgeHandle h = grid.gridMesh.halfedge_handle(e, 0);
        int32_t u = grid.gridMesh.from_vertex_handle(h).idx();
        int32_t l = grid.gridMesh.to_vertex_handle(h).idx();
        if (!isAbove(grid, OpenMesh::VertexHandle(u))) std::swap(u, l);
        ASSERT_EQ(grid.gridVertices[l].value, 0.0) << "edge " << e.idx();
        const auto fraction = kFractions.find(grid.gridVertices[u].value);
        ASSERT_NE(fraction, kFractions.end()) << "edge " << e.idx();
        const OpenMesh::Vec3d p = pointBetween(grid, l, u, fraction->second);
        EXPECT_EQ(points.count({p[0], p[1], p[2]}), 1u) << "edge " << e.idx();
    }
}

TEST(TraceContours, NoVertexAboveIsoLeavesNoContourAndFlagsEveryEdge) {
    auto grid = makeHeadlessGrid();
    grid->contours.assign(3, Contour(4, OpenMesh::Vec3d(0.5, 0.5, 0.0)));
    grid->contours.reserve(16);
    const size_t capacity = grid->contours.capacity();
    fillGridBlock(*grid, 40, 60, 40, 60, grid->isoValue - 1e-9);

    grid->traceContours();

    EXPECT_TRUE(grid->contours.empty());
    EXPECT_EQ(grid->contours.capacity(), capacity);
    const std::vector<int32_t>& visited = grid->gridMesh.property(grid->edgeVisited).data_vector();
    ASSERT_EQ(visited.size(), grid->gridMesh.n_edges());
    EXPECT_TRUE(std::all_of(visited.begin(), visited.end(), [](int32_t f) { return f == 1; }));
}

TEST(TraceContours, LoneVertexGivesSixPointCounterClockwiseContour) {
    auto grid = makeHeadlessGrid();
    setGridVertexValue(*grid, kRow, kColumn, 3.0);
    const int32_t u = gridIndex(*grid, kRow, kColumn);

    grid->traceContours();

    ASSERT_EQ(grid->contours.size(), 1u);
    const Contour& contour = grid->contours[0];
    ASSERT_EQ(contour.size(), 6u);
    // One point on each of the six incident edges: four axis edges and the two
    // diagonals to the lower-left and upper-right neighbours.
    const int32_t n = grid->gridSize;
    for (int32_t offset : {1, -1, n, -n, n + 1, -n - 1}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(std::count(contour.begin(), contour.end(),
                             pointBetween(*grid, u + offset, u, kFractionAt3)),
                  1);
    }
    // Counter-clockwise around the vertex: every step turns left by less than a half turn.
    const OpenMesh::Vec3d centre = grid->restVertices[u].pos;
    for (size_t k = 0; k < contour.size(); ++k) {
        const OpenMesh::Vec3d a = contour[k] - centre;
        const OpenMesh::Vec3d b = contour[(k + 1) % contour.size()] - centre;
        EXPECT_GT(a[0] * b[1] - a[1] * b[0], 0.0) << "step " << k;
    }
    EXPECT_GT(contourSignedArea(contour), 0.0);
    for (const auto& p : contour) EXPECT_EQ(p[2], 0.0);
}

TEST(TraceContours, RegionWithHoleGivesCounterClockwiseOuterAndClockwiseHole) {
    auto grid = makeHeadlessGrid();
    fillGridBlock(*grid, 30, 60, 30, 60, 3.0);
    fillGridBlock(*grid, 42, 48, 40, 50, 0.0);

    grid->traceContours();

    ASSERT_EQ(grid->contours.size(), 2u);
    // The outer boundary's lowest edges come first in the grid's edge order.
    const Contour& outer = grid->contours[0];
    const Contour& hole = grid->contours[1];
    EXPECT_GT(contourSignedArea(outer), 0.0);
    EXPECT_LT(contourSignedArea(hole), 0.0);
    EXPECT_GT(std::abs(contourSignedArea(outer)), std::abs(contourSignedArea(hole)));
    // The hole's line runs between rows 41..49 and columns 39..51 of the grid.
    const double s = grid->spacing;
    for (const auto& p : hole) {
        EXPECT_GT(p[0], 39 * s - 1.0);
        EXPECT_LT(p[0], 51 * s - 1.0);
        EXPECT_GT(p[1], 41 * s - 1.0);
        EXPECT_LT(p[1], 49 * s - 1.0);
    }
    expectEveryCrossingEdgePassedOnce(*grid);
}

TEST(TraceContours, SeparateRegionsEachGetOneClosedContour) {
    auto grid = makeHeadlessGrid();
    fillGridBlock(*grid, 20, 25, 20, 25, 2.5);
    fillGridBlock(*grid, 60, 70, 30, 33, 5.0);
    setGridVertexValue(*grid, 40, 80, 1.9);

    grid->traceContours();

    ASSERT_EQ(grid->contours.size(), 3u);
    for (const Contour& contour : grid->contours) EXPECT_GT(contourSignedArea(contour), 0.0);
    expectEveryCrossingEdgePassedOnce(*grid);
}

// The crossing point between a below value 0 and an above value: l = iso / above.
TEST(TraceContours, CrossingPointFollowsValuesAndClampsAtIso) {
    struct Case {
        const char* name;
        double above;
        double fraction;  // of the way from the below end to the above end
    };
    const Case cases[] = {
        {"exactly at iso: l = 1 clamped", 1.8, kUpperLimit},
        {"twice iso: midpoint", 3.6, 0.5},
        {"far above: clamped low", 1.8 / 0.0005, double(0.001f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = makeHeadlessGrid();
        setGridVertexValue(*grid, kRow, kColumn, c.above);
        grid->traceContours();
        ASSERT_EQ(grid->contours.size(), 1u);
        ASSERT_EQ(grid->contours[0].size(), 6u);
        const int32_t u = gridIndex(*grid, kRow, kColumn);
        const OpenMesh::Vec3d& pu = grid->restVertices[u].pos;
        const OpenMesh::Vec3d& pl = grid->restVertices[u + 1].pos;
        const OpenMesh::Vec3d expected = pl * (1.0 - c.fraction) + pu * c.fraction;
        EXPECT_EQ(std::count(grid->contours[0].begin(), grid->contours[0].end(), expected), 1);
        if (c.fraction == 0.5) {
            EXPECT_DOUBLE_EQ(expected[0], 0.5 * (pu[0] + pl[0]));
            EXPECT_DOUBLE_EQ(expected[1], pu[1]);
        }
    }
}

// The walk treats a third vertex exactly at the iso value as above, so the line
// goes round it together with the liquid.
TEST(TraceContours, WalkPassesRoundVertexExactlyAtIso) {
    auto grid = makeHeadlessGrid();
    setGridVertexValue(*grid, kRow, kColumn, 3.0);
    for (int32_t column : {kColumn - 1, kColumn + 1})
        setGridVertexValue(*grid, kRow, column, grid->isoValue);
    setGridVertexValue(*grid, kRow + 1, kColumn, grid->isoValue);

    grid->traceContours();

    ASSERT_EQ(grid->contours.size(), 1u);
    EXPECT_GT(contourSignedArea(grid->contours[0]), 0.0);
    expectEveryCrossingEdgePassedOnce(*grid);
}

// A vertex exactly at the iso value is above, but an edge whose second halfedge
// starts there does not start a contour; the walk still passes that edge.
TEST(TraceContours, SecondHalfedgeStartingExactlyAtIsoStartsNoContour) {
    auto grid = makeHeadlessGrid();
    const OpenMesh::VertexHandle u(gridIndex(*grid, kRow, kColumn));
    const TriMesh& mesh = grid->gridMesh;

    int lowestEdge = -1;
    int lowestFromU = -1;
    for (OpenMesh::HalfedgeHandle h : mesh.voh_range(u)) {
        const int e = h.idx() >> 1;
        if (lowestEdge < 0 || e < lowestEdge) lowestEdge = e;
        if ((h.idx() & 1) == 0 && (lowestFromU < 0 || e < lowestFromU)) lowestFromU = e;
    }
    // The set-up this test relies on: u's lowest edge has u at the end of its first halfedge.
    ASSERT_EQ(mesh.to_vertex_handle(mesh.halfedge_handle(OpenMesh::EdgeHandle(lowestEdge), 0)), u);
    ASSERT_GT(lowestFromU, lowestEdge);

    struct Case {
        const char* name;
        double value;
        int startEdge;
    };
    // Both values give l = 1.8 / value above 0.999f, so the upper limit.
    const Case cases[] = {
        {"strictly above: lowest edge starts it", 1.8000001, lowestEdge},
        {"exactly at iso: first edge whose first halfedge leaves u", 1.8, lowestFromU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->gridVertices[u.idx()].value = c.value;
        grid->traceContours();
        ASSERT_EQ(grid->contours.size(), 1u);
        EXPECT_EQ(grid->contours[0].size(), 6u);
        const OpenMesh::HalfedgeHandle h =
            mesh.halfedge_handle(OpenMesh::EdgeHandle(c.startEdge), 0);
        const int32_t other = (mesh.from_vertex_handle(h) == u ? mesh.to_vertex_handle(h)
                                                               : mesh.from_vertex_handle(h))
                                  .idx();
        EXPECT_EQ(grid->contours[0][0], pointBetween(*grid, other, u.idx(), kUpperLimit));
        expectEveryCrossingEdgePassedOnce(*grid);
    }
}

// The wall and kernel radius keep the outer ring at 0; if density ever reached it,
// the iso-line would leave the grid there. The trace ends such a contour at the
// border instead of stepping onto a halfedge without a triangle.
TEST(TraceContours, CrossingOnGridBorderEndsContourThere) {
    auto grid = makeHeadlessGrid();
    setGridVertexValue(*grid, 0, kColumn, 3.0);

    grid->traceContours();

    ASSERT_FALSE(grid->contours.empty());
    std::set<std::array<double, 3>> expected;
    const int32_t u = gridIndex(*grid, 0, kColumn);
    for (int32_t neighbour : {u - 1, u + 1, u + grid->gridSize, u + grid->gridSize + 1}) {
        const OpenMesh::Vec3d p = pointBetween(*grid, neighbour, u, kFractionAt3);
        expected.insert({p[0], p[1], p[2]});
    }
    std::set<std::array<double, 3>> seen;
    for (const Contour& contour : grid->contours) {
        ASSERT_FALSE(contour.empty());
        for (const auto& p : contour) {
            EXPECT_EQ(expected.count({p[0], p[1], p[2]}), 1u);
            seen.insert({p[0], p[1], p[2]});
        }
        // Each piece runs up to the bottom border and stops on it.
        EXPECT_NEAR(contour.back()[1], -1.0, 1e-12);
    }
    EXPECT_EQ(seen, expected);
}

TEST(ClassifyGridVertices, NoVertexAboveIsoLeavesEverythingOutside) {
    auto grid = makeHeadlessGrid();
    grid->vertexInfo.assign(grid->vertexInfo.size(), GridVertexInfo{7, 1});
    grid->insideVertices.assign(5, 1234);
    fillGridBlock(*grid, 10, 20, 10, 20, std::nextafter(grid->isoValue, 0.0));

    grid->classifyGridVertices();

    EXPECT_TRUE(grid->insideVertices.empty());
    EXPECT_GE(grid->insideVertices.capacity(), 20000u);
    for (const GridVertexInfo& info : grid->vertexInfo) {
        ASSERT_EQ(info.meshIndex, -1);
        ASSERT_EQ(info.type, -1);
    }
}

TEST(ClassifyGridVertices, LoneVertexIsInsideWithTypeTwo) {
    auto grid = makeHeadlessGrid();
    setGridVertexValue(*grid, kRow, kColumn, 3.0);

    grid->classifyGridVertices();

    const int32_t u = gridIndex(*grid, kRow, kColumn);
    EXPECT_EQ(grid->insideVertices, std::vector<int32_t>{u});
    EXPECT_EQ(grid->vertexInfo[u].meshIndex, 0);
    EXPECT_EQ(grid->vertexInfo[u].type, 2);
}

TEST(ClassifyGridVertices, BlockOfThreeByThreeNumbersInScanOrder) {
    auto grid = makeHeadlessGrid();
    fillGridBlock(*grid, 20, 22, 70, 72, 2.0);

    grid->classifyGridVertices();

    ASSERT_EQ(grid->insideVertices.size(), 9u);
    int32_t k = 0;
    for (int32_t i = 20; i <= 22; ++i) {
        for (int32_t j = 70; j <= 72; ++j, ++k) {
            SCOPED_TRACE(testing::Message() << "row " << i << " column " << j);
            const int32_t v = gridIndex(*grid, i, j);
            EXPECT_EQ(grid->insideVertices[k], v);
            EXPECT_EQ(grid->vertexInfo[v].meshIndex, k);
            EXPECT_EQ(grid->vertexInfo[v].type, (i == 21 && j == 71) ? 1 : 2);
        }
    }
}

TEST(ClassifyGridVertices, ValueExactlyAtIsoCountsAsInside) {
    struct Case {
        const char* name;
        double centre;
        double neighbours;  // the four axis neighbours
        int32_t type;
    };
    const Case cases[] = {
        {"centre at iso, neighbours below", 1.8, 0.0, 2},
        {"centre above, neighbours at iso", 3.0, 1.8, 1},
        {"centre and neighbours at iso", 1.8, 1.8, 1},
        {"centre just below iso", std::nextafter(1.8, 0.0), 3.0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = makeHeadlessGrid();
        const int32_t v = gridIndex(*grid, kRow, kColumn);
        grid->gridVertices[v].value = c.centre;
        for (int32_t o : grid->neighbourOffsets) grid->gridVertices[v + o].value = c.neighbours;
        grid->classifyGridVertices();
        EXPECT_EQ(grid->vertexInfo[v].type, c.type);
        if (c.type > 0) {
            EXPECT_EQ(grid->insideVertices[grid->vertexInfo[v].meshIndex], v);
        } else {
            EXPECT_EQ(grid->vertexInfo[v].meshIndex, -1);
        }
    }
}

TEST(ClassifyGridVertices, OuterRingIsNeverInside) {
    auto grid = makeHeadlessGrid();
    const int32_t n = grid->gridSize;
    fillGridBlock(*grid, 0, n - 1, 0, n - 1, 5.0);

    grid->classifyGridVertices();

    ASSERT_EQ(grid->insideVertices.size(), size_t(n - 2) * (n - 2));
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            const bool ring = i == 0 || j == 0 || i == n - 1 || j == n - 1;
            const GridVertexInfo& info = grid->vertexInfo[gridIndex(*grid, i, j)];
            ASSERT_EQ(info.type, ring ? -1 : 1) << "row " << i << " column " << j;
        }
    }
    for (int32_t v : grid->insideVertices) {
        const int32_t i = v / n;
        const int32_t j = v % n;
        ASSERT_TRUE(i > 0 && j > 0 && i < n - 1 && j < n - 1) << v;
    }
}

}  // namespace
