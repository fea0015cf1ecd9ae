// A long run from the demo's initial state with scripted left-button pushes, checked
// after every step: the liquid stays in its wall, nothing turns non-finite, the mesh
// fits its buffers, and memory does not creep.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "shell/mouse.h"
#include "shell/particle_file.h"
#include "shell/scene_globals.h"
#include "shell/view.h"
#include "simulation/pbf.h"
#include "surface/membrance_grid.h"
#include "tests/support/gl_test_support.h"

namespace {

TEST(Soak, TwentyThousandStepsWithRandomPushesStayInsideFiniteAndFlat) {
    const int steps = 20000;
    scenePbf = std::make_shared<PBF>(nullptr);
    PBF& pbf = *scenePbf;
    {
        std::ifstream in(LIQUID_DATA_DIR "/Frame/PBF.txt");
        ASSERT_TRUE(in) << "the demo's particle file is missing";
        readParticleState(pbf, in);
    }
    windowWidth = windowHeight = 512;
    stubRedisplay();

    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> place(156, 356), push(-25, 25), every(2, 6);
    int nextPush = every(random);
    long residentAfter1000 = 0;
    const size_t n = pbf.grid->gridSize;

    for (int step = 1; step <= steps; ++step) {
        if (step == nextPush) {
            // A left drag step, as the window library delivers it: press, then motion.
            const int x = place(random), y = place(random);
            mouse(0, 0, x, y);
            motion(x + push(random), y + push(random));
            mouse(0, 1, x, y);
            nextPush = step + every(random);
        }
        pbf.step();

        for (const Particle& p : pbf.particles) {
            ASSERT_TRUE(std::isfinite(p.pos.x) && std::isfinite(p.pos.y)) << "step " << step;
            ASSERT_TRUE(std::isfinite(p.vel.x) && std::isfinite(p.vel.y)) << "step " << step;
            ASSERT_LE(std::hypot(p.pos.x, p.pos.y), 0.8 + 1e-12) << "step " << step;
        }
        const TriMesh& mesh = pbf.grid->surfaceMesh;
        for (const auto& v : mesh.vertices()) {
            const auto& point = mesh.point(v);
            ASSERT_TRUE(std::isfinite(point[0]) && std::isfinite(point[1]) &&
                        std::isfinite(point[2]))
                << "step " << step;
        }
        ASSERT_LE(mesh.n_vertices(), n * n) << "step " << step;
        ASSERT_LE(mesh.n_faces(), 2 * n * n) << "step " << step;
        if (step == 1000) residentAfter1000 = residentKilobytes();
    }
    const long residentAtEnd = residentKilobytes();
    EXPECT_LE(residentAtEnd, residentAfter1000 * 105 / 100)
        << "resident memory grew from " << residentAfter1000 << " kB to " << residentAtEnd << " kB";
    scenePbf.reset();
}

}  // namespace
