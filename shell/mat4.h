#pragma once

// 4x4 single-precision matrices for drawing. Element (r, c) is stored at index
// 4c + r (column by column), the order glUniformMatrix4fv (transpose false) and
// glMultMatrixf take, so a Mat4 is handed to GL as its 16 floats as they lie.
// Every routine here computes in single precision on purpose: the figures the
// view produces (e.g. 10.000001 and -1.0030046) depend on it.

struct Vec3 {
    float x;
    float y;
    float z;
};

struct Mat4 {
    float m[16];

    Mat4();                  // the identity
    explicit Mat4(float s);  // s on the diagonal, 0 elsewhere
    Mat4(const Mat4&) = default;
    Mat4& operator=(const Mat4&) = default;

    Mat4& setZero();

    float& at(int row, int col) { return m[4 * col + row]; }
    float at(int row, int col) const { return m[4 * col + row]; }
    const float* data() const { return m; }
};

// a x b (column-vector convention: applied to a point, b acts first).
Mat4 multiply(const Mat4& a, const Mat4& b);

// Right-handed view matrix looking from eye towards centre.
Mat4 lookAt(const Vec3& eye, const Vec3& centre, const Vec3& up);

// Projection with vertical field of view fovy in degrees.
Mat4 perspective(float fovy, float aspect, float zNear, float zFar);

// m x R, R the rotation by angle degrees about axis (any length but zero).
Mat4 rotate(const Mat4& m, float angle, const Vec3& axis);
