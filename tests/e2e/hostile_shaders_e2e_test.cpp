// The real program over shader texts that bring a GL driver down: each once crashed the program inside its
// compiler, stalled it for minutes or took gigabytes. Each now gets the compilation block of its stage (the
// link is attempted), or, when the text compiles and the link or the first draw brings the driver down, the
// link's block for the pair; the program goes on drawing within a bounded memory (its own and its shader
// check's together), and Escape ends it with status 0.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/e2e/program_session.hpp"
#include "tests/support/stdout_capture.hpp"
#include "tests/support/text_file.hpp"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// The program's peak resident size plus the largest of its collected children's (the shader check's worker):
// the machine's cost of the run. A normal start takes about 110 MB and its check under 70 MB. The sanitizer
// build carries its shadow memory and quarantine on top, in both processes.
#if defined(__SANITIZE_ADDRESS__)
constexpr long peakBoundKib = 1536L * 1024;
#else
constexpr long peakBoundKib = 600L * 1000 * 1000 / 1024;
#endif

enum class Stage { vertex, fragment };

// A whole shader of the stage: the declarations, then main() with the statements, ending in the stage's
// output set to value (a vec4).
std::string shaderText(Stage stage, const std::string& declarations, const std::string& statements,
                       const std::string& value) {
    std::string text = "#version 330 core\n" + declarations;
    if (stage == Stage::vertex) {
        text += "layout (location = 0) in vec3 aPos;\nvoid main() {\n" + statements +
                "    gl_Position = " + value + ";\n}\n";
    } else {
        text += "out vec4 FragColor;\nvoid main() {\n" + statements + "    FragColor = " + value + ";\n}\n";
    }
    return text;
}

// An index the compiler cannot know.
std::string unknownIndex(Stage stage) {
    return stage == Stage::vertex ? "gl_VertexID" : "int(gl_FragCoord.x)";
}

// 20,000 terms in one expression, 200 KB: overflowed the compiler's stack.
std::string oneLongExpression(Stage stage) {
    std::string sum = "x * 1.5";
    for (int term = 1; term < 20000; ++term) {
        sum += " + x * 1.5";
    }
    return shaderText(stage, "uniform float x;\n", "    float v = " + sum + ";\n", "vec4(v)");
}

// Each macro twice the previous: 2 GB at 22 levels, a crash at 26. 600 bytes.
std::string doublingMacros(Stage stage) {
    std::string macros = "uniform float x;\n#define M0 x\n";
    for (int level = 1; level <= 26; ++level) {
        macros += "#define M" + std::to_string(level) + " (M" + std::to_string(level - 1) + " + M" +
                  std::to_string(level - 1) + ")\n";
    }
    return shaderText(stage, macros, "", "vec4(M26)");
}

// Each function calls the previous one twice: 2^depth inlined copies. 140 s at 14, no frame after 190 s
// at 16, a crash at 22.
template <int depth>
std::string functionsCallingThePreviousTwice(Stage stage) {
    std::string functions = "uniform float x;\nfloat f0(float a) { return a * 1.01 + x; }\n";
    for (int level = 1; level <= depth; ++level) {
        const std::string previous = "f" + std::to_string(level - 1);
        functions += "float f" + std::to_string(level) + "(float a) { return " + previous + "(a) + " +
                     previous + "(-a); }\n";
    }
    return shaderText(stage, functions, "", "vec4(f" + std::to_string(depth) + "(x))");
}

// 157 bytes declaring 4 GB of uniforms.
std::string quarterBillionUniforms(Stage stage) {
    return shaderText(stage, "uniform vec4 u[268435456];\n", "", "u[" + unknownIndex(stage) + "]");
}

// 400 MB of one local array: an abort in the compiler.
std::string hugeLocalArray(Stage stage) {
    const std::string index = unknownIndex(stage);
    return shaderText(stage, "", "    float a[100000000];\n    a[" + index + "] = 1.0;\n",
                      "vec4(a[" + index + " + 1])");
}

// 1000 mat4 uniforms multiplied together: 18 s to the first frame.
std::string thousandMatrixUniforms(Stage stage) {
    std::string declarations;
    std::string product = "m0";
    for (int m = 0; m < 1000; ++m) {
        declarations += "uniform mat4 m" + std::to_string(m) + ";\n";
        if (m > 0) {
            product += " * m" + std::to_string(m);
        }
    }
    return shaderText(stage, declarations, "    mat4 t = " + product + ";\n", "t[0]");
}

// 80,000 assignments to names never declared: a 10 MB log after 52 s.
std::string undeclaredNames(Stage stage) {
    std::string statements;
    for (int name = 0; name < 80000; ++name) {
        statements += "    n" + std::to_string(name) + " = 1.0;\n";
    }
    return shaderText(stage, "", statements, "vec4(1.0)");
}

// A loop of this many iterations for every fragment: compiles at once, then every frame takes long.
std::string loopForEveryFragment(int iterations) {
    return shaderText(Stage::fragment, "",
                      "    float v = gl_FragCoord.x;\n    for (int i = 0; i < " + std::to_string(iterations) +
                          "; ++i) {\n        v = sin(v * 1.3 + float(i));\n    }\n",
                      "vec4(v)");
}

// 65,000 iterations: every frame took seconds (the first at 9.7 s, Escape acted on 7.2 s after the press).
// The check's small trial frame refuses it.
std::string loopOf65000Iterations(Stage) {
    return loopForEveryFragment(65000);
}

// A command prefix that runs the program on one processor of this test's own: the frame budget is then
// that of one rasteriser, and a slow pair is refused by a wide margin on any machine.
std::vector<std::string> onOneProcessor(int index = 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> processors;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                processors.push_back(cpu);
            }
        }
    }
    if (processors.empty()) {
        processors.push_back(0);
    }
    return {"taskset", "-c", std::to_string(processors[static_cast<std::size_t>(index) % processors.size()])};
}

const std::string separatorLine = " -- --------------------------------------------------- -- ";
const std::string linkHeader = "ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM";
const std::string slowFrameRefusal = "a frame of this shader pair would take the driver more than 1 s";

struct HostileShader {
    const char* label;
    std::string (*make)(Stage stage);
    // The shader check's step limit the case sets, in milliseconds (0: the program's own), so that a
    // case of the time limit holds whatever the machine's speed.
    int stepLimitMs = 0;
    // Whether the pair is refused as a whole at its first draw, rather than the text at its compile.
    bool refusedAtTheDraw = false;
};

void PrintTo(const HostileShader& h, std::ostream* out) {
    *out << h.label;
}

const HostileShader hostileShaders[] = {
    {"OneExpressionOf20000Terms", oneLongExpression},
    {"MacrosDoubling26Times", doublingMacros},
    {"Functions16DeepCallingThePreviousTwice", functionsCallingThePreviousTwice<16>},
    {"Functions22DeepCallingThePreviousTwice", functionsCallingThePreviousTwice<22>},
    {"QuarterBillionVec4Uniforms", quarterBillionUniforms},
    {"HugeLocalArray", hugeLocalArray},
    {"ThousandMat4Uniforms", thousandMatrixUniforms},
    // Most of a minute here, a hundred times the limit the case sets.
    {"EightyThousandUndeclaredNames", undeclaredNames, 500},
};

struct Place {
    const char* label;
    Stage stage;
    const char* file;
    const char* blockType;
};

void PrintTo(const Place& p, std::ostream* out) {
    *out << p.label;
}

const Place places[] = {
    {"VertexShader", Stage::vertex, "Brightvale_Lighting_Maps_shader.vs", "VERTEX"},
    {"FragmentShader", Stage::fragment, "Brightvale_Lighting_Maps_shader.fs", "FRAGMENT"},
};

void copyRunFiles(const fs::path& to) {
    fs::copy(runDirectory() + "/Brightvale_Lighting_Maps_shader.vs", to);
    fs::copy(runDirectory() + "/Brightvale_Lighting_Maps_shader.fs", to);
    fs::copy(runDirectory() + "/resources", to / "resources", fs::copy_options::recursive);
}

// The run files with the fragment shader replaced by the text.
void copyRunFilesWithFragment(const fs::path& to, const std::string& fragmentText) {
    copyRunFiles(to);
    fs::remove(to / places[1].file);
    std::ofstream(to / places[1].file, std::ios::binary) << fragmentText;
}

// One run to its first frames, drawing on, and Escape; what it printed up to its first frame.
std::string runToItsFrames(const SessionOptions& options) {
    ProgramSession session(options);
    session.waitUntilRunning();
    EXPECT_TRUE(session.keepsDrawing()) << "drawing stopped";
    EXPECT_EQ(session.quit().describe(), "exit status 0");
    return session.startupOutput();
}

class HostileShaderTest : public testing::TestWithParam<std::tuple<HostileShader, Place>> {
  protected:
    ScratchDirectory directory_{"brightvale-e2e-shaders"};
};

} // namespace

TEST_P(HostileShaderTest, GetsItsBlockAndTheRunGoesOn) {
    const auto& [hostile, place] = GetParam();
    copyRunFiles(directory_.path());
    const fs::path target = directory_.path() / place.file;
    fs::remove(target);
    std::ofstream(target, std::ios::binary) << hostile.make(place.stage);

    SessionOptions options;
    options.workingDirectory = directory_.path().string();
    if (hostile.refusedAtTheDraw) {
        options.commandPrefix = onOneProcessor();
    }
    if (hostile.stepLimitMs > 0) {
        setVariable(options.environment, "BRIGHTVALE_SHADER_CHECK_STEP_MS",
                    std::to_string(hostile.stepLimitMs));
    }
    std::vector<std::string> printed;
    long programPeak = 0;
    {
        ProgramSession session(options);
        session.waitUntilRunning();
        EXPECT_TRUE(session.keepsDrawing()) << "drawing stopped";
        programPeak = processPeakResidentKib(session.program().pid());
        EXPECT_EQ(session.quit().describe(), "exit status 0");
        printed = splitLines(session.startupOutput());
    }
    const long childrenPeak = collectedChildrenPeakResidentKib();
    EXPECT_GT(programPeak, 0);
    EXPECT_GT(childrenPeak, 0);
    EXPECT_LT(programPeak + childrenPeak, peakBoundKib)
        << "program " << programPeak / 1024 << " MiB, its largest child " << childrenPeak / 1024 << " MiB";

    // A pair refused at its draw: the link's block alone, naming the draw.
    if (hostile.refusedAtTheDraw) {
        EXPECT_EQ(std::vector<std::string>(printed.begin() + 1, printed.end()),
                  (std::vector<std::string>{linkHeader, slowFrameRefusal, separatorLine}));
        return;
    }
    // A text that compiles and brings the driver down at the link or the first draw: refused as the pair's,
    // the link's block alone (this driver's compiler decides which step a text fails in).
    if (printed.size() == 4 && printed[1] == linkHeader) {
        EXPECT_NE(printed[2].find("this shader pair"), std::string::npos) << printed[2];
        EXPECT_EQ(printed[3], separatorLine);
        return;
    }
    // The block of the file's stage with a log line, and the link's block after it.
    const std::string header = std::string("ERROR::SHADER_COMPILATION_ERROR of type: ") + place.blockType;
    const auto block = std::find(printed.begin(), printed.end(), header);
    ASSERT_NE(block, printed.end()) << testing::PrintToString(printed);
    ASSERT_NE(block + 1, printed.end());
    EXPECT_FALSE(block[1].empty());
    EXPECT_NE(std::find(block, printed.end(), "ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM"), printed.end())
        << testing::PrintToString(printed);
}

// Texts whose cost is the fragments': their place is the fragment shader.
const HostileShader fragmentCostShaders[] = {
    {"LoopOf65000Iterations", loopOf65000Iterations, 0, true},
};

INSTANTIATE_TEST_SUITE_P(FragmentCost, HostileShaderTest,
                         testing::Combine(testing::ValuesIn(fragmentCostShaders), testing::Values(places[1])),
                         [](const testing::TestParamInfo<std::tuple<HostileShader, Place>>& info) {
                             return std::string(std::get<0>(info.param).label) + "As" +
                                    std::get<1>(info.param).label;
                         });

INSTANTIATE_TEST_SUITE_P(Shaders, HostileShaderTest,
                         testing::Combine(testing::ValuesIn(hostileShaders), testing::ValuesIn(places)),
                         [](const testing::TestParamInfo<std::tuple<HostileShader, Place>>& info) {
                             return std::string(std::get<0>(info.param).label) + "As" +
                                    std::get<1>(info.param).label;
                         });

// A pair refused at the check's draw step beside a corrupt image of the first set and a missing one of the
// second: the version line, the link's block naming the draw (no block for either stage, both compiled),
// then the images' lines in their load order; the frames go on.
TEST(DrawRefusalBesideBadImages, PrintsTheBlocksBeforeTheImagesLines) {
    const ScratchDirectory directory("brightvale-e2e-draw-refusal");
    copyRunFilesWithFragment(directory.path(), loopOf65000Iterations(Stage::fragment));
    const std::string corrupt = "resources/image_icon1.jpg";
    const std::string missing = "resources/image_icon2_w_transparency_ambient.png";
    fs::remove(directory.path() / corrupt);
    std::ofstream(directory.path() / corrupt, std::ios::binary) << "\xff\xd8\xff not a JPEG after its start";
    fs::remove(directory.path() / missing);

    SessionOptions options;
    options.workingDirectory = directory.path().string();
    options.commandPrefix = onOneProcessor();
    const std::vector<std::string> printed = splitLines(runToItsFrames(options));
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(std::vector<std::string>(printed.begin() + 1, printed.end()),
              (std::vector<std::string>{linkHeader, slowFrameRefusal, separatorLine,
                                        "Texture failed to load at path: " + corrupt,
                                        "Texture failed to load at path: " + missing}));
}

namespace {

// A frame budget of the rasterisers the program will run: a loop pair that a budget for more rasterisers
// (every processor of the machine, or all that LP_NUM_THREADS names) let through is refused.
struct BudgetCase {
    const char* label;
    int iterations;
    // LP_NUM_THREADS for the program, or null.
    const char* llvmpipeThreads;
};

void PrintTo(const BudgetCase& c, std::ostream* out) {
    *out << c.label;
}

const BudgetCase budgetCases[] = {
    // Under a budget for all the machine's processors its small frame passed, and each full frame of
    // the one processor took seconds.
    {"LoopOf20000IterationsOnOneProcessor", 20000, nullptr},
    // llvmpipe starts 32 threads for 1000, which share one processor; the budget was for 1000.
    {"LoopOf100000IterationsWithLpNumThreads1000", 100000, "1000"},
    {"LoopOf100000IterationsWithLpNumThreadsInHexadecimal", 100000, "0x400"},
};

class FrameBudgetTest : public testing::TestWithParam<BudgetCase> {};

} // namespace

TEST_P(FrameBudgetTest, RefusesTheLoopAtItsDraw) {
    const BudgetCase& c = GetParam();
    const ScratchDirectory directory("brightvale-e2e-frame-budget");
    copyRunFilesWithFragment(directory.path(), loopForEveryFragment(c.iterations));
    SessionOptions options;
    options.workingDirectory = directory.path().string();
    options.commandPrefix = onOneProcessor();
    if (c.llvmpipeThreads != nullptr) {
        setVariable(options.environment, "LP_NUM_THREADS", c.llvmpipeThreads);
    }
    const std::vector<std::string> printed = splitLines(runToItsFrames(options));
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(std::vector<std::string>(printed.begin() + 1, printed.end()),
              (std::vector<std::string>{linkHeader, slowFrameRefusal, separatorLine}));
}

INSTANTIATE_TEST_SUITE_P(Rasterisers, FrameBudgetTest, testing::ValuesIn(budgetCases),
                         [](const testing::TestParamInfo<BudgetCase>& info) { return info.param.label; });

// The start-up race: the slow pair started 200 times, several at once on one display and on this test's
// processors (each start pinned to one of them), with a busy thread on each beside them. Every start is
// refused at its draw: a check that was not ready in time, or a budget judged by when the watch happened to
// look, would let one through. Bounded: each start has the harness's start-up time to print its refusal.
TEST(DrawVerdictUnderLoad, RefusesTheSlowPairInEveryOneOf200Starts) {
    constexpr int starts = 200;
    constexpr int atOnce = 8;
    const ScratchDirectory directory("brightvale-e2e-draw-verdict-load");
    copyRunFilesWithFragment(directory.path(), loopOf65000Iterations(Stage::fragment));
    const VirtualDisplay display;
    Environment environment = inheritedEnvironment();
    setVariable(environment, "DISPLAY", display.name());

    std::atomic<bool> loading{true};
    std::vector<std::thread> load;
    for (unsigned i = 0; i < std::max(1U, std::thread::hardware_concurrency()) && i < 16; ++i) {
        load.emplace_back([&loading] {
            volatile unsigned long spin = 0;
            while (loading.load(std::memory_order_relaxed)) {
                spin = spin + 1;
            }
        });
    }
    const std::string refusalBlock = linkHeader + "\n" + slowFrameRefusal + "\n" + separatorLine + "\n";
    std::vector<std::string> failures;
    for (int first = 0; first < starts; first += atOnce) {
        std::vector<std::unique_ptr<ChildProcess>> running;
        for (int start = first; start < std::min(starts, first + atOnce); ++start) {
            SpawnOptions spawn;
            spawn.arguments = onOneProcessor(start);
            spawn.arguments.push_back(programPath());
            spawn.environment = environment;
            spawn.workingDirectory = directory.path().string();
            running.push_back(std::make_unique<ChildProcess>(spawn));
        }
        for (std::size_t k = 0; k < running.size(); ++k) {
            ChildProcess& program = *running[k];
            const bool refused = program.waitForCaptured(
                1, [&](const std::string& out) { return out.find(refusalBlock) != std::string::npos; },
                startTimeout);
            if (!refused) {
                failures.push_back("start " + std::to_string(first + static_cast<int>(k)) + ": " +
                                   testing::PrintToString(splitLines(program.output())));
            }
            program.stop(std::chrono::milliseconds(2000));
        }
    }
    loading = false;
    for (std::thread& thread : load) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<std::string>{}) << failures.size() << " of " << starts << " not refused";
}

namespace {

// Values of BRIGHTVALE_SHADER_CHECK_STEP_MS outside what it takes: each is refused with one line on standard
// error and the step limit stays the program's own, so the shipped pair builds as always.
const char* const refusedStepLimits[] = {"99999999999999999999", "0", "-5", "1e3", "500ms", "", "3600001"};

class RefusedStepLimitTest : public testing::TestWithParam<const char*> {};

} // namespace

TEST_P(RefusedStepLimitTest, IsSaidOnceAndTheShippedPairBuilds) {
    const std::string value = GetParam();
    SessionOptions options;
    setVariable(options.environment, "BRIGHTVALE_SHADER_CHECK_STEP_MS", value);
    ProgramSession session(options);
    session.waitUntilRunning();
    EXPECT_EQ(splitLines(session.startupOutput()).size(), 1U) << session.startupOutput();
    EXPECT_EQ(session.quit().describe(), "exit status 0");
    EXPECT_EQ(session.program().errors(),
              "BRIGHTVALE_SHADER_CHECK_STEP_MS: \"" + value +
                  "\" is not a whole number of milliseconds from 1 to 3600000; the step limit stays 10 s\n");
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedStepLimitTest, testing::ValuesIn(refusedStepLimits),
                         [](const testing::TestParamInfo<const char*>& info) {
                             const std::string value = info.param;
                             std::string label = "Value" + std::to_string(info.index) + "_";
                             for (char c : value) {
                                 label += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return label;
                         });

namespace {

// The shader files exchanged after a run that filled the driver's shader cache: swapped, or the fragment
// file copied over the vertex file (a learner's slip). Mesa's cache once took a text compiled as one stage
// for a compiled shader of the other and crashed in the link.
struct Exchange {
    const char* label;
    const char* vertexFrom;
    const char* fragmentFrom;
};

void PrintTo(const Exchange& e, std::ostream* out) {
    *out << e.label;
}

const Exchange exchanges[] = {
    {"Swapped", "Brightvale_Lighting_Maps_shader.fs", "Brightvale_Lighting_Maps_shader.vs"},
    {"FragmentCopiedOverVertex", "Brightvale_Lighting_Maps_shader.fs", "Brightvale_Lighting_Maps_shader.fs"},
};

class ExchangedFilesTest : public testing::TestWithParam<Exchange> {};

// One run in the directory with the cache given (empty: none), to its first frames and Escape.
std::string runWithCache(const fs::path& directory, const std::string& cache) {
    SessionOptions options;
    options.workingDirectory = directory.string();
    unsetVariable(options.environment, "MESA_SHADER_CACHE_DIR");
    if (cache.empty()) {
        setVariable(options.environment, "MESA_SHADER_CACHE_DISABLE", "true");
    } else {
        unsetVariable(options.environment, "MESA_SHADER_CACHE_DISABLE");
        setVariable(options.environment, "XDG_CACHE_HOME", cache);
    }
    return runToItsFrames(options);
}

} // namespace

// With the cache warm from a normal run, the exchanged files print exactly what they print without a cache:
// the driver's compile blocks, and the run goes on.
TEST_P(ExchangedFilesTest, GetTheirCompileBlocksWithAWarmCache) {
    const Exchange& exchange = GetParam();
    const ScratchDirectory directory("brightvale-e2e-exchanged-files");
    const ScratchDirectory cache("brightvale-e2e-shader-cache");
    copyRunFiles(directory.path());
    EXPECT_EQ(splitLines(runWithCache(directory.path(), cache.path().string())).size(), 1U);

    const std::string vertex = readTextFile((directory.path() / exchange.vertexFrom).string());
    const std::string fragment = readTextFile((directory.path() / exchange.fragmentFrom).string());
    fs::remove(directory.path() / places[0].file);
    fs::remove(directory.path() / places[1].file);
    std::ofstream(directory.path() / places[0].file, std::ios::binary) << vertex;
    std::ofstream(directory.path() / places[1].file, std::ios::binary) << fragment;

    const std::string warm = runWithCache(directory.path(), cache.path().string());
    const std::string uncached = runWithCache(directory.path(), "");
    EXPECT_NE(warm.find("ERROR::SHADER_COMPILATION_ERROR of type: VERTEX\n"), std::string::npos) << warm;
    EXPECT_EQ(warm, uncached);
}

INSTANTIATE_TEST_SUITE_P(Files, ExchangedFilesTest, testing::ValuesIn(exchanges),
                         [](const testing::TestParamInfo<Exchange>& info) { return info.param.label; });

namespace {

// The shader check's worker: the program's one child.
pid_t childOf(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                           "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

// 'T' stopped, 'Z' ended but not collected, '\0' gone.
char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    return end == std::string::npos || end + 2 >= text.size() ? '\0' : text[end + 2];
}

template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct Stall {
    const char* label;
    // Where the program stops: the frame probe's name of the GL call.
    const char* stopAt;
    // Whether its worker stops with it (Ctrl+Z on the job) or runs on to its end while the program waits.
    bool workerToo;
};

void PrintTo(const Stall& s, std::ostream* out) {
    *out << s.label;
}

// The step limit the test sets; each stall lasts twice as long.
constexpr int stallStepLimitMs = 1000;

const Stall stalls[] = {
    // The program's own link comes between its reading the link's verdict and the draw's, while the worker
    // draws on to its end.
    {"ProgramStalledInItsLink", "glLinkProgram", false},
    // And the program's image loads, which overlap the worker's draw: an image whose open is delayed.
    {"ProgramStalledInItsImageLoads", "glGenTextures", false},
    // Stopped with its worker after the vertex shader's verdict, three steps before the last.
    {"ProgramAndWorkerStoppedAfterTheFirstVerdict", "glCreateShader", true},
};

class StalledStartTest : public testing::TestWithParam<Stall> {};

} // namespace

// A stall of the program, or of the program and its worker together, longer than a step's limit never
// turns the shipped pair into a refusal: the output is the version line alone and the scene is drawn.
TEST_P(StalledStartTest, RefusesNothingAndKeepsTheOrderOfLines) {
    const Stall& stall = GetParam();
    SessionOptions options;
    setVariable(options.environment, "BRIGHTVALE_SHADER_CHECK_STEP_MS", std::to_string(stallStepLimitMs));
    setVariable(options.environment, "BRIGHTVALE_PROBE_STOP_AT", stall.stopAt);
    setVariable(options.environment, "BRIGHTVALE_PROBE_STOP_CHILDREN", stall.workerToo ? "1" : "0");
    ProgramSession session(options);
    ChildProcess& program = session.program();
    const auto stopped = [](const std::string& marks) { return marks.find('Z') != std::string::npos; };
    ASSERT_TRUE(program.waitForCaptured(frameProbeDescriptor, stopped, startTimeout));
    const pid_t pid = program.pid();
    ASSERT_TRUE(waitUntil([pid] { return processState(pid) == 'T'; }, startTimeout));
    const auto since = std::chrono::steady_clock::now();
    const pid_t worker = childOf(pid);
    ASSERT_GT(worker, 0) << "no shader check running";
    if (stall.workerToo) {
        ASSERT_TRUE(waitUntil([worker] { return processState(worker) == 'T'; }, startTimeout));
    } else {
        // The worker finishes its trial while the program is stopped.
        ASSERT_TRUE(waitUntil([worker] { return processState(worker) == 'Z'; }, startTimeout));
    }
    // The stall itself is the case: it lasts past the step's limit.
    const auto stallLength = std::chrono::milliseconds(2 * stallStepLimitMs);
    std::this_thread::sleep_until(since + stallLength);
    if (stall.workerToo) {
        kill(worker, SIGCONT);
    }
    kill(pid, SIGCONT);
    session.waitUntilRunning();
    // The version line, and nothing else.
    EXPECT_EQ(splitLines(session.startupOutput()).size(), 1U) << session.startupOutput();
    EXPECT_EQ(session.quit().describe(), "exit status 0");
}

INSTANTIATE_TEST_SUITE_P(Stalls, StalledStartTest, testing::ValuesIn(stalls),
                         [](const testing::TestParamInfo<Stall>& info) { return info.param.label; });

// The worker is ended and collected once its last verdict is in, before the first frame: by then the
// program has no child left, neither running nor a zombie, whether the pair passed or was refused at its
// draw.
TEST(ShaderCheckWorker, IsCollectedBeforeTheFirstFrame) {
    const ScratchDirectory directory("brightvale-e2e-worker-collected");
    copyRunFilesWithFragment(directory.path(), loopOf65000Iterations(Stage::fragment));
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused at its draw" : "the shipped pair");
        SessionOptions options;
        if (refused) {
            options.workingDirectory = directory.path().string();
            options.commandPrefix = onOneProcessor();
        }
        ProgramSession session(options);
        session.waitUntilRunning();
        EXPECT_EQ(childOf(session.program().pid()), -1);
        EXPECT_EQ(splitLines(session.startupOutput()).size(), refused ? 4U : 1U) << session.startupOutput();
        EXPECT_EQ(session.quit().describe(), "exit status 0");
    }
}

namespace {

// The ordinary user the test runs the program as: one of its own for each test process, since a limit on
// tasks counts every process of the user (two test runs side by side would share the count), removed again
// at the end. Its ids are empty when this process cannot make it.
class LimitedUser {
  public:
    LimitedUser() : name("brightvale-t" + std::to_string(getpid())) {
        if (getuid() != 0) {
            return;
        }
        const Environment environment = inheritedEnvironment();
        made = runCommand({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name},
                          environment)
                   .termination.exitStatus == 0;
        const CommandResult uid = runCommand({"id", "-u", name}, environment);
        const CommandResult gid = runCommand({"id", "-g", name}, environment);
        if (made && uid.termination.exitStatus == 0 && gid.termination.exitStatus == 0) {
            ids = uid.output.substr(0, uid.output.find('\n')) + ":" +
                  gid.output.substr(0, gid.output.find('\n'));
        }
    }
    ~LimitedUser() {
        if (made) {
            runCommand({"userdel", name}, inheritedEnvironment());
        }
    }
    LimitedUser(const LimitedUser&) = delete;
    LimitedUser& operator=(const LimitedUser&) = delete;

    const std::string name;
    std::string ids;

  private:
    bool made = false;
};

std::vector<std::string> asLimitedUser(const std::string& ids, long tasks) {
    const std::string uid = ids.substr(0, ids.find(':'));
    const std::string gid = ids.substr(ids.find(':') + 1);
    return {"setpriv",
            "--reuid=" + uid,
            "--regid=" + gid,
            "--clear-groups",
            "prlimit",
            "--nproc=" + std::to_string(tasks),
            "--"};
}

long tasksOf(pid_t pid) {
    long tasks = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        (void)task;
        ++tasks;
    }
    return tasks;
}

} // namespace

// Under a per-user limit on tasks, the program starts at every limit at which it starts alone: the
// worker's threads never take the ones the program's driver needs. The limits run from the program's own
// count of tasks (measured in an unlimited run as the same user) to well past it plus the worker's.
TEST(ShaderCheckUnderATaskLimit, StartsWhereverTheProgramAloneFits) {
    const LimitedUser user;
    const std::string& ids = user.ids;
    if (ids.empty()) {
        GTEST_SKIP() << "needs root to make an ordinary user to run the program as";
    }
    // The user may not reach the build tree (a clone in root's home): it runs a copy.
    const ScratchDirectory copy("brightvale-e2e-other-user");
    copyRunDirectory(copy.path());
    std::vector<std::string> reach = asLimitedUser(ids, 4096);
    reach.insert(reach.end(), {"test", "-x", copy.file("Brightvale_Lighting_Maps")});
    if (runCommand(reach, inheritedEnvironment()).termination.exitStatus != 0) {
        GTEST_SKIP() << "an ordinary user cannot reach " << copy.path()
                     << ", the copy of the program made for it in the temporary directory (TMPDIR)";
    }
    long programTasks = 0;
    {
        SessionOptions options;
        options.commandPrefix = asLimitedUser(ids, 4096);
        options.programDirectory = copy.path().string();
        ProgramSession session(options);
        session.waitUntilRunning();
        programTasks = tasksOf(session.program().pid());
        EXPECT_EQ(session.quit().describe(), "exit status 0");
    }
    ASSERT_GT(programTasks, 1);
    for (long extra : {0, 1, 2, 3, 4, 5, 6, 8, 12, 16}) {
        SCOPED_TRACE("a limit of " + std::to_string(programTasks + extra) + " tasks");
        SessionOptions options;
        options.commandPrefix = asLimitedUser(ids, programTasks + extra);
        options.programDirectory = copy.path().string();
        ProgramSession session(options);
        session.waitUntilRunning();
        EXPECT_EQ(splitLines(session.startupOutput()).size(), 1U) << session.startupOutput();
        EXPECT_EQ(session.quit().describe(), "exit status 0");
    }
}
