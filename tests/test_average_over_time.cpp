#include <gtest/gtest.h>

#include <memory>

#include "surface/surface_state.h"
#include "tests/support/test_support.h"

namespace {

using Vec = OpenMesh::Vec3d;

// Four grid vertices near the middle of the grid and one off it.
constexpr int32_t kA = 5050;
constexpr int32_t kB = 5051;
constexpr int32_t kC = 5052;
constexpr int32_t kD = 5150;

Vec pointOf(const TriMesh& mesh, int k) { return mesh.point(TriMesh::VertexHandle(k)); }

void expectSameMesh(const TriMesh& actual, const TriMesh& expected) {
    ASSERT_EQ(actual.n_vertices(), expected.n_vertices());
    ASSERT_EQ(actual.n_faces(), expected.n_faces());
    for (size_t k = 0; k < expected.n_vertices(); ++k)
        EXPECT_EQ(pointOf(actual, int(k)), pointOf(expected, int(k)));
    EXPECT_EQ(meshTriangles(actual), meshTriangles(expected));
}

void expectVecNear(const Vec& actual, const Vec& expected) {
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "component " << i;
}

using surfaceState::averageHistory;

// Each case starts from a fresh process's history: the first call is call 1.
struct AveragingTest : ::testing::Test {
    std::unique_ptr<MembranceGrid> grid = makeHeadlessGrid();

    void SetUp() override { surfaceState::resetForTests(); }

    void runStep(const HandStep& step) {
        setHandStep(*grid, step);
        grid->averageOverTime();
    }
};

TEST_F(AveragingTest, FirstTwoCallsShowTheirOwnMeshAndKeepAnIdenticalDelayedCopy) {
    const HandStep step1{{{kA, Vec(0.01, 0.02, 0.30)}, {kB, Vec(0.03, 0.0, 0.20)}},
                         {Vec(0.1, 0.1, 0.0)}};
    const HandStep step2{{{kA, Vec(0.02, 0.01, 0.40)}, {kC, Vec(0.05, 0.0, 0.10)}},
                         {Vec(0.2, 0.1, 0.0), Vec(0.3, 0.2, 0.0)}};

    setHandStep(*grid, step1);
    // Densities of the splat are gone afterwards: every record starts again from rest.
    for (GridVertex& record : grid->gridVertices) {
        record.value = 7.0;
        record.pos[2] = 3.0;
    }
    const TriMesh solved1 = grid->surfaceMesh;
    grid->averageOverTime();
    expectSameMesh(grid->surfaceMesh, solved1);
    for (size_t v = 0; v < grid->gridVertices.size(); ++v) {
        const GridVertex& record = grid->gridVertices[v];
        EXPECT_EQ(record.value, 0.0);
        if (v == size_t(kA))
            EXPECT_EQ(record.pos, step1.inside[0].second);
        else if (v == size_t(kB))
            EXPECT_EQ(record.pos, step1.inside[1].second);
        else
            EXPECT_EQ(record.pos, grid->restVertices[v].pos)
                << "outside record " << v << " not at rest";
    }

    setHandStep(*grid, step2);
    const TriMesh solved2 = grid->surfaceMesh;
    grid->averageOverTime();
    expectSameMesh(grid->surfaceMesh, solved2);
    expectSameMesh(averageHistory().delayedMesh, solved2);
    EXPECT_EQ(averageHistory().averageStepCount, 2);
}

TEST_F(AveragingTest, ThirdCallShowsStepTwoAtTheMeansOfTheStepsItWasInsideIn) {
    // A inside in steps 1, 2, 3; B in step 2 only; C in steps 1 and 2; D in 1 and 3.
    const Vec a1(0.10, 0.20, 0.30), a2(0.13, 0.26, 0.60), a3(0.19, 0.17, 0.90);
    const Vec b2(0.40, 0.50, 0.25);
    const Vec c1(0.70, 0.80, 0.50), c2(0.72, 0.83, 0.20);
    const Vec d1(-0.3, 0.1, 0.4), d3(-0.2, 0.1, 0.8);
    const Vec edge2(0.9, 0.9, 0.0);
    runStep({{{kA, a1}, {kC, c1}, {kD, d1}}, {}});
    runStep({{{kA, a2}, {kB, b2}, {kC, c2}}, {edge2}});
    const HandStep step3{{{kA, a3}, {kD, d3}},
                         {Vec(0.5, 0.5, 0.0), Vec(0.6, 0.5, 0.0), Vec(0.7, 0.5, 0.0)}};
    setHandStep(*grid, step3);
    const TriMesh solved3 = grid->surfaceMesh;
    grid->averageOverTime();

    const TriMesh& shown = grid->surfaceMesh;
    ASSERT_EQ(shown.n_vertices(), 4u) << "step 2's mesh is shown, not step 3's";
    EXPECT_EQ(shown.n_faces(), 2u);
    struct Case {
        const char* name;
        int k;
        Vec expected;
    };
    const Case cases[] = {
        {"inside in all three steps", 0, (a2 + a1 + a3) / 3.0},
        {"inside in step 2 only", 1, b2},
        {"inside in steps 1 and 2, not 3", 2, (c2 + c1) / 2.0},
        {"on a grid edge", 3, edge2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectVecNear(pointOf(shown, c.k), c.expected);
    }
    // The working records are step 3's own, and the solved step-3 mesh waits.
    EXPECT_EQ(grid->gridVertices[kA].pos, a3);
    EXPECT_EQ(grid->gridVertices[kC].pos, grid->restVertices[kC].pos);
    expectSameMesh(averageHistory().delayedMesh, solved3);
}

TEST_F(AveragingTest, MeansAreRecursiveOverFourSteps) {
    const Vec g[5] = {Vec(), Vec(0.11, 0.21, 0.31), Vec(0.17, 0.23, 0.47), Vec(0.13, 0.29, 0.53),
                      Vec(0.19, 0.27, 0.71)};
    for (int s = 1; s <= 4; ++s) runStep({{{kA, g[s]}}, {Vec(0.5, 0.5, 0.0), Vec(0.6, 0.6, 0.0)}});
    // After call 3 step 2 was shown at A2 = (G2 + G1 + G3) / 3; after call 4 step 3 is
    // shown at (G3 + A2 + G4) / 3: the mean taken for one step enters the next.
    const Vec a2 = (g[2] + g[1] + g[3]) / 3.0;
    expectVecNear(pointOf(grid->surfaceMesh, 0), (g[3] + a2 + g[4]) / 3.0);
    expectVecNear(averageHistory().pastVertices[kA].pos, (g[3] + a2 + g[4]) / 3.0);
}

TEST_F(AveragingTest, MeanSumsDelayedPastCurrentInThatOrderAndDividesByTheCount) {
    // Vertex A inside in steps 1, 2 and 3; at call 3 it is shown for step 2 at
    // ((G2 + G1) + G3) / 3, each component rounded after every operation. The figures
    // are picked so that any other pairing of the sum, or a product with 1/3 instead
    // of the quotient, ends one ulp or more away:
    //   x: (0.1 + 0.2) + 0.3 = 0.30000000000000004 + 0.3 = 0.6000000000000001, and
    //      / 3 = 0.20000000000000004; (0.3 + 0.2) + 0.1 = 0.6 gives 0.19999999999999998,
    //      and 0.6000000000000001 * (1/3) gives 0.2.
    //   y: (0.3 + 0.1) + 0.2 = 0.4 + 0.2 = 0.6000000000000001, / 3 as x; the pairing
    //      (0.3 + 0.2) + 0.1 = 0.6 gives 0.19999999999999998.
    //   z: (0.6 + 0.1) + 0.2 = 0.8999999999999999, / 3 = 0.3 (the quotient rounds up
    //      to the double nearest 0.3); times 1/3 it gives 0.29999999999999993.
    const Vec g1(0.2, 0.1, 0.1), g2(0.1, 0.3, 0.6), g3(0.3, 0.2, 0.2);
    const Vec expected(0.20000000000000004, 0.20000000000000004, 0.3);
    const std::vector<Vec> edges = {Vec(0.5, 0.5, 0.0), Vec(0.6, 0.5, 0.0)};
    runStep({{{kA, g1}}, edges});
    runStep({{{kA, g2}}, edges});
    runStep({{{kA, g3}}, edges});

    const Vec shown = pointOf(grid->surfaceMesh, 0);
    const Vec kept = averageHistory().pastVertices[kA].pos;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i == 0 ? "x" : i == 1 ? "y" : "z");
        EXPECT_EQ(shown[i], expected[i]);
        EXPECT_EQ(kept[i], expected[i]) << "the shown mean is what the next step averages";
    }
}

TEST_F(AveragingTest, TypeTwoCountsAsInsideInTheNeighbouringSteps) {
    // Inside is type 1 or more: a vertex with a neighbour below the iso value (type
    // 2) in steps 1 and 3 counts there. z: (0.25 + 1.0 + 1.0) / 3 = 0.75 exactly;
    // leaving out step 1 or step 3 would give (0.25 + 1.0) / 2 = 0.625.
    const std::vector<Vec> edges = {Vec(0.5, 0.5, 0.0), Vec(0.6, 0.5, 0.0)};
    setHandStep(*grid, {{{kA, Vec(0.0, 0.0, 1.0)}}, edges});
    grid->vertexInfo[kA].type = 2;
    grid->averageOverTime();
    runStep({{{kA, Vec(0.0, 0.0, 0.25)}}, edges});
    setHandStep(*grid, {{{kA, Vec(0.0, 0.0, 1.0)}}, edges});
    grid->vertexInfo[kA].type = 2;
    grid->averageOverTime();

    EXPECT_EQ(pointOf(grid->surfaceMesh, 0), Vec(0.0, 0.0, 0.75));
}

TEST_F(AveragingTest, EmptyStepIsShownOneStepLate) {
    const HandStep full{{{kA, Vec(0.1, 0.1, 0.4)}, {kB, Vec(0.2, 0.1, 0.3)}}, {Vec(0.3, 0.3, 0.0)}};
    runStep(full);
    runStep(full);
    runStep(HandStep{});  // the liquid is gone in step 3
    EXPECT_EQ(grid->surfaceMesh.n_vertices(), 3u) << "call 3 still shows step 2";
    runStep(full);
    EXPECT_EQ(grid->surfaceMesh.n_vertices(), 0u) << "call 4 shows the empty step 3";
    EXPECT_EQ(grid->surfaceMesh.n_faces(), 0u);
    runStep(full);
    // Step 4 follows an empty step: its vertices count only themselves and step 5.
    EXPECT_EQ(grid->surfaceMesh.n_vertices(), 3u);
    expectVecNear(pointOf(grid->surfaceMesh, 0), Vec(0.1, 0.1, 0.4));
}

TEST_F(AveragingTest, EdgeVerticesKeepTheirOwnStepsPositions) {
    const std::vector<Vec> edges2 = {Vec(0.31, 0.41, 0.0), Vec(0.35, 0.45, 0.02),
                                     Vec(0.39, 0.49, -0.01)};
    runStep({{{kA, Vec(0.1, 0.1, 0.4)}}, {Vec(0.9, 0.9, 0.0), Vec(0.8, 0.9, 0.0)}});
    runStep({{{kA, Vec(0.1, 0.1, 0.6)}, {kB, Vec(0.2, 0.1, 0.5)}}, edges2});
    runStep({{{kA, Vec(0.1, 0.1, 0.8)}, {kB, Vec(0.2, 0.1, 0.7)}},
             {Vec(0.7, 0.1, 0.0), Vec(0.7, 0.2, 0.0)}});
    ASSERT_EQ(grid->surfaceMesh.n_vertices(), 5u);
    for (size_t k = 0; k < edges2.size(); ++k)
        EXPECT_EQ(pointOf(grid->surfaceMesh, int(2 + k)), edges2[k]);
}

TEST_F(AveragingTest, ShownMeshKeepsUsableNormals) {
    // The rebuild requests normals only when the mesh lacks them, so after the
    // exchange the shown mesh must still carry them, as must the kept one.
    grid->surfaceMesh.request_face_normals();
    grid->surfaceMesh.request_vertex_normals();
    for (int s = 1; s <= 4; ++s) {
        runStep({{{kA, Vec(0.0, 0.0, 0.1 * s)}, {kB, Vec(0.1, 0.0, 0.1)}}, {Vec(0.1, 0.1, 0.0)}});
        ASSERT_TRUE(grid->surfaceMesh.has_face_normals());
        ASSERT_TRUE(grid->surfaceMesh.has_vertex_normals());
        grid->surfaceMesh.update_face_normals();
        grid->surfaceMesh.update_vertex_normals();
        const TriMesh::Normal n = grid->surfaceMesh.normal(TriMesh::FaceHandle(0));
        EXPECT_NEAR(n.norm(), 1.0, 1e-12);
    }
    EXPECT_TRUE(averageHistory().delayedMesh.has_vertex_normals());
}

}  // namespace
