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
    // The text after boundLoops; the same text for one it leaves alone (but see loopRecordCases).
    std::string bounded;
};

void PrintTo(const LoopCase& c, std::ostream* out) {
    *out << c.name;
}

// The K-th loop's own test.
std::string budget(int k) {
    return "(++brightvaleLoop" + std::to_string(k) + " <= 4096)";
}

const LoopCase loopCases[] = {
    {"For", "for (int i = 0; i < n; ++i) x += 1.0;",
     "for (int i = 0; (i < n) && " + budget(1) + "; ++i) x += 1.0;"},
    {"ForWithoutCondition", "for (;;) {}", "for (;" + budget(1) + ";) {}"},
    {"While", "while (x < 1.0) { x *= 2.0; }", "while ((x < 1.0) && " + budget(1) + ") { x *= 2.0; }"},
    {"DoWhile", "do { x += 1.0; } while (true);", "do { x += 1.0; } while ((true) && " + budget(1) + ");"},
    // Parentheses and semicolons inside the condition, a loop inside a loop with a counter of its own, the
    // condition over lines.
    {"Nested", "for (int i = 0; f(i, (j)) < 3; i++)\n  while\n(g(i))\n    ;",
     "for (int i = 0; (f(i, (j)) < 3) && " + budget(1) + "; i++)\n  while\n((g(i)) && " + budget(2) +
         ")\n    ;"},
    {"InAMacro", "#define SPIN while (true) {}\nSPIN",
     "#define SPIN while ((true) && " + budget(1) + ") {}\nSPIN"},
    // Words that only contain the keywords, and the keywords in comments, are left alone.
    {"NamesAndComments", "float format = forward(whiley); // for (;;)\n/* while (true) */",
     "float format = forward(whiley); // for (;;)\n/* while (true) */"},
    {"Unclosed", "while (true", "while (true"},
};

class LoopBudget : public ::testing::TestWithParam<LoopCase> {};

} // namespace

TEST_P(LoopBudget, BoundsEveryLoopCondition) {
    const LoopCase& c = GetParam();
    std::vector<BoundedLoop> loops;
    EXPECT_EQ(boundLoops(c.text, &loops), c.bounded);
    EXPECT_EQ(loops.empty(), c.text == c.bounded);
}

INSTANTIATE_TEST_SUITE_P(Texts, LoopBudget, ::testing::ValuesIn(loopCases),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return info.param.name; });

namespace {

// The records, one line each: "line \"head\" passes" or "... within".
std::string described(const std::vector<BoundedLoop>& loops) {
    std::string text;
    for (const BoundedLoop& loop : loops) {
        text += std::to_string(loop.line) + " \"" + loop.head + "\" " +
                (loop.passesBudget ? "passes" : "within") + "\n";
    }
    return text;
}

// Here LoopCase's second text is the records that boundLoops gives, as described.
const LoopCase loopRecordCases[] = {
    // An ordinary nested loop: 32 x 32 passes are 1024 of the inner loop's, within its budget.
    {"ThirtyTwoByThirtyTwo", "for (int i = 0; i < 32; ++i) {\n    for (int j = 0; j < 32; j++) {\n    }\n}\n",
     "1 \"for (int i = 0; i < 32; ++i)\" within\n2 \"for (int j = 0; j < 32; j++)\" within\n"},
    {"EndlessForms",
     "for (;;) {}\nwhile (true) {}\n// a comment\ndo {} while (( true ));\nfor (int i = 0; /* ever */ ; ++i) "
     "{}\n",
     "1 \"for (;;)\" passes\n2 \"while (true)\" passes\n4 \"while (( true ))\" passes\n"
     "5 \"for (int i = 0; ; ++i)\" passes\n"},
    // Counts fixed by literals: at the budget is within it, one more passes it.
    {"LiteralCounts",
     "for (int i = 0; i < 4096; ++i) {}\nfor (int i = 0; i < 4097; i++) {}\n"
     "for (int i = 1; i <= 4096; i += 1) {}\nfor (int i = 0; i <= 4096; ++i) {}\n"
     "for (int i = 8192; i > 0; i -= 2) {}\nfor (int i = 8192; i >= 0; i -= 2) {}\n"
     "for (int i = 0; i != 9000; i += 2) {}\nfor (int i=0;i<100000;++i) {}\n",
     "1 \"for (int i = 0; i < 4096; ++i)\" within\n2 \"for (int i = 0; i < 4097; i++)\" passes\n"
     "3 \"for (int i = 1; i <= 4096; i += 1)\" within\n4 \"for (int i = 0; i <= 4096; ++i)\" passes\n"
     "5 \"for (int i = 8192; i > 0; i -= 2)\" within\n6 \"for (int i = 8192; i >= 0; i -= 2)\" passes\n"
     "7 \"for (int i = 0; i != 9000; i += 2)\" passes\n8 \"for (int i=0;i<100000;++i)\" passes\n"},
    // Counts fixed by the text's integer constants; a float constant or a name it does not define is not
    // known.
    {"CountsFromConstants",
     "const int steps = 5000;\n#define SIDE 64\n#define BIG 100000\nconst float far = 9999.0;\n"
     "for (int i = 0; i < steps; ++i) {}\nfor (int i = SIDE; i > 0; --i) {}\nfor (int i = 0; i < 8192; i += "
     "SIDE) {}\n"
     "for (int i = 0; i < BIG; i++) {}\nfor (int i = 0; i < far; ++i) {}\nfor (int i = 0; i < undefinedName; "
     "++i) {}\n",
     "5 \"for (int i = 0; i < steps; ++i)\" passes\n6 \"for (int i = SIDE; i > 0; --i)\" within\n"
     "7 \"for (int i = 0; i < 8192; i += SIDE)\" within\n8 \"for (int i = 0; i < BIG; i++)\" passes\n"
     "9 \"for (int i = 0; i < far; ++i)\" within\n10 \"for (int i = 0; i < undefinedName; ++i)\" within\n"},
    // Counts that never end: stepped the wrong way, or stepping over the end of a !=.
    {"NeverEnding",
     "for (int i = 0; i < 10; --i) {}\nfor (int i = 0; i != 9; i += 2) {}\nfor (int i = 0; i > -1; i++) {}\n",
     "1 \"for (int i = 0; i < 10; --i)\" passes\n2 \"for (int i = 0; i != 9; i += 2)\" passes\n"
     "3 \"for (int i = 0; i > -1; i++)\" passes\n"},
    // Counts that depend on values at run time, or on another name than the counter, are not known.
    {"UnknownCounts",
     "for (int i = 0; i < n; ++i) {}\nwhile (x < 1.0) {}\nfor (int i = 0; j < 99999; ++i) {}\n"
     "for (int i = 0; i < 99999; ++j) {}\nfor (float f = 0.0; f < 99999.0; f += 1.0) {}\n",
     "1 \"for (int i = 0; i < n; ++i)\" within\n2 \"while (x < 1.0)\" within\n"
     "3 \"for (int i = 0; j < 99999; ++i)\" within\n4 \"for (int i = 0; i < 99999; ++j)\" within\n"
     "5 \"for (float f = 0.0; f < 99999.0; f += 1.0)\" within\n"},
    // Hostile sizes: a declaration, a condition and a head far longer than any pattern looks at are not of
    // their forms, and the head is cut.
    {"LongPieces",
     "const int big = " + std::string(100000, ' ') + "99999;\nfor (int i = 0; i < big; ++i) {}\n" +
         "while (" + std::string(50000, '(') + "true" + std::string(50000, ')') +
         ") {}\nfor (int i = 0; i < 99999; ++i" + std::string(100000, '+') + ") {}\n",
     "2 \"for (int i = 0; i < big; ++i)\" within\n3 \"" + ("while (" + std::string(200, '(')).substr(0, 200) +
         "...\" within\n4 \"" + ("for (int i = 0; i < 99999; ++i" + std::string(200, '+')).substr(0, 200) +
         "...\" within\n"},
    // A head over lines and with comments is named without them, its blanks run together.
    {"HeadOverLines", "\n\n  while\n  (\n    true // for now\n  )\n  {}\n", "3 \"while ( true )\" passes\n"},
};

class BoundedLoopRecords : public ::testing::TestWithParam<LoopCase> {};

} // namespace

// Where each loop is, as written, and whether its text alone shows it passing the budget: what the page
// tells the learner.
TEST_P(BoundedLoopRecords, NameEachLoopAndWhetherItPassesTheBudget) {
    std::vector<BoundedLoop> loops;
    boundLoops(GetParam().text, &loops);
    EXPECT_EQ(described(loops), GetParam().bounded);
}

INSTANTIATE_TEST_SUITE_P(Texts, BoundedLoopRecords, ::testing::ValuesIn(loopRecordCases),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return info.param.name; });

// An endless loop, rewritten, is valid GLSL ES 3.00 with its counter declared, and errors after it still
// name the lines of the file as written; its record names the line of the file.
TEST(LoopBudgetInTheRewrite, CompilesAndKeepsTheLines) {
    const ScratchDirectory scratch("glsl_es_loops");
    const std::string endless = "#version 330 core\nout vec4 colour;\nvoid main()\n{\n    float x = 0.0;\n"
                                "    for (;;) { x += 1.0; }\n    while (x > 0.0) x -= 0.5;\n"
                                "    do { x += 0.25; } while (x < 4.0);\n    colour = vec4(x);\n}\n";
    std::vector<BoundedLoop> loops;
    const std::string es = rewriteForGlslEs(endless, &loops);
    EXPECT_NE(
        es.find("int brightvaleLoop1 = 0; int brightvaleLoop2 = 0; int brightvaleLoop3 = 0;\n#line 2\n"),
        std::string::npos)
        << es;
    EXPECT_EQ(described(loops), "6 \"for (;;)\" passes\n7 \"while (x > 0.0)\" within\n"
                                "8 \"while (x < 4.0)\" within\n");
    const auto [status, output] = validate(scratch, "loops.frag", es);
    EXPECT_EQ(status, 0) << output;
    std::string withError = endless;
    withError.insert(withError.find("    colour"), "    undeclared = 1.0;\n");
    const auto [errorStatus, errorOutput] =
        validate(scratch, "loops_error.frag", rewriteForGlslEs(withError));
    EXPECT_NE(errorStatus, 0);
    EXPECT_NE(errorOutput.find(":9:"), std::string::npos) << errorOutput;

    // With an extension directive, the counters' declaration comes after it, and the loops keep their lines.
    std::string withExtension = endless;
    withExtension.insert(withExtension.find('\n') + 1, "#extension GL_EXT_shader_texture_lod : enable\n");
    withExtension.insert(withExtension.find("    colour"), "    undeclared = 1.0;\n");
    loops.clear();
    const auto [extensionStatus, extensionOutput] =
        validate(scratch, "loops_directive.frag", rewriteForGlslEs(withExtension, &loops));
    EXPECT_EQ(extensionOutput.find("extension"), std::string::npos) << extensionOutput;
    EXPECT_NE(extensionOutput.find(":10:"), std::string::npos) << extensionOutput;
    EXPECT_NE(extensionStatus, 0);
    ASSERT_EQ(loops.size(), 3u);
    EXPECT_EQ(loops[0].line, 7);

    // A text without loops gets no counters.
    EXPECT_EQ(rewriteForGlslEs("#version 330 core\nx\n", &loops), esHeader + "#line 2\nx\n");
}
