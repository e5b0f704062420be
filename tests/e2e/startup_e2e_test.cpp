// Start-up and shut-down of the real program: exit statuses, what it prints, and its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/program_session.hpp"
#include "tests/support/material_image_paths.hpp"
#include "tests/support/stdout_capture.hpp"

using namespace e2e;

namespace {

// The eight loads of the material images, in load order.
const std::vector<std::string> imagePaths(materialImageLoadPaths.begin(), materialImageLoadPaths.end());

// These prefixes have to match the program's output to the letter, trailing space included, since
// the tests either look for them at the start of a line or append the rest and compare the whole
// line.
const std::string textureFailure = "Texture failed to load at path: ";
const std::string readFailure = "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ";
const std::string compileFailure = "ERROR::SHADER_COMPILATION_ERROR of type: ";
const std::string linkFailure = "ERROR::PROGRAM_LINKING_ERROR of type: ";
// 51 dashes between two four-character ends, 59 characters in all. It is matched as a whole line
// to find where a driver report ends.
const std::string separatorLine = " -- " + std::string(51, '-') + " -- ";

// A GL version string as the driver reports it: "major.minor" first, at least 3.3 for a 3.3 core context.
::testing::AssertionResult isVersionOfCoreContext(const std::string& line) {
    int major = 0;
    int minor = 0;
    char dot = 0;
    // The `%c` captures whatever separates the numbers so that it can be checked to be a dot.
    // "4.6.0 extra" reads as 4, '.', 6 and the remainder is ignored, while a line that starts with
    // a word converts nothing and is rejected.
    if (std::sscanf(line.c_str(), "%d%c%d", &major, &dot, &minor) != 3 || dot != '.') {
        return ::testing::AssertionFailure() << "'" << line << "' does not start with major.minor";
    }
    // The minor number counts only when the major is 3: 4.0 passes and 3.2 fails.
    if (major < 3 || (major == 3 && minor < 3)) {
        return ::testing::AssertionFailure() << "'" << line << "' names a version below 3.3";
    }
    return ::testing::AssertionSuccess();
}

// Checks a 5 by 5 patch in each corner; in a picture 800 wide the right-hand patches span x 795 to
// 799. The picture must measure at least 5 pixels each way, or the patches would start at negative
// coordinates. It relies on the scene staying clear of the corners.
void expectClearColourInCorners(const Picture& picture) {
    const int w = picture.width();
    const int h = picture.height();
    const std::pair<int, int> corners[] = {{0, 0}, {w - 5, 0}, {0, h - 5}, {w - 5, h - 5}};
    for (const auto& [left, top] : corners) {
        for (int y = top; y < top + 5; ++y) {
            for (int x = left; x < left + 5; ++x) {
                EXPECT_TRUE(isBackground(picture.at(x, y)))
                    << "pixel " << x << ", " << y << " is " << toString(picture.at(x, y));
            }
        }
    }
}

struct FailedStart {
    const char* name;
    bool withDisplay;
    std::vector<std::pair<std::string, std::string>> setVariables;
    const char* reason; // the one line on standard error
};

void PrintTo(const FailedStart& start, std::ostream* out) {
    *out << start.name;
}

class FailedStartTest : public ::testing::TestWithParam<FailedStart> {};

} // namespace

// Without a window there is no program: status -1 (255), nothing on standard output, no window left
// behind, and one line on standard error that says why.
TEST_P(FailedStartTest, EndsWithStatus255AndSaysWhyOnStandardErrorOnly) {
    const FailedStart& start = GetParam();
    Environment environment = inheritedEnvironment();
    for (const auto& [name, value] : start.setVariables) {
        setVariable(environment, name, value);
    }
    if (!start.withDisplay) {
        unsetVariable(environment, "DISPLAY");
        unsetVariable(environment, "WAYLAND_DISPLAY");
        SpawnOptions options;
        options.arguments = {programPath()};
        options.environment = environment;
        options.workingDirectory = runDirectory();
        ChildProcess program(options);
        const std::optional<Termination> termination = program.waitForExit(exitTimeout);
        ASSERT_TRUE(termination.has_value()) << "the program did not end";
        EXPECT_EQ(termination->describe(), "exit status 255");
        EXPECT_EQ(program.output(), "");
        EXPECT_EQ(program.errors(), std::string(start.reason) + "\n");
        return;
    }
    ProgramSession session({"", environment});
    const Termination termination = session.waitForExit();
    EXPECT_EQ(termination.describe(), "exit status 255");
    EXPECT_EQ(session.program().output(), "");
    EXPECT_EQ(session.program().errors(), std::string(start.reason) + "\n");
    EXPECT_TRUE(session.programWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Startup, FailedStartTest,
    ::testing::Values(
        FailedStart{"NoDisplay",
                    false,
                    {},
                    "the window could not be made: X11: The DISPLAY environment variable is missing"},
        FailedStart{"NoCoreContext33",
                    true,
                    {{"MESA_GL_VERSION_OVERRIDE", "3.2"}},
                    "the driver offers OpenGL 3.2; this program needs 3.3 core"},
        FailedStart{"NoCoreContext33OnOpenGl21",
                    true,
                    {{"MESA_GL_VERSION_OVERRIDE", "2.1"}},
                    "the driver offers OpenGL 2.1; this program needs 3.3 core"}),
    [](const ::testing::TestParamInfo<FailedStart>& info) { return info.param.name; });

// In its run directory, which holds the shader pair and every image, the program prints only the version
// line, opens its window and ends with status 0 on Escape.
TEST(Startup, NormalRunOpensTheWindowAndEndsOnEscape) {
    ProgramSession session;
    session.waitUntilRunning();

    const std::vector<std::string> lines = splitLines(session.startupOutput());
    // Fatal, since `lines[0]` is read next.
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(isVersionOfCoreContext(lines[0]));
    // Comparing against a list holding just the first line makes a failure show the surplus lines
    // themselves, which a check of the size would not.
    EXPECT_EQ(lines, std::vector<std::string>{lines[0]});

    EXPECT_EQ(session.programWindows().size(), 1u);
    EXPECT_EQ(session.windowName(), "Brightvale_Lighting_Maps");
    const WindowGeometry geometry = session.windowGeometry();
    EXPECT_EQ(geometry.width, 800);
    EXPECT_EQ(geometry.height, 600);
    expectClearColourInCorners(session.screenshot());

    EXPECT_EQ(session.quit().describe(), "exit status 0");
    // Read after the program has ended, so it also covers anything printed during shut-down.
    EXPECT_EQ(session.outputSinceStartup(), "");
}

// With neither the shader pair nor the images, every failure is reported once, in start-up order, and
// the program still runs until Escape.
TEST(Startup, EmptyDirectoryReportsEveryMissingFileAndRunsOn) {
    // Declared before the session so that it is destroyed after it: the directory outlives the
    // program that runs in it.
    const ScratchDirectory empty("brightvale-e2e");
    SessionOptions options;
    options.workingDirectory = empty.path();
    ProgramSession session(options);
    session.waitUntilRunning();

    const std::vector<std::string> lines = splitLines(session.startupOutput());
    ASSERT_GE(lines.size(), 2u) << session.startupOutput();
    EXPECT_TRUE(isVersionOfCoreContext(lines[0]));
    EXPECT_TRUE(startsWith(lines[1], readFailure)) << lines[1];
    // The text after the prefix comes from the stream library and its wording may vary, so only
    // its presence is checked.
    EXPECT_GT(lines[1].size(), readFailure.size()) << "the stream's description is missing";

    // Then the driver's reports: a header, the log, the separator line; the vertex stage before the
    // fragment stage before the link.
    std::vector<std::string> headers;
    // Starts past the version line and the read failure. Each pass consumes one report: a header
    // at 2, a one-line log at 3 and the separator at 4 leave `next` at 5. The loop stops at the
    // first texture line or at the end of the output.
    std::size_t next = 2;
    while (next < lines.size() && !startsWith(lines[next], textureFailure)) {
        const std::string& header = lines[next];
        ASSERT_TRUE(header == compileFailure + "VERTEX" || header == compileFailure + "FRAGMENT" ||
                    header == linkFailure + "PROGRAM")
            << "line " << next << ": '" << header << "'";
        headers.push_back(header);
        // The log's length is up to the driver, so every line up to the separator is accepted,
        // even none at all, except another read failure.
        std::size_t end = next + 1;
        while (end < lines.size() && lines[end] != separatorLine) {
            ASSERT_FALSE(startsWith(lines[end], readFailure)) << "a second read failure line";
            ++end;
        }
        // Without this check a report lacking its separator would push `next` beyond the end, and
        // the iterator arithmetic below would be invalid.
        ASSERT_LT(end, lines.size()) << "the report of '" << header << "' has no separator line";
        next = end + 1;
    }
    // Which compile stages complain is left open, but the link failure must be there and come
    // last. The check is fatal because `back()` on an empty list is undefined.
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers.back(), linkFailure + "PROGRAM");
    // Sorts a copy by stage (vertex 0, fragment 1, link 2) and expects it to equal the original,
    // which holds only if the reports already came in that order.
    std::vector<std::string> ordered = headers;
    std::sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
        const auto rank = [](const std::string& h) {
            return h.find("VERTEX") != std::string::npos     ? 0
                   : h.find("FRAGMENT") != std::string::npos ? 1
                                                             : 2;
        };
        return rank(a) < rank(b);
    });
    EXPECT_EQ(headers, ordered);
    // The order check alone would let a repeated header through, since vertex, vertex, link is
    // already sorted. The set drops duplicates, so equal sizes mean each header occurred once.
    EXPECT_EQ(std::set<std::string>(headers.begin(), headers.end()).size(), headers.size());

    // `next` is at most `lines.size()` here, so with no texture lines this is an empty list and
    // the comparison below fails cleanly.
    std::vector<std::string> textureLines(lines.begin() + static_cast<std::ptrdiff_t>(next), lines.end());
    std::vector<std::string> expectedTextureLines;
    // One failure is expected per load, not per distinct file: the fifth and eighth entries are
    // the same path, so its line must appear twice.
    for (const std::string& path : imagePaths) {
        expectedTextureLines.push_back(textureFailure + path);
    }
    EXPECT_EQ(textureLines, expectedTextureLines);

    // The loop keeps presenting frames and answers Escape.
    const long presented = session.presentedFrames();
    // The frame count was taken before this wait, so a higher count afterwards shows that the loop
    // is still drawing.
    session.waitForHandledInput();
    EXPECT_GT(session.presentedFrames(), presented);
    expectClearColourInCorners(session.screenshot());
    EXPECT_EQ(session.quit().describe(), "exit status 0");
    // An error reported again on each frame, rather than once at start-up, would show up here.
    EXPECT_EQ(session.outputSinceStartup(), "");
}
