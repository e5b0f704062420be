// vec3 and row-major 4x4 matrix operations, all in single precision.
#pragma once

#include <array>

struct Vec3 {
    float x, y, z;
};

// Sixteen floats stored row by row: element (r, c) is at index 4r + c. Points are column vectors (M·p),
// so an affine matrix keeps its translation in elements 3, 7 and 11.
using Mat4 = std::array<float, 16>;

Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 v, float s);

Vec3 cross(Vec3 a, Vec3 b);
float dot(Vec3 a, Vec3 b);
// No guard for a zero-length vector: callers never pass one.
Vec3 normalise(Vec3 v);

Mat4 identityMatrix();
Mat4 translationMatrix(Vec3 offset);
