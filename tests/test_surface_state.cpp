#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "shell/mat4.h"
#include "surface/surface_state.h"
#include "tests/support/fresh_process.h"
#include "tests/support/test_support.h"

namespace {

// What the surface's process-wide state holds before any update or frame.
void expectAsInAFreshProcess() {
    EXPECT_TRUE(surfaceState::firstUpdate);
    const AverageHistory& history = surfaceState::averageHistory();
    EXPECT_EQ(history.averageStepCount, 0);
    EXPECT_TRUE(history.pastVertices.empty());
    EXPECT_TRUE(history.currentVertices.empty());
    EXPECT_TRUE(history.delayedVertices.empty());
    EXPECT_TRUE(history.delayedInside.empty());
    EXPECT_EQ(history.delayedMesh.n_vertices(), 0u);
    EXPECT_EQ(history.delayedMesh.n_faces(), 0u);
    EXPECT_TRUE(history.pastInfo.empty());
    EXPECT_TRUE(history.currentInfo.empty());
    EXPECT_TRUE(history.delayedInfo.empty());
    EXPECT_TRUE(surfaceState::surfaceIndices().empty());
    EXPECT_FALSE(surfaceState::frozenRotation.taken);
}

}  // namespace

// Every surface fixture starts from resetForTests(), so it must leave what a process
// that has run nothing yet holds, and keep the objects themselves.
TEST(SurfaceState, ResetForTestsPutsBackWhatAFreshProcessHas) {
    if (!inFreshProcess()) return runInFreshProcess();
    {
        SCOPED_TRACE("in a fresh process");
        expectAsInAFreshProcess();
    }

    // Three surface updates of a square pool fill the averaging history; the upload's
    // index array and the contour view's rotation are set as their first use leaves them.
    std::unique_ptr<MembranceGrid> grid = makeHeadlessGrid();
    for (int update = 0; update < 3; ++update) {
        fillGridBlock(*grid, 40, 60, 40, 60, 3.0);
        grid->update();
    }
    AverageHistory& history = surfaceState::averageHistory();
    std::vector<uint32_t>& indices = surfaceState::surfaceIndices();
    ASSERT_FALSE(surfaceState::firstUpdate);
    ASSERT_EQ(history.averageStepCount, 3);
    ASSERT_GT(history.delayedMesh.n_vertices(), 0u);
    indices.assign(size_t(grid->gridSize) * grid->gridSize * 6, 0);
    surfaceState::frozenRotation.hold(rotate(Mat4(), 30.0f, {0.0f, 0.0f, 1.0f}));

    surfaceState::resetForTests();

    SCOPED_TRACE("after resetForTests");
    expectAsInAFreshProcess();
    // The same objects, emptied: a reference taken before the reset still names them.
    EXPECT_EQ(&surfaceState::averageHistory(), &history);
    EXPECT_EQ(&surfaceState::surfaceIndices(), &indices);
}
