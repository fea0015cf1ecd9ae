#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "shell/particle_file.h"
#include "simulation/pbf.h"
#include "surface/membrance_grid.h"
#include "tests/support/test_support.h"

namespace {

constexpr double h = 0.12;

Particle particleAt(double x, double y, std::vector<int32_t> neighbours = {}) {
    Particle p;
    p.pos = p.prevPos = {x, y};
    p.restDensity = 5.0;
    p.neighbours = std::move(neighbours);
    return p;
}

double distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Checks the invariants every neighbour search must leave behind, and that the
// lists hold exactly the pairs closer than three kernel radii.
void expectNeighbourInvariants(const PBF& pbf) {
    const auto& ps = pbf.particles;
    const int32_t count = int32_t(ps.size());
    for (int32_t i = 0; i < count; ++i) {
        const std::vector<int32_t>& list = ps[i].neighbours;
        std::vector<int32_t> expected;
        for (int32_t j = 0; j < count; ++j)
            if (j != i && distance(ps[i].pos, ps[j].pos) < pbf.kernelRadius * 3)
                expected.push_back(j);
        // Equal to the sorted set of close particles: ascending, no duplicates,
        // no self, and symmetric because "close" is.
        ASSERT_EQ(list, expected) << "particle " << i;
    }
}

// A PBF reduced to a hand-made particle set; its grid stays computation-only.
PBF& withParticles(PBF& pbf, std::vector<Particle> particles) {
    pbf.particles = std::move(particles);
    return pbf;
}

}  // namespace

TEST(PBF, ConstructionLaysLatticeAndPrintsCount) {
    testing::internal::CaptureStdout();
    PBF pbf(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "#Particles:676\n");

    ASSERT_EQ(pbf.particles.size(), 676u);
    EXPECT_EQ(pbf.kernelRadius, 0.12);
    EXPECT_EQ(pbf.timeStep, 0.005);
    ASSERT_NE(pbf.grid, nullptr);

    struct Row {
        int index;
        double x, y;
    };
    for (const Row& row :
         {Row{0, -0.5, -0.5}, Row{1, -0.46, -0.5}, Row{26, -0.5, -0.46}, Row{675, 0.5, 0.5}}) {
        SCOPED_TRACE(row.index);
        const Particle& p = pbf.particles[row.index];
        EXPECT_NEAR(p.pos.x, row.x, 1e-15);
        EXPECT_NEAR(p.pos.y, row.y, 1e-15);
        EXPECT_EQ(p.prevPos.x, p.pos.x);
        EXPECT_EQ(p.prevPos.y, p.pos.y);
    }
    for (const Particle& p : pbf.particles) {
        EXPECT_EQ(p.restDensity, 5.0);
        EXPECT_EQ(p.vel.x, 0.0);
        EXPECT_EQ(p.vel.y, 0.0);
    }
    expectNeighbourInvariants(pbf);
}

TEST(PBF, NeighbourListsStayExactAndInsideWallAcrossSteps) {
    const std::unique_ptr<PBF> owned = makeQuietPbf();
    PBF& pbf = *owned;
    // A swirl strong enough to reach the wall, so lists change and the wall acts.
    for (Particle& p : pbf.particles) p.vel = {-p.pos.y * 6.0 + 1.5, p.pos.x * 6.0};
    for (int s = 0; s < 12; ++s) {
        SCOPED_TRACE(s);
        pbf.step();
        expectNeighbourInvariants(pbf);
        for (const Particle& p : pbf.particles) {
            ASSERT_TRUE(std::isfinite(p.pos.x) && std::isfinite(p.pos.y));
            ASSERT_LE(std::hypot(p.pos.x, p.pos.y), 0.8 + 1e-12);
        }
    }
}

TEST(PBF, PairsExactlyThreeKernelRadiiApartAreNotNeighbours) {
    const std::unique_ptr<PBF> owned = makeQuietPbf();
    PBF& pbf = *owned;
    const double limit = pbf.kernelRadius * 3;
    struct Row {
        double gap;
        bool neighbours;
    };
    for (const Row& row : {Row{limit, false}, Row{std::nextafter(limit, 0.0), true}}) {
        SCOPED_TRACE(row.gap);
        withParticles(pbf, {particleAt(0.0, 0.0), particleAt(row.gap, 0.0)});
        pbf.findNeighbours();
        EXPECT_EQ(pbf.particles[0].neighbours,
                  row.neighbours ? std::vector<int32_t>{1} : std::vector<int32_t>{});
        EXPECT_EQ(pbf.particles[1].neighbours,
                  row.neighbours ? std::vector<int32_t>{0} : std::vector<int32_t>{});
    }
}

TEST(PBF, WallPutsParticlesBeyondOnTheCircleAndSetsDampedVelocity) {
    const std::unique_ptr<PBF> owned = makeQuietPbf();
    PBF& pbf = *owned;
    const double inf = std::numeric_limits<double>::infinity();
    // Expected velocities: (end - start) / 0.005 * 0.995 = (end - start) * 199.
    struct Row {
        const char* name;
        Vec2 start, vel, end, endVel;
    };
    const Row rows[] = {
        {"predicted to (0.9, 0)", {0.7, 0.0}, {40.0, 0.0}, {0.8, 0.0}, {0.1 * 199, 0.0}},
        {"predicted past the wall on a diagonal",
         {0.5, 0.5},
         {20.0, 20.0},
         {0.8 / std::sqrt(2.0), 0.8 / std::sqrt(2.0)},
         {(0.8 / std::sqrt(2.0) - 0.5) * 199, (0.8 / std::sqrt(2.0) - 0.5) * 199}},
        {"resting exactly on the wall", {0.8, 0.0}, {0.0, 0.0}, {0.8, 0.0}, {0.0, 0.0}},
        {"resting exactly on the wall below", {0.0, -0.8}, {0.0, 0.0}, {0.0, -0.8}, {0.0, 0.0}},
        {"alone and at rest inside", {0.3, 0.2}, {0.0, 0.0}, {0.3, 0.2}, {0.0, 0.0}},
        // Predicted to about (3e197, 4e197), whose squared length overflows: the
        // direction 3:4:5 puts it at (0.48, 0.64), and the velocity only counts the
        // way from the start to the wall.
        {"predicted so far out that the length overflows",
         {0.3, 0.4},
         {6e199, 8e199},
         {0.48, 0.64},
         {0.18 * 199, 0.24 * 199}},
        {"overflowing towards the lower left",
         {0.0, 0.0},
         {-8e199, -6e199},
         {-0.64, -0.48},
         {-0.64 * 199, -0.48 * 199}},
        // Predicted to (inf, 0.4): the direction is +x.
        {"predicted infinitely far along x",
         {0.3, 0.4},
         {inf, 0.0},
         {0.8, 0.0},
         {0.5 * 199, -0.4 * 199}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Particle p = particleAt(row.start.x, row.start.y);
        p.vel = row.vel;
        withParticles(pbf, {p});
        pbf.step();
        const Particle& after = pbf.particles[0];
        EXPECT_NEAR(after.pos.x, row.end.x, 1e-12);
        EXPECT_NEAR(after.pos.y, row.end.y, 1e-12);
        EXPECT_LE(std::hypot(after.pos.x, after.pos.y), 0.8 + 1e-15);
        EXPECT_NEAR(after.vel.x, row.endVel.x, 1e-9);
        EXPECT_NEAR(after.vel.y, row.endVel.y, 1e-9);
        EXPECT_EQ(after.vel.x, (after.pos.x - row.start.x) / 0.005 * 0.995);
        EXPECT_EQ(after.vel.y, (after.pos.y - row.start.y) / 0.005 * 0.995);
        if (row.vel.x == 0.0 && row.vel.y == 0.0) {
            // Not moved at all, not even by rounding.
            EXPECT_EQ(after.pos.x, row.start.x);
            EXPECT_EQ(after.pos.y, row.start.y);
            EXPECT_EQ(after.vel.x, 0.0);
            EXPECT_EQ(after.vel.y, 0.0);
        }
    }
}

// Particle 0 at the origin pulls its k neighbours, all at (0.06, 0): r = 0.06 and
// q = 1 - 0.06 / 0.12 = 1/2 exactly, each gradient 2 / h * q = 25/3 long, density k/4,
// nearDensity k/8, denominator (k*k + k) * 625/9 + 1e-8. A pull of pair length L needs
// lambda = (2 L + nearDensity * 0.027^2 / 4) * 3/25, so the rest densities below are
// k/4 + lambda * ((k*k + k) * 625/9 + 1e-8), worked out in double apart from the code.
TEST(PBF, LongPairAndOwnDisplacementsAreCutToHalfTheKernelRadius) {
    const std::unique_ptr<PBF> owned = makeQuietPbf();
    PBF& pbf = *owned;
    const double r = 0.06;
    struct Row {
        const char* name;
        int neighbourCount;
        double restDensity;
        double expectedPair;
        double expectedOwn;
    };
    const Row rows[] = {
        {"short pair, L = 0.03", 1, 1.2503796875720272, 0.03, 0.03},
        {"pair just under the kernel radius, L = h - 1e-9", 1, 4.250379654454694, h - 1e-9,
         h - 1e-9},
        // The formula gives 4.250379687788027, where the pass's rounding leaves |D| one
        // unit below 0.12; one unit more in the rest density makes |D| (and the
        // particle's own |A|) exactly 0.12, which is applied uncut.
        {"pair of exactly the kernel radius", 1, 4.250379687788028, h, h},
        {"pair just over the kernel radius, L = h + 1e-9", 1, 4.2503797211213605, h / 2, h / 2},
        {"pair far over the kernel radius, L = 0.5", 1, 16.917046355366693, h / 2, h / 2},
        // Two uncut pair moves of 0.1 add up to an own move of 0.2: that one is cut.
        {"own move summed over two neighbours, L = 0.1", 2, 10.502278125240057, 0.1, h / 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<int32_t> list;
        std::vector<Particle> ps{particleAt(0.0, 0.0)};
        for (int k = 1; k <= row.neighbourCount; ++k) {
            list.push_back(k);
            ps.push_back(particleAt(r, 0.0));  // lists of the neighbours stay empty
        }
        ps[0].neighbours = list;
        ps[0].restDensity = row.restDensity;
        withParticles(pbf, ps);
        pbf.projectDensity();
        EXPECT_EQ(pbf.particles[0].density, 0.25 * row.neighbourCount);
        EXPECT_EQ(pbf.particles[0].nearDensity, 0.125 * row.neighbourCount);
        for (int k = 1; k <= row.neighbourCount; ++k) {
            // lambda > 0 pulls the neighbour towards the particle, along -x.
            EXPECT_NEAR(pbf.particles[k].pos.x, r - row.expectedPair, 1e-12);
            EXPECT_EQ(pbf.particles[k].pos.y, 0.0);
        }
        EXPECT_NEAR(pbf.particles[0].pos.x, row.expectedOwn, 1e-12);
        EXPECT_EQ(pbf.particles[0].pos.y, 0.0);
    }
}

// Three particles on the x axis, rest density 5, each listing only the next one:
// 0 at 0 lists 1 at 0.06; 1 lists 2 at -0.1, 0.16 away and so beyond the kernel.
// Turn of 0: q = 1/2, lambda = 4.75 / (1250/9 + 1e-8) = 0.0342, pair length
// (0.0342 * 25/3 - 0.125 * 0.027^2 / 4) / 2 = 0.1425 > h, cut to 0.06: 1 is pulled to
// 0 and 0 moves to 0.06. Turn of 1, from where 0's turn left it: 2 is now 0.1 away,
// q = 1/6, lambda = (5 - 1/36) / (2 * (25/9)^2 + 1e-8) = 0.322, pair length 0.447,
// cut to 0.06: 2 is pulled to -0.04 and 1 moves to -0.06. Had the moves waited for
// the end of the pass, 1 would have found 2 out of reach: 1 would end at 0, 2 at -0.1.
TEST(PBF, ProjectionMovesInPlaceSoLaterTurnsSeeEarlierMoves) {
    const std::unique_ptr<PBF> owned = makeQuietPbf();
    PBF& pbf = *owned;
    withParticles(pbf,
                  {particleAt(0.0, 0.0, {1}), particleAt(0.06, 0.0, {2}), particleAt(-0.1, 0.0)});
    pbf.projectDensity();
    const double expected[3] = {0.06, -0.06, -0.04};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(pbf.particles[i].pos.x, expected[i], 1e-12);
        EXPECT_EQ(pbf.particles[i].pos.y, 0.0);
    }
    // 1's own sums were taken at its moved place: one neighbour at 0.1, q = 1/6.
    EXPECT_NEAR(pbf.particles[1].density, 1.0 / 36, 1e-12);
    EXPECT_NEAR(pbf.particles[1].nearDensity, 1.0 / 216, 1e-12);
}

// Bit for bit: the figures come from a separate double-precision evaluation of the
// pass, written out from its description and not from this code, with each formula
// in its documented order: lambda's denominator G.x^2 + G.y^2 + 1e-8 + S, the near
// term nearDensity * 0.027 * 0.027 * q * q, and a long move cut as D / |D| * h / 2.
// All three particles are within the kernel of each other and several moves are cut.
// Adding the denominator's terms in another order, writing 0.027^2 as 0.000729, or
// cutting as D * (h / 2 / |D|) each change some of the last bits.
TEST(PBF, ProjectionKeepsTheOrderOfItsArithmetic) {
    const std::unique_ptr<PBF> owned = makeQuietPbf();
    PBF& pbf = *owned;
    withParticles(pbf, {particleAt(0.0, 0.0, {1, 2}), particleAt(-0.039, -0.007, {0, 2}),
                        particleAt(0.051, -0.02, {0, 1})});
    pbf.projectDensity();
    const Vec2 expected[3] = {{0.03779315139003488, 0.026942690061257546},
                              {0.023035493190981488, 0.002450237557117131},
                              {0.012661340396952766, -0.0345147003801084}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pbf.particles[i].pos.x, expected[i].x);
        EXPECT_EQ(pbf.particles[i].pos.y, expected[i].y);
    }
}

// Predicted to (0.7, 0.5), length sqrt(0.74): the wall divides by sqrt(0.74) * 1.25,
// giving (0.650986776965388, 0.46499055497527714) in double, where multiplying by
// 0.8 / r, or dividing by r and then multiplying by 0.8, gives y = 0.4649905549752772.
// The velocity (pos - (0.3, 0.2)) / 0.005 * 0.995, evaluated in that order, is
// (69.84636861611222, 52.73312044008015).
TEST(PBF, WallDividesByTheLengthTimesOneAndAQuarter) {
    const std::unique_ptr<PBF> owned = makeQuietPbf();
    PBF& pbf = *owned;
    Particle p = particleAt(0.3, 0.2);
    p.vel = {80.0, 60.0};
    withParticles(pbf, {p});
    pbf.step();
    const Particle& after = pbf.particles[0];
    EXPECT_EQ(after.pos.x, 0.650986776965388);
    EXPECT_EQ(after.pos.y, 0.46499055497527714);
    EXPECT_EQ(after.vel.x, 69.84636861611222);
    EXPECT_EQ(after.vel.y, 52.73312044008015);
}

TEST(PBF, NeighboursOutsideTheKernelWindowAddNothing) {
    const std::unique_ptr<PBF> owned = makeQuietPbf();
    PBF& pbf = *owned;
    struct Row {
        const char* name;
        double gap;
        std::vector<int32_t> list0;
    };
    const Row rows[] = {
        {"no neighbour at all", 0.05, {}},           {"same position", 0.0, {1}},
        {"exactly 1e-8 apart", 1e-8, {1}},           {"closer than 1e-8", 5e-9, {1}},
        {"exactly the kernel radius apart", h, {1}}, {"beyond the kernel radius", 0.2, {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<int32_t> list1;
        if (!row.list0.empty()) list1 = {0};
        // From the origin the computed distance is exactly the gap.
        withParticles(pbf, {particleAt(0.0, 0.0, row.list0), particleAt(row.gap, 0.0, list1)});
        pbf.particles[0].density = pbf.particles[0].nearDensity = 7.0;  // stale values are reset
        pbf.projectDensity();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const Particle& p = pbf.particles[i];
            EXPECT_EQ(p.density, 0.0);
            EXPECT_EQ(p.nearDensity, 0.0);
            EXPECT_EQ(p.pos.x, p.prevPos.x);
            EXPECT_EQ(p.pos.y, p.prevPos.y);
        }
    }
}

TEST(PBF, ShippedParticleStateMovesAndStaysInsideTheWall) {
    const std::unique_ptr<PBF> owned = makeQuietPbf();
    PBF& pbf = *owned;
    std::ifstream in(std::string(LIQUID_DATA_DIR) + "/Frame/PBF.txt");
    ASSERT_TRUE(in.is_open());
    readParticleState(pbf, in);
    const std::vector<Particle> start = pbf.particles;
    for (const Particle& p : start) ASSERT_LT(std::hypot(p.pos.x, p.pos.y), 0.8);

    for (int s = 0; s < 100; ++s) {
        pbf.step();
        for (const Particle& p : pbf.particles) {
            ASSERT_TRUE(std::isfinite(p.pos.x) && std::isfinite(p.pos.y)) << "step " << s;
            ASSERT_LE(std::hypot(p.pos.x, p.pos.y), 0.8 + 1e-12) << "step " << s;
            // No explosion: far below one kernel radius per step.
            ASSERT_LT(std::hypot(p.vel.x, p.vel.y) * pbf.timeStep, 0.05) << "step " << s;
        }
    }
    double meanTravel = 0.0;
    for (size_t i = 0; i < start.size(); ++i)
        meanTravel += distance(pbf.particles[i].pos, start[i].pos) / double(start.size());
    EXPECT_GT(meanTravel, 0.2) << "the liquid should visibly move within 100 steps";
    // Still one pool near its rest density, not a spray.
    double meanDensity = 0.0;
    for (const Particle& p : pbf.particles) meanDensity += p.density / double(start.size());
    EXPECT_GT(meanDensity, 4.0);
    EXPECT_EQ(pbf.grid->contours.size(), 1u);
    expectNeighbourInvariants(pbf);
}
