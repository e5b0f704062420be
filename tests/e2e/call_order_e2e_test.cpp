// The order of the real program's calls, seen from outside through the frame probe's call trace: start-up
// from the window to the callbacks, each frame from the clock to the event poll, and shut-down.
#include <GLFW/glfw3.h>
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/program_session.hpp"

using namespace e2e;

namespace {

std::string line(const char* name, const std::vector<long long>& arguments = {}) {
    std::string text = name;
    for (long long argument : arguments) {
        text += " " + std::to_string(argument);
    }
    return text;
}

// A run of the program with its calls traced: start-up, two frames, and everything from Escape on.
class CallOrder : public testing::Test {
  protected:
    void SetUp() override {
        SessionOptions options;
        options.traceCalls = true;
        session.emplace(options);
        session->waitUntilRunning();
        ASSERT_EQ(session->quit().describe(), "exit status 0");
        trace = session->callTrace();
        ASSERT_FALSE(trace.empty());
    }

    // The traced calls from the first one named `from` (inclusive) to the next one named `to` (exclusive),
    // leaving out the calls that the windowing library and the loader make of their own accord.
    std::vector<std::string> between(const std::string& from, const std::string& to) const {
        auto begin = std::find(trace.begin(), trace.end(), from);
        auto end = std::find(begin == trace.end() ? begin : begin + 1, trace.end(), to);
        std::vector<std::string> calls;
        for (auto it = begin; it != end; ++it) {
            if (*it != "glfwMakeContextCurrent" && it->rfind("glGetString", 0) != 0) {
                calls.push_back(*it);
            }
        }
        return calls;
    }

    std::optional<ProgramSession> session;
    std::vector<std::string> trace;
};

TEST_F(CallOrder, StartUpRunsItsStepsInOrderAndSwitchesOnDepthTestAndCulling) {
    std::vector<std::string> expected = {
        "glfwInit",
        line("glfwWindowHint", {GLFW_CONTEXT_VERSION_MAJOR, 3}),
        line("glfwWindowHint", {GLFW_CONTEXT_VERSION_MINOR, 3}),
        line("glfwWindowHint", {GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE}),
        "glfwCreateWindow 800 600 Brightvale_Lighting_Maps - -",
        // The window kept within the screen.
        "glfwSetWindowSizeCallback",
        line("glEnable", {GL_DEPTH_TEST}),
        line("glEnable", {GL_CULL_FACE}),
        // The shader pair, then the meshes, then the eight textures and the sampler units.
        line("glCreateShader", {GL_VERTEX_SHADER}),
        line("glCreateShader", {GL_FRAGMENT_SHADER}),
        "glCreateProgram",
        "glLinkProgram",
        "glGenVertexArrays 1",
        "glGenVertexArrays 1",
    };
    expected.insert(expected.end(), 8, "glGenTextures 1");
    expected.insert(expected.end(), {
                                        "glUseProgram",
                                        "glClearColor 0.200000003 0.300000012 0.300000012 1",
                                        line("glfwSetInputMode", {GLFW_CURSOR, GLFW_CURSOR_DISABLED}),
                                        "glfwSetKeyCallback",
                                        "glfwSetCursorPosCallback",
                                        "glfwSetScrollCallback",
                                    });
    EXPECT_EQ(between("glfwInit", "glfwWindowShouldClose 0"), expected);

    // The version line is printed once the fixed state is set and before the shader pair is built.
    const auto firstShader =
        std::find(trace.begin(), trace.end(), line("glCreateShader", {GL_VERTEX_SHADER}));
    const auto cull = std::find(trace.begin(), trace.end(), line("glEnable", {GL_CULL_FACE}));
    ASSERT_LT(cull, firstShader);
    EXPECT_NE(std::find(cull, firstShader, line("glGetString", {GL_VERSION})), firstShader);
}

TEST_F(CallOrder, EveryFrameReadsTheArrowsBeforeDrawingAndSwapsBeforePolling) {
    const std::vector<std::string> frame = between("glfwWindowShouldClose 0", "glfwWindowShouldClose 0");
    // The frame's own steps; drawScene's clock readings and draws sit between the program's activation and
    // the swap.
    std::vector<std::string> steps;
    for (const std::string& call : frame) {
        if (call != "glfwGetTime" && call.rfind("glDrawElements", 0) != 0) {
            steps.push_back(call);
        }
    }
    const std::vector<std::string> expected = {
        "glfwWindowShouldClose 0",
        line("glfwGetKey", {GLFW_KEY_UP}),
        line("glfwGetKey", {GLFW_KEY_DOWN}),
        line("glfwGetKey", {GLFW_KEY_LEFT}),
        line("glfwGetKey", {GLFW_KEY_RIGHT}),
        line("glPolygonMode", {GL_FRONT_AND_BACK, GL_FILL}),
        line("glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}),
        "glUseProgram",
        "glfwSwapBuffers",
        "glfwPollEvents",
    };
    EXPECT_EQ(steps, expected);
    // The timing's clock reading opens the frame, and the ten objects are drawn before the swap.
    ASSERT_GE(frame.size(), 2u);
    EXPECT_EQ(frame[1], "glfwGetTime");
    EXPECT_EQ(std::count(frame.begin(), frame.end(), line("glDrawElements", {GL_TRIANGLES, 6})), 10);
}

// The window's size is watched only to keep it within the screen (a resize far beyond it would make the
// driver allocate gigabytes); nothing else follows it.
TEST_F(CallOrder, NothingSetsTheViewportOrWatchesTheFramebufferSize) {
    for (const char* never :
         {"glViewport", "glScissor", "glfwSetFramebufferSizeCallback", "glfwSetErrorCallback",
          "glfwSwapInterval", "glDisable", "glDepthFunc", "glCullFace", "glFrontFace"}) {
        const auto found = std::find_if(trace.begin(), trace.end(),
                                        [&](const std::string& call) { return call.rfind(never, 0) == 0; });
        EXPECT_EQ(found, trace.end()) << "traced: " << *found;
    }
}

// What start-up made goes in the reverse order: the eight textures, the meshes, the program.
TEST_F(CallOrder, EscapeEndsTheLoopThenWhatStartUpMadeGoesAndTheLibraryStops) {
    std::vector<std::string> expected = {"glfwWindowShouldClose 1", "glDeleteTextures 8",
                                         "glDeleteVertexArrays 1"};
    expected.insert(expected.end(), 5, "glDeleteBuffers 1");
    expected.push_back("glDeleteVertexArrays 1");
    expected.insert(expected.end(), 2, "glDeleteBuffers 1");
    expected.push_back("glDeleteProgram");
    expected.push_back("glfwTerminate");
    EXPECT_EQ(between("glfwWindowShouldClose 1", "end of trace"), expected);
}

} // namespace
