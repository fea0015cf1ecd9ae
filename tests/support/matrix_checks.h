#pragma once

// Comparisons of 4x4 matrices at the three strengths the tests need. Pick the one
// the case is about: a copy that must come through untouched is the same bit for
// bit; a figure computed along a fixed path compares element by element as floats
// do (so -0 equals 0); a matrix GL has multiplied itself may round differently.

#include <gtest/gtest.h>

#include "shell/mat4.h"

// A matrix with 16 distinct entries, start, start + 1, ... in storage order, so any
// mix-up of rows, columns or order shows.
Mat4 countingMatrix(float start);

// Success when every element of actual has exactly the bits of the same element of
// expected (so -0 differs from 0, and a NaN matches only the same NaN); otherwise the
// first element that differs, with both values. For EXPECT_TRUE.
::testing::AssertionResult sameMatrix(const Mat4& actual, const Mat4& expected);

// One EXPECT_EQ per element, each traced with its index: -0 equals 0, NaN equals nothing.
void expectMatrixElementsEq(const Mat4& actual, const Mat4& expected);

// One EXPECT_FLOAT_EQ per element (within 4 units in the last place), each traced with
// its index.
void expectMatrixFloatEq(const Mat4& actual, const Mat4& expected);
