// What the browser build changes on its way to WebGL 2: the shaders' header, the wireframe's line indices,
// the texture formats, and the wheel's units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/browser_glsl_es_rewrite.hpp"
#include "app/browser_line_indices.hpp"
#include "app/browser_texels.hpp"
#include "app/browser_wheel.hpp"
#include "scene/meshes.hpp"
#include "tests/support/scratch_directory.hpp"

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

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs glslangValidator on one stage's text; returns its exit status and output.
std::pair<int, std::string> validate(const ScratchDirectory& scratch, const std::string& name,
                                     const std::string& text) {
    const std::string source = scratch.write(name, text);
    const std::string log = scratch.file(name + ".log");
    const std::string command = "glslangValidator '" + source + "' >'" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    return {status, readFile(log)};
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
        RewriteCase{"CodeBeforeVersion", "void f();\n#version 330 core\n", "void f();\n#version 330 core\n"}),
    [](const ::testing::TestParamInfo<RewriteCase>& info) { return info.param.name; });

// The program's own pair, rewritten, is valid GLSL ES 3.00 for glslang, the reference compiler.
TEST(GlslEsRewriteOfTheShaderPair, CompilesAsEs300) {
    const ScratchDirectory scratch("glsl_es");
    for (const char* stage : {"vs", "fs"}) {
        const std::string desktop =
            readFile(std::string(BRIGHTVALE_ASSETS_DIR) + "/Brightvale_Lighting_Maps_shader." + stage);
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
