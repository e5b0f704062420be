// The scene's matrices, light path and material tables, checked against double-precision geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "gl/linear_algebra.hpp"
#include "render/material_presets.hpp"
#include "render/scene_drawing.hpp"
#include "tests/support/scene_reference.hpp"

namespace {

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
        expectMatrixNear(result, multiplyd(axisAngle(c.angle, {c.axis.x, c.axis.y, c.axis.z}), md), 1e-5);
        for (int e = 12; e < 16; ++e) {
            EXPECT_EQ(result[e], m[e]);
        }
    }
}

TEST(Projection, ScalesXByTheHalfAngleAndYByFourThirdsOfThat) {
    for (const double zoom : {45.0, 10.0, 120.0, 1.0}) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom);
        const Mat4d expected = referenceProjection(zoom);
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
        const Vec3d expected = referenceLight(t);
        EXPECT_NEAR(light.x, expected[0], 2e-7);
        EXPECT_EQ(light.y, static_cast<float>(expected[1]));
        EXPECT_NEAR(light.z, expected[2], 1e-6);
    }

    setClock({0.0});
    const Vec3 start = lightPosition(scriptedClock);
    EXPECT_EQ(start.x, 0.0f);
    EXPECT_NEAR(start.z, 2.8714539, 1e-6);

    // x takes the first reading and z the second.
    setClock({1.0, 2.0});
    const Vec3 split = lightPosition(scriptedClock);
    EXPECT_NEAR(split.x, referenceLight(1.0, 2.0)[0], 2e-7);
    EXPECT_NEAR(split.z, referenceLight(1.0, 2.0)[2], 5e-7);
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
            expectMatrixNear(model, referenceModel(i, t), 3e-6);
            const Vec3d& p = referenceObjectPositions[i];
            EXPECT_EQ(model[3], static_cast<float>(p[0]));
            EXPECT_EQ(model[7], static_cast<float>(p[1]));
            EXPECT_EQ(model[11], static_cast<float>(p[2]));
        }
    }
}

// The period that the benchmark spreads its frozen times over: a scene one period later is the same scene.
TEST(ScenePeriod, TheLightAndEveryObjectAreBackWhereTheyWereOnePeriodLater) {
    for (const double t : {0.0, 0.6, 2.5}) {
        SCOPED_TRACE(testing::Message() << "t " << t);
        setClock({t});
        const Vec3 light = lightPosition(scriptedClock);
        setClock({t + scenePeriodSeconds});
        const Vec3 later = lightPosition(scriptedClock);
        EXPECT_NEAR(later.x, light.x, 1e-5);
        EXPECT_NEAR(later.z, light.z, 1e-5);
        for (unsigned i = 0; i < sceneObjectCount; ++i) {
            setClock({t});
            const Mat4 model = objectModelMatrix(i, scriptedClock);
            setClock({t + scenePeriodSeconds});
            const Mat4 laterModel = objectModelMatrix(i, scriptedClock);
            for (std::size_t k = 0; k < model.size(); ++k) {
                EXPECT_NEAR(laterModel[k], model[k], 1e-5) << "object " << i << " element " << k;
            }
        }
    }
}

// The presets as the material table lists them, typed here rather than read from the code's own table.
struct PresetRow {
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float shininess;
};
// clang-format off
const PresetRow presetRows[materialPresetCount] = {
    {{0.0215f, 0.1745f, 0.0215f},       {0.07568f, 0.61424f, 0.07568f},    {0.633f, 0.7f, 0.6f},                76.8f},
    {{0.135f, 0.2225f, 0.1575f},        {0.54f, 0.89f, 0.63f},             {0.316228f, 0.3f, 0.3f},             12.8f},
    {{0.05375f, 0.05f, 0.06625f},       {0.18275f, 0.17f, 0.22525f},       {0.332741f, 0.3f, 0.3f},             38.4f},
    {{0.25f, 0.20725f, 0.20725f},       {1.0f, 0.829f, 0.829f},            {0.296648f, 0.3f, 0.3f},             11.3f},
    {{0.1745f, 0.01175f, 0.01175f},     {0.61424f, 0.04136f, 0.04136f},    {0.727811f, 0.626959f, 0.626959f},   76.8f},
    {{0.1f, 0.18725f, 0.1745f},         {0.396f, 0.74151f, 0.69102f},      {0.297254f, 0.3f, 0.3f},             12.8f},
    {{0.329412f, 0.223529f, 0.027451f}, {0.780392f, 0.568627f, 0.113725f}, {0.992157f, 0.9f, 0.8f},             27.9f},
    {{0.2125f, 0.1275f, 0.054f},        {0.714f, 0.4284f, 0.18144f},       {0.393548f, 0.3f, 0.2f},             25.6f},
    {{0.25f, 0.25f, 0.25f},             {0.4f, 0.4f, 0.4f},                {0.774597f, 0.8f, 0.8f},             76.8f},
    {{0.19125f, 0.0735f, 0.0225f},      {0.7038f, 0.27048f, 0.0828f},      {0.256777f, 0.137622f, 0.086014f},   12.8f},
};
// clang-format on

TEST(MaterialTables, EveryPresetRowHoldsItsListedValues) {
    for (int row = 0; row < materialPresetCount; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        const MaterialPreset& preset = materialPresets[row];
        const PresetRow& listed = presetRows[row];
        expectVec3Eq(preset.ambient, listed.ambient[0], listed.ambient[1], listed.ambient[2]);
        expectVec3Eq(preset.diffuse, listed.diffuse[0], listed.diffuse[1], listed.diffuse[2]);
        expectVec3Eq(preset.specular, listed.specular[0], listed.specular[1], listed.specular[2]);
        // The exponent three times over, for the shader's vec3.
        expectVec3Eq(preset.shinyNess, listed.shininess, listed.shininess, listed.shininess);
    }
}

TEST(MaterialTables, FixedMaterialAndSceneTablesHoldTheirListedValues) {
    expectVec3Eq(fixedMaterial.ambient, 0.95456815f, 0.4558037f, 0.30017674f);
    expectVec3Eq(fixedMaterial.diffuse, 0.99631304f, 0.49860096f, 0.31226495f);
    expectVec3Eq(fixedMaterial.specular, 0.4971616f, 0.49963212f, 0.49906477f);
    for (int i = 0; i < sceneObjectCount; ++i) {
        SCOPED_TRACE(testing::Message() << "object " << i);
        const Vec3d& p = referenceObjectPositions[i];
        const Vec3d& a = referenceObjectAxes[i];
        expectVec3Eq(objectPositions[i], static_cast<float>(p[0]), static_cast<float>(p[1]),
                     static_cast<float>(p[2]));
        expectVec3Eq(objectAxes[i], static_cast<float>(a[0]), static_cast<float>(a[1]),
                     static_cast<float>(a[2]));
    }
}

} // namespace
