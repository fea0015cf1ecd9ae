#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "shell/mat4.h"
#include "shell/mouse.h"
#include "shell/scene_globals.h"
#include "shell/view.h"
#include "simulation/pbf.h"
#include "tests/support/gl_test_support.h"
#include "tests/support/matrix_checks.h"

namespace {

constexpr int kLeft = 0, kMiddle = 1, kRight = 2;
constexpr int kDown = 0, kUp = 1;

// A 512 x 512 window, a computation-only particle set with every particle far
// from the pointer and at rest, and counted redisplay requests.
class MouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        windowWidth = 512;
        windowHeight = 512;
        mouseButton = 0;
        lastMouseX = 0;
        lastMouseY = 0;
        sceneRotation = Mat4();
        stubRedisplay();
        scenePbf = std::make_shared<PBF>(nullptr);
        for (Particle& p : scenePbf->particles) {
            p.pos = {5.0, 5.0};
            p.vel = {0.0, 0.0};
        }
    }
    void TearDown() override { scenePbf.reset(); }
};

struct Point3 {
    double x, y, z;
};

// The pixel lifted onto the unit sphere, as the drag sees it.
Point3 onSphere(int x, int yf) {
    const double u = static_cast<float>(x) / 512.0f * 2.0f - 1.0f;
    const double v = static_cast<float>(yf) / 512.0f * 2.0f - 1.0f;
    const double d = u * u + v * v;
    if (d < 1.0) return {u, v, std::sqrt(1.0 - d)};
    return {u / std::sqrt(d), v / std::sqrt(d), 0.0};
}

Point3 apply(const Mat4& m, const Point3& p) {
    Point3 out{};
    double* o[3] = {&out.x, &out.y, &out.z};
    for (int r = 0; r < 3; ++r) *o[r] = m.at(r, 0) * p.x + m.at(r, 1) * p.y + m.at(r, 2) * p.z;
    return out;
}

// Angle in degrees and unit axis of a pure rotation.
void angleAxis(const Mat4& m, double& angle, Point3& axis) {
    const double c = (m.at(0, 0) + m.at(1, 1) + m.at(2, 2) - 1.0) / 2.0;
    const double s = std::sqrt(1.0 - c * c);
    angle = std::acos(c) * 180.0 / M_PI;
    axis = {(m.at(2, 1) - m.at(1, 2)) / (2 * s), (m.at(0, 2) - m.at(2, 0)) / (2 * s),
            (m.at(1, 0) - m.at(0, 1)) / (2 * s)};
}

}  // namespace

TEST_F(MouseTest, LeftDragPushesParticlesNearThePointer) {
    // The pointer at (266, 255) is at normalised (20/512, 0).
    const double px = 20.0 / 512.0;
    std::vector<Particle>& particles = scenePbf->particles;
    particles[0].pos = {px, 0.0};           // under the pointer
    particles[1].pos = {px + 0.1, -0.17};   // inside the radius
    particles[2].pos = {px, 0.2};           // exactly 0.2 away
    particles[3].pos = {px, -0.2};          // exactly 0.2 away
    particles[4].pos = {px - 0.2, 0.0001};  // just outside
    particles[5].vel = {0.25, -0.5};
    particles[5].pos = {px, 0.1999};  // inside, already moving

    mouse(kLeft, kDown, 256, 255);
    EXPECT_EQ(lastMouseY, 256);
    motion(266, 255);

    const double push = (10 * 0.005) * 1.3;
    EXPECT_EQ(particles[0].vel.x, push);
    EXPECT_EQ(particles[1].vel.x, push);
    EXPECT_EQ(particles[5].vel.x, 0.25 + push);
    EXPECT_EQ(particles[5].vel.y, -0.5);  // dy is 0
    for (size_t i : {2u, 3u, 4u}) {
        SCOPED_TRACE("particle " + std::to_string(i));
        EXPECT_EQ(particles[i].vel.x, 0.0);
        EXPECT_EQ(particles[i].vel.y, 0.0);
    }
    for (size_t i = 6; i < particles.size(); ++i) ASSERT_EQ(particles[i].vel.x, 0.0);
    EXPECT_EQ(particles[0].pos.x, px);  // positions are not touched
    EXPECT_EQ(lastMouseX, 266);
    EXPECT_EQ(lastMouseY, 256);
    EXPECT_EQ(redisplayRequests(), 0);
}

TEST_F(MouseTest, LeftDragStepWithNobodyNearStillMovesTheLastPoint) {
    mouse(kLeft, kDown, 256, 255);
    motion(266, 255);
    EXPECT_EQ(lastMouseX, 266);
    EXPECT_EQ(lastMouseY, 256);

    // The next step counts from (266, 256): dx = 4, dy = 5.
    Particle& p = scenePbf->particles[0];
    p.pos = {static_cast<float>(270) / 512.0f * 2.0f - 1.0f,
             static_cast<float>(261) / 512.0f * 2.0f - 1.0f};
    motion(270, 250);
    EXPECT_EQ(p.vel.x, (4 * 0.005) * 1.3);
    EXPECT_EQ(p.vel.y, (5 * 0.005) * 1.3);
    EXPECT_EQ(lastMouseX, 270);
    EXPECT_EQ(lastMouseY, 261);
}

TEST_F(MouseTest, RightDragTurnsTheSphereAfterThePointer) {
    struct Drag {
        const char* name;
        int pressX, pressY, moveX, moveY;
        Point3 axis;   // expected axis, to a few thousandths
        double angle;  // expected angle in degrees, to 0.05
    };
    const std::vector<Drag> drags = {
        {"sideways from the centre turns about y", 256, 256, 300, 256, {0, 1, 0}, 9.9},
        {"up from the centre turns about -x", 256, 256, 256, 200, {-1, 0, 0}, 12.63},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.name);
        SetUp();
        mouse(kRight, kDown, d.pressX, d.pressY);
        motion(d.moveX, d.moveY);

        double angle = 0.0;
        Point3 axis{};
        angleAxis(sceneRotation, angle, axis);
        EXPECT_NEAR(angle, d.angle, 0.05);
        EXPECT_NEAR(axis.x, d.axis.x, 0.005);
        EXPECT_NEAR(axis.y, d.axis.y, 0.005);
        EXPECT_NEAR(axis.z, d.axis.z, 0.005);

        // The previous point is carried onto the current one.
        const Point3 from = onSphere(d.pressX, 511 - d.pressY);
        const Point3 to = onSphere(d.moveX, 511 - d.moveY);
        const Point3 moved = apply(sceneRotation, from);
        EXPECT_NEAR(moved.x, to.x, 1e-5);
        EXPECT_NEAR(moved.y, to.y, 1e-5);
        EXPECT_NEAR(moved.z, to.z, 1e-5);

        EXPECT_EQ(redisplayRequests(), 1);
        EXPECT_EQ(lastMouseX, d.moveX);
        EXPECT_EQ(lastMouseY, 511 - d.moveY);
    }
}

TEST_F(MouseTest, RightDragTurnIsAppliedAfterTheHeldRotation) {
    mouse(kRight, kDown, 256, 256);
    motion(300, 256);
    const Mat4 turn = sceneRotation;

    const Mat4 held = rotate(Mat4(), 40.0f, {1.0f, 2.0f, 0.5f});
    sceneRotation = held;
    mouse(kRight, kDown, 256, 256);
    motion(300, 256);
    EXPECT_TRUE(sameMatrix(sceneRotation, multiply(turn, held)));
}

TEST_F(MouseTest, DragStepsThatTurnNothing) {
    struct Step {
        const char* name;
        int button, pressX, pressY;
        int otherButton, otherState;  // a later event of another button, or -1
        int moveX, moveY;
        uint32_t window;
    };
    const std::vector<Step> steps = {
        {"right drag onto the same point", kRight, 300, 200, -1, 0, 300, 200, 512},
        {"right drag between opposite rim points", kRight, 0, 511, -1, 0, 512, -1, 512},
        {"right drag in a zero-sized window", kRight, 300, 200, -1, 0, 310, 190, 0},
        {"middle drag", kMiddle, 256, 256, -1, 0, 300, 280, 512},
        {"right drag after a middle release", kRight, 256, 256, kMiddle, kUp, 300, 280, 512},
        {"left drag after a middle press", kLeft, 256, 256, kMiddle, kDown, 300, 280, 512},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        SetUp();
        windowWidth = windowHeight = s.window;
        scenePbf->particles[0].pos = {0.0, 0.0};
        const Mat4 held = rotate(Mat4(), 25.0f, {0.0f, 1.0f, 1.0f});
        sceneRotation = held;
        mouse(s.button, kDown, s.pressX, s.pressY);
        if (s.otherButton >= 0) mouse(s.otherButton, s.otherState, 10, 10);
        const int32_t lastX = lastMouseX, lastY = lastMouseY;

        motion(s.moveX, s.moveY);

        EXPECT_TRUE(sameMatrix(sceneRotation, held));
        EXPECT_EQ(lastMouseX, lastX);
        EXPECT_EQ(lastMouseY, lastY);
        EXPECT_EQ(redisplayRequests(), 0);
        EXPECT_EQ(scenePbf->particles[0].vel.x, 0.0);
        EXPECT_EQ(scenePbf->particles[0].vel.y, 0.0);
    }
}

TEST_F(MouseTest, OnlyLeftAndRightPressesRecordTheStartPoint) {
    mouse(kRight, kDown, 40, 50);
    EXPECT_EQ(lastMouseX, 40);
    EXPECT_EQ(lastMouseY, 461);
    mouse(kMiddle, kDown, 70, 80);
    mouse(kRight, kUp, 90, 100);
    EXPECT_EQ(mouseButton, kRight);
    EXPECT_EQ(lastMouseX, 40);
    EXPECT_EQ(lastMouseY, 461);
}

TEST_F(MouseTest, PushIsFormedAsPixelsTimesTimeStepThenTimesStrength) {
    // (3 x 0.005) x 1.3 rounds to the double nearest 0.0195, and (6 x 0.005) x 1.3 to
    // the one nearest 0.039; grouping the constants first, 3 x (0.005 x 1.3), lands
    // one ulp above each.
    mouse(kLeft, kDown, 256, 255);  // last point (256, 256)
    Particle& p = scenePbf->particles[0];
    p.pos = {259.0 / 512.0 * 2.0 - 1.0, 250.0 / 512.0 * 2.0 - 1.0};
    motion(259, 261);  // dx = 3, dy = 250 - 256 = -6
    EXPECT_EQ(p.vel.x, 0.0195);
    EXPECT_EQ(p.vel.y, -0.039);
}

TEST_F(MouseTest, RightDragAngleIsRoundedStepByStepInSinglePrecision) {
    // Drags in a 512 x 512 window worked through the lift, the double-precision axis
    // and cosine, the cosine rounded to single precision, and the angle
    // float(acos(c)) / 3.141593f * 180.0f, each step rounded as stated, outside this
    // program. Taking pi to full precision, multiplying by 180 first, or keeping the
    // cosine in double precision each rounds at least one of these angles differently.
    struct Drag {
        int pressX, pressY, moveX, moveY;
        float angle;
        Vec3 axis;
    };
    const std::vector<Drag> drags = {
        // cosine 0.0582466..., angle otherwise 86.66082000732422
        {100,
         400,
         300,
         120,
         86.66081237792969f,
         {-0.7651887536048889f, 0.60343998670578f, -0.22437997162342072f}},
        // cosine 0.9226568...; otherwise 22.682363510131836 (pi), 22.68235969543457
        // (180 first) or 22.682357788085938 (cosine in double precision)
        {100,
         400,
         37,
         328,
         22.682361602783203f,
         {-0.22463926672935486f, -0.5477681756019592f, -0.8059077262878418f}},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE("drag to (" + std::to_string(d.moveX) + ", " + std::to_string(d.moveY) + ")");
        SetUp();
        mouse(kRight, kDown, d.pressX, d.pressY);
        motion(d.moveX, d.moveY);
        expectMatrixElementsEq(sceneRotation, rotate(Mat4(1.0f), d.angle, d.axis));
    }
}
