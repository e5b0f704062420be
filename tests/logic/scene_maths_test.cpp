// The scene's matrices, light path and material tables, checked against double-precision geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "render/linear_algebra.hpp"
#include "render/material_presets.hpp"
#include "render/scene_drawing.hpp"
#include "tests/support/double_matrix.hpp"

namespace {

constexpr double pi = 3.14159265358979323846;

// A clock that hands out the given readings in turn and counts how often it is read.
std::vector<double> clockReadings;
std::size_t clockReads = 0;

double scriptedClock() {
    const double reading = clockReadings[clockReads % clockReadings.size()];
    ++clockReads;
    return reading;
}

void setClock(std::vector<double> readings) {
    clockReadings = std::move(readings);
    clockReads = 0;
}

// The rotation by angle about axis (x, y, z), right-handed, by Rodrigues' formula in double. The axis
// goes in as it is: for a not quite unit axis this is still the matrix the scene is meant to use.
Mat4d axisAngle(double angle, double x, double y, double z) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    return {
        t * x * x + c,
        t * x * y - s * z,
        t * x * z + s * y,
        0, //
        t * x * y + s * z,
        t * y * y + c,
        t * y * z - s * x,
        0, //
        t * x * z - s * y,
        t * y * z + s * x,
        t * z * z + c,
        0, //
        0,
        0,
        0,
        1, //
    };
}

void expectMatrixNear(const Mat4& actual, const Mat4d& expected, double tolerance) {
    for (int e = 0; e < 16; ++e) {
        EXPECT_NEAR(actual[e], expected[e], tolerance) << "row " << e / 4 << ", column " << e % 4;
    }
}

void expectVec3Eq(Vec3 actual, float x, float y, float z) {
    EXPECT_EQ(actual.x, x);
    EXPECT_EQ(actual.y, y);
    EXPECT_EQ(actual.z, z);
}

TEST(RotateAboutAxis, TurnsCounterClockwiseSeenFromTheAxisTip) {
    const struct {
        Vec3 axis;
        int from;
        int to; // a quarter turn takes basis vector `from` onto basis vector `to`
    } cases[] = {{{0, 0, 1}, 0, 1}, {{1, 0, 0}, 1, 2}, {{0, 1, 0}, 2, 0}};
    for (const auto& c : cases) {
        const Mat4 r = rotateAboutAxis(identityMatrix(), static_cast<float>(pi / 2), c.axis);
        // Column `from` of the rotation is the image of that basis vector.
        for (int row = 0; row < 3; ++row) {
            EXPECT_NEAR(r[4 * row + c.from], row == c.to ? 1.0 : 0.0, 1e-7)
                << "axis " << c.axis.x << c.axis.y << c.axis.z << " row " << row;
        }
    }
}

TEST(RotateAboutAxis, MultipliesAnyMatrixFromTheLeft) {
    const Mat4 m = {
        0.5f,  -1.0f, 2.0f,   3.0f,  //
        1.5f,  0.25f, -0.75f, -2.0f, //
        -3.0f, 4.0f,  1.0f,   0.5f,  //
        0.1f,  0.2f,  0.3f,   1.0f,  // not affine: this row must come through untouched
    };
    const Mat4d md = {m[0], m[1], m[2],  m[3],  m[4],  m[5],  m[6],  m[7],
                      m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]};
    const struct {
        float angle;
        Vec3 axis;
    } cases[] = {{0.7f, {1.0f, 2.0f, -0.5f}}, {-2.5f, {-0.618f, 0.471f, 0.63f}}, {10.0f, {0, 0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle);
        const Mat4 result = rotateAboutAxis(m, c.angle, c.axis);
        expectMatrixNear(result, multiplyd(axisAngle(c.angle, c.axis.x, c.axis.y, c.axis.z), md), 1e-5);
        for (int e = 12; e < 16; ++e) {
            EXPECT_EQ(result[e], m[e]);
        }
    }
}

TEST(Projection, ScalesXByTheHalfAngleAndYByFourThirdsOfThat) {
    for (const double zoom : {45.0, 10.0, 120.0, 1.0}) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom);
        const double f = 1.0 / std::tan(zoom * pi / 360.0);
        const double near = 0.1;
        const double far = 100.0;
        const Mat4d expected = {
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
            -(far + near) / (far - near),
            -2.0 * far * near / (far - near), //
            0,
            0,
            -1,
            0, //
        };
        const Mat4 m = projectionMatrix(static_cast<float>(zoom));
        for (int e = 0; e < 16; ++e) {
            if (expected[e] == 0.0) {
                EXPECT_EQ(m[e], 0.0f) << "element " << e;
            } else {
                EXPECT_NEAR(m[e], expected[e], 1e-6 * std::fabs(expected[e])) << "element " << e;
            }
        }
    }
    // The y factor is the constant 1.333333, not 4/3: one rounding of the product away at most.
    for (const float zoom : {45.0f, 10.0f, 120.0f, 1.0f}) {
        const Mat4 m = projectionMatrix(zoom);
        EXPECT_NEAR(static_cast<double>(m[5]) / m[0], 1.333333, 1.5e-7) << "zoom " << zoom;
    }
    const Mat4 initial = projectionMatrix(45.0f);
    EXPECT_NEAR(initial[0], 2.41421, 1e-5);
    EXPECT_NEAR(initial[5], 3.21895, 1e-5);
}

TEST(LightPosition, CirclesAnEllipseOnTwoFreshClockReadings) {
    // At 1000.1 seconds the reading is no longer exact in single precision, yet it is used in full.
    for (const double t : {0.0, 1.5, pi, 10.0, 1000.1}) {
        SCOPED_TRACE(testing::Message() << "t " << t);
        setClock({t});
        const Vec3 light = lightPosition(scriptedClock);
        EXPECT_EQ(clockReads, 2u);
        EXPECT_NEAR(light.x, std::sin(t) * 1.1549369 * 1.5, 2e-7);
        EXPECT_EQ(light.y, 0.95955354f);
        EXPECT_NEAR(light.z, std::cos(t) * 1.9571513 * 3.0 - 3.0, 1e-6);
    }

    setClock({0.0});
    const Vec3 start = lightPosition(scriptedClock);
    EXPECT_EQ(start.x, 0.0f);
    EXPECT_NEAR(start.z, 2.8714539, 1e-6);

    // x takes the first reading and z the second.
    setClock({1.0, 2.0});
    const Vec3 split = lightPosition(scriptedClock);
    EXPECT_NEAR(split.x, std::sin(1.0) * 1.1549369 * 1.5, 2e-7);
    EXPECT_NEAR(split.z, std::cos(2.0) * 1.9571513 * 3.0 - 3.0, 5e-7);
}

TEST(LampMatrix, TranslatesTheUnitCubeToTheLight) {
    setClock({1.5});
    const Vec3 light = lightPosition(scriptedClock);
    const Mat4 lamp = lampMatrix(light);
    const Mat4 expected = {
        1, 0, 0, light.x, //
        0, 1, 0, light.y, //
        0, 0, 1, light.z, //
        0, 0, 0, 1,       //
    };
    EXPECT_EQ(lamp, expected);
}

TEST(ObjectModelMatrix, SpinsEachObjectAboutItsAxisAtItsPosition) {
    // Clock times exact in single precision, so the only rounding is the scene's own arithmetic.
    for (const double t : {0.0, 1.75, 12.5}) {
        for (unsigned i = 0; i < sceneObjectCount; ++i) {
            SCOPED_TRACE(testing::Message() << "t " << t << " object " << i);
            setClock({t});
            const Mat4 model = objectModelMatrix(i, scriptedClock);
            EXPECT_EQ(clockReads, 1u);
            // Each object runs 20 degrees ahead of the one before it; at t = 0 that is its whole turn.
            const double angle = t + i * 20.0 * pi / 180.0;
            const Vec3 a = objectAxes[i];
            Mat4d expected = axisAngle(angle, a.x, a.y, a.z);
            const Vec3 p = objectPositions[i];
            expected[3] = p.x;
            expected[7] = p.y;
            expected[11] = p.z;
            expectMatrixNear(model, expected, 3e-6);
            EXPECT_EQ(model[3], p.x);
            EXPECT_EQ(model[7], p.y);
            EXPECT_EQ(model[11], p.z);
        }
    }
}

TEST(MaterialTables, SpotChecksAndRanges) {
    const MaterialPreset& first = materialPresets[0];
    expectVec3Eq(first.ambient, 0.0215f, 0.1745f, 0.0215f);
    expectVec3Eq(first.diffuse, 0.07568f, 0.61424f, 0.07568f);
    expectVec3Eq(first.specular, 0.633f, 0.7f, 0.6f);
    expectVec3Eq(first.shinyNess, 76.8f, 76.8f, 76.8f);
    const MaterialPreset& last = materialPresets[9];
    expectVec3Eq(last.ambient, 0.19125f, 0.0735f, 0.0225f);
    expectVec3Eq(last.diffuse, 0.7038f, 0.27048f, 0.0828f);
    expectVec3Eq(last.specular, 0.256777f, 0.137622f, 0.086014f);
    expectVec3Eq(last.shinyNess, 12.8f, 12.8f, 12.8f);

    for (const MaterialPreset& row : materialPresets) {
        for (const Vec3& colour : {row.ambient, row.diffuse, row.specular}) {
            for (const float component : {colour.x, colour.y, colour.z}) {
                EXPECT_GE(component, 0.0f);
                EXPECT_LE(component, 1.0f);
            }
        }
        EXPECT_EQ(row.shinyNess.x, row.shinyNess.y);
        EXPECT_EQ(row.shinyNess.x, row.shinyNess.z);
        EXPECT_GE(row.shinyNess.x, 11.3f);
        EXPECT_LE(row.shinyNess.x, 76.8f);
    }

    expectVec3Eq(fixedMaterial.ambient, 0.95456815f, 0.4558037f, 0.30017674f);
    expectVec3Eq(fixedMaterial.diffuse, 0.99631304f, 0.49860096f, 0.31226495f);
    expectVec3Eq(fixedMaterial.specular, 0.4971616f, 0.49963212f, 0.49906477f);
}

} // namespace
