// A long run of the whole scene as the window runs it: every step uploads the
// surface, every few steps a frame is drawn, and random left drags push the liquid
// while random right drags turn the scene. The computation-only soak never reaches
// the buffers and the draws; this one does. Its evidence comes from GL and from the
// program, not from its own loop: after every step GL reports no error and the
// buffers keep the size they were created with; every frame hands GL the disc, the
// surface as uploaded, the contour lines and the sky, and passes samples; the
// scene's own frame counter counts every frame; at steps spread over the run the
// buffers hold the mesh just uploaded and the frame read back shows the scene; and
// resident memory, read for real, does not creep.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scene/gl_image.h"
#include "shell/frame_loop.h"
#include "shell/mat4.h"
#include "shell/mouse.h"
#include "shell/scene_globals.h"
#include "shell/timer.h"
#include "shell/view.h"
#include "simulation/pbf.h"
#include "surface/membrance_grid.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/gl_test_support.h"

namespace {

constexpr int kWindow = 512;
constexpr GLuint kSkyTriangles = 12;  // the sky box's cube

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

// Lines a closed contour of that many points draws.
size_t loopSegments(size_t points) { return points >= 2 ? points : 0; }

// What one display hands GL and lets through, counted by GL itself.
struct FrameCounts {
    GLuint primitives = 0;
    GLuint samples = 0;
};

// Both queries stay open around the whole display, swap included, so everything
// the frame draws is counted.
FrameCounts countedDisplay(const GLuint queries[2]) {
    glBeginQuery(GL_PRIMITIVES_GENERATED, queries[0]);
    glBeginQuery(GL_SAMPLES_PASSED, queries[1]);
    display();
    glEndQuery(GL_SAMPLES_PASSED);
    glEndQuery(GL_PRIMITIVES_GENERATED);
    FrameCounts counts;
    glGetQueryObjectuiv(queries[0], GL_QUERY_RESULT, &counts.primitives);
    glGetQueryObjectuiv(queries[1], GL_QUERY_RESULT, &counts.samples);
    return counts;
}

// Sum of the RGB bytes of pixel (x, y), y counted from the bottom row.
int brightness(const std::vector<uint8_t>& rgba, int x, int y) {
    const uint8_t* p = rgba.data() + (size_t(y) * kWindow + size_t(x)) * 4;
    return p[0] + p[1] + p[2];
}

// Mean RGB byte of the window's middle square.
double middleBrightness(const std::vector<uint8_t>& rgba) {
    constexpr int from = kWindow / 4, to = 3 * kWindow / 4;
    double sum = 0.0;
    for (int y = from; y < to; ++y)
        for (int x = from; x < to; ++x) sum += brightness(rgba, x, y);
    return sum / (double(to - from) * (to - from) * 3.0);
}

// The pixel the surface's centre of mass lands on, as the surface's vertex program
// places it (turned by sceneRotation, then projected by pmvMatrix); false if it falls
// outside the window.
bool liquidPixel(const TriMesh& mesh, int& x, int& y) {
    OpenMesh::Vec3d centre(0.0, 0.0, 0.0);
    for (TriMesh::VertexHandle v : mesh.vertices()) centre += mesh.point(v);
    centre /= double(std::max<size_t>(mesh.n_vertices(), 1));
    const Mat4 m = multiply(pmvMatrix, sceneRotation);
    float clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = m.at(r, 0) * float(centre[0]) + m.at(r, 1) * float(centre[1]) +
                  m.at(r, 2) * float(centre[2]) + m.at(r, 3);
    if (!(clip[3] > 0.0f)) return false;
    x = int((clip[0] / clip[3] + 1.0f) * 0.5f * kWindow);
    y = int((clip[1] / clip[3] + 1.0f) * 0.5f * kWindow);
    return x >= 0 && x < kWindow && y >= 0 && y < kWindow;
}

TEST(DrawSoak, ThreeThousandStepsDrawnWithRandomPushesAndTurnsStayErrorFreeInsideAndFlat) {
    const int steps = 3000;
    const int drawEvery = 3;
    // Steps whose upload is read back and whose frame is read back: spread over the
    // run, every one a drawn step, the first before the memory baseline so that the
    // read-backs' own allocations are part of it.
    const int checkEvery = 150;
    ensureGlContext();
    enterDataCopy();
    reshape(kWindow, kWindow);
    stubRedisplay();
    // The start-up lines are not what this run is about.
    testing::internal::CaptureStdout();
    init();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    MembranceGrid& grid = *scenePbf->grid;

    // The scene's frame counter as display uses it, on a clock that stands still:
    // every frame display counts stays in its first one-second window, so none is
    // printed and the count is all of them.
    std::ostringstream fpsLines;
    sceneTimer = std::make_shared<Me::Timer>([] { return uint32_t(0); }, fpsLines);
    // However the run ends, the scene's counter does not outlive the stream it prints to.
    struct TimerRestore {
        ~TimerRestore() { sceneTimer = std::make_shared<Me::Timer>(); }
    } timerRestore;

    // The buffers as created: they must never be reallocated, and every upload must
    // fit them. The index array holds n*n*6 indices, two triangles per grid cell.
    const GLint vertexBytes = bufferSize(GL_ARRAY_BUFFER, grid.surfaceVbo);
    const GLint elementBytes = bufferSize(GL_ELEMENT_ARRAY_BUFFER, grid.surfaceEbo);
    const uintptr_t normalsAt = normalsOffset(grid);
    const size_t n = size_t(grid.gridSize);
    ASSERT_EQ(normalsAt, n * n * 24);
    const size_t vertexCapacity = normalsAt / 24;
    const size_t indexCapacity = std::min(n * n * 6, size_t(elementBytes) / 4);

    // Besides the surface, every frame draws the disc's triangles and the sky box's.
    const GLuint discTriangles = GLuint(sceneImage->indexCount / 3);
    ASSERT_GT(discTriangles, 0u);
    GLuint queries[2] = {0, 0};
    glGenQueries(2, queries);
    // A window-sized target that a display draws into while it is bound, so that what it
    // drew can be read back after its swap.
    const Framebuffer target(kWindow, kWindow);
    ASSERT_TRUE(target.complete());

    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> place(120, 392), move(-30, 30), every(2, 8), button(0, 2);
    int nextDrag = every(random);
    long residentAtFirstTenth = 0;
    size_t largestVertexCount = 0;
    GLuint largestSurfaceDrawn = 0;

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

        const TriMesh& mesh = grid.surfaceMesh;
        const size_t vertices = mesh.n_vertices();
        const size_t indices = 3 * mesh.n_faces();
        largestVertexCount = std::max(largestVertexCount, vertices);
        ASSERT_LE(vertices, vertexCapacity) << "step " << step;
        ASSERT_LE(indices, indexCapacity) << "step " << step;

        const bool check = step % checkEvery == 0;
        if (check) {
            // What reached the buffers is the mesh of this step: its triangles in the
            // upload's order at the front of the element buffer, its positions at the
            // front of the vertex buffer and its normals where the vertex array reads them.
            SCOPED_TRACE("upload read back at step " + std::to_string(step));
            ASSERT_EQ(glInteger(GL_VERTEX_ARRAY_BINDING), 0)
                << "the element buffer is read through no vertex array";
            const std::vector<uint32_t> expected = uploadOrderIndices(mesh);
            const std::vector<uint32_t> elements =
                ::readBuffer<uint32_t>(GL_ELEMENT_ARRAY_BUFFER, grid.surfaceEbo);
            ASSERT_GE(elements.size(), expected.size());
            ASSERT_GT(expected.size(), 0u);
            const size_t firstWrong =
                size_t(std::mismatch(expected.begin(), expected.end(), elements.begin()).first -
                       expected.begin());
            EXPECT_EQ(firstWrong, expected.size())
                << "index " << firstWrong << " of " << expected.size() << " is not the mesh's";

            ASSERT_TRUE(mesh.has_vertex_normals());
            const std::vector<uint8_t> vertexBuffer =
                readBufferBytes(GL_ARRAY_BUFFER, grid.surfaceVbo);
            EXPECT_TRUE(holdsAt(vertexBuffer, 0, mesh.points(), vertices)) << "positions";
            EXPECT_TRUE(holdsAt(vertexBuffer, normalsAt, mesh.vertex_normals(), vertices))
                << "normals";
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }

        if (step % drawEvery == 0) {
            // The triangles and lines GL was handed: the disc, the surface with one
            // triangle per face the upload sent, each contour line as a closed loop,
            // and the sky.
            size_t contourSegments = 0;
            for (const Contour& contour : grid.previousContours)
                contourSegments += loopSegments(contour.size());
            const GLuint surfaceTriangles = GLuint(mesh.n_faces());
            FrameCounts counts;
            if (check) {
                // This frame is drawn where it can be read back: the disc covers the
                // middle of the window and the liquid lies on it, in front of the sky.
                SCOPED_TRACE("frame read back at step " + std::to_string(step));
                target.bind();
                counts = countedDisplay(queries);
                const std::vector<uint8_t> frame = target.readRgba();
                Framebuffer::unbindAll();
                EXPECT_GT(brightness(frame, kWindow / 2, kWindow / 2), 0) << "the disc's middle";
                int x = 0, y = 0;
                if (liquidPixel(mesh, x, y))
                    EXPECT_GT(brightness(frame, x, y), 0) << "the liquid at " << x << ", " << y;
                else
                    ADD_FAILURE() << "the liquid's centre lies outside the window";
                EXPECT_GT(middleBrightness(frame), 20.0);
            } else {
                counts = countedDisplay(queries);
            }
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "frame after step " << step;
            ASSERT_EQ(counts.primitives,
                      discTriangles + surfaceTriangles + GLuint(contourSegments) + kSkyTriangles)
                << "frame after step " << step << " (the surface has " << surfaceTriangles
                << " faces)";
            ASSERT_GT(counts.samples, 0u) << "frame after step " << step;
            largestSurfaceDrawn = std::max(largestSurfaceDrawn, surfaceTriangles);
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
    glDeleteQueries(2, queries);

    // The run did what it is for: a surface was uploaded and drawn, and every frame
    // asked for was drawn and counted by the scene's own counter.
    EXPECT_GT(largestVertexCount, 100u);
    EXPECT_GT(largestSurfaceDrawn, 100u);
    EXPECT_EQ(sceneTimer->frameCount, uint32_t(steps / drawEvery));
    EXPECT_EQ(fpsLines.str(), "");
    ASSERT_GT(residentAtFirstTenth, 0);
    ASSERT_GT(residentAtEnd, 0);
    EXPECT_LE(residentAtEnd, residentAtFirstTenth * 105 / 100)
        << "resident memory grew from " << residentAtFirstTenth << " kB to " << residentAtEnd
        << " kB";
}

}  // namespace
