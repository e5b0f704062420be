// One frame of drawScene rendered for real with a frozen clock and read back from the back buffer. Flat
// fixture shaders (objects white, the marker red) keep the pixels independent of the content shaders.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "app/startup.hpp"
#include "gl/shader_program.hpp"
#include "input/camera.hpp"
#include "input/interaction_state.hpp"
#include "render/material_presets.hpp"
#include "render/scene_drawing.hpp"
#include "scene/meshes.hpp"
#include "tests/support/case_label.hpp"
#include "tests/support/clear_colour_bytes.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/program_state.hpp"
#include "tests/support/scene_reference.hpp"
#include "tests/support/scratch_directory.hpp"
#include "tests/support/stdout_capture.hpp"

namespace {

const char* flatVertexShader = R"(#version 330 core
layout (location = 0) in vec3 aPosition;
uniform mat4 model;
uniform mat4 view;
uniform mat4 projection;
void main()
{
    gl_Position = projection * view * model * vec4(aPosition, 1.0);
}
)";

const char* flatFragmentShader = R"(#version 330 core
uniform int objectType;
out vec4 fragColour;
void main()
{
    fragColour = objectType == 0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(1.0);
}
)";

using Rgb = std::array<int, 3>;
const Rgb white = {255, 255, 255};
const Rgb red = {255, 0, 0};
const Rgb background = clearColourBytes;

bool near(const Rgb& a, const Rgb& b) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) > 1) {
            return false;
        }
    }
    return true;
}

std::string describe(const Rgb& colour) {
    return "(" + std::to_string(colour[0]) + ", " + std::to_string(colour[1]) + ", " +
           std::to_string(colour[2]) + ")";
}

// Window pixel of the world point p, with the projection computed here from the zoom and the camera's own
// view matrix.
std::array<int, 2> pixelOf(const std::array<double, 3>& p) {
    const Mat4 view = camera.viewMatrix();
    double eye[3];
    for (int r = 0; r < 3; ++r) {
        eye[r] = view[4 * r] * p[0] + view[4 * r + 1] * p[1] + view[4 * r + 2] * p[2] + view[4 * r + 3];
    }
    const double f = 1.0 / std::tan(camera.zoom * pi / 360.0);
    const double w = -eye[2];
    const double ndcX = f * eye[0] / w;
    const double ndcY = f * 1.333333 * eye[1] / w;
    return {static_cast<int>((ndcX + 1.0) * 0.5 * windowWidth),
            static_cast<int>((ndcY + 1.0) * 0.5 * windowHeight)};
}

class SceneFrame : public testing::Test {
  protected:
    ProgramStateGuard state;

    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        ASSERT_FALSE(dir.path().empty());
        dir.write("flat.vs", flatVertexShader);
        dir.write("flat.fs", flatFragmentShader);
        StdoutCapture quiet;
        program = std::make_unique<ShaderProgram>(dir.file("flat.vs").c_str(), dir.file("flat.fs").c_str());
        ASSERT_EQ(quiet.text(), "") << "the flat fixture shaders build";
        meshes = createMeshes();
    }

    void TearDown() override {
        if (program) {
            deleteMeshes(meshes);
        }
    }

    // As a frame does it, short of the swap: the back buffer then holds exactly this frame.
    void renderAt(double seconds) {
        freezeSceneClockAt(seconds);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        program->activate();
        drawScene(*program, meshes.squareMesh, meshes.cubeMesh, materialPresets);
        glFinish();
    }

    static Rgb pixel(int x, int y) {
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        unsigned char rgb[3] = {};
        glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return {rgb[0], rgb[1], rgb[2]};
    }

    ScratchDirectory dir{"brightvale_scene_frame"};
    std::unique_ptr<ShaderProgram> program;
    Meshes meshes{};
};

struct CentreCase {
    const char* label;
    int toggleS;
    double seconds;
    Rgb centre;
};

void PrintTo(const CentreCase& c, std::ostream* out) {
    *out << c.label;
}

class SceneFrameCentre : public SceneFrame, public testing::WithParamInterface<CentreCase> {};

// Object 0 sits at the origin, straight ahead of the initial camera. Its square is wound clockwise as seen
// from +z, so it shows only while turned to face the camera with its -z side: at t = pi its normal's z is
// about -0.21, at t = 0.9 about +0.77 (turned away, so culled). A cube shows at any angle.
const CentreCase centreCases[] = {
    {"CubeAtT0_9", 1, 0.9, white},
    {"CubeAtTPi", 1, pi, white},
    {"SquareFacingAtTPi", 0, pi, white},
    {"SquareTurnedAwayAtT0_9", 0, 0.9, background},
};

TEST_P(SceneFrameCentre, ObjectZeroAtTheCentreAndClearColourInTheCorners) {
    const CentreCase& c = GetParam();
    inputFlags.toggleS = c.toggleS;
    lightingTuning.renderingType = 1;
    renderAt(c.seconds);
    const Rgb centre = pixel(windowWidth / 2, windowHeight / 2);
    EXPECT_TRUE(near(centre, c.centre)) << "centre " << describe(centre);
    // Nothing reaches these corners at these times; the top right one is left out, since the light's
    // marker passes close to it.
    for (const std::array<int, 2>& corner : {std::array<int, 2>{0, 0}, std::array<int, 2>{windowWidth - 1, 0},
                                             std::array<int, 2>{0, windowHeight - 1}}) {
        const Rgb seen = pixel(corner[0], corner[1]);
        EXPECT_TRUE(near(seen, background))
            << "corner (" << corner[0] << ", " << corner[1] << ") " << describe(seen);
    }
}

INSTANTIATE_TEST_SUITE_P(Times, SceneFrameCentre, testing::ValuesIn(centreCases), CaseLabel());

struct MarkerCase {
    const char* label;
    int renderingType;
    int toggleS;
    bool marker;
};

void PrintTo(const MarkerCase& c, std::ostream* out) {
    *out << c.label;
}

class SceneFrameMarker : public SceneFrame, public testing::WithParamInterface<MarkerCase> {};

const MarkerCase markerCases[] = {
    {"Type4Squares", 4, 0, true},
    {"Type11Cubes", 11, 1, true},
    {"Type1Squares", 1, 0, false},
    {"Type3Cubes", 3, 1, false},
};

// At t = 0.9 the light is at about (1.36, 0.96, 0.64), 4.4 ahead of the camera, with no object between:
// the marker's centre projects to about (701, 513).
TEST_P(SceneFrameMarker, MarkerShowsWhereTheLightProjectsOnlyAboveTypeThree) {
    const MarkerCase& c = GetParam();
    inputFlags.toggleS = c.toggleS;
    lightingTuning.renderingType = c.renderingType;
    const double t = 0.9;
    renderAt(t);
    const Vec3d light = referenceLight(t);
    const std::array<int, 2> at = pixelOf(light);
    ASSERT_GE(at[0], 0);
    ASSERT_LT(at[0], windowWidth);
    ASSERT_GE(at[1], 0);
    ASSERT_LT(at[1], windowHeight);
    const Rgb seen = pixel(at[0], at[1]);
    if (c.marker) {
        EXPECT_TRUE(near(seen, red)) << "at (" << at[0] << ", " << at[1] << ") " << describe(seen);
    } else {
        EXPECT_FALSE(near(seen, red)) << "at (" << at[0] << ", " << at[1] << ") " << describe(seen);
    }
    if (c.marker) {
        // Unscaled: a point near the corner of the cube's front face, toward the window's centre, is red too.
        const std::array<int, 2> corner = pixelOf({light[0] - 0.45, light[1] - 0.45, light[2] + 0.5});
        const Rgb edge = pixel(corner[0], corner[1]);
        EXPECT_TRUE(near(edge, red)) << "at (" << corner[0] << ", " << corner[1] << ") " << describe(edge);
    }
    // The marker leaves object 0 alone at the centre.
    EXPECT_TRUE(near(pixel(windowWidth / 2, windowHeight / 2), c.toggleS == 1 ? white : background));
}

INSTANTIATE_TEST_SUITE_P(Types, SceneFrameMarker, testing::ValuesIn(markerCases), CaseLabel());

} // namespace
