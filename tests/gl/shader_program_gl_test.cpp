// ShaderProgram against the real driver: what each build prints, which sources reach GL, and the calls made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

#include "gl/shader_program.hpp"
#include "tests/support/gl_recorder.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/scratch_directory.hpp"
#include "tests/support/shader_build.hpp"
#include "tests/support/stdout_capture.hpp"
#include "tests/support/stream_failure.hpp"

namespace {

const char* const compilePrefix = "ERROR::SHADER_COMPILATION_ERROR of type: ";
const char* const linkPrefix = "ERROR::PROGRAM_LINKING_ERROR of type: ";
const char* const readPrefix = "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ";
// A newline, a blank, two hyphens, a blank, 51 hyphens, a blank, two hyphens and a trailing blank.
const std::string separator = "\n -- " + std::string(51, '-') + " -- ";

const std::string validVertex = R"(#version 330 core
layout (location = 0) in vec3 aPosition;
out vec3 colour;
void main()
{
    colour = aPosition;
    gl_Position = vec4(aPosition, 1.0);
}
)";
const std::string validFragment = R"(#version 330 core
in vec3 colour;
out vec4 fragColour;
void main()
{
    fragColour = vec4(colour, 1.0);
}
)";
const std::string brokenVertex = R"(#version 330 core
void main()
{
    gl_Position = undeclaredPosition;
}
)";
const std::string brokenFragment = R"(#version 330 core
out vec4 fragColour;
void main()
{
    fragColour = vec4(1.0) * undeclaredTint;
}
)";
// Compiles, but reads as a vec4 what the vertex stage writes as a vec3.
const std::string fragmentWithMismatchedInput = R"(#version 330 core
in vec4 colour;
out vec4 fragColour;
void main()
{
    fragColour = colour;
}
)";
// Compiles, but calls a function that is declared and never defined.
const std::string vertexWithUndefinedFunction = R"(#version 330 core
layout (location = 0) in vec3 aPosition;
out vec3 colour;
vec4 place(vec3 p);
void main()
{
    colour = aPosition;
    gl_Position = place(aPosition);
}
)";

// One error per statement, so the driver's log runs to several kilobytes.
std::string vertexWithManyErrors() {
    std::string text = "#version 330 core\nvoid main()\n{\n";
    for (int i = 0; i < 150; ++i) {
        text += "    undeclaredValue" + std::to_string(i) + " = 1.0;\n";
    }
    return text + "}\n";
}

std::string block(const std::string& prefix, const std::string& type, const std::string& fullLog) {
    return prefix + type + "\n" + fullLog.substr(0, 1023) + separator + "\n";
}

// What a build from these two source texts must print after any read-failure line: the driver's verdict
// on an identical pair compiled and linked here, with each full log cut to 1023 characters.
std::string expectedBuildReport(const std::string& vertexText, const std::string& fragmentText) {
    std::string report;
    const GLuint vertexShader = compileShader(GL_VERTEX_SHADER, vertexText);
    const GLuint fragmentShader = compileShader(GL_FRAGMENT_SHADER, fragmentText);
    GLint status = 0;
    glGetShaderiv(vertexShader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        report += block(compilePrefix, "VERTEX", shaderInfoLog(vertexShader));
    }
    glGetShaderiv(fragmentShader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        report += block(compilePrefix, "FRAGMENT", shaderInfoLog(fragmentShader));
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 0) {
        report += block(linkPrefix, "PROGRAM", programInfoLog(program));
    }
    glDeleteProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return report;
}

// A scratch directory for shader files, removed again at the end of the test.
class ShaderFiles : public testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(directory_.path().empty()); }

    // Writes the file when text is given, else makes sure that there is no such file.
    std::string file(const std::string& name, const std::optional<std::string>& text) const {
        if (text) {
            return directory_.write(name, *text);
        }
        const std::string path = directory_.file(name);
        std::filesystem::remove(path);
        return path;
    }

    struct Build {
        std::string output;
        GLuint programId;
        std::vector<GlCall> calls;
        std::vector<std::string> names;
    };

    Build build(const std::optional<std::string>& vertexText,
                const std::optional<std::string>& fragmentText) {
        const std::string vertexPath = file("shader.vs", vertexText);
        const std::string fragmentPath = file("shader.fs", fragmentText);
        GlRecorder recorder;
        StdoutCapture capture;
        const ShaderProgram program(vertexPath.c_str(), fragmentPath.c_str());
        return {capture.text(), program.programId, recorder.calls(), recorder.names()};
    }

    ScratchDirectory directory_{"shader_program"};
};

// The heads of the status blocks a build prints, in order.
const std::string vertexBlock = std::string(compilePrefix) + "VERTEX";
const std::string fragmentBlock = std::string(compilePrefix) + "FRAGMENT";
const std::string programBlock = std::string(linkPrefix) + "PROGRAM";

struct BuildCase {
    const char* name;
    std::optional<std::string> vertexFile;   // nullopt: no such file
    std::optional<std::string> fragmentFile; // nullopt: no such file
    bool readFailure;
    std::string vertexSource;   // what must reach glShaderSource
    std::string fragmentSource; // what must reach glShaderSource
    // The status blocks in order, each a head line, the driver's log and the separator; nullopt where
    // only the driver can say (it may or may not accept an empty source).
    std::optional<std::vector<std::string>> blocks;
    bool links;          // the program's link status afterwards
    bool logFillsBuffer; // the first block's log is cut to the 1023 characters the buffer holds
};

const std::vector<BuildCase> buildCases = {
    {"valid pair", validVertex, validFragment, false, validVertex, validFragment, std::vector<std::string>{},
     true, false},
    // The fragment file is never opened, so its text is not used.
    {"vertex file missing", std::nullopt, validFragment, true, "", "", std::nullopt, false, false},
    // The vertex file was read, but the failure comes before either source is kept.
    {"fragment file missing", validVertex, std::nullopt, true, "", "", std::nullopt, false, false},
    {"both files missing", std::nullopt, std::nullopt, true, "", "", std::nullopt, false, false},
    {"empty vertex file", std::string(), validFragment, false, "", validFragment, std::nullopt, false, false},
    {"empty fragment file", validVertex, std::string(), false, validVertex, "", std::nullopt, false, false},
    // A failed compile still links, and the link's failure follows as a block of its own.
    {"vertex compile error", brokenVertex, validFragment, false, brokenVertex, validFragment,
     std::vector<std::string>{vertexBlock, programBlock}, false, false},
    {"fragment compile error", validVertex, brokenFragment, false, validVertex, brokenFragment,
     std::vector<std::string>{fragmentBlock, programBlock}, false, false},
    {"fragment input of another type", validVertex, fragmentWithMismatchedInput, false, validVertex,
     fragmentWithMismatchedInput, std::vector<std::string>{programBlock}, false, false},
    {"function declared, never defined", vertexWithUndefinedFunction, validFragment, false,
     vertexWithUndefinedFunction, validFragment, std::vector<std::string>{programBlock}, false, false},
    {"log longer than the buffer", vertexWithManyErrors(), validFragment, false, vertexWithManyErrors(),
     validFragment, std::vector<std::string>{vertexBlock, programBlock}, false, true},
};

struct StatusBlock {
    std::string head;
    std::string log;
};

// The blocks of a build's output after any read-failure line, cut at the literal separator line.
std::optional<std::vector<StatusBlock>> statusBlocks(std::string output) {
    if (output.rfind(readPrefix, 0) == 0) {
        output.erase(0, output.find('\n') + 1);
    }
    const std::string separatorLine = "\n -- --------------------------------------------------- -- \n";
    std::vector<StatusBlock> blocks;
    while (!output.empty()) {
        const std::size_t headEnd = output.find('\n');
        const std::size_t end = output.find(separatorLine);
        if (headEnd == std::string::npos || end == std::string::npos || end < headEnd) {
            return std::nullopt;
        }
        blocks.push_back({output.substr(0, headEnd), output.substr(headEnd + 1, end - headEnd - 1)});
        output.erase(0, end + separatorLine.size());
    }
    return blocks;
}

TEST_F(ShaderFiles, EachBuildPrintsTheReadFailureAndTheDriversVerdictExactly) {
    REQUIRE_GL_CONTEXT();
    const std::string failureText = streamFailureText();
    ASSERT_FALSE(failureText.empty());
    for (const BuildCase& c : buildCases) {
        SCOPED_TRACE(c.name);
        const Build result = build(c.vertexFile, c.fragmentFile);
        // Each stage's text ends in a line end of its own (the driver's shader cache knows a text by its
        // characters, not its stage), which moves no position in a log: the twin below gets the plain texts.
        EXPECT_EQ(sourcesPassed(result.calls),
                  (std::vector<std::string>{c.vertexSource + "\n", c.fragmentSource + "\r"}));
        // Exactly one read line, first, and only where a file failed; then the driver's verdict on an
        // identical pair, each log cut to 1023 characters.
        const std::string readLine = c.readFailure ? readPrefix + failureText + "\n" : "";
        EXPECT_EQ(result.output, readLine + expectedBuildReport(c.vertexSource, c.fragmentSource));
        // The build always runs to its end: both compiles and the link, whatever failed before.
        EXPECT_EQ(std::count(result.names.begin(), result.names.end(), "glCompileShader"), 2);
        EXPECT_EQ(std::count(result.names.begin(), result.names.end(), "glLinkProgram"), 1);

        // The blocks as the program's own format gives them, independently of the twin build above.
        const std::optional<std::vector<StatusBlock>> blocks = statusBlocks(result.output);
        ASSERT_TRUE(blocks.has_value()) << "not a sequence of blocks:\n" << result.output;
        if (c.blocks) {
            std::vector<std::string> heads;
            for (const StatusBlock& b : *blocks) {
                heads.push_back(b.head);
            }
            EXPECT_EQ(heads, *c.blocks);
        }
        for (std::size_t i = 0; i < blocks->size(); ++i) {
            const std::string& log = (*blocks)[i].log;
            EXPECT_FALSE(log.empty()) << (*blocks)[i].head << ": the driver's log is missing";
            if (i == 0 && c.logFillsBuffer) {
                EXPECT_EQ(log.size(), 1023u);
            } else {
                EXPECT_LT(log.size(), 1023u);
            }
        }
        GLint linked = -1;
        glGetProgramiv(result.programId, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, c.links ? GL_TRUE : GL_FALSE);
        // An unlinked program is kept.
        EXPECT_EQ(glIsProgram(result.programId), GL_TRUE);
    }
}

TEST(ShaderProgram, CommittedPairLinksSilently) {
    REQUIRE_GL_CONTEXT();
    StdoutCapture capture;
    const ShaderProgram program(assetPath("Brightvale_Lighting_Maps_shader.vs").c_str(),
                                assetPath("Brightvale_Lighting_Maps_shader.fs").c_str());
    EXPECT_EQ(capture.text(), "");
    GLint linked = 0;
    glGetProgramiv(program.programId, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
}

// Whether building from the two paths opens the file at watched, as the kernel reports it.
bool buildOpens(const std::string& vertexPath, const std::string& fragmentPath, const std::string& watched) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(inotify_add_watch(watch, watched.c_str(), IN_OPEN), 0);
    {
        StdoutCapture capture;
        const ShaderProgram program(vertexPath.c_str(), fragmentPath.c_str());
    }
    // The open event is queued during the open call itself, so it is there already.
    alignas(inotify_event) char events[4096];
    const ssize_t bytes = read(watch, events, sizeof events);
    close(watch);
    return bytes > 0;
}

TEST_F(ShaderFiles, FragmentFileIsNotOpenedWhenTheVertexFileFails) {
    REQUIRE_GL_CONTEXT();
    const std::string fragmentPath = file("shader.fs", validFragment);
    // The watch itself works: with both files present the fragment file is read.
    EXPECT_TRUE(buildOpens(file("shader.vs", validVertex), fragmentPath, fragmentPath));
    EXPECT_FALSE(buildOpens(file("shader.vs", std::nullopt), fragmentPath, fragmentPath));
}

std::string callText(const GlCall& call) {
    std::string text = call.name + "(";
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        text += (i == 0 ? "" : ", ") + call.args[i];
    }
    return text + ")";
}

std::string enumText(GLenum value) {
    return std::to_string(value);
}

TEST_F(ShaderFiles, ConstructorCallsGlInOrder) {
    REQUIRE_GL_CONTEXT();
    const Build result = build(validVertex, validFragment);
    ASSERT_EQ(result.names, (std::vector<std::string>{"glCreateShader", "glShaderSource", "glCompileShader",
                                                      "glGetShaderiv", "glCreateShader", "glShaderSource",
                                                      "glCompileShader", "glGetShaderiv", "glCreateProgram",
                                                      "glAttachShader", "glAttachShader", "glLinkProgram",
                                                      "glGetProgramiv", "glDeleteShader", "glDeleteShader"}));
    const std::vector<GlCall>& c = result.calls;
    EXPECT_EQ(c[0].args, std::vector<std::string>{enumText(GL_VERTEX_SHADER)});
    EXPECT_EQ(c[4].args, std::vector<std::string>{enumText(GL_FRAGMENT_SHADER)});
    const std::string vertex = c[0].result;
    const std::string fragment = c[4].result;
    const std::string program = c[8].result;
    EXPECT_EQ(program, std::to_string(result.programId));
    const std::string compileStatus = enumText(GL_COMPILE_STATUS);
    const std::vector<std::string> expected = {
        "glCreateShader(" + enumText(GL_VERTEX_SHADER) + ")",
        "glShaderSource(" + vertex + ", 1, " + validVertex + "\n, (null))",
        "glCompileShader(" + vertex + ")",
        "glGetShaderiv(" + vertex + ", " + compileStatus + ", 1)",
        "glCreateShader(" + enumText(GL_FRAGMENT_SHADER) + ")",
        "glShaderSource(" + fragment + ", 1, " + validFragment + "\r, (null))",
        "glCompileShader(" + fragment + ")",
        "glGetShaderiv(" + fragment + ", " + compileStatus + ", 1)",
        "glCreateProgram()",
        "glAttachShader(" + program + ", " + vertex + ")",
        "glAttachShader(" + program + ", " + fragment + ")",
        "glLinkProgram(" + program + ")",
        "glGetProgramiv(" + program + ", " + enumText(GL_LINK_STATUS) + ", 1)",
        "glDeleteShader(" + vertex + ")",
        "glDeleteShader(" + fragment + ")",
    };
    std::vector<std::string> actual;
    std::transform(c.begin(), c.end(), std::back_inserter(actual), callText);
    EXPECT_EQ(actual, expected);
}

TEST_F(ShaderFiles, FailedCompileStillLinksAndFetchesEachLogIntoA1024ByteBuffer) {
    REQUIRE_GL_CONTEXT();
    const Build result = build(brokenVertex, validFragment);
    ASSERT_EQ(result.names,
              (std::vector<std::string>{
                  "glCreateShader", "glShaderSource", "glCompileShader", "glGetShaderiv",
                  "glGetShaderInfoLog", "glCreateShader", "glShaderSource", "glCompileShader",
                  "glGetShaderiv", "glCreateProgram", "glAttachShader", "glAttachShader", "glLinkProgram",
                  "glGetProgramiv", "glGetProgramInfoLog", "glDeleteShader", "glDeleteShader"}));
    const std::vector<GlCall>& c = result.calls;
    EXPECT_EQ(c[3].args.at(2), "0");
    EXPECT_EQ(c[4].args.at(0), c[0].result);
    EXPECT_EQ(c[4].args.at(1), "1024");
    EXPECT_EQ(c[4].args.at(2), "(null)");
    EXPECT_EQ(c[13].args.at(2), "0");
    EXPECT_EQ(c[14].args.at(0), std::to_string(result.programId));
    EXPECT_EQ(c[14].args.at(1), "1024");
    EXPECT_EQ(c[14].args.at(2), "(null)");
}

// Reads an object's status as the build does, for the word given, and prints its record.
struct StatusCheck {
    std::vector<std::string> names;
    std::vector<GlCall> calls;
    std::string output;
};
StatusCheck checkStatus(GLuint object, const std::string& word) {
    GlRecorder recorder;
    StdoutCapture capture;
    printBuildRecord(buildStatus(object, word));
    return {recorder.names(), recorder.calls(), capture.text()};
}

TEST(ShaderProgramStatus, OnlyTheExactWordProgramQueriesTheLinkStatus) {
    REQUIRE_GL_CONTEXT();
    const GLuint goodShader = compileShader(GL_VERTEX_SHADER, validVertex);
    const GLuint badShader = compileShader(GL_VERTEX_SHADER, brokenVertex);
    const std::string badLog = shaderInfoLog(badShader);

    const std::string otherWords[] = {"VERTEX",
                                      "FRAGMENT",
                                      "program",
                                      "Program",
                                      "PROGRAMS",
                                      "PROGRAM ",
                                      " PROGRAM",
                                      "PROGRA",
                                      "",
                                      "LINK",
                                      std::string("PROGRAM\0", 8)};
    for (const std::string& word : otherWords) {
        SCOPED_TRACE("word \"" + word + "\" (length " + std::to_string(word.size()) + ")");
        const StatusCheck good = checkStatus(goodShader, word);
        EXPECT_EQ(good.names, std::vector<std::string>{"glGetShaderiv"});
        EXPECT_EQ(good.calls.at(0).intArg(1), GL_COMPILE_STATUS);
        EXPECT_EQ(good.output, "");

        const StatusCheck bad = checkStatus(badShader, word);
        EXPECT_EQ(bad.names, (std::vector<std::string>{"glGetShaderiv", "glGetShaderInfoLog"}));
        EXPECT_EQ(bad.output, compilePrefix + word + "\n" + badLog + separator + "\n");
    }

    const GLuint goodProgram = glCreateProgram();
    glAttachShader(goodProgram, goodShader);
    glAttachShader(goodProgram, compileShader(GL_FRAGMENT_SHADER, validFragment));
    glLinkProgram(goodProgram);
    const StatusCheck linked = checkStatus(goodProgram, "PROGRAM");
    EXPECT_EQ(linked.names, std::vector<std::string>{"glGetProgramiv"});
    EXPECT_EQ(linked.calls.at(0).intArg(1), GL_LINK_STATUS);
    EXPECT_EQ(linked.output, "");

    // Never linked, so its link status is false.
    const GLuint unlinkedProgram = glCreateProgram();
    const StatusCheck unlinked = checkStatus(unlinkedProgram, "PROGRAM");
    EXPECT_EQ(unlinked.names, (std::vector<std::string>{"glGetProgramiv", "glGetProgramInfoLog"}));
    EXPECT_EQ(unlinked.output,
              linkPrefix + std::string("PROGRAM\n") + programInfoLog(unlinkedProgram) + separator + "\n");

    // A record that passed prints nothing, whatever its log.
    StdoutCapture capture;
    printBuildRecord({"VERTEX", false, "a log"});
    EXPECT_EQ(capture.text(), "");
}

} // namespace

// Leaves a kilobyte and more of the stack below the caller filled with a visible byte, where the next call
// at the same depth keeps its locals.
__attribute__((noinline)) void fillStack(char byte) {
    volatile char filler[4096];
    for (volatile char& c : filler) {
        c = byte;
    }
}

// After a driver failure the name can be zero: GL then writes no log at all, and the report carries an
// empty one rather than whatever the stack held.
TEST(ShaderProgramStatus, ZeroNameReportsAnEmptyLog) {
    REQUIRE_GL_CONTEXT();
    for (const std::string word : {"VERTEX", "PROGRAM"}) {
        SCOPED_TRACE(word);
        const std::string prefix = word == "PROGRAM" ? linkPrefix : compilePrefix;
        fillStack('#');
        const StatusCheck zero = checkStatus(0, word);
        EXPECT_EQ(zero.output, prefix + word + "\n" + separator + "\n");
        while (glGetError() != GL_NO_ERROR) {
        }
    }
}
