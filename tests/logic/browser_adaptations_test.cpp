// What the browser build changes on its way to WebGL 2: the shaders' header, the wireframe's line indices,
// the texture formats, and the wheel's units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/browser_wheel.hpp"
#include "gl/browser_glsl_es_rewrite.hpp"
#include "gl/browser_line_indices.hpp"
#include "gl/browser_texels.hpp"
#include "scene/meshes.hpp"
#include "tests/support/scratch_directory.hpp"
#include "tests/support/stdout_capture.hpp"
#include "tests/support/text_file.hpp"

namespace {

const std::string esHeader = "#version 300 es\n"
                             "precision highp float;\n"
                             "precision highp int;\n"
                             "precision highp sampler2D;\n";

struct RewriteCase {
    const char* name;
    std::string source;
    std::string expected;
};

void PrintTo(const RewriteCase& rewrite, std::ostream* out) {
    *out << rewrite.name;
}

class GlslEsRewrite : public ::testing::TestWithParam<RewriteCase> {};

// Runs glslangValidator on one stage's text; returns its exit status and output.
std::pair<int, std::string> validate(const ScratchDirectory& scratch, const std::string& name,
                                     const std::string& text) {
    const std::string source = scratch.write(name, text);
    const std::string log = scratch.file(name + ".log");
    const std::string command = "glslangValidator '" + source + "' >'" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    return {status, readTextFile(log)};
}

} // namespace

TEST_P(GlslEsRewrite, ReplacesTheVersionLineAndKeepsTheRest) {
    EXPECT_EQ(rewriteForGlslEs(GetParam().source), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, GlslEsRewrite,
    ::testing::Values(
        RewriteCase{"Core", "#version 330 core\nvoid main() {}\n", esHeader + "#line 2\nvoid main() {}\n"},
        RewriteCase{"NoProfile", "#version 330\nout vec4 c;\n", esHeader + "#line 2\nout vec4 c;\n"},
        RewriteCase{"SpacesTabsAndComment", "  #  version\t330  core // the lesson's version\r\nx\r\n",
                    esHeader + "#line 2\nx\r\n"},
        // Blank lines before the version line stay, and the line count follows them.
        RewriteCase{"LeadingBlankLines", "\n  \n#version 330 core\nx", "\n  \n" + esHeader + "#line 4\nx"},
        RewriteCase{"VersionLineAlone", "#version 330 core", esHeader + "#line 2\n"},
        // Anything else is left for the compiler to report, as on the desktop.
        RewriteCase{"Empty", "", ""}, RewriteCase{"OnlyBlanks", "\n \n", "\n \n"},
        RewriteCase{"OtherVersion", "#version 450 core\nx\n", "#version 450 core\nx\n"},
        RewriteCase{"LongerNumber", "#version 3300\nx\n", "#version 3300\nx\n"},
        RewriteCase{"OtherProfile", "#version 330 compatibility\nx\n", "#version 330 compatibility\nx\n"},
        RewriteCase{"AlreadyEs", "#version 300 es\nx\n", "#version 300 es\nx\n"},
        RewriteCase{"CodeBeforeVersion", "void f();\n#version 330 core\n", "void f();\n#version 330 core\n"},
        // Extension directives must come before any declaration: they stay right after the version line.
        RewriteCase{"ExtensionDirectives",
                    "#version 330 core\n#extension GL_A : enable\n\n  # extension GL_B : warn\n\nx\n",
                    "#version 300 es\n#extension GL_A : enable\n\n  # extension GL_B : warn\n" +
                        esHeader.substr(std::string("#version 300 es\n").size()) + "#line 5\n\nx\n"},
        RewriteCase{"ExtensionAtTheEnd", "#version 330 core\n#extension GL_A : enable",
                    "#version 300 es\n#extension GL_A : enable\n" +
                        esHeader.substr(std::string("#version 300 es\n").size()) + "#line 3\n"}),
    [](const ::testing::TestParamInfo<RewriteCase>& info) { return info.param.name; });

// The program's own pair, rewritten, is valid GLSL ES 3.00 for glslang, the reference compiler.
TEST(GlslEsRewriteOfTheShaderPair, CompilesAsEs300) {
    const ScratchDirectory scratch("glsl_es");
    for (const char* stage : {"vs", "fs"}) {
        const std::string desktop =
            readTextFile(std::string(BRIGHTVALE_ASSETS_DIR) + "/Brightvale_Lighting_Maps_shader." + stage);
        ASSERT_FALSE(desktop.empty()) << stage;
        const std::string es = rewriteForGlslEs(desktop);
        ASSERT_EQ(es.rfind("#version 300 es\n", 0), 0u) << stage;
        const auto [status, output] =
            validate(scratch, std::string("shader.") + (stage[0] == 'v' ? "vert" : "frag"), es);
        EXPECT_EQ(status, 0) << stage << ":\n" << output;
    }
}

// Without the default precision the ES fragment stage is rejected, and an error names the line of the
// file as written: the check above can fail, and the #line keeps messages pointing at the learner's text.
TEST(GlslEsRewriteOfTheShaderPair, ErrorsNameTheOriginalLines) {
    const ScratchDirectory scratch("glsl_es");
    const std::string fragment =
        "#version 330 core\nout vec4 colour;\nvoid main()\n{\n    colour = vec4(1);\n"
        "    undeclared = 2.0;\n}\n";
    const auto [esStatus, esOutput] = validate(scratch, "error.frag", rewriteForGlslEs(fragment));
    EXPECT_NE(esStatus, 0);
    EXPECT_NE(esOutput.find(":6:"), std::string::npos) << esOutput;

    std::string withoutPrecision =
        rewriteForGlslEs("#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1); }\n");
    const std::string floatPrecision = "precision highp float;\n";
    withoutPrecision.erase(withoutPrecision.find(floatPrecision), floatPrecision.size());
    EXPECT_NE(validate(scratch, "noprecision.frag", withoutPrecision).first, 0);
}

namespace {

std::string shippedFragment() {
    return readTextFile(std::string(BRIGHTVALE_ASSETS_DIR) + "/Brightvale_Lighting_Maps_shader.fs");
}

// The lines that the guards replace, in a small text of their own.
const std::string guardedLines = "vec4 readIf()\n{\n    return texture(map, used ? texCoord : unused);\n}\n"
                                 "    return texture(map, used ? texCoord : unused, rimBlur);\n";

std::string crLf(std::string text) {
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.insert(at, "\r");
    }
    return text;
}

struct GuardCase {
    const char* name;
    std::string source;
    std::string shipped;
    bool guarded;
};

void PrintTo(const GuardCase& guard, std::ostream* out) {
    *out << guard.name;
}

class ShippedFragmentGuards : public ::testing::TestWithParam<GuardCase> {};

} // namespace

// The shipped text gets each guard, one line for one line, and stays valid GLSL ES 3.00 once rewritten.
TEST(ShippedFragmentGuards, GuardTheShippedTextLineForLineAndCompileAsEs300) {
    const std::string shipped = shippedFragment();
    ASSERT_FALSE(shipped.empty());
    const std::string guarded = guardShippedFragmentShader(shipped, shipped);
    const std::vector<std::string> before = splitLines(shipped);
    const std::vector<std::string> after = splitLines(guarded);
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::string> changed;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            changed.push_back(after[i]);
        }
    }
    EXPECT_EQ(changed, (std::vector<std::string>{
                           "    if (used) { return texture(map, texCoord); } return vec4(0.0);",
                           "    if (used) { return texture(map, texCoord, rimBlur); } return vec4(0.0);"}));
    const ScratchDirectory scratch("glsl_es");
    const auto [status, output] = validate(scratch, "guarded.frag", rewriteForGlslEs(guarded));
    EXPECT_EQ(status, 0) << output;
}

TEST_P(ShippedFragmentGuards, ApplyOnlyToTheShippedTextWithEveryLineOnce) {
    const std::string result = guardShippedFragmentShader(GetParam().source, GetParam().shipped);
    EXPECT_EQ(result != GetParam().source, GetParam().guarded) << result;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShippedFragmentGuards,
    ::testing::Values(
        GuardCase{"TheShippedText", guardedLines, guardedLines, true},
        GuardCase{"CrLfLineEnds", crLf(guardedLines), crLf(guardedLines), true},
        // Edited texts, however small the edit, are drawn as written.
        GuardCase{"OneCommentMore", guardedLines + "// edited\n", guardedLines, false},
        GuardCase{"OneSpaceLess", guardedLines.substr(1), guardedLines, false},
        GuardCase{"ShippedTextEdited", shippedFragment() + " ", shippedFragment(), false},
        // A shipped text without one of the lines, or with one twice or inside a longer line, is left alone.
        GuardCase{"LineMissing", guardedLines.substr(0, guardedLines.rfind("    return")),
                  guardedLines.substr(0, guardedLines.rfind("    return")), false},
        GuardCase{"LineTwice", guardedLines + "    return texture(map, used ? texCoord : unused, rimBlur);\n",
                  guardedLines + "    return texture(map, used ? texCoord : unused, rimBlur);\n", false},
        GuardCase{"LineWithinALongerOne",
                  guardedLines + "x    return texture(map, used ? texCoord : unused, rimBlur);\n",
                  guardedLines + "x    return texture(map, used ? texCoord : unused, rimBlur);\n", true},
        GuardCase{"Empty", "", "", false}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return info.param.name; });

namespace {

std::vector<std::pair<unsigned, unsigned>> edges(const std::vector<unsigned>& lines) {
    std::vector<std::pair<unsigned, unsigned>> result;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        result.emplace_back(std::min(lines[i], lines[i + 1]), std::max(lines[i], lines[i + 1]));
    }
    return result;
}

} // namespace

// A square's two triangles share their diagonal: four sides and the diagonal, each once.
TEST(LineIndices, SquareOutlineIsFourSidesAndTheDiagonal) {
    const std::vector<unsigned> lines = lineIndicesFromTriangles(squareIndices.data(), squareIndices.size());
    EXPECT_EQ(lines, (std::vector<unsigned>{0, 1, 1, 3, 3, 0, 1, 2, 2, 3}));
}

// Every cube face has its own four vertices: per face four sides and a diagonal, none shared across faces,
// and every triangle's three edges are among the lines.
TEST(LineIndices, CubeOutlineCoversEveryTriangleEdgeOnce) {
    const std::vector<unsigned> lines = lineIndicesFromTriangles(cubeIndices.data(), cubeIndices.size());
    std::vector<std::pair<unsigned, unsigned>> outline = edges(lines);
    ASSERT_EQ(outline.size(), 6u * 5u);
    std::vector<std::pair<unsigned, unsigned>> sorted = outline;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "an edge is listed twice";
    for (std::size_t t = 0; t < cubeIndices.size(); t += 3) {
        for (int e = 0; e < 3; ++e) {
            const unsigned a = cubeIndices[t + e];
            const unsigned b = cubeIndices[t + (e + 1) % 3];
            EXPECT_TRUE(std::binary_search(sorted.begin(), sorted.end(),
                                           std::make_pair(std::min(a, b), std::max(a, b))))
                << "triangle " << t / 3 << " edge " << a << "-" << b;
        }
    }
}

TEST(LineIndices, PartialTriangleIsIgnored) {
    const unsigned indices[] = {0, 1, 2, 5, 6};
    EXPECT_EQ(lineIndicesFromTriangles(indices, 5), (std::vector<unsigned>{0, 1, 1, 2, 2, 0}));
    EXPECT_TRUE(lineIndicesFromTriangles(indices, 2).empty());
}

struct GreyCase {
    const char* name;
    std::vector<unsigned char> pixels;
    int width;
    int height;
    int channels;
    std::vector<unsigned char> expected;
};

void PrintTo(const GreyCase& grey, std::ostream* out) {
    *out << grey.name;
}

class GreyAsColour : public testing::TestWithParam<GreyCase> {};

// Odd-width, tightly packed rows: each texel's grey goes to red, green and blue, its alpha (if any) after.
TEST_P(GreyAsColour, SpreadsGreyOverRgb) {
    const GreyCase& c = GetParam();
    EXPECT_EQ(greyAsColour(c.pixels.data(), c.width, c.height, c.channels), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Images, GreyAsColour,
    testing::Values(GreyCase{"grey_3x2",
                             {10, 200, 20, 0, 255, 128},
                             3,
                             2,
                             1,
                             {10, 10, 10, 200, 200, 200, 20, 20, 20, 0, 0, 0, 255, 255, 255, 128, 128, 128}},
                    GreyCase{"grey_alpha_3x2",
                             {10, 200, 20, 0, 255, 128, 1, 2, 3, 4, 5, 6},
                             3,
                             2,
                             2,
                             {10, 10, 10, 200, 20, 20, 20, 0, 255, 255, 255, 128,
                              1,  1,  1,  2,   3,  3,  3,  4, 5,   5,   5,   6}},
                    GreyCase{"no_texels", {10, 200}, 0, 2, 1, {}},
                    GreyCase{"grey_alpha_no_texels", {10, 200}, 2, 0, 2, {}}),
    [](const testing::TestParamInfo<GreyCase>& info) { return std::string(info.param.name); });

struct WheelCase {
    const char* name;
    double deltaX;
    double deltaY;
    bool shift;
    double expected;
};

void PrintTo(const WheelCase& wheel, std::ostream* out) {
    *out << wheel.name;
}

class BrowserWheelTurn : public ::testing::TestWithParam<WheelCase> {};

TEST_P(BrowserWheelTurn, IsSignedAsTheDesktopOffset) {
    const WheelCase& wheel = GetParam();
    EXPECT_DOUBLE_EQ(desktopWheelTurn(wheel.deltaX, wheel.deltaY, wheel.shift), wheel.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Events, BrowserWheelTurn,
    ::testing::Values(WheelCase{"TowardsTheUserIsDown", 0, 120, false, -120.0},
                      WheelCase{"AwayFromTheUserIsUp", 0, -3, false, 3.0},
                      WheelCase{"ShiftTurnedSideways", -120, 0, true, 120.0},
                      WheelCase{"ShiftStillVertical", 0, 120, true, -120.0},
                      // Without Shift a sideways scroll is no turn of the wheel, as on the desktop.
                      WheelCase{"SidewaysWithoutShift", -120, 0, false, 0.0}),
    [](const ::testing::TestParamInfo<WheelCase>& info) { return info.param.name; });

// One browser event: its deltas, deltaMode (0 pixels, 1 lines, 2 pages) and Shift.
struct WheelEvent {
    double deltaX;
    double deltaY;
    int deltaMode;
    bool shift;
};

struct WheelStream {
    const char* name;
    std::vector<WheelEvent> events;
    std::vector<int> notches; // what each event gives
};

void PrintTo(const WheelStream& stream, std::ostream* out) {
    *out << stream.name;
}

class BrowserWheelNotches : public ::testing::TestWithParam<WheelStream> {};

TEST_P(BrowserWheelNotches, AreTheDesktopsSteps) {
    const WheelStream& stream = GetParam();
    WheelNotches wheel;
    std::vector<int> notches;
    for (const WheelEvent& event : stream.events) {
        notches.push_back(wheel.add(event.deltaX, event.deltaY, event.deltaMode, event.shift));
    }
    EXPECT_EQ(notches, stream.notches);
}

std::vector<WheelEvent> repeated(WheelEvent event, int times) {
    return std::vector<WheelEvent>(static_cast<std::size_t>(times), event);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BrowserWheelNotches,
    ::testing::Values(
        // A real notch: Chromium on X 120 pixels, Chromium elsewhere and scripted events 100, Firefox 3
        // lines.
        WheelStream{"ChromiumNotchesUpAndDown", {{0, -120, 0, false}, {0, 120, 0, false}}, {1, -1}},
        WheelStream{"HundredPixelNotches", repeated({0, -100, 0, false}, 10), std::vector<int>(10, 1)},
        WheelStream{
            "FirefoxLineNotches", {{0, 3, 1, false}, {0, -3, 1, false}, {0, -3, 1, false}}, {-1, 1, 1}},
        // Firefox on many X desktops: 6 lines a notch; 1 where the system says one line.
        WheelStream{
            "FirefoxSixLineNotches", {{0, 6, 1, false}, {0, -6, 1, false}, {0, -6, 1, false}}, {-1, 1, 1}},
        WheelStream{"FirefoxSpinInSixLineNotches", {{0, -6, 1, false}, {0, -18, 1, false}}, {1, 3}},
        WheelStream{
            "FirefoxOneLineNotches", {{0, 1, 1, false}, {0, 1, 1, false}, {0, -2, 1, false}}, {-1, -1, 1}},
        WheelStream{"PageNotch", {{0, -1, 2, false}}, {1}},
        // A fast spin that the browser merges into one event.
        WheelStream{"MergedSpin", {{0, 360, 0, false}, {0, -9, 1, false}, {0, -200, 0, false}}, {-3, 3, 2}},
        WheelStream{"ShiftSidewaysNotch", {{-120, 0, 0, true}, {120, 0, 0, true}}, {1, -1}},
        WheelStream{"SidewaysWithoutShiftIsNoStep", {{-120, 0, 0, false}}, {0}},
        // A touchpad: small pixel deltas add up, a whole notch each time they reach 120.
        WheelStream{"TouchpadAddsUp", repeated({0, -12, 0, false}, 20), {0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        WheelStream{"TouchpadThirds", repeated({0, 40.0 / 3.0, 0, false}, 9), {0, 0, 0, 0, 0, 0, 0, 0, -1}},
        WheelStream{"TouchpadTurnedBackStartsAfresh",
                    {{0, -50, 0, false},
                     {0, -50, 0, false},
                     {0, 10, 0, false},
                     {0, -50, 0, false},
                     {0, -50, 0, false},
                     {0, -50, 0, false}},
                    {0, 0, 0, 0, 0, 1}},
        // A notch drops the smooth remainder before it; a change of units does too.
        WheelStream{"NotchDropsRemainder",
                    {{0, -50, 0, false}, {0, -120, 0, false}, {0, -50, 0, false}, {0, -50, 0, false}},
                    {0, 1, 0, 0}},
        WheelStream{"UnitsChange",
                    {{0, -50, 0, false}, {0, -0.25, 1, false}, {0, -50, 0, false}, {0, -50, 0, false}},
                    {0, 0, 0, 0}},
        WheelStream{"NotANumber", {{0, std::nan(""), 0, false}, {0, -120, 0, false}}, {0, 1}},
        WheelStream{"HugeDelta", {{0, -1e300, 0, false}}, {1000000}}),
    [](const ::testing::TestParamInfo<WheelStream>& info) { return info.param.name; });

namespace {

struct LoopCase {
    const char* name;
    std::string text;
    // The text after boundLoops; the same text for one it leaves alone.
    std::string bounded;
};

void PrintTo(const LoopCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string budget = "(++brightvaleLoopIterations <= 1024)";

const LoopCase loopCases[] = {
    {"For", "for (int i = 0; i < n; ++i) x += 1.0;",
     "for (int i = 0; (i < n) && " + budget + "; ++i) x += 1.0;"},
    {"ForWithoutCondition", "for (;;) {}", "for (;" + budget + ";) {}"},
    {"While", "while (x < 1.0) { x *= 2.0; }", "while ((x < 1.0) && " + budget + ") { x *= 2.0; }"},
    {"DoWhile", "do { x += 1.0; } while (true);", "do { x += 1.0; } while ((true) && " + budget + ");"},
    // Parentheses and semicolons inside the condition, a loop inside a loop, the condition over lines.
    {"Nested", "for (int i = 0; f(i, (j)) < 3; i++)\n  while\n(g(i))\n    ;",
     "for (int i = 0; (f(i, (j)) < 3) && " + budget + "; i++)\n  while\n((g(i)) && " + budget + ")\n    ;"},
    {"InAMacro", "#define SPIN while (true) {}\nSPIN",
     "#define SPIN while ((true) && " + budget + ") {}\nSPIN"},
    // Words that only contain the keywords, and the keywords in comments, are left alone.
    {"NamesAndComments", "float format = forward(whiley); // for (;;)\n/* while (true) */",
     "float format = forward(whiley); // for (;;)\n/* while (true) */"},
    {"Unclosed", "while (true", "while (true"},
};

class LoopBudget : public ::testing::TestWithParam<LoopCase> {};

} // namespace

TEST_P(LoopBudget, BoundsEveryLoopCondition) {
    const LoopCase& c = GetParam();
    bool bounded = false;
    EXPECT_EQ(boundLoops(c.text, &bounded), c.bounded);
    EXPECT_EQ(bounded, c.text != c.bounded);
}

INSTANTIATE_TEST_SUITE_P(Texts, LoopBudget, ::testing::ValuesIn(loopCases),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return info.param.name; });

// An endless loop, rewritten, is valid GLSL ES 3.00 with its counter declared, and errors after it still
// name the lines of the file as written.
TEST(LoopBudgetInTheRewrite, CompilesAndKeepsTheLines) {
    const ScratchDirectory scratch("glsl_es_loops");
    const std::string endless = "#version 330 core\nout vec4 colour;\nvoid main()\n{\n    float x = 0.0;\n"
                                "    for (;;) { x += 1.0; }\n    while (x > 0.0) x -= 0.5;\n"
                                "    do { x += 0.25; } while (x < 4.0);\n    colour = vec4(x);\n}\n";
    const std::string es = rewriteForGlslEs(endless);
    EXPECT_NE(es.find("int brightvaleLoopIterations = 0;\n#line 2\n"), std::string::npos) << es;
    const auto [status, output] = validate(scratch, "loops.frag", es);
    EXPECT_EQ(status, 0) << output;
    std::string withError = endless;
    withError.insert(withError.find("    colour"), "    undeclared = 1.0;\n");
    const auto [errorStatus, errorOutput] =
        validate(scratch, "loops_error.frag", rewriteForGlslEs(withError));
    EXPECT_NE(errorStatus, 0);
    EXPECT_NE(errorOutput.find(":9:"), std::string::npos) << errorOutput;

    // With an extension directive, the counter's declaration comes after it.
    std::string withExtension = endless;
    withExtension.insert(withExtension.find('\n') + 1, "#extension GL_EXT_shader_texture_lod : enable\n");
    withExtension.insert(withExtension.find("    colour"), "    undeclared = 1.0;\n");
    const auto [extensionStatus, extensionOutput] =
        validate(scratch, "loops_directive.frag", rewriteForGlslEs(withExtension));
    EXPECT_EQ(extensionOutput.find("extension"), std::string::npos) << extensionOutput;
    EXPECT_NE(extensionOutput.find(":10:"), std::string::npos) << extensionOutput;
    EXPECT_NE(extensionStatus, 0);
}
