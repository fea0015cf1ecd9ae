/*
 * Tests readParticleState, which reads whitespace-separated numbers from a stream into the
 * particles of a PBF: first x and y of every position, then x and y of every velocity. The cases
 * show that reading stops at the end of the input or at the first token that is not a number, and
 * values not reached keep what they held. Every velocity, whether read or kept, ends up multiplied
 * by 0.6. The helpers mark each particle with distinct values and map the k-th number to the field
 * it fills, so each expected value can be checked one by one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/particle_file.h"
#include "simulation/pbf.h"

namespace {

// The file's k-th number (0-based) in these tests; exact in decimal and binary.
double fileValue(size_t k) { return 0.25 * static_cast<double>(k % 40) - 5.0; }

// Marks every value the reading may change, so that kept values are visible.
void markParticles(PBF& pbf) {
    for (size_t i = 0; i < pbf.particles.size(); ++i) {
        Particle& p = pbf.particles[i];
        p.pos = {100.0 + i, 200.0 + i};
        p.vel = {1.0 + i, 2.0 + i};
        p.prevPos = {-7.0, -7.0};
        p.neighbours = {9999};
    }
}

// Which value the k-th number of the file fills: positions first, then velocities.
double& target(std::vector<Particle>& particles, size_t k) {
    const size_t n = particles.size();
    // With n particles, k below 2n is a position and k from 2n on is a velocity of particle (k mod
    // 2n) / 2, e.g. k = 2n + 3 is particle 1's vel.y.
    Particle& p = particles[(k % (2 * n)) / 2];
    Vec2& v = k < 2 * n ? p.pos : p.vel;
    return k % 2 == 0 ? v.x : v.y;
}

struct Case {
    const char* name;
    long numbers;   // numbers in the file
    long badToken;  // index of a token that is not a number, or -1
    const char* bad;
};

}  // namespace

TEST(ParticleFile, ReadsWhatIsThereAndKeepsTheRest) {
    PBF reference(nullptr);
    const long n4 = static_cast<long>(4 * reference.particles.size());
    const std::vector<Case> cases = {
        {"whole file", n4, -1, ""},
        {"surplus numbers", n4 + 5, -1, ""},
        {"ends inside the positions", 2 * n4 / 4 - 3, -1, ""},
        {"ends inside the velocities", 3 * n4 / 4 + 1, -1, ""},
        {"empty file", 0, -1, ""},
        {"word inside the positions", n4, 17, "abc"},
        {"word inside the velocities", n4, n4 / 2 + 4, "x1"},
        {"out-of-range number", n4, 40, "1e999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PBF pbf(nullptr);
        markParticles(pbf);
        std::vector<Particle> before = pbf.particles;

        std::ostringstream text;
        for (long k = 0; k < c.numbers; ++k) {
            // Spaces, tabs and a newline after every seventh number show that any whitespace
            // separates numbers.
            text << (k == c.badToken ? std::string(c.bad) : std::to_string(fileValue(k)))
                 << (k % 7 == 6 ? "\n" : (k % 2 ? "\t" : " "));
        }
        std::istringstream in(text.str());
        readParticleState(pbf, in);

        // Numbers past the bad token or past the 4n the particles need are never stored; e.g.
        // "ends inside the positions" reads n4 / 2 - 3 numbers and keeps the rest.
        const long readUpTo = c.badToken >= 0 ? c.badToken : std::min(c.numbers, n4);
        for (long k = 0; k < n4; ++k) {
            const bool isVelocity = k >= n4 / 2;
            const double raw = k < readUpTo ? fileValue(k) : target(before, k);
            // Kept velocities are scaled too, so the 0.6 applies whether or not the file reached
            // them.
            const double expected = isVelocity ? raw * 0.6 : raw;
            const double actual = target(pbf.particles, k);
            if (actual != expected) {
                ADD_FAILURE() << "number " << k << ": " << actual << " != " << expected;
                // One mismatch usually shifts every later value, so stopping at the first keeps
                // the report short.
                break;
            }
        }
        for (size_t i = 0; i < pbf.particles.size(); ++i) {
            EXPECT_EQ(pbf.particles[i].prevPos.x, -7.0) << "prevPos is left to the first step";
        }
    }
}

TEST(ParticleFile, VelocitiesOfOneBecomeZeroPointSix) {
    PBF pbf(nullptr);
    const size_t n = pbf.particles.size();
    std::ostringstream text;
    for (size_t k = 0; k < 2 * n; ++k) text << "0.5 ";
    for (size_t k = 0; k < 2 * n; ++k) text << "1 ";
    std::istringstream in(text.str());
    readParticleState(pbf, in);
    for (const Particle& p : pbf.particles) {
        // Exact equality holds because 1.0 * 0.6 rounds to the same double as the literal 0.6.
        EXPECT_EQ(p.vel.x, 0.6);
        EXPECT_EQ(p.vel.y, 0.6);
    }
}

TEST(ParticleFile, SurplusNumbersAreNotConsumed) {
    PBF pbf(nullptr);
    std::ostringstream text;
    for (size_t k = 0; k < 4 * pbf.particles.size(); ++k) text << "0.125 ";
    text << "42 43";
    std::istringstream in(text.str());
    readParticleState(pbf, in);
    // The read must stop after 4n numbers, leaving 42 as the next token.
    double next = 0.0;
    in >> next;
    EXPECT_EQ(next, 42.0);
}

TEST(ParticleFile, MissingFileKeepsTheLatticeAndScalesVelocities) {
    PBF pbf(nullptr);
    markParticles(pbf);
    const std::vector<Particle> before = pbf.particles;
    // A stream that failed to open reads like an empty file.
    std::ifstream missing("no-such-directory/PBF.txt");
    readParticleState(pbf, missing);
    for (size_t i = 0; i < pbf.particles.size(); ++i) {
        SCOPED_TRACE("particle " + std::to_string(i));
        EXPECT_EQ(pbf.particles[i].pos.x, before[i].pos.x);
        EXPECT_EQ(pbf.particles[i].pos.y, before[i].pos.y);
        EXPECT_EQ(pbf.particles[i].vel.x, before[i].vel.x * 0.6);
        EXPECT_EQ(pbf.particles[i].vel.y, before[i].vel.y * 0.6);
        if (HasFailure()) break;
    }
}

TEST(ParticleFile, NeighbourListsAreRebuiltOnceFromTheNewPositions) {
    PBF pbf(nullptr);
    markParticles(pbf);  // stale lists holding 9999
    std::ostringstream text;
    // A small cluster: positions 0.01 apart along x, so neighbours exist.
    for (size_t i = 0; i < pbf.particles.size(); ++i) text << 0.01 * (i % 30) << ' ' << 0.0 << ' ';
    std::istringstream in(text.str());
    readParticleState(pbf, in);

    // Lists after the read must equal a fresh findNeighbours on the read positions, so the stale
    // 9999 entries cannot survive.
    std::vector<std::vector<int32_t>> afterRead;
    for (const Particle& p : pbf.particles) afterRead.push_back(p.neighbours);
    for (Particle& p : pbf.particles) p.neighbours.clear();
    pbf.findNeighbours();
    for (size_t i = 0; i < pbf.particles.size(); ++i) {
        SCOPED_TRACE("particle " + std::to_string(i));
        EXPECT_EQ(afterRead[i], pbf.particles[i].neighbours);
        if (HasFailure()) break;
    }
}
