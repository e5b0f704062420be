// One frame in the test window: the GL calls in their order, the fill mode, and the frame timing.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/frame_loop.hpp"
#include "input/program_state.hpp"
#include "tests/gl/frame_fixture.hpp"
#include "tests/support/gl_recorder.hpp"

namespace {

using FrameTest = FrameFixture;

std::vector<GlCall> recordFrame(const FrameResources& resources) {
    GlRecorder recorder;
    runFrame(resources);
    return recorder.calls();
}

TEST_F(FrameTest, CallsFillModeClearProgramTexturesThenTheScene) {
    const std::vector<GlCall> calls = recordFrame(resources());
    ASSERT_GE(calls.size(), 24u);

    EXPECT_EQ(calls[0].name, "glPolygonMode");
    EXPECT_EQ(calls[0].intArg(0), GL_FRONT_AND_BACK);
    EXPECT_EQ(calls[0].intArg(1), GL_FILL);
    EXPECT_EQ(calls[1].name, "glClear");
    EXPECT_EQ(calls[1].intArg(0), GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(calls[2].name, "glUseProgram");
    EXPECT_EQ(calls[2].intArg(0), program().programId);

    // Units 0 to 9 take, in load order, the textures 1, 2, 1, 3, 4, 5, 6, 5, 7, 8.
    const int loadOfUnit[materialUnitCount] = {0, 1, 0, 2, 3, 4, 5, 4, 6, 7};
    for (int unit = 0; unit < materialUnitCount; ++unit) {
        SCOPED_TRACE("unit " + std::to_string(unit));
        const GlCall& active = calls[3 + 2 * unit];
        const GlCall& bind = calls[4 + 2 * unit];
        EXPECT_EQ(active.name, "glActiveTexture");
        EXPECT_EQ(active.intArg(0), GL_TEXTURE0 + unit);
        EXPECT_EQ(bind.name, "glBindTexture");
        EXPECT_EQ(bind.intArg(0), GL_TEXTURE_2D);
        EXPECT_EQ(bind.intArg(1), textures()[loadOfUnit[unit]]);
    }

    // The scene starts with its first uniform look-up and ends with the draws.
    EXPECT_EQ(calls[23].name, "glGetUniformLocation");
    EXPECT_EQ(calls[23].args.at(1), "model");
    EXPECT_EQ(calls.back().name, "glDrawElements");
    const auto draws =
        std::count_if(calls.begin(), calls.end(), [](const GlCall& c) { return c.name == "glDrawElements"; });
    EXPECT_EQ(draws, 10) << "ten objects and, at rendering type 1, no light marker";
    for (std::size_t i = 23; i < calls.size(); ++i) {
        const std::string& name = calls[i].name;
        EXPECT_TRUE(name != "glPolygonMode" && name != "glClear" && name != "glUseProgram" &&
                    name != "glActiveTexture" && name != "glBindTexture")
            << name << " at call " << i << ", inside the scene";
    }
}

TEST_F(FrameTest, FillModeFollowsWireframeHeldEveryFrame) {
    const std::pair<bool, GLenum> frames[] = {
        {true, GL_LINE}, {false, GL_FILL}, {true, GL_LINE}, {true, GL_LINE}};
    for (const auto& [held, mode] : frames) {
        SCOPED_TRACE(held ? "wireframe held" : "wireframe not held");
        inputFlags.wireframeHeld = held;
        const std::vector<GlCall> calls = recordFrame(resources());
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].name, "glPolygonMode");
        EXPECT_EQ(calls[0].intArg(0), GL_FRONT_AND_BACK);
        EXPECT_EQ(calls[0].intArg(1), mode);
        GLint polygonMode[2] = {-1, -1};
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        EXPECT_EQ(polygonMode[0], static_cast<GLint>(mode));
    }
}

TEST_F(FrameTest, FirstFrameDeltaCoversTheWholeTimeSinceGlfwInit) {
    // As if start-up had taken long enough that a delta capped at a plausible frame length would show.
    glfwSetTime(0.75);
    const double before = glfwGetTime();
    runFrame(resources());
    const double after = glfwGetTime();
    // lastFrameTime starts at 0, so the first delta is the clock reading itself: start-up included.
    EXPECT_GE(frameDelta, static_cast<float>(before));
    EXPECT_LE(frameDelta, static_cast<float>(after));
    EXPECT_EQ(lastFrameTime, frameDelta);
}

TEST_F(FrameTest, DeltasAreNeitherClampedNorSmoothed) {
    const double start = glfwGetTime();
    updateFrameTiming();
    // A long stall, a longer one, and even a clock set backwards all pass through as they are.
    const double clockSettings[] = {1000.0, 86400.0, 2.0, 2.5};
    for (const double setting : clockSettings) {
        SCOPED_TRACE("clock set to " + std::to_string(setting));
        const float previous = lastFrameTime;
        glfwSetTime(setting);
        updateFrameTiming();
        const double after = glfwGetTime();
        EXPECT_GE(frameDelta, static_cast<float>(setting) - previous);
        EXPECT_LE(frameDelta, static_cast<float>(after) - previous);
        EXPECT_EQ(frameDelta, lastFrameTime - previous);
    }
    glfwSetTime(start);
}

} // namespace
