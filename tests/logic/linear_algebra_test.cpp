// The vec3 and matrix helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "render/linear_algebra.hpp"
#include "tests/support/scene_reference.hpp"

TEST(LinearAlgebra, CrossFollowsTheRightHandRule) {
    const Vec3 z = cross({1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 1.0f);
}

TEST(LinearAlgebra, NormaliseGivesUnitLength) {
    const Vec3 n = normalise({3, 0, 4});
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
}

// Matrices that do not commute, so that operands taken the wrong way round, or a row read as a column, show.
TEST(LinearAlgebra, MultiplyTakesRowsOfTheLeftTimesColumnsOfTheRight) {
    const Mat4 a = {
        1, 2, 0, 5,  //
        0, 1, 3, -1, //
        4, 0, 1, 2,  //
        0, 0, 0, 1,  //
    };
    const Mat4 b = translationMatrix({10, 20, 30});
    const auto widen = [](const Mat4& m) {
        Mat4d wide{};
        std::copy(m.begin(), m.end(), wide.begin());
        return wide;
    };
    const Mat4d ad = widen(a);
    const Mat4d bd = widen(b);
    for (const auto& [left, right, leftd, rightd] : {std::tuple{a, b, ad, bd}, std::tuple{b, a, bd, ad}}) {
        const Mat4 m = multiply(left, right);
        const Mat4d expected = multiplyd(leftd, rightd);
        for (int e = 0; e < 16; ++e) {
            EXPECT_EQ(m[e], static_cast<float>(expected[e])) << "row " << e / 4 << ", column " << e % 4;
        }
    }
    // a then the translation: the translation is turned by a; the other way it is simply added.
    EXPECT_EQ(multiply(a, b)[3], 5.0f + 10.0f + 40.0f);
    EXPECT_EQ(multiply(b, a)[3], 15.0f);
}
