// 4 x 4 matrices in double precision, row by row like Mat4: reference arithmetic for the tests, apart from
// the float code under test.
#pragma once

#include <array>

using Mat4d = std::array<double, 16>;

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
