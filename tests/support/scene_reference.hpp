// The scene in double precision, typed once from the scene's description rather than taken from the code
// under test: the object table, the light's path and the matrices built from them. Tests in every layer
// compare the program's single-precision results with these.
#pragma once

#include <array>
#include <cmath>

constexpr double pi = 3.14159265358979323846;

// 4 x 4 matrices row by row, like Mat4.
using Mat4d = std::array<double, 16>;
using Vec3d = std::array<double, 3>;

// The product a b.
inline Mat4d multiplyd(const Mat4d& a, const Mat4d& b) {
    Mat4d m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k) {
                m[4 * r + c] += a[4 * r + k] * b[4 * k + c];
            }
        }
    }
    return m;
}

// The right-handed rotation by angle about the axis as given (Rodrigues' formula). For an axis slightly off
// unit length this is still the matrix that the scene's construction gives.
inline Mat4d axisAngle(double angle, const Vec3d& axis) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    const double x = axis[0];
    const double y = axis[1];
    const double z = axis[2];
    // clang-format off
    return {
        t * x * x + c,     t * x * y - s * z, t * x * z + s * y, 0,
        t * x * y + s * z, t * y * y + c,     t * y * z - s * x, 0,
        t * x * z - s * y, t * y * z + s * x, t * z * z + c,     0,
        0,                 0,                 0,                 1,
    };
    // clang-format on
}

// clang-format off
constexpr std::array<Vec3d, 10> referenceObjectPositions = {{
    { 0.0,  0.0,   0.0}, { 2.0,  5.0, -15.0}, {-1.5, -2.2,  -2.5}, {-3.8, -2.0, -12.3}, { 2.4, -0.4,  -3.5},
    {-1.7,  3.0,  -7.5}, { 1.3, -2.0,  -2.5}, { 1.5,  2.0,  -2.5}, { 1.5,  0.2,  -1.5}, {-1.3,  1.0,  -1.5},
}};
constexpr std::array<Vec3d, 10> referenceObjectAxes = {{
    {-0.618,  0.471,  0.63}, { 0.061, -0.979,  0.193}, {-0.061,  0.988, -0.141}, { 0.849, -0.328,  0.413},
    { 0.201,  0.933,  0.298}, {-0.488,  0.859, -0.154}, {-0.439, -0.57,  -0.695}, {-0.157,  0.793, -0.589},
    { 0.424,  0.727,  0.541}, {-0.461,  0.384,  0.8},
}};
// clang-format on

// The light on its ellipse: x from the clock reading tx, z from tz (the scene reads the clock twice).
inline Vec3d referenceLight(double tx, double tz) {
    return {std::sin(tx) * 1.1549369 * 1.5, 0.95955354, std::cos(tz) * 1.9571513 * 3.0 - 3.0};
}
inline Vec3d referenceLight(double t) {
    return referenceLight(t, t);
}

// Object i at time t: T(position) R(t + 20 i degrees about its axis).
inline Mat4d referenceModel(unsigned i, double t) {
    Mat4d m = axisAngle(t + i * 20.0 * pi / 180.0, referenceObjectAxes[i]);
    for (int k = 0; k < 3; ++k) {
        m[4 * k + 3] = referenceObjectPositions[i][k];
    }
    return m;
}

// zoom is the horizontal field of view in degrees; the y scale is 1.333333 times the x scale; near 0.1,
// far 100.
inline Mat4d referenceProjection(double zoom) {
    const double f = 1.0 / std::tan(zoom * pi / 360.0);
    const double nearPlane = 0.1;
    const double farPlane = 100.0;
    return {
        f,
        0,
        0,
        0, //
        0,
        f * 1.333333,
        0,
        0, //
        0,
        0,
        -(farPlane + nearPlane) / (farPlane - nearPlane),
        -2.0 * farPlane * nearPlane / (farPlane - nearPlane), //
        0,
        0,
        -1,
        0, //
    };
}
