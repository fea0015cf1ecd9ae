/*
 * Builds a test matrix with distinct entries and compares two matrices over all 16 stored floats,
 * either by bits or with gtest's float comparisons, naming the element index on any mismatch.
 */
#include "tests/support/matrix_checks.h"

#include <cstring>
#include <string>

Mat4 countingMatrix(float start) {
    Mat4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = start + static_cast<float>(i);
    return m;
}

::testing::AssertionResult sameMatrix(const Mat4& actual, const Mat4& expected) {
    // memcmp on each element compares bit patterns, which == would not do, since == counts -0 and
    // 0 as equal and a NaN as unequal to itself.
    for (int i = 0; i < 16; ++i)
        if (std::memcmp(&actual.m[i], &expected.m[i], sizeof(float)) != 0)
            return ::testing::AssertionFailure() << "element " << i << ": " << actual.m[i]
                                                 << " is not bit for bit " << expected.m[i];
    return ::testing::AssertionSuccess();
}

void expectMatrixElementsEq(const Mat4& actual, const Mat4& expected) {
    for (int i = 0; i < 16; ++i) {
        // SCOPED_TRACE tags a failure in this iteration with its index, and all 16 elements are
        // still checked after one fails.
        SCOPED_TRACE("element " + std::to_string(i));
        EXPECT_EQ(actual.m[i], expected.m[i]);
    }
}

void expectMatrixFloatEq(const Mat4& actual, const Mat4& expected) {
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE("element " + std::to_string(i));
        EXPECT_FLOAT_EQ(actual.m[i], expected.m[i]);
    }
}
