#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "shell/particle_file.h"
#include "simulation/pbf.h"
#include "surface/membrance_grid.h"
#include "surface/pardiso.h"
#include "surface/pardiso_solver.h"
#include "surface/sparse_matrix.h"
#include "surface/surface_solver.h"
#include "tests/support/region_pipeline.h"

namespace {

using OpenMesh::VertexHandle;
typedef TriMesh::Point P;

const double gridSpacing = 2.0 / 99.0;

void addFace(TriMesh& mesh, int a, int b, int c) {
    ASSERT_TRUE(mesh.add_face(VertexHandle(a), VertexHandle(b), VertexHandle(c)).is_valid());
}

// The region mesh of a lone inside grid vertex: the vertex itself (0) and the
// crossings on its left (1), right (2), lower (3) and upper (4) grid edges, at the
// given fractions of a grid spacing from it.
TriMesh loneVertexMesh(double left, double right, double down, double up) {
    TriMesh mesh;
    const P centre(-0.3, 0.2, 0.0);
    mesh.add_vertex(centre);
    mesh.add_vertex(centre + P(-left * gridSpacing, 0, 0));
    mesh.add_vertex(centre + P(right * gridSpacing, 0, 0));
    mesh.add_vertex(centre + P(0, -down * gridSpacing, 0));
    mesh.add_vertex(centre + P(0, up * gridSpacing, 0));
    addFace(mesh, 3, 0, 1);
    addFace(mesh, 3, 2, 0);
    addFace(mesh, 1, 0, 4);
    addFace(mesh, 0, 2, 4);
    return mesh;
}

// A flat patch of the triangular lattice: every lattice point within `radius`
// hexagon steps of the origin, the origin first, then ring by ring in scan order.
// The outermost ring is the boundary. jitter moves the points after the first
// by up to that fraction of the side, so the weights are not all alike.
TriMesh hexPatch(int radius, double jitter = 0.0, unsigned seed = 1) {
    TriMesh mesh;
    std::map<std::pair<int, int>, int> index;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> offset(-jitter, jitter);
    for (int ring = 0; ring <= radius; ++ring)
        for (int j = -radius; j <= radius; ++j)
            for (int i = -radius; i <= radius; ++i) {
                const int distance = std::max({std::abs(i), std::abs(j), std::abs(i + j)});
                if (distance != ring) continue;
                P p(i + 0.5 * j, j * std::sqrt(3.0) / 2.0, 0.0);
                if (ring > 0) p += P(offset(random), offset(random), 0.0);
                index[{i, j}] = static_cast<int>(mesh.n_vertices());
                mesh.add_vertex(p * gridSpacing);
            }
    for (int j = -radius; j <= radius; ++j)
        for (int i = -radius; i <= radius; ++i) {
            auto at = [&](int a, int b) {
                auto it = index.find({a, b});
                return it == index.end() ? -1 : it->second;
            };
            const int v = at(i, j), right = at(i + 1, j), up = at(i, j + 1),
                      upRight = at(i + 1, j + 1);
            if (v >= 0 && right >= 0 && up >= 0) addFace(mesh, v, right, up);
            if (right >= 0 && upRight >= 0 && up >= 0) addFace(mesh, right, upRight, up);
        }
    return mesh;
}

SurfaceSolver solverFor(TriMesh& mesh) {
    return SurfaceSolver(
        &mesh, std::vector<MeshVertexInfo>(mesh.n_vertices(), MeshVertexInfo{0, 0}), gridSpacing);
}

std::vector<P> pointsOf(const TriMesh& mesh) {
    std::vector<P> points;
    for (auto v : mesh.vertices()) points.push_back(mesh.point(v));
    return points;
}

double contactRhs() { return gridSpacing * std::tan(SurfaceSolver::contactAngle) * 0.15; }

TEST(SurfaceSolver, ContactAngleIsSixtyDegreesThroughTheStoredPi) {
    EXPECT_EQ(SurfaceSolver::contactAngle, 1.0471975333333332);
    EXPECT_LT(std::tan(SurfaceSolver::contactAngle), std::sqrt(3.0));
    EXPECT_GT(std::tan(SurfaceSolver::contactAngle), std::sqrt(3.0) - 1e-6);
}

TEST(SurfaceSolver, LoneInteriorVertexRisesByItsSingleEquationThenRelaxesFlat) {
    TriMesh mesh = loneVertexMesh(0.42, 0.57, 0.46, 0.61);
    const std::vector<P> before = pointsOf(mesh);
    SurfaceSolver solver = solverFor(mesh);
    solver.classifyVertices();
    ASSERT_EQ(solver.unknownCount, 1);
    EXPECT_EQ(solver.info[0].type, 2);
    EXPECT_EQ(solver.info[0].unknownIndex, 0);
    for (int v = 1; v < 5; ++v) EXPECT_EQ(solver.info[v].type, 1) << "vertex " << v;

    SparseMatrix matrix(1, 1);
    std::vector<double> rhs;
    solver.assembleSystem(matrix, rhs);
    EXPECT_EQ(matrix.nonZeros, 1);
    EXPECT_NEAR(matrix.rowHeads[0]->value, 1.19, 1e-15);  // 1 + 0.15 + 4 * 0.01
    ASSERT_EQ(rhs.size(), 1u);
    EXPECT_EQ(rhs[0], contactRhs());

    PardisoSolver pardisoSolver;
    pardisoSolver.factorize(matrix);
    std::vector<double> height(1, 0.0);
    pardisoSolver.solve(rhs.data(), height.data());
    EXPECT_NEAR(height[0] * 1.19, 0.15 * gridSpacing * std::tan(SurfaceSolver::contactAngle),
                1e-15);
    EXPECT_GT(height[0], 0.0);

    solver.computeHeights();
    const std::vector<P> after = pointsOf(mesh);
    // All four neighbours lie at height 0, so the relaxed centre does too; its x and
    // y are the mean weighted by the cotangents of the lifted kite (cot = a.b / |a x b|).
    EXPECT_EQ(after[0][2], 0.0);
    const P lifted = before[0] + P(0, 0, height[0]);
    auto cot = [&](int j, int c) {
        const P a = lifted - before[c], b = before[j] - before[c];
        return OpenMesh::dot(a, b) / OpenMesh::cross(a, b).norm();
    };
    const int ring[4][3] = {
        {1, 3, 4}, {2, 3, 4}, {3, 1, 2}, {4, 1, 2}};  // neighbour, opposite corners
    P mean(0, 0, 0);
    double sum = 0.0;
    for (auto& r : ring) {
        const double w = cot(r[0], r[1]) + cot(r[0], r[2]);
        mean += w * before[r[0]];
        sum += w;
    }
    mean /= sum;
    EXPECT_NEAR(after[0][0], mean[0], 1e-15);
    EXPECT_NEAR(after[0][1], mean[1], 1e-15);
    EXPECT_GT((after[0] - before[0]).norm(), 1e-6);  // lifting the centre skewed the kite
    for (int v = 1; v < 5; ++v) EXPECT_EQ(after[v], before[v]) << "vertex " << v;
}

TEST(SurfaceSolver, KiteWeightsFollowTheOppositeAngles) {
    const double left = 0.42, right = 0.57, down = 0.46, up = 0.61;
    TriMesh mesh = loneVertexMesh(left, right, down, up);
    SurfaceSolver solver = solverFor(mesh);
    solver.classifyVertices();
    std::vector<double> weights{99.0};
    solver.cotangentWeights(0, weights);
    // The angles opposite the edge to the left crossing sit at the lower and upper
    // crossings, with cotangents down/left and up/left, and so on round the kite.
    std::map<int, double> expected = {{1, (down + up) / left},
                                      {2, (down + up) / right},
                                      {3, (left + right) / down},
                                      {4, (left + right) / up}};
    double sum = 0.0;
    for (auto& e : expected) sum += e.second;
    ASSERT_EQ(weights.size(), 4u);
    auto h = mesh.halfedge_handle(VertexHandle(0));
    for (size_t k = 0; k < weights.size(); ++k) {
        const int neighbour = mesh.to_vertex_handle(h).idx();
        EXPECT_NEAR(weights[k], expected[neighbour] / sum, 1e-14) << "neighbour " << neighbour;
        h = mesh.next_halfedge_handle(mesh.opposite_halfedge_handle(h));
    }
}

TEST(SurfaceSolver, RightAngleCountsItsCotangentAsComputedNotAsZero) {
    // Centre 0 at the origin in a fan of the neighbours A (2,0), B (1,1), C (-1,1),
    // D (-1,-1) and E (1,-1). Both angles opposite the edge to A, at B and at E, are
    // right angles with cosine exactly 0 (integer coordinates, dot product 0); every
    // other edge faces two 45-degree angles, cotangent 1.
    //
    // The weight is 1 / tan(acos(cosine)). acos(0) is the double nearest pi/2, which
    // falls short of pi/2 by 6.123233995736766e-17; tan of it is 1.633123935319537e16,
    // and the reciprocal of that is 6.123233995736766e-17, not 0. So A's weight is
    // twice that over the sum 2 + 2 + 2 + 2 (the tiny term is lost in the sum), while
    // a cotangent formed as c / sqrt(1 - c * c), or any shortcut that makes a right
    // angle exactly 0, gives A nothing.
    const double rightAngleCotangent = 6.123233995736766e-17;
    TriMesh mesh;
    const double xy[6][2] = {{0, 0}, {2, 0}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (auto& p : xy) mesh.add_vertex(P(p[0], p[1], 0));
    for (int k = 1; k <= 5; ++k) addFace(mesh, 0, k, k % 5 + 1);
    SurfaceSolver solver = solverFor(mesh);
    std::vector<double> weights;
    solver.cotangentWeights(0, weights);
    ASSERT_EQ(weights.size(), 5u);
    auto h = mesh.halfedge_handle(VertexHandle(0));
    for (size_t k = 0; k < weights.size(); ++k) {
        const int neighbour = mesh.to_vertex_handle(h).idx();
        SCOPED_TRACE(neighbour);
        if (neighbour == 1) {
            EXPECT_NEAR(weights[k] / (2 * rightAngleCotangent / 8), 1.0, 1e-12) << weights[k];
        } else {
            EXPECT_NEAR(weights[k], 0.25, 1e-15);
        }
        h = mesh.next_halfedge_handle(mesh.opposite_halfedge_handle(h));
    }
}

TEST(SurfaceSolver, WeightsFollowTheStatedOrderOfOperationsToTheLastBit) {
    // The weights are fixed down to the order of their operations: the cosine at a
    // corner c is dot(v - c, j - c) divided by |j - c| and then by |v - c|; the
    // cotangent is 1 / tan(acos(cosine)); a weight is the sum of the two cotangents;
    // the sum runs in one-ring order and every weight is divided by it. Here that is
    // spelled out on plain x and y (the fan lies in z = 0) and compared bit for bit.
    // On this irregular fan, dividing by |v - c| first, by the product of the two
    // lengths, or multiplying by 1 / sum each change at least one weight.
    TriMesh mesh;
    const double xy[6][2] = {{0, 0}, {3, 2}, {0, 3}, {-3, 0}, {-1, -1}, {1, -3}};
    for (auto& p : xy) mesh.add_vertex(P(p[0], p[1], 0));
    for (int k = 1; k <= 5; ++k) addFace(mesh, 0, k, k % 5 + 1);
    SurfaceSolver solver = solverFor(mesh);
    std::vector<double> weights;
    solver.cotangentWeights(0, weights);

    std::vector<int> ring;
    for (auto w = mesh.vv_iter(VertexHandle(0)); w.is_valid(); ++w) ring.push_back(w->idx());
    ASSERT_EQ(weights.size(), ring.size());
    auto cotangentAt = [&](int j, int c) {
        const double vx = xy[0][0] - xy[c][0], vy = xy[0][1] - xy[c][1];
        const double jx = xy[j][0] - xy[c][0], jy = xy[j][1] - xy[c][1];
        const double cosine =
            (vx * jx + vy * jy) / std::sqrt(jx * jx + jy * jy) / std::sqrt(vx * vx + vy * vy);
        return 1.0 / std::tan(std::acos(cosine));
    };
    const size_t d = ring.size();
    std::vector<double> expected(d);
    double sum = 0.0;
    for (size_t i = 0; i < d; ++i) {
        // The corners facing the edge to ring[i] are the next and the previous neighbour.
        expected[i] =
            cotangentAt(ring[i], ring[(i + 1) % d]) + cotangentAt(ring[i], ring[(i + d - 1) % d]);
        sum += expected[i];
    }
    for (size_t i = 0; i < d; ++i) {
        SCOPED_TRACE(ring[i]);
        EXPECT_EQ(weights[i], expected[i] / sum);
    }
}

TEST(SurfaceSolver, OneRingWalkMatchesTheMeshLibraryCirculation) {
    TriMesh mesh = hexPatch(2, 0.2);
    SurfaceSolver solver = solverFor(mesh);
    std::vector<double> weights;
    for (auto v : mesh.vertices()) {
        if (mesh.is_boundary(v)) continue;
        SCOPED_TRACE(v.idx());
        // The k-th weight must belong to the k-th neighbour of the library's circulator.
        std::vector<int> ring;
        for (auto w = mesh.vv_iter(v); w.is_valid(); ++w) ring.push_back(w->idx());
        solver.cotangentWeights(v.idx(), weights);
        ASSERT_EQ(weights.size(), ring.size());
        auto h = mesh.halfedge_handle(v);
        for (size_t k = 0; k < ring.size(); ++k) {
            EXPECT_EQ(mesh.to_vertex_handle(h).idx(), ring[k]);
            h = mesh.cw_rotated_halfedge_handle(h);
        }
    }
}

TEST(SurfaceSolver, ClassificationNumbersInteriorVerticesInIndexOrder) {
    // Vertices 0 and 1 are on the boundary, 2 and 3 inside (both next to it); 4..7
    // close the boundary ring; 8 belongs to no edge.
    TriMesh mesh;
    const double xy[8][2] = {{-1, 0}, {2, 0}, {0, 0}, {1, 0}, {0, -1}, {1, -1}, {1, 1}, {0, 1}};
    for (auto& p : xy) mesh.add_vertex(P(p[0], p[1], 0) * gridSpacing);
    mesh.add_vertex(P(5, 5, 0));
    const int faces[8][3] = {{2, 0, 4}, {2, 4, 3}, {3, 4, 5}, {3, 5, 1},
                             {3, 1, 6}, {3, 6, 7}, {2, 3, 7}, {2, 7, 0}};
    for (auto& f : faces) addFace(mesh, f[0], f[1], f[2]);
    SurfaceSolver solver = solverFor(mesh);
    solver.classifyVertices();
    EXPECT_EQ(solver.unknownCount, 2);
    EXPECT_EQ(solver.info[2].unknownIndex, 0);
    EXPECT_EQ(solver.info[3].unknownIndex, 1);
    const int32_t types[9] = {1, 1, 2, 2, 1, 1, 1, 1, 1};
    for (int v = 0; v < 9; ++v) EXPECT_EQ(solver.info[v].type, types[v]) << "vertex " << v;

    const std::vector<P> before = pointsOf(mesh);
    solver.computeHeights();
    const std::vector<P> after = pointsOf(mesh);
    for (int v : {0, 1, 4, 5, 6, 7, 8}) EXPECT_EQ(after[v], before[v]) << "vertex " << v;
}

TEST(SurfaceSolver, TypesFollowTheDistanceFromTheBoundary) {
    TriMesh mesh = hexPatch(3);
    SurfaceSolver solver = solverFor(mesh);
    solver.classifyVertices();
    // hexPatch lists the rings in order: 1 + 6 + 12 + 18 vertices.
    int next = 0;
    for (int v = 0; v < 37; ++v) {
        const int ring = v == 0 ? 0 : v < 7 ? 1 : v < 19 ? 2 : 3;
        const int32_t expected = ring == 3 ? 1 : ring == 2 ? 2 : 3;
        EXPECT_EQ(solver.info[v].type, expected) << "vertex " << v;
        if (ring < 3) {
            EXPECT_EQ(solver.info[v].unknownIndex, next++) << "vertex " << v;
        }
    }
    EXPECT_EQ(solver.unknownCount, 19);
}

TEST(SurfaceSolver, EquilateralFanHasEqualWeightsAndRelaxationKeepsItsCentre) {
    TriMesh mesh = hexPatch(1);
    SurfaceSolver solver = solverFor(mesh);
    solver.classifyVertices();
    std::vector<double> weights;
    solver.cotangentWeights(0, weights);
    ASSERT_EQ(weights.size(), 6u);
    for (double w : weights) EXPECT_NEAR(w, 1.0 / 6.0, 1e-15);

    const P centre = mesh.point(VertexHandle(0));
    solver.relax();
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(mesh.point(VertexHandle(0))[c], centre[c], 1e-16);
}

TEST(SurfaceSolver, SystemIsTheNormalEquationsOfTheHeightProblem) {
    TriMesh mesh = hexPatch(4, 0.25, 3);
    SurfaceSolver solver = solverFor(mesh);
    solver.classifyVertices();
    const int32_t n = solver.unknownCount;
    SparseMatrix matrix(n, n);
    std::vector<double> rhs;
    solver.assembleSystem(matrix, rhs);

    // Independently: sum over interior v of r_v r_v^T with r_v = e_v - sum_k w_k e_k,
    // plus 0.01 d d^T per edge with d = e_p - e_q, plus 0.15 on type-2 diagonals
    // (boundary components dropped, their heights being 0).
    std::vector<std::vector<double>> dense(n, std::vector<double>(n, 0.0));
    std::vector<double> weights;
    auto unknown = [&](int v) {
        return solver.info[v].type == 1 ? -1 : solver.info[v].unknownIndex;
    };
    for (auto v : mesh.vertices()) {
        if (unknown(v.idx()) < 0) continue;
        std::vector<double> r(n, 0.0);
        r[unknown(v.idx())] += 1.0;
        solver.cotangentWeights(v.idx(), weights);
        size_t k = 0;
        for (auto j = mesh.vv_iter(v); j.is_valid(); ++j, ++k)
            if (unknown(j->idx()) >= 0) r[unknown(j->idx())] -= weights[k];
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) dense[a][b] += r[a] * r[b];
        if (solver.info[v.idx()].type == 2) dense[unknown(v.idx())][unknown(v.idx())] += 0.15;
    }
    for (auto e : mesh.edges()) {
        const int p = unknown(e.v0().idx()), q = unknown(e.v1().idx());
        if (p >= 0) dense[p][p] += 0.01;
        if (q >= 0) dense[q][q] += 0.01;
        if (p >= 0 && q >= 0) {
            dense[p][q] -= 0.01;
            dense[q][p] -= 0.01;
        }
    }
    std::vector<std::vector<double>> assembled(n, std::vector<double>(n, 0.0));
    for (int32_t r = 0; r < n; ++r)
        for (const SparseEntry* e = matrix.rowHeads[r]; e; e = e->next)
            assembled[r][e->column] = e->value;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            EXPECT_NEAR(assembled[a][b], dense[a][b], 1e-13) << a << "," << b;
            EXPECT_NEAR(assembled[a][b], assembled[b][a], 1e-13) << a << "," << b;
        }

    // The right-hand side is the contact rise on type-2 rows and nothing elsewhere.
    ASSERT_EQ(static_cast<int32_t>(rhs.size()), n);
    int typeTwo = 0;
    for (auto v : mesh.vertices()) {
        const int32_t u = unknown(v.idx());
        if (u < 0) continue;
        const bool contact = solver.info[v.idx()].type == 2;
        typeTwo += contact;
        EXPECT_EQ(rhs[u], contact ? contactRhs() : 0.0) << "vertex " << v.idx();
    }
    EXPECT_GT(typeTwo, 0);
    EXPECT_LT(typeTwo, n);
}

TEST(SurfaceSolver, RelaxationMovesEachVertexWithThePointsAlreadyMoved) {
    TriMesh mesh = hexPatch(3, 0.2, 5);
    SurfaceSolver solver = solverFor(mesh);
    solver.classifyVertices();
    std::vector<double> heights(solver.unknownCount);
    for (size_t k = 0; k < heights.size(); ++k) heights[k] = 0.01 * std::sin(1.0 + 3.0 * k);
    solver.applyHeights(heights);
    const TriMesh original = mesh;
    solver.relax();

    // Replay vertex by vertex: vertex v must be the weighted mean computed on the
    // mesh in which the vertices before v already moved and the others have not.
    TriMesh replay = original;
    SurfaceSolver replaySolver = solverFor(replay);
    replaySolver.classifyVertices();
    std::vector<double> weights;
    bool orderMattered = false;
    for (auto v : replay.vertices()) {
        SCOPED_TRACE(v.idx());
        if (replay.is_boundary(v)) {
            EXPECT_EQ(mesh.point(v), original.point(v));
            continue;
        }
        replaySolver.cotangentWeights(v.idx(), weights);
        P expected(0, 0, 0);
        size_t k = 0;
        for (auto j = replay.vv_iter(v); j.is_valid(); ++j, ++k)
            expected += weights[k] * replay.point(*j);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(mesh.point(v)[c], expected[c]);

        // The same mean on the untouched points tells whether order showed here.
        TriMesh untouched = original;
        SurfaceSolver untouchedSolver = solverFor(untouched);
        untouchedSolver.cotangentWeights(v.idx(), weights);
        P jacobi(0, 0, 0);
        k = 0;
        for (auto j = untouched.vv_iter(v); j.is_valid(); ++j, ++k)
            jacobi += weights[k] * untouched.point(*j);
        orderMattered = orderMattered || (jacobi - expected).norm() > 1e-12;

        replay.point(v) = mesh.point(v);
    }
    EXPECT_TRUE(orderMattered);
}

TEST(SurfaceSolver, BoundaryVerticesKeepTheirPointsAndTheInsideMoves) {
    TriMesh mesh = hexPatch(5, 0.25, 9);
    const std::vector<P> before = pointsOf(mesh);
    SurfaceSolver solver = solverFor(mesh);
    solver.computeHeights();
    const std::vector<P> after = pointsOf(mesh);
    int movedInPlane = 0;
    for (auto v : mesh.vertices()) {
        SCOPED_TRACE(v.idx());
        if (solver.info[v.idx()].type == 1) {
            EXPECT_EQ(after[v.idx()], before[v.idx()]);
        } else {
            EXPECT_GT(after[v.idx()][2], 0.0);
            movedInPlane +=
                after[v.idx()][0] != before[v.idx()][0] || after[v.idx()][1] != before[v.idx()][1];
        }
    }
    EXPECT_GT(movedInPlane, 0);
}

TEST(SurfaceSolver, DegenerateCornerFallsBackToEqualWeights) {
    struct Case {
        const char* name;
        P moveTo;  // new place of the upper crossing (vertex 4), in grid spacings from the centre
    };
    const Case cases[] = {
        {"zero-length side (on the right crossing)", P(0.5, 0, 0)},
        {"straight angle (on the edge to the right crossing)", P(0.25, 0, 0)},
        {"zero angle (beyond the right crossing)", P(0.8, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriMesh mesh = loneVertexMesh(0.5, 0.5, 0.5, 0.5);
        const P centre = mesh.point(VertexHandle(0));
        mesh.point(VertexHandle(4)) = centre + c.moveTo * gridSpacing;
        SurfaceSolver solver = solverFor(mesh);
        solver.classifyVertices();
        std::vector<double> weights;
        solver.cotangentWeights(0, weights);
        ASSERT_EQ(weights.size(), 4u);
        for (double w : weights) EXPECT_EQ(w, 0.25);

        solver.computeHeights();
        for (auto v : mesh.vertices())
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(mesh.point(v)[k])) << v.idx();
    }
}

TEST(SurfaceSolver, MeshWithoutInteriorVerticesIsLeftAlone) {
    TriMesh mesh;
    mesh.add_vertex(P(0, 0, 0));
    mesh.add_vertex(P(1, 0, 0));
    mesh.add_vertex(P(0, 1, 0));
    mesh.add_vertex(P(3, 3, 0));  // on no edge
    addFace(mesh, 0, 1, 2);
    const std::vector<P> before = pointsOf(mesh);
    resetPardisoCallCounts();
    SurfaceSolver solver = solverFor(mesh);
    solver.computeHeights();
    EXPECT_EQ(solver.unknownCount, 0);
    EXPECT_EQ(pointsOf(mesh), before);
    // The order-0 system still goes through the solver's three calls.
    const PardisoCallCounts counts = pardisoCallCounts();
    EXPECT_EQ(counts.factorize, 1);
    EXPECT_EQ(counts.solve, 1);
    EXPECT_EQ(counts.release, 1);
    EXPECT_EQ(counts.held, 0);

    TriMesh empty;
    SurfaceSolver emptySolver = solverFor(empty);
    emptySolver.computeHeights();
    EXPECT_EQ(emptySolver.unknownCount, 0);
}

TEST(SurfaceSolver, FailedSolveKeepsTheStepFlat) {
    // A lone kite beside a closed octahedron: every octahedron vertex is interior and
    // nothing pins its heights, so the system is singular and the solver refuses it.
    // The kite then stays flat: its centre relaxes on the flat kite, where the
    // weighted mean is the centre itself, instead of rising and being pulled sideways.
    TriMesh mesh = loneVertexMesh(0.42, 0.57, 0.46, 0.61);
    const P centre = mesh.point(VertexHandle(0));
    const P corners[6] = {P(1, 0, 0),  P(-1, 0, 0), P(0, 1, 0),
                          P(0, -1, 0), P(0, 0, 1),  P(0, 0, -1)};
    for (const P& p : corners) mesh.add_vertex(p * gridSpacing);
    const int faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                             {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    for (auto& f : faces) addFace(mesh, f[0] + 5, f[1] + 5, f[2] + 5);
    SurfaceSolver solver = solverFor(mesh);
    resetPardisoCallCounts();
    solver.computeHeights();
    EXPECT_EQ(solver.unknownCount, 7);
    ASSERT_EQ(pardisoCallCounts().failed, 2) << "the factorisation and the solve must have failed";
    EXPECT_EQ(mesh.point(VertexHandle(0))[2], 0.0);
    EXPECT_NEAR(mesh.point(VertexHandle(0))[0], centre[0], 1e-15);
    EXPECT_NEAR(mesh.point(VertexHandle(0))[1], centre[1], 1e-15);
    for (auto v : mesh.vertices())
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(mesh.point(v)[k])) << v.idx();
    EXPECT_EQ(pardisoCallCounts().held, 0);
}

// A simulated step of the real pipeline: the particle file, a few steps, then this
// step's flat region mesh rebuilt and shaped.
TEST(SurfaceSolver, RealStepGivesFiniteSurfaceRisingFromItsBoundary) {
    const std::string file = std::string(LIQUID_DATA_DIR) + "/Frame/PBF.txt";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no particle file at " << file;
    PBF pbf(nullptr);
    std::ifstream in(file);
    readParticleState(pbf, in);
    for (int step = 0; step < 4; ++step) pbf.step();

    // The pipeline's own surface, as the step left it.
    MembranceGrid& grid = *pbf.grid;
    ASSERT_GT(grid.surfaceMesh.n_vertices(), 0u);
    for (auto v : grid.surfaceMesh.vertices()) {
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(std::isfinite(grid.surfaceMesh.point(v)[k])) << v.idx();
        if (grid.surfaceMesh.is_boundary(v)) {
            EXPECT_EQ(grid.surfaceMesh.point(v)[2], 0.0) << v.idx();
        }
    }

    // This step's flat mesh, shaped here.
    buildRegionFromParticles(grid, pbf);
    TriMesh mesh = grid.surfaceMesh;
    SurfaceSolver solver(
        &mesh, std::vector<MeshVertexInfo>(mesh.n_vertices(), MeshVertexInfo{0, 0}), grid.spacing);
    solver.classifyVertices();
    ASSERT_GT(solver.unknownCount, 100);

    // The assembled system is solved to a small residual.
    {
        SparseMatrix matrix(solver.unknownCount, solver.unknownCount);
        std::vector<double> rhs;
        solver.assembleSystem(matrix, rhs);
        PardisoSolver direct;
        const int64_t choleskyBefore = pardisoCallCounts().cholesky;
        direct.factorize(matrix);
        ASSERT_EQ(direct.error, 0);
        // The membrane system is symmetric positive definite, so the fast path serves.
        EXPECT_EQ(pardisoCallCounts().cholesky, choleskyBefore + 1);
        std::vector<double> x(solver.unknownCount, 0.0);
        direct.solve(rhs.data(), x.data());
        ASSERT_EQ(direct.error, 0);
        for (int32_t r = 0; r < solver.unknownCount; ++r) {
            double ax = 0.0;
            for (const SparseEntry* e = matrix.rowHeads[r]; e; e = e->next)
                ax += e->value * x[e->column];
            ASSERT_NEAR(ax, rhs[r], 1e-12) << "row " << r;
        }
    }

    const std::vector<P> before = pointsOf(mesh);
    solver.computeHeights();
    double typeTwoSum = 0.0;
    int typeTwo = 0;
    for (auto v : mesh.vertices()) {
        const P& p = mesh.point(v);
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(std::isfinite(p[k])) << v.idx();
        if (solver.info[v.idx()].type == 1) {
            EXPECT_EQ(p, before[v.idx()]) << v.idx();
            EXPECT_EQ(p[2], 0.0) << v.idx();
        } else if (solver.info[v.idx()].type == 2) {
            typeTwoSum += p[2];
            ++typeTwo;
        }
    }
    ASSERT_GT(typeTwo, 0);
    EXPECT_GT(typeTwoSum / typeTwo, 0.0);
}

}  // namespace
