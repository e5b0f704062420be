// The shader pair built under the shader check, as the program starts it: before the windowing library, so
// each test starts the worker first and only then opens its window. Texts that bring the driver down in
// one step each, and what reaches this process's driver and console for them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/shader_check.hpp"
#include "app/shader_check_build.hpp"
#include "gl/shader_program.hpp"
#include "input/interaction_state.hpp"
#include "tests/support/case_label.hpp"
#include "tests/support/gl_recorder.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/scratch_directory.hpp"
#include "tests/support/stdout_capture.hpp"
#include "tests/support/text_file.hpp"

namespace {

const std::string separator = "\n -- " + std::string(51, '-') + " -- \n";

std::string refusalBlock(const std::string& type, const std::string& reason) {
    return "ERROR::SHADER_COMPILATION_ERROR of type: " + type + "\n" + reason + separator;
}

const std::string programBlockHead = "ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM\n";

std::string pairRefusalBlock(const std::string& reason) {
    return programBlockHead + reason + separator;
}

// What reaches glShaderSource for a vertex and a fragment text: each ends in its stage's own line end, so
// that the driver's shader cache never takes one stage's text for the other's.
std::string vertexAsHanded(const std::string& text) {
    return text + "\n";
}
std::string fragmentAsHanded(const std::string& text) {
    return text + "\r";
}

const std::string validVertex = R"(#version 330 core
layout (location = 0) in vec3 aPosition;
void main()
{
    gl_Position = vec4(aPosition, 1.0);
}
)";
const std::string validFragment = R"(#version 330 core
out vec4 fragColour;
void main()
{
    fragColour = vec4(1.0);
}
)";

// 20,000 terms in one expression: the compiler's recursion overflows its stack.
std::string deepExpression(bool vertex) {
    std::string sum = "x";
    for (int term = 1; term < 20000; ++term) {
        sum += " + x";
    }
    return std::string("#version 330 core\nuniform float x;\n") +
           (vertex ? "void main() { gl_Position = vec4(" + sum + "); }\n"
                   : "out vec4 c;\nvoid main() { c = vec4(" + sum + "); }\n");
}

// Macros doubling 26 times: the preprocessor's expansion outgrows any memory.
std::string doublingMacros() {
    std::string text = "#version 330 core\nuniform float x;\n#define M0 x\n";
    for (int level = 1; level <= 26; ++level) {
        text += "#define M" + std::to_string(level) + " (M" + std::to_string(level - 1) + " + M" +
                std::to_string(level - 1) + ")\n";
    }
    return text + "out vec4 c;\nvoid main() { c = vec4(M26); }\n";
}

// 80,000 errors, each reported as found: the compile runs for most of a minute.
std::string undeclaredNames() {
    std::string text = "#version 330 core\nvoid main() {\n";
    for (int name = 0; name < 80000; ++name) {
        text += "    n" + std::to_string(name) + " = 1.0;\n";
    }
    return text + "    gl_Position = vec4(1.0);\n}\n";
}

const std::string crashed = "the driver's compiler crashed on this shader";

// A quarter of a billion vec4 uniforms: compiles, then the link asks for 4 GB.
const std::string quarterBillionUniforms = "#version 330 core\nuniform vec4 u[268435456];\nout vec4 c;\nvoid "
                                           "main() { c = u[int(gl_FragCoord.x)]; }\n";
const std::string linkCrashed = "the driver's compiler crashed on linking this shader pair";

// The step limit a time-limit case sets: the 80,000 names take this machine most of a minute, two orders
// of magnitude above it, whatever the speed of the machine the test runs on.
constexpr int shortStepLimitMs = 500;

// Under AddressSanitizer the slow compile's freed memory is held in quarantine, and the worker may outgrow
// its memory before the time limit.
bool slowCompileRefused(const std::string& reason) {
    const std::string outOfTime = "the driver's compiler did not finish within 0.5 s";
#if defined(__SANITIZE_ADDRESS__)
    return reason == outOfTime || reason == "the driver's compiler needed more than " +
                                                std::to_string(shaderCheckResidentLimitMib) + " MB";
#else
    return reason == outOfTime;
#endif
}

// A fragment shader that needs 1 MiB of registers per invocation: the first draw outgrows the worker's
// memory, with the vertex shader untouched.
const std::string mebibyteLocalArray =
    "#version 330 core\nout vec4 c;\nvoid main() {\n    float a[262144];\n"
    "    a[int(gl_FragCoord.x)] = 1.0;\n    c = vec4(a[int(gl_FragCoord.y)]);\n}\n";
const std::string drawOutgrown = "the driver's compiler needed more than " +
                                 std::to_string(shaderCheckResidentLimitMib) +
                                 " MB for this shader pair's first draw";

struct Refused {
    const char* label;
    std::string vertex;
    std::string fragment;
    // What reaches glShaderSource, in order.
    std::vector<std::string> handedToTheDriver;
    // What is printed before the link's block; for a pair refused as a whole, all that is printed.
    std::string printed;
    // Whether a sound driver may compile the text instead (Mesa 22's compiler crashes on the deep
    // expression, Mesa 25's compiles it): the check then passes it, and the pair builds as without it.
    bool compiledByOtherDrivers = false;
    // The step limit the case sets, in milliseconds (0: the program's own).
    int stepLimitMs = 0;
    bool pairRefused = false;
};

void PrintTo(const Refused& c, std::ostream* out) {
    *out << c.label;
}

const std::vector<Refused>& refusedCases() {
    static const std::vector<Refused> cases = {
        {"VertexCrashesTheCompiler",
         deepExpression(true),
         validFragment,
         {vertexAsHanded(""), fragmentAsHanded("")},
         refusalBlock("VERTEX", crashed) +
             refusalBlock("FRAGMENT", "not checked: the check of the vertex shader failed"),
         true},
        {"FragmentCrashesTheCompiler",
         validVertex,
         deepExpression(false),
         {vertexAsHanded(validVertex), fragmentAsHanded("")},
         refusalBlock("FRAGMENT", crashed),
         true},
        {"FragmentOutgrowsTheMemory",
         validVertex,
         doublingMacros(),
         {vertexAsHanded(validVertex), fragmentAsHanded("")},
         refusalBlock("FRAGMENT", "the driver's compiler needed more than " +
                                      std::to_string(shaderCheckResidentLimitMib) + " MB")},
        // The reason is judged apart (slowCompileRefused); "@" stands for it.
        {"VertexOutlastsTheTimeLimit",
         undeclaredNames(),
         validFragment,
         {vertexAsHanded(""), fragmentAsHanded("")},
         refusalBlock("VERTEX", "@") +
             refusalBlock("FRAGMENT", "not checked: the check of the vertex shader failed"),
         false,
         shortStepLimitMs},
        // Each text passed its compile and reached the driver, and no block is printed for either; the link
        // is the pair's and never runs.
        {"LinkCrashesTheCompiler",
         validVertex,
         quarterBillionUniforms,
         {vertexAsHanded(validVertex), fragmentAsHanded(quarterBillionUniforms)},
         pairRefusalBlock(linkCrashed),
         false,
         0,
         true},
        // Both texts reached the driver and linked; the program that failed the draw is deleted, one that
        // never linked takes its place, and the link's block names the pair and the draw.
        {"FirstDrawOutgrowsTheMemory",
         validVertex,
         mebibyteLocalArray,
         {vertexAsHanded(validVertex), fragmentAsHanded(mebibyteLocalArray)},
         pairRefusalBlock(drawOutgrown),
         false,
         0,
         true},
    };
    return cases;
}

struct Built {
    std::string printed;
    std::vector<GlCall> calls;
    GLint linked = -1;
    // The worker's process, looked at once the build had returned: 0 if it was gone (collected).
    int workerLeft = -1;
};

// 0 when the process is gone, collected; 1 while it runs or is a zombie.
int processLeft(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH) ? 1 : 0;
}

// The worker is forked before the windowing library starts, so a test here needs a process that has not
// opened the test window yet. Run among other tests (gl_tests with no filter), it runs again alone in a
// process of its own, as ctest runs every test, and true is returned with that run's verdict.
bool ranAloneInAProcessOfItsOwn() {
    if (testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
        return false;
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execl("/proc/self/exe", "gl_tests", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test failed in its own process (its output is above)";
    return true;
}

// Starts the check, opens the test window, then builds the pair from files as the program's start-up does.
Built buildChecked(const std::string& vertex, const std::string& fragment, int stepLimitMs = 0) {
    const ScratchDirectory directory("brightvale-shader-check");
    const std::string vertexPath = directory.write("shader.vs", vertex);
    const std::string fragmentPath = directory.write("shader.fs", fragment);
    ShaderCheckTrial trial;
    if (stepLimitMs > 0) {
        setenv("BRIGHTVALE_SHADER_CHECK_STEP_MS", std::to_string(stepLimitMs).c_str(), 1);
    }
    startShaderCheck(trial);
    unsetenv("BRIGHTVALE_SHADER_CHECK_STEP_MS");
    Built built;
    if (testWindow() == nullptr) {
        ADD_FAILURE() << "No OpenGL 3.3 core context: run the GL tests under Xvfb (scripts/test)";
        endShaderCheck(trial);
        return built;
    }
    const pid_t worker = trial.pid;
    {
        GlRecorder recorder;
        StdoutCapture capture;
        ShaderBuild build = buildCheckedShaderPair(trial, vertexPath.c_str(), fragmentPath.c_str());
        awaitDrawVerdict(trial, build);
        built.printed = capture.text();
        built.calls = recorder.calls();
        built.workerLeft = processLeft(worker);
        glGetProgramiv(build.program, GL_LINK_STATUS, &built.linked);
        glDeleteProgram(build.program);
    }
    endShaderCheck(trial);
    return built;
}

class RefusedShaderTest : public testing::TestWithParam<Refused> {};

} // namespace

// A refused text never reaches this process's driver: an empty text is compiled in its place, the stage's
// block carries the check's reason, and the link is attempted and fails.
TEST_P(RefusedShaderTest, NeverReachesTheDriverAndGetsItsBlock) {
    if (ranAloneInAProcessOfItsOwn()) {
        return;
    }
    const Refused& refused = GetParam();
    const Built built = buildChecked(refused.vertex, refused.fragment, refused.stepLimitMs);
    ASSERT_FALSE(HasFailure());
    if (refused.compiledByOtherDrivers && built.printed.empty()) {
        // This driver's compiler survived the text in the worker: both texts reached it as written.
        EXPECT_EQ(sourcesPassed(built.calls), (std::vector<std::string>{vertexAsHanded(refused.vertex),
                                                                        fragmentAsHanded(refused.fragment)}));
        EXPECT_EQ(built.linked, GL_TRUE);
        return;
    }
    EXPECT_EQ(sourcesPassed(built.calls), refused.handedToTheDriver);
    EXPECT_EQ(built.workerLeft, 0) << "the worker is collected with its verdict";
    if (refused.pairRefused) {
        EXPECT_EQ(built.printed, refused.printed);
        EXPECT_EQ(built.linked, GL_FALSE);
        std::vector<std::string> linkCalls;
        for (const GlCall& call : built.calls) {
            if (call.name == "glLinkProgram" || call.name == "glAttachShader") {
                linkCalls.push_back(call.name);
            }
        }
        // Only a draw's refusal comes after the program's own link.
        EXPECT_EQ(linkCalls.size(), refused.printed == pairRefusalBlock(linkCrashed) ? 0U : 3U);
        return;
    }
    std::string printed = built.printed;
    const std::size_t reason = refused.printed.find('@');
    if (reason != std::string::npos) {
        const std::size_t end = printed.find('\n', reason);
        ASSERT_NE(end, std::string::npos) << printed;
        EXPECT_TRUE(slowCompileRefused(printed.substr(reason, end - reason))) << printed;
        printed.replace(reason, end - reason, "@");
    }
    ASSERT_GE(printed.size(), refused.printed.size());
    EXPECT_EQ(printed.substr(0, refused.printed.size()), refused.printed);
    EXPECT_EQ(printed.substr(refused.printed.size(), programBlockHead.size()), programBlockHead);
    EXPECT_EQ(built.linked, GL_FALSE);
}

INSTANTIATE_TEST_SUITE_P(Texts, RefusedShaderTest, testing::ValuesIn(refusedCases()),
                         [](const testing::TestParamInfo<Refused>& info) { return info.param.label; });

// A pair that passes reaches the driver with exactly the calls of a build without the check.
TEST(PassedShaderPair, BuildsAsWithoutTheCheck) {
    if (ranAloneInAProcessOfItsOwn()) {
        return;
    }
    const Built built = buildChecked(validVertex, validFragment);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(built.printed, "");
    EXPECT_EQ(built.linked, GL_TRUE);
    std::vector<std::string> names;
    for (const GlCall& call : built.calls) {
        names.push_back(call.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"glCreateShader", "glShaderSource", "glCompileShader",
                                               "glGetShaderiv", "glCreateShader", "glShaderSource",
                                               "glCompileShader", "glGetShaderiv", "glCreateProgram",
                                               "glAttachShader", "glAttachShader", "glLinkProgram",
                                               "glGetProgramiv", "glDeleteShader", "glDeleteShader"}));
    EXPECT_EQ(sourcesPassed(built.calls),
              (std::vector<std::string>{vertexAsHanded(validVertex), fragmentAsHanded(validFragment)}));
    EXPECT_EQ(built.workerLeft, 0) << "the worker is collected with the last verdict";
}

namespace {

// Each trial is its own: a second run in the same process (the page's Run again, a test after another)
// starts a worker of its own and tries its pair, rather than passing it unchecked to this process's driver.
TEST(ShaderCheckTrials, EachTrialOfAProcessStartsItsOwnWorkerAndTriesItsPair) {
    if (ranAloneInAProcessOfItsOwn()) {
        return;
    }
    // A text that every driver refuses, whatever it makes of a deep expression: one that outlasts a short
    // step limit.
    const std::string slow = undeclaredNames();
    for (int run = 1; run <= 2; ++run) {
        ShaderCheckTrial trial;
        setenv("BRIGHTVALE_SHADER_CHECK_STEP_MS", std::to_string(shortStepLimitMs).c_str(), 1);
        startShaderCheck(trial);
        unsetenv("BRIGHTVALE_SHADER_CHECK_STEP_MS");
        submitShaderPair(trial, slow, validFragment);
        EXPECT_TRUE(slowCompileRefused(awaitShaderCheck(trial, ShaderCheckStep::vertex))) << "run " << run;
        endShaderCheck(trial);
        EXPECT_EQ(trial.state, ShaderCheckTrial::State::none) << "run " << run;
    }
}

} // namespace

namespace {

// A fragment shader whose frame is slow only in rendering type `type`: a loop of 65,000 iterations for
// each of its fragments, which llvmpipe cannot leave out since the type is a uniform.
std::string slowOnlyInType(int type) {
    return "#version 330 core\nuniform int renderingType;\nout vec4 c;\nvoid main() {\n"
           "    float v = gl_FragCoord.x;\n    if (renderingType == " +
           std::to_string(type) +
           ") {\n        for (int i = 0; i < 65000; ++i) {\n            v = sin(v * 1.3 + float(i));\n"
           "        }\n    }\n    c = vec4(v);\n}\n";
}

class SlowTypeTest : public testing::TestWithParam<int> {};

} // namespace

// Each rendering type's first frame is judged against the budget: a pair that is slow in one type alone is
// refused at its draw as the pair's, and one slow in none (type 0) builds. The program's own vertex shader
// places the scene's objects, so every type's frame has their fragments; LP_NUM_THREADS=0 gives the budget
// of one rasteriser on any machine.
TEST_P(SlowTypeTest, IsRefusedAtTheDraw) {
    if (ranAloneInAProcessOfItsOwn()) {
        return;
    }
    setenv("LP_NUM_THREADS", "0", 1);
    const Built built = buildChecked(readTextFile(assetPath("Brightvale_Lighting_Maps_shader.vs")),
                                     slowOnlyInType(GetParam()));
    unsetenv("LP_NUM_THREADS");
    ASSERT_FALSE(HasFailure());
    if (GetParam() == 0) {
        EXPECT_EQ(built.printed, "");
        EXPECT_EQ(built.linked, GL_TRUE);
        return;
    }
    EXPECT_EQ(built.printed,
              pairRefusalBlock("a frame of this shader pair would take the driver more than 1 s"));
    EXPECT_EQ(built.linked, GL_FALSE);
}

INSTANTIATE_TEST_SUITE_P(Types, SlowTypeTest, testing::Range(0, renderingTypeCount + 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("NoType")
                                                    : "Type" + std::to_string(info.param);
                         });

namespace {

// A worker of the test's own in place of the check's: it writes `replies` to the trial's socket, in one
// write or a byte at a time, then ends with `status`.
struct FakeReplies {
    const char* label;
    std::string replies;
    bool oneWrite;
    int status;
    // The verdicts on the vertex shader, the fragment shader, the link and the draw.
    std::vector<std::string> verdicts;
};

void PrintTo(const FakeReplies& c, std::ostream* out) {
    *out << c.label;
}

ShaderCheckTrial replyingTrial(const FakeReplies& fake) {
    ShaderCheckTrial trial;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        ADD_FAILURE() << "no socket pair";
        return trial;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        const std::size_t chunk = fake.oneWrite ? fake.replies.size() : 1;
        for (std::size_t at = 0; at < fake.replies.size(); at += chunk) {
            if (write(ends[1], fake.replies.data() + at, chunk) != static_cast<ssize_t>(chunk)) {
                _exit(1);
            }
        }
        _exit(fake.status);
    }
    close(ends[1]);
    trial.state = ShaderCheckTrial::State::submitted;
    trial.pid = pid;
    trial.socket = ends[0];
    return trial;
}

const std::string linkOutOfTime = "the driver's compiler did not finish linking this shader pair within 10 s";
const std::string slowFrame = "a frame of this shader pair would take the driver more than 1 s";
const std::string drawOutOfMemory = "the driver's compiler needed more than " +
                                    std::to_string(shaderCheckResidentLimitMib) +
                                    " MB for this shader pair's first draw";
const std::string drawCrashed = "the driver's compiler crashed on this shader pair's first draw";

// 75, 76 and 77: the worker's exit statuses when it outgrew its memory, a step's time, or drew a slow frame.
const FakeReplies fakeReplies[] = {
    {"AllFourInOneWrite", "vfld", true, 0, {"", "", "", ""}},
    {"AllFourOneByOne", "vfld", false, 0, {"", "", "", ""}},
    {"CutShortAfterTheVertex", "v", true, 0, {"", crashed, crashed, crashed}},
    {"NothingAtAll", "", true, 0, {crashed, crashed, crashed, crashed}},
    {"AnUnknownByteForTheFragment", "vxld", true, 0, {"", crashed, crashed, crashed}},
    {"ANulByteForTheFragment", std::string("v\0ld", 4), false, 0, {"", crashed, crashed, crashed}},
    {"TheReadyReportAgain", "rfld", true, 0, {crashed, crashed, crashed, crashed}},
    {"OutOfOrder", "fvld", true, 0, {crashed, crashed, crashed, crashed}},
    {"TheLinkTwice", "vflld", true, 0, {"", "", "", drawCrashed}},
    {"OutOfTimeInTheLink", "vf", false, 76, {"", "", linkOutOfTime, linkOutOfTime}},
    {"OutOfMemoryAtTheDraw", "vfl", true, 75, {"", "", "", drawOutOfMemory}},
    {"ASlowFrameAtTheDraw", "vfl", false, 77, {"", "", "", slowFrame}},
};

class WorkerRepliesTest : public testing::TestWithParam<FakeReplies> {};

} // namespace

// The program reads the worker's reports one step at a time, however they arrive: only the step's own
// letter passes it; any other byte, or the end of the socket, is the verdict on the step by the worker's
// exit status, and every later step fails with the same line. The worker is collected with the verdict.
TEST_P(WorkerRepliesTest, PassOnlyTheStepsReportedInOrder) {
    const FakeReplies& fake = GetParam();
    ShaderCheckTrial trial = replyingTrial(fake);
    ASSERT_FALSE(HasFailure());
    const pid_t worker = trial.pid;
    std::vector<std::string> verdicts;
    for (ShaderCheckStep step :
         {ShaderCheckStep::vertex, ShaderCheckStep::fragment, ShaderCheckStep::link, ShaderCheckStep::draw}) {
        verdicts.push_back(awaitShaderCheck(trial, step));
    }
    EXPECT_EQ(verdicts, fake.verdicts);
    EXPECT_EQ(trial.state, ShaderCheckTrial::State::ended);
    EXPECT_EQ(processLeft(worker), 0) << "the worker is collected with the last verdict";
    endShaderCheck(trial);
}

INSTANTIATE_TEST_SUITE_P(Replies, WorkerRepliesTest, testing::ValuesIn(fakeReplies),
                         [](const testing::TestParamInfo<FakeReplies>& info) { return info.param.label; });
