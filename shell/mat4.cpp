#include "shell/mat4.h"

#include <cmath>

// Every operation below is deliberately single precision, including the order of
// the sums; the view's figures depend on it. Transcendental functions run in double
// on the widened float and are rounded back, so a float library variant cannot
// shift a result by an ulp.

namespace {

float sqrtf32(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 normalised(const Vec3& v) {
    const float inverse = 1.0f / sqrtf32(dot(v, v));
    return {v.x * inverse, v.y * inverse, v.z * inverse};
}

}  // namespace

Mat4::Mat4() : Mat4(1.0f) {}

Mat4::Mat4(float s) {
    setZero();
    m[0] = m[5] = m[10] = m[15] = s;
}

Mat4& Mat4::setZero() {
    for (float& v : m) v = 0.0f;
    return *this;
}

Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 result;
    result.setZero();
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            result.at(r, c) = a.at(r, 0) * b.at(0, c) + a.at(r, 1) * b.at(1, c) +
                              a.at(r, 2) * b.at(2, c) + a.at(r, 3) * b.at(3, c);
        }
    }
    return result;
}

Mat4 lookAt(const Vec3& eye, const Vec3& centre, const Vec3& up) {
    const Vec3 f = normalised({centre.x - eye.x, centre.y - eye.y, centre.z - eye.z});
    const Vec3 s = normalised(cross(f, up));
    const Vec3 u = cross(s, f);

    Mat4 result(1.0f);
    result.at(0, 0) = s.x;
    result.at(0, 1) = s.y;
    result.at(0, 2) = s.z;
    result.at(1, 0) = u.x;
    result.at(1, 1) = u.y;
    result.at(1, 2) = u.z;
    result.at(2, 0) = -f.x;
    result.at(2, 1) = -f.y;
    result.at(2, 2) = -f.z;
    result.at(0, 3) = -dot(s, eye);
    result.at(1, 3) = -dot(u, eye);
    result.at(2, 3) = dot(f, eye);
    return result;
}

Mat4 perspective(float fovy, float aspect, float zNear, float zFar) {
    // 0.017453292 rather than pi/180 to full precision: with it the view's half
    // height comes out as 0.09999999, which the figures of the view rely on.
    const float tanHalf =
        static_cast<float>(std::tan(static_cast<double>(fovy * 0.017453292f * 0.5f)));
    Mat4 result(0.0f);
    result.at(0, 0) = 1.0f / (aspect * tanHalf);
    result.at(1, 1) = 1.0f / tanHalf;
    result.at(2, 2) = -(zFar + zNear) / (zFar - zNear);
    result.at(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
    result.at(3, 2) = -1.0f;
    return result;
}

Mat4 rotate(const Mat4& m, float angle, const Vec3& axis) {
    const float a = angle * 0.017453292f;
    const float c = static_cast<float>(std::cos(static_cast<double>(a)));
    const float s = static_cast<float>(std::sin(static_cast<double>(a)));
    const float t = 1.0f - c;
    const Vec3 n = normalised(axis);
    const float x = n.x, y = n.y, z = n.z;

    // R as rows; the axis is normalised above, so its length does not matter.
    const float R[3][3] = {
        {t * x * x + c, t * x * y - s * z, t * x * z + s * y},
        {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
        {t * x * z - s * y, t * y * z + s * x, t * z * z + c},
    };

    Mat4 result;
    result.setZero();
    for (int j = 0; j < 3; ++j) {
        for (int r = 0; r < 4; ++r) {
            result.at(r, j) = m.at(r, 0) * R[0][j] + m.at(r, 1) * R[1][j] + m.at(r, 2) * R[2][j];
        }
    }
    for (int r = 0; r < 4; ++r) result.at(r, 3) = m.at(r, 3);
    return result;
}
