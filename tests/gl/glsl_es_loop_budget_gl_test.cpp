// The page's loop budget run by a real GL driver: shaders rewritten for GLSL ES 3.00 (which desktop GL 4.3
// and later compiles too) count their loops' passes into one pixel. Each loop has a budget of its own, for
// all its entries in an invocation: an ordinary nested loop runs whole, an endless one ends at the budget.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "gl/browser_glsl_es_rewrite.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/shader_build.hpp"

namespace {

const std::string vertexShader =
    "#version 330 core\n"
    "void main()\n"
    "{\n"
    "    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
    "    gl_Position = vec4(corner, 0.0, 1.0);\n"
    "}\n";

// A fragment shader whose main counts into `passes` as `body` says, and writes the count as bytes.
std::string countingShader(const std::string& functions, const std::string& body) {
    return "#version 330 core\nout vec4 colour;\nint passes = 0;\n" + functions + "void main()\n{\n" + body +
           "    colour = vec4(float(passes % 256), float((passes / 256) % 256), float(passes / 65536), "
           "255.0) /"
           " 255.0;\n}\n";
}

// The count that the shader, rewritten, writes at one pixel; -1 if it does not build.
int countedPasses(const std::string& fragmentText) {
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, rewriteForGlslEs(vertexShader));
    const GLuint fragment = compileShader(GL_FRAGMENT_SHADER, rewriteForGlslEs(fragmentText));
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE) << shaderInfoLog(vertex) << shaderInfoLog(fragment) << programInfoLog(program);

    GLuint framebuffer = 0;
    GLuint target = 0;
    GLuint vertexArray = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &target);
    glGenVertexArrays(1, &vertexArray);
    glBindRenderbuffer(GL_RENDERBUFFER, target);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target);
    // The test window's state, given back after the draw.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glViewport(0, 0, 1, 1);
    glDisable(GL_DEPTH_TEST);
    unsigned char pixel[4] = {0, 0, 0, 0};
    if (linked == GL_TRUE) {
        glUseProgram(program);
        glBindVertexArray(vertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (depthTest == GL_TRUE) {
        glEnable(GL_DEPTH_TEST);
    }
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteRenderbuffers(1, &target);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return linked == GL_TRUE ? pixel[0] + 256 * pixel[1] + 65536 * pixel[2] : -1;
}

struct BudgetCase {
    const char* name;
    std::string functions;
    std::string body;
    int passes;
};

void PrintTo(const BudgetCase& c, std::ostream* out) {
    *out << c.name;
}

class LoopBudgetOnTheDriver : public ::testing::TestWithParam<BudgetCase> {};

} // namespace

TEST_P(LoopBudgetOnTheDriver, RunsOrdinaryLoopsWholeAndCutsEachLoopAtItsBudget) {
    REQUIRE_GL_CONTEXT();
    EXPECT_EQ(countedPasses(countingShader(GetParam().functions, GetParam().body)), GetParam().passes);
}

INSTANTIATE_TEST_SUITE_P(
    Shaders, LoopBudgetOnTheDriver,
    ::testing::Values(
        BudgetCase{"ThirtyTwoByThirtyTwoRunWhole", "",
                   "    for (int i = 0; i < 32; ++i) {\n        for (int j = 0; j < 32; ++j) {\n"
                   "            ++passes;\n        }\n    }\n",
                   32 * 32},
        BudgetCase{"SixtyFourBySixtyFourRunWhole", "",
                   "    for (int i = 0; i < 64; ++i) { for (int j = 0; j < 64; ++j) { ++passes; } }\n",
                   64 * 64},
        BudgetCase{"EndlessForEndsAtTheBudget", "", "    for (;;) { ++passes; }\n", glslEsLoopBudget},
        BudgetCase{"EndlessWhileEndsAtTheBudget", "", "    while (true) { ++passes; }\n", glslEsLoopBudget},
        BudgetCase{"DoWhileRunsOnceMoreThanItsTests", "", "    do { ++passes; } while (true);\n",
                   glslEsLoopBudget + 1},
        BudgetCase{"ALoopThatBreaksRunsToItsBreak", "", "    for (;;) { if (++passes == 3000) { break; } }\n",
                   3000},
        // One loop's passes do not use up another's.
        BudgetCase{"LoopsOneAfterTheOther", "",
                   "    for (int i = 0; i < 3000; ++i) { ++passes; }\n"
                   "    for (int i = 0; i < 3000; ++i) { ++passes; }\n",
                   6000},
        // A loop's budget holds for all its entries together, here through a function called often.
        BudgetCase{"ALoopEnteredManyTimes",
                   "void tenPasses()\n{\n    for (int i = 0; i < 10; ++i) { ++passes; }\n}\n",
                   "    for (int call = 0; call < 1000; ++call) { tenPasses(); }\n", glslEsLoopBudget}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return info.param.name; });
