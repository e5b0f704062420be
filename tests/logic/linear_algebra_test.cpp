// The vec3 and matrix helpers.
#include <gtest/gtest.h>

#include "gl/linear_algebra.hpp"

TEST(LinearAlgebra, CrossFollowsTheRightHandRule) {
    // x cross y gives +z; swapping the operands would make z.z -1.
    const Vec3 z = cross({1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 1.0f);
}

TEST(LinearAlgebra, NormaliseGivesUnitLength) {
    // The length is 5, so the components become 3 / 5 and 4 / 5.
    const Vec3 n = normalise({3, 0, 4});
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
}
