#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "shell/mat4.h"
#include "tests/support/matrix_checks.h"

namespace {

// Applies m to the point (x, y, z, 1) and returns (x, y, z, w).
std::array<float, 4> apply(const Mat4& m, float x, float y, float z) {
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r)
        out[r] = m.at(r, 0) * x + m.at(r, 1) * y + m.at(r, 2) * z + m.at(r, 3);
    return out;
}

}  // namespace

TEST(Mat4, DiagonalConstructorGivesZeroAndIdentity) {
    const Mat4 zero(0.0f);
    const Mat4 one(1.0f);
    const Mat4 byDefault;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE("(" + std::to_string(r) + ", " + std::to_string(c) + ")");
            EXPECT_EQ(zero.at(r, c), 0.0f);
            EXPECT_EQ(one.at(r, c), r == c ? 1.0f : 0.0f);
            EXPECT_EQ(byDefault.at(r, c), one.at(r, c));
        }
    }
}

TEST(Mat4, ElementsAreStoredColumnByColumn) {
    Mat4 m(0.0f);
    m.at(1, 3) = 7.0f;  // row 1, column 3
    EXPECT_EQ(m.m[13], 7.0f);
}

TEST(Mat4, MultiplyAppliesTheRightFactorFirst) {
    // T translates by (1, 2, 3), S scales x, y and z by 2.
    Mat4 t;
    t.at(0, 3) = 1.0f;
    t.at(1, 3) = 2.0f;
    t.at(2, 3) = 3.0f;
    Mat4 s(2.0f);
    s.at(3, 3) = 1.0f;
    const std::array<float, 4> scaledThenMoved = apply(multiply(t, s), 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(scaledThenMoved, (std::array<float, 4>{3.0f, 4.0f, 5.0f, 1.0f}));
    const std::array<float, 4> movedThenScaled = apply(multiply(s, t), 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(movedThenScaled, (std::array<float, 4>{4.0f, 6.0f, 8.0f, 1.0f}));
}

TEST(Mat4, MultiplyByIdentityKeepsAndOrderMatters) {
    const Mat4 a = countingMatrix(1.0f);
    const Mat4 b = countingMatrix(-5.0f);
    expectMatrixElementsEq(multiply(a, Mat4()), a);
    expectMatrixElementsEq(multiply(Mat4(), a), a);
    const Mat4 ab = multiply(a, b);
    const Mat4 ba = multiply(b, a);
    bool differs = false;
    for (int i = 0; i < 16; ++i) differs = differs || ab.m[i] != ba.m[i];
    EXPECT_TRUE(differs);
    // (0,0) of a x b by hand: row 0 of a is 1 5 9 13, column 0 of b is -5 -4 -3 -2.
    EXPECT_EQ(ab.at(0, 0), 1.0f * -5.0f + 5.0f * -4.0f + 9.0f * -3.0f + 13.0f * -2.0f);
}

TEST(Mat4, LookAtDownTheZAxisIsATranslation) {
    const Mat4 v = lookAt({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    Mat4 expected;
    expected.at(2, 3) = -10.0f;
    expectMatrixElementsEq(v, expected);
}

TEST(Mat4, LookAtPutsTheEyeAtTheOriginAndTheCentreAhead) {
    const Vec3 eye{3.0f, 4.0f, 5.0f};
    const Vec3 centre{1.0f, -2.0f, 0.0f};
    const Mat4 v = lookAt(eye, centre, {0.0f, 1.0f, 0.0f});
    const auto e = apply(v, eye.x, eye.y, eye.z);
    EXPECT_NEAR(e[0], 0.0f, 1e-5f);
    EXPECT_NEAR(e[1], 0.0f, 1e-5f);
    EXPECT_NEAR(e[2], 0.0f, 1e-5f);
    const auto c = apply(v, centre.x, centre.y, centre.z);
    const float distance = std::sqrt(4.0f + 36.0f + 25.0f);
    EXPECT_NEAR(c[0], 0.0f, 1e-5f);
    EXPECT_NEAR(c[1], 0.0f, 1e-5f);
    EXPECT_NEAR(c[2], -distance, 1e-5f);
    // The upper-left 3x3 is a rotation: its rows are orthonormal.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float d =
                v.at(i, 0) * v.at(j, 0) + v.at(i, 1) * v.at(j, 1) + v.at(i, 2) * v.at(j, 2);
            EXPECT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-6f);
        }
    }
}

TEST(Mat4, PerspectiveOfTheViewHasItsSinglePrecisionFigures) {
    // The view's field of view, 2 atan(0.1) in degrees with 3.141593 for pi.
    const float fovy =
        static_cast<float>(std::atan(static_cast<double>(0.1f))) * 2.0f * 180.0f / 3.141593f;
    const Mat4 p = perspective(fovy, 1.0f, 0.9f, 600.0f);
    EXPECT_EQ(p.at(0, 0), 10.000001f);
    EXPECT_EQ(p.at(1, 1), 10.000001f);
    EXPECT_EQ(p.at(2, 2), -1.0030046f);
    EXPECT_EQ(p.at(2, 3), -1.8027041f);
    EXPECT_EQ(p.at(3, 2), -1.0f);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const bool set = (r == c && r < 3) || (r == 2 && c == 3) || (r == 3 && c == 2);
            if (!set) {
                EXPECT_EQ(p.at(r, c), 0.0f) << "(" << r << ", " << c << ")";
            }
        }
    }
}

TEST(Mat4, RotateQuarterTurnAboutAnyLengthOfZ) {
    const Mat4 r = rotate(Mat4(), 90.0f, {0.0f, 0.0f, 2.0f});
    // Column 0 = (0, 1, 0), column 1 = (-1, 0, 0), up to cos(90 deg) in float.
    EXPECT_NEAR(r.at(0, 0), 0.0f, 5e-8f);
    EXPECT_FLOAT_EQ(r.at(1, 0), 1.0f);
    EXPECT_EQ(r.at(2, 0), 0.0f);
    EXPECT_FLOAT_EQ(r.at(0, 1), -1.0f);
    EXPECT_NEAR(r.at(1, 1), 0.0f, 5e-8f);
    EXPECT_EQ(r.at(2, 1), 0.0f);
    EXPECT_NEAR(r.at(2, 2), 1.0f, 1e-7f);  // (1 - c) + c does not come back to 1 exactly
    EXPECT_EQ(r.at(3, 3), 1.0f);
    // The axis length does not matter.
    expectMatrixElementsEq(r, rotate(Mat4(), 90.0f, {0.0f, 0.0f, 1.0f}));
}

TEST(Mat4, RotateIsMatrixTimesRotation) {
    const Mat4 m = countingMatrix(0.5f);
    const Vec3 axis{0.3f, -1.2f, 0.7f};
    // m x R: the rotation acts first, m's last column is carried over unchanged.
    expectMatrixElementsEq(rotate(m, 37.0f, axis), multiply(m, rotate(Mat4(), 37.0f, axis)));
}

TEST(Mat4, RotateIsRightHanded) {
    // A positive turn about +z carries +x towards +y.
    const auto p = apply(rotate(Mat4(), 30.0f, {0.0f, 0.0f, 1.0f}), 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(p[0], std::cos(0.5235988f), 1e-6f);
    EXPECT_NEAR(p[1], 0.5f, 1e-6f);
}
