// drawScene through the recorder, with a clock the test sets: the uniform traffic of one frame, call by call,
// with its values checked against computations made here in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "gl/shader_program.hpp"
#include "input/camera.hpp"
#include "input/interaction_state.hpp"
#include "render/material_presets.hpp"
#include "render/scene_drawing.hpp"
#include "scene/meshes.hpp"
#include "tests/support/gl_recorder.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/program_state.hpp"
#include "tests/support/scene_reference.hpp"
#include "tests/support/startup_resources.hpp"

namespace {

// The frame's calls, by position: the order is fixed, so every value has its own index.
constexpr std::size_t lookupCount = 12;
// Indices 12 to 18 hold the sets that use the first twelve look-ups: two matrices, then five vec3
// uniforms. A call added to or dropped from the frame before one of these positions shifts every
// later constant.
constexpr std::size_t viewAt = 12;
constexpr std::size_t projectionAt = 13;
// Light position, ambient, diffuse and specular follow one another at 14 to 17, so the tests reach
// the last three as lightPositionAt + 1 to + 3.
constexpr std::size_t lightPositionAt = 14;
constexpr std::size_t viewPosAt = 18;
// These two integer uniforms are looked up right before they are set, not in the opening run of
// twelve, so each has a look-up index as well as a set index.
constexpr std::size_t renderingTypeLookupAt = 19;
constexpr std::size_t renderingTypeSetAt = 20;
constexpr std::size_t objectTypeLookupAt = 21;
constexpr std::size_t objectTypeSetAt = 22;
constexpr std::size_t meshBindAt = 23;
constexpr std::size_t firstObjectAt = 24;
// Four material vectors, the model matrix and the draw, at steps 0 to 5 in that order.
constexpr std::size_t callsPerObject = 6;
// 24 + 10 * 6 = 84, which is also the length of a frame without the marker. The index exists in
// the recorded calls only when the marker is drawn.
constexpr std::size_t markerAt = firstObjectAt + 10 * callsPerObject;

// Index of one call of one object: object 2, step 4 (its model matrix) is 24 + 2 * 6 + 4 = 40.
// Object must stay below 10 and step below 6, or the result lands on another object's call or past
// the objects.
std::size_t objectCall(unsigned object, std::size_t step) {
    return firstObjectAt + object * callsPerObject + step;
}

// The order is that of the look-ups in the frame, and the tests use positions in it as numbers: 0
// is the model, 3 to 6 the light, 7 to 10 the material, 11 the viewer. Reordering it means
// changing those numbers too.
const std::vector<std::string> lookupNames = {
    "model",
    "view",
    "projection",
    "light.position",
    "light.ambient",
    "light.diffuse",
    "light.specular",
    "material.ambient",
    "material.diffuse",
    "material.specular",
    "material.shinyNess",
    "viewPos",
};

// Builds the call names of a whole frame, matching the index constants: 12 + 2 + 5 + 5 + 10 * 6 =
// 84 names, and 4 more with the marker. Tests compare against it before they index into a
// recording, so a missing call ends the test instead of reading out of range.
std::vector<std::string> expectedNames(bool marker) {
    std::vector<std::string> names(lookupCount, "glGetUniformLocation");
    names.insert(names.end(), 2, "glUniformMatrix4fv");
    names.insert(names.end(), 5, "glUniform3f");
    names.insert(names.end(), {"glGetUniformLocation", "glUniform1i", "glGetUniformLocation", "glUniform1i",
                               "glBindVertexArray"});
    for (int i = 0; i < 10; ++i) {
        names.insert(names.end(), 4, "glUniform3f");
        names.insert(names.end(), {"glUniformMatrix4fv", "glDrawElements"});
    }
    if (marker) {
        // The marker sets objectType again without a new look-up, then binds its own mesh, sets
        // its model matrix and draws. It sets no material.
        names.insert(names.end(),
                     {"glUniform1i", "glBindVertexArray", "glUniformMatrix4fv", "glDrawElements"});
    }
    return names;
}

std::vector<std::string> namesOf(const std::vector<GlCall>& calls) {
    std::vector<std::string> names;
    for (const GlCall& call : calls) {
        names.push_back(call.name);
    }
    return names;
}

// Everything but the address of the matrix argument, which need not be the same from frame to frame.
std::vector<std::string> valuesOf(const std::vector<GlCall>& calls) {
    std::vector<std::string> values;
    for (const GlCall& call : calls) {
        std::string text = call.name + "(" + call.result;
        // The first three arguments are location, count and transpose flag; the fourth is the
        // pointer, left out here. The matrix itself still counts, through the floats added below.
        const std::size_t argCount = call.name == "glUniformMatrix4fv" ? 3 : call.args.size();
        for (std::size_t i = 0; i < argCount; ++i) {
            text += " " + call.args[i];
        }
        for (float f : call.floats) {
            char digits[32];
            // Nine significant digits are enough to tell any two different floats apart, so equal
            // text means equal values. The longest such number fits the 32 bytes with room to
            // spare.
            std::snprintf(digits, sizeof digits, " %.9g", static_cast<double>(f));
            text += digits;
        }
        values.push_back(text + ")");
    }
    return values;
}

// Argument 0 of glUniform3f is the location, so the components start at 1.
std::vector<float> vec3Of(const GlCall& call) {
    return {call.floatArg(1), call.floatArg(2), call.floatArg(3)};
}

// Within what single precision can hold: relative for large values, absolute near zero.
template <typename Expected>
void expectNear(const std::vector<float>& actual, const Expected& expected, const std::string& what) {
    // A fatal assertion in a helper returns from the helper alone: the calling test carries on
    // after a size mismatch, but the loop below does not run past the shorter list.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // An expected 0.3 may be off by 1e-5, an expected 11.4 by 1.14e-4.
        const double tolerance = 1e-5 * std::max(1.0, std::fabs(expected[i]));
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << ", element " << i;
    }
}

// Fixture for the recorded frames: it freezes the clock at zero, creates the start-up resources
// and makes their program current. Tests then change the global camera, flags, tuning or clock and
// call recordFrame.
class SceneDrawing : public testing::Test {
  protected:
    // Members are destroyed in reverse order of declaration, so this guard outlives the start-up
    // resources below.
    ProgramStateGuard state;

    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        freezeSceneClockAt(0.0);
        startup.emplace();
        // Uniform sets act on the current program, so it must be activated before a frame is
        // drawn. No recorder exists yet, so this call is not among a frame's calls.
        program().activate();
    }

    // The recorder lives for this one drawScene, so index 0 of the result is the frame's first
    // call. Without an argument, the program's own preset table is used.
    std::vector<GlCall> recordFrame(const MaterialPresets& presets = materialPresets) {
        GlRecorder recorder;
        drawScene(program(), meshes().squareMesh, meshes().cubeMesh, presets);
        return recorder.calls();
    }

    // The location that the frame's own look-up of a name returned.
    static long long lookedUp(const std::vector<GlCall>& calls, std::size_t lookup) {
        // Results are recorded as text. Here at() throws when the frame was too short to hold the
        // look-up, and stoll when the text is not a number.
        return std::stoll(calls.at(lookup).result);
    }

    // Valid once SetUp has filled the optional; both accessors dereference it unchecked.
    const ShaderProgram& program() const { return startup->program(); }
    const Meshes& meshes() const { return startup->meshes(); }

    // Optional so that the resources are created in SetUp, after the context check, and not along
    // with the fixture object.
    std::optional<StartupResources> startup;
};

// Type 7 is above 3, so the marker's calls are covered too, and the three camera coordinates
// differ so that swapped components would show.
TEST_F(SceneDrawing, SetsEveryUniformInOrderAtTheLocationsItLooksUp) {
    lightingTuning.renderingType = 7;
    camera.position = {1.5f, -2.0f, 7.0f};
    const std::vector<GlCall> calls = recordFrame();
    ASSERT_EQ(namesOf(calls), expectedNames(true));

    for (std::size_t i = 0; i < lookupCount; ++i) {
        EXPECT_EQ(calls[i].args,
                  (std::vector<std::string>{std::to_string(program().programId), lookupNames[i]}));
    }
    EXPECT_EQ(calls[renderingTypeLookupAt].args.at(1), "renderingType");
    EXPECT_EQ(calls[objectTypeLookupAt].args.at(1), "objectType");

    // The location each set uses is the one its own name was looked up at, in this frame.
    const auto expectAt = [&](std::size_t call, long long location) {
        EXPECT_EQ(calls[call].intArg(0), location) << calls[call].name << " at call " << call;
    };
    expectAt(viewAt, lookedUp(calls, 1));
    expectAt(projectionAt, lookedUp(calls, 2));
    // Calls 14 to 17 pair with look-ups 3 to 6.
    for (std::size_t light = 0; light < 4; ++light) {
        expectAt(lightPositionAt + light, lookedUp(calls, 3 + light));
    }
    expectAt(viewPosAt, lookedUp(calls, 11));
    expectAt(renderingTypeSetAt, lookedUp(calls, renderingTypeLookupAt));
    expectAt(objectTypeSetAt, lookedUp(calls, objectTypeLookupAt));
    // Each object reuses the frame's single set of look-ups: material steps 0 to 3 pair with
    // look-ups 7 to 10, and the model matrix with look-up 0. Object 2's shininess, for instance,
    // is call 39 and must use the location from look-up 10.
    for (unsigned object = 0; object < 10; ++object) {
        for (std::size_t material = 0; material < 4; ++material) {
            expectAt(objectCall(object, material), lookedUp(calls, 7 + material));
        }
        expectAt(objectCall(object, 4), lookedUp(calls, 0));
    }
    expectAt(markerAt, lookedUp(calls, objectTypeLookupAt));
    expectAt(markerAt + 2, lookedUp(calls, 0));

    // Every matrix goes as one matrix, rows first.
    for (const GlCall& call : calls) {
        if (call.name == "glUniformMatrix4fv") {
            EXPECT_EQ(call.intArg(1), 1);
            EXPECT_EQ(call.intArg(2), GL_TRUE);
        }
    }

    const Mat4 view = camera.viewMatrix();
    // Exact equality is meant: the same viewMatrix function gives both sides, so nothing may be
    // rounded on the way.
    EXPECT_EQ(calls[viewAt].floats, std::vector<float>(view.begin(), view.end()));
    EXPECT_EQ(vec3Of(calls[lightPositionAt + 1]), (std::vector<float>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(vec3Of(calls[lightPositionAt + 2]), (std::vector<float>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(vec3Of(calls[lightPositionAt + 3]), (std::vector<float>{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(vec3Of(calls[viewPosAt]), (std::vector<float>{1.5f, -2.0f, 7.0f}));
    EXPECT_EQ(calls[renderingTypeSetAt].intArg(1), 7);
    EXPECT_EQ(calls[objectTypeSetAt].intArg(1), 1);
}

TEST_F(SceneDrawing, LooksTheUniformsUpAfreshEveryFrame) {
    GlRecorder recorder;
    drawScene(program(), meshes().squareMesh, meshes().cubeMesh, materialPresets);
    drawScene(program(), meshes().squareMesh, meshes().cubeMesh, materialPresets);
    std::vector<std::string> twice = expectedNames(false);
    // A copy is needed because a vector may not be given a range of its own elements to insert.
    const std::vector<std::string> once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(recorder.names(), twice);
}

TEST_F(SceneDrawing, ProjectionFollowsTheZoomAsTheHorizontalFieldOfView) {
    for (float zoom : {45.0f, 10.0f, 120.0f}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        camera.zoom = zoom;
        const std::vector<GlCall> calls = recordFrame();
        ASSERT_GT(calls.size(), projectionAt);
        expectNear(calls[projectionAt].floats, referenceProjection(zoom), "projection");
    }
    camera.zoom = 45.0f;
    const std::vector<GlCall> calls = recordFrame();
    // Fixed numbers check the reference function as well: 1 / tan(22.5 degrees) is 2.4142 for x,
    // and 4/3 of that is 3.2189 for y. Elements 0 and 5 are the first two on the diagonal.
    EXPECT_NEAR(calls[projectionAt].floats[0], 2.4142, 1e-4);
    EXPECT_NEAR(calls[projectionAt].floats[5], 3.2189, 1e-4);
}

TEST_F(SceneDrawing, LightCirclesOnItsEllipseWithTheClock) {
    for (double t : {0.0, 1.0, 2.5, pi, 4.75, 100.0}) {
        SCOPED_TRACE("t = " + std::to_string(t));
        freezeSceneClockAt(t);
        const std::vector<GlCall> calls = recordFrame();
        ASSERT_GT(calls.size(), lightPositionAt);
        expectNear(vec3Of(calls[lightPositionAt]), referenceLight(t), "light.position");
    }
    freezeSceneClockAt(0.0);
    const std::vector<float> atZero = vec3Of(recordFrame()[lightPositionAt]);
    // Checked against plain numbers, not referenceLight, so an error shared by the drawing and the
    // reference would still show.
    EXPECT_EQ(atZero[0], 0.0f);
    EXPECT_NEAR(atZero[2], 2.8715, 1e-3);
}

TEST_F(SceneDrawing, EachObjectSpinsAboutItsOwnAxisAtItsOwnPosition) {
    inputFlags.toggleS = 1;
    for (double t : {0.0, 0.7, 3.1, 12.25}) {
        SCOPED_TRACE("t = " + std::to_string(t));
        freezeSceneClockAt(t);
        const std::vector<GlCall> calls = recordFrame();
        ASSERT_EQ(namesOf(calls), expectedNames(false));
        for (unsigned i = 0; i < 10; ++i) {
            expectNear(calls[objectCall(i, 4)].floats, referenceModel(i, t),
                       "model of object " + std::to_string(i));
        }
    }
}

// Six indices make the two triangles of a square; 36 make a cube, six faces of two triangles each.
struct MeshCase {
    int toggleS;
    long long indexCount;
};

// The base is already a test fixture, so the parameter, a rendering type, comes in through
// WithParamInterface.
class SceneDrawingByType : public SceneDrawing, public testing::WithParamInterface<int> {};

TEST_P(SceneDrawingByType, DrawsTenObjectsAndTheMarkerOnlyAboveTypeThree) {
    const int type = GetParam();
    const bool marker = type > 3;
    lightingTuning.renderingType = type;
    freezeSceneClockAt(1.25);
    for (const MeshCase& mesh : {MeshCase{0, 6}, MeshCase{1, 36}}) {
        SCOPED_TRACE(mesh.toggleS == 0 ? "squares" : "cubes");
        inputFlags.toggleS = mesh.toggleS;
        const std::vector<GlCall> calls = recordFrame();
        ASSERT_EQ(namesOf(calls), expectedNames(marker));
        EXPECT_EQ(calls[renderingTypeSetAt].intArg(1), type);
        EXPECT_EQ(calls[objectTypeSetAt].intArg(1), 1);
        const GLuint objectMesh =
            mesh.toggleS == 0 ? meshes().squareMesh.vertexArray : meshes().cubeMesh.vertexArray;
        EXPECT_EQ(calls[meshBindAt].intArg(0), objectMesh);
        // glDrawElements arguments as recorded text: mode, index count, index type, and an offset
        // of 0 into the index buffer.
        const std::vector<std::string> objectDraw = {std::to_string(GL_TRIANGLES),
                                                     std::to_string(mesh.indexCount),
                                                     std::to_string(GL_UNSIGNED_INT), "0"};
        for (unsigned i = 0; i < 10; ++i) {
            EXPECT_EQ(calls[objectCall(i, 5)].args, objectDraw) << "object " << i;
        }
        // Without the marker the recording ends at index 83, so the checks below would read past
        // it.
        if (!marker) {
            continue;
        }
        EXPECT_EQ(calls[markerAt].intArg(1), 0) << "the marker is objectType 0";
        EXPECT_EQ(calls[markerAt + 1].intArg(0), meshes().cubeMesh.vertexArray)
            << "the marker is always a cube";
        const Vec3d light = referenceLight(frozenSceneClock());
        // Rows first, the translation sits in elements 3, 7 and 11. The rest is the identity, so
        // the marker is neither scaled nor turned.
        const Mat4d lamp = {1, 0, 0, light[0], 0, 1, 0, light[1], 0, 0, 1, light[2], 0, 0, 0, 1};
        expectNear(calls[markerAt + 2].floats, lamp, "lamp matrix");
        EXPECT_EQ(calls[markerAt + 3].args, (std::vector<std::string>{std::to_string(GL_TRIANGLES), "36",
                                                                      std::to_string(GL_UNSIGNED_INT), "0"}));
    }
}

// Range leaves out its end, so the types run from 1 to 11, with 3 and 4 on either side of the
// marker's threshold.
INSTANTIATE_TEST_SUITE_P(RenderingTypes, SceneDrawingByType, testing::Range(1, 12),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Type" + std::to_string(info.param);
                         });

// toggleM is left as the fixture has it, unlike in the presets test below, which sets it to 1. The
// one tuned number must arrive in all three components of the shininess vector.
TEST_F(SceneDrawing, FixedMaterialTakesTheTunedShininessForEveryObject) {
    lightingTuning.specularShinyness = 128.0f;
    for (int toggleS : {0, 1}) {
        inputFlags.toggleS = toggleS;
        const std::vector<GlCall> calls = recordFrame();
        ASSERT_EQ(namesOf(calls), expectedNames(false));
        for (unsigned i = 0; i < 10; ++i) {
            SCOPED_TRACE("object " + std::to_string(i) + ", toggleS " + std::to_string(toggleS));
            EXPECT_EQ(vec3Of(calls[objectCall(i, 0)]),
                      (std::vector<float>{0.95456815f, 0.4558037f, 0.30017674f}));
            EXPECT_EQ(vec3Of(calls[objectCall(i, 1)]),
                      (std::vector<float>{0.99631304f, 0.49860096f, 0.31226495f}));
            EXPECT_EQ(vec3Of(calls[objectCall(i, 2)]),
                      (std::vector<float>{0.4971616f, 0.49963212f, 0.49906477f}));
            EXPECT_EQ(vec3Of(calls[objectCall(i, 3)]), (std::vector<float>{128.0f, 128.0f, 128.0f}));
        }
    }
}

TEST_F(SceneDrawing, PresetsGiveObjectITheirRowI) {
    // Rows that differ in every value, so any other row, or a field from the wrong slot, shows.
    MaterialPresets presets{};
    for (int row = 0; row < materialPresetCount; ++row) {
        const float base = static_cast<float>(row);
        // Row 3, for example, has ambient 3.01, 3.02, 3.03 and shininess 53. The rows the ten
        // objects use have shininess 50 to 59, well away from the tuned 128 set below.
        presets[row] = {{base + 0.01f, base + 0.02f, base + 0.03f},
                        {base + 0.11f, base + 0.12f, base + 0.13f},
                        {base + 0.21f, base + 0.22f, base + 0.23f},
                        {base + 50.0f, base + 50.0f, base + 50.0f}};
    }
    inputFlags.toggleM = 1;
    lightingTuning.specularShinyness = 128.0f;
    for (int toggleS : {0, 1}) {
        inputFlags.toggleS = toggleS;
        const std::vector<GlCall> calls = recordFrame(presets);
        ASSERT_EQ(namesOf(calls), expectedNames(false));
        for (unsigned i = 0; i < 10; ++i) {
            SCOPED_TRACE("object " + std::to_string(i) + ", toggleS " + std::to_string(toggleS));
            const MaterialPreset& row = presets[i];
            EXPECT_EQ(vec3Of(calls[objectCall(i, 0)]),
                      (std::vector<float>{row.ambient.x, row.ambient.y, row.ambient.z}));
            EXPECT_EQ(vec3Of(calls[objectCall(i, 1)]),
                      (std::vector<float>{row.diffuse.x, row.diffuse.y, row.diffuse.z}));
            EXPECT_EQ(vec3Of(calls[objectCall(i, 2)]),
                      (std::vector<float>{row.specular.x, row.specular.y, row.specular.z}));
            EXPECT_EQ(vec3Of(calls[objectCall(i, 3)]),
                      (std::vector<float>{row.shinyNess.x, row.shinyNess.y, row.shinyNess.z}))
                << "the row's shininess, not the tuned one";
        }
    }
    // And the program's own table reaches the objects the same way: its first and last rows.
    const std::vector<GlCall> calls = recordFrame();
    EXPECT_EQ(vec3Of(calls[objectCall(0, 0)]), (std::vector<float>{0.0215f, 0.1745f, 0.0215f}));
    EXPECT_EQ(vec3Of(calls[objectCall(0, 3)]), (std::vector<float>{76.8f, 76.8f, 76.8f}));
    EXPECT_EQ(vec3Of(calls[objectCall(9, 2)]), (std::vector<float>{0.256777f, 0.137622f, 0.086014f}));
    EXPECT_EQ(vec3Of(calls[objectCall(9, 3)]), (std::vector<float>{12.8f, 12.8f, 12.8f}));
}

// Type 9 brings the marker's calls into the comparison, and the clock stays at 2.0 for both
// frames, so the light and the spinning objects cannot account for a difference.
TEST_F(SceneDrawing, LightIntensitiesChangeNoUniform) {
    lightingTuning.renderingType = 9;
    freezeSceneClockAt(2.0);
    const std::vector<std::string> before = valuesOf(recordFrame());
    lightingTuning.ambientIntensity = 0.9f;
    lightingTuning.diffuseIntensity = 0.2f;
    lightingTuning.specularIntensity = 3.5f;
    const std::vector<std::string> after = valuesOf(recordFrame());
    // Two empty or cut-short recordings would also be equal, so the full length of 88 calls is
    // checked first.
    EXPECT_EQ(before.size(), expectedNames(true).size());
    EXPECT_EQ(after, before);
}

} // namespace
