// A long run of the whole scene as the window runs it: every step uploads the
// surface, every few steps a frame is drawn, and random left drags push the liquid
// while random right drags turn the scene. The computation-only soak never reaches
// the buffers and the draws; this one does, and checks after every step that GL
// reports no error, the surface still fits the buffers as they were created, and
// memory does not creep.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "shell/frame_loop.h"
#include "shell/mouse.h"
#include "shell/scene_globals.h"
#include "shell/view.h"
#include "simulation/pbf.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/gl_test_support.h"

namespace {

void noRedisplay() {}

// Where the normals start in the vertex buffer, as the vertex array records it: the
// positions of at most that many bytes / 24 vertices fit in front of them.
uintptr_t normalsOffset(const MembranceGrid& grid) {
    void* pointer = nullptr;
    glBindVertexArray(grid.surfaceVao);
    glGetVertexAttribPointerv(grid.surfaceShader.normalLocation, GL_VERTEX_ATTRIB_ARRAY_POINTER,
                              &pointer);
    glBindVertexArray(0);
    return reinterpret_cast<uintptr_t>(pointer);
}

TEST(DrawSoak, ThreeThousandStepsDrawnWithRandomPushesAndTurnsStayErrorFreeInsideAndFlat) {
    const int steps = 3000;
    const int drawEvery = 3;
    ensureGlContext();
    enterDataCopy();
    reshape(512, 512);
    requestRedisplay = noRedisplay;
    // The start-up lines are not what this run is about. The frame-rate lines are
    // left to show: a capture still open when an assertion fails would swallow its report.
    testing::internal::CaptureStdout();
    init();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    MembranceGrid& grid = *scenePbf->grid;

    // The buffers as created: they must never be reallocated, and every upload must
    // fit them. The index array holds n*n*6 indices, two triangles per grid cell.
    const GLint vertexBytes = bufferSize(GL_ARRAY_BUFFER, grid.surfaceVbo);
    const GLint elementBytes = bufferSize(GL_ELEMENT_ARRAY_BUFFER, grid.surfaceEbo);
    const uintptr_t normalsAt = normalsOffset(grid);
    const size_t n = size_t(grid.gridSize);
    ASSERT_EQ(normalsAt, n * n * 24);
    const size_t vertexCapacity = normalsAt / 24;
    const size_t indexCapacity = std::min(n * n * 6, size_t(elementBytes) / 4);

    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> place(120, 392), move(-30, 30), every(2, 8), button(0, 2);
    int nextDrag = every(random);
    long residentAtFirstTenth = 0;
    size_t largestVertexCount = 0;
    int frames = 0;

    for (int step = 1; step <= steps; ++step) {
        if (step == nextDrag) {
            // A drag step as the window library delivers it: press, motion, release.
            // Left pushes twice as often as right turns.
            const int b = button(random) == 2 ? 2 : 0;
            const int x = place(random), y = place(random);
            mouse(b, 0, x, y);
            motion(x + move(random), y + move(random));
            mouse(b, 1, x, y);
            nextDrag = step + every(random);
        }
        idle();
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "upload of step " << step;

        const size_t vertices = grid.surfaceMesh.n_vertices();
        const size_t indices = 3 * grid.surfaceMesh.n_faces();
        largestVertexCount = std::max(largestVertexCount, vertices);
        ASSERT_LE(vertices, vertexCapacity) << "step " << step;
        ASSERT_LE(indices, indexCapacity) << "step " << step;

        if (step % drawEvery == 0) {
            display();
            ++frames;
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "frame after step " << step;
            ASSERT_EQ(bufferSize(GL_ARRAY_BUFFER, grid.surfaceVbo), vertexBytes) << step;
            ASSERT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, grid.surfaceEbo), elementBytes) << step;
            ASSERT_EQ(normalsOffset(grid), normalsAt) << step;
        }
        if (step == steps / 10) {
            glFinish();
            residentAtFirstTenth = residentKilobytes();
        }
    }
    glFinish();
    const long residentAtEnd = residentKilobytes();

    // The run did what it is for: a surface was uploaded and frames were drawn.
    EXPECT_GT(largestVertexCount, 100u);
    EXPECT_EQ(frames, steps / drawEvery);
    EXPECT_LE(residentAtEnd, residentAtFirstTenth * 105 / 100)
        << "resident memory grew from " << residentAtFirstTenth << " kB to " << residentAtEnd
        << " kB";
}

}  // namespace
