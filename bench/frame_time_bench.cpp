// frame_time_bench [--rounds=N] [--frames=N] [--time=SECONDS] [--scene=squares|cubes|both] [--types=LIST]
//                  [--fragment=FILE] [--compare=FILE] [--run-dir=PATH]
//
// CPU time per frame of every rendering type, on squares and on cubes, in three columns measured side by
// side: the program's fragment shader; the same source with the type fixed at compile time; and a frame
// that only clears and swaps (the floor). The window is the program's 800 x 600 one, visible, so that every
// swap presents as the program's do. The time is the whole process's CPU time, all threads: Mesa's llvmpipe
// rasterises on a pool of worker threads, so the calling thread's time alone would miss most of the work.
//
// The fixed-type column is what the shader would cost on a driver that skips a branch on a uniform that no
// fragment takes, as a GPU does: the benchmark rebuilds the program's own source with the declaration
// of the uniform renderingType replaced by a constant, so the compiler drops every other type's code and
// every texture read that the type does not make. The learner's file carries nothing for this: the
// declaration is found as the compiler reads it (bench/uniform_declaration.hpp), however it is written.
//
// A plain executable rather than Google Benchmark: that library runs each benchmark to completion before
// the next, so a type and the floor would be measured at different times and any drift of the machine
// (frequency, other load) would land on one side of the ratio only. Here every round measures, for each
// case in turn, a batch of floor frames, a batch of the program's frames and a batch of the fixed type's,
// and each case is compared with the floor batches measured beside it.
//
// The clock is frozen for every frame. What a frame costs depends on how much of the window the objects and
// the light's marker cover, which changes as they move, so by default the frames cycle through eight frozen
// times spread over the scene's period (objects spin at one radian per second and the light circles once
// every 2 pi seconds, so the whole scene repeats every 2 pi seconds): the mean is the cost of an average
// frame of a run. --time=SECONDS freezes every frame at one time instead.
//
// --fragment=FILE measures another fragment shader in the program's place (and its fixed-type build).
// --compare=FILE adds a column for a second fragment shader, measured in the same rounds and batches, and the
// ratio of the two per case: that is how a change to the shader is judged, since the floor moves with the
// load on the machine more than the shading does. Before measuring, the two are also drawn at every frozen
// time of every case and their frames compared pixel by pixel.
#include <GLFW/glfw3.h>
#include <glad/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/frame_loop.hpp"
#include "app/shader_files.hpp"
#include "bench/uniform_declaration.hpp"
#include "gl/shader_program.hpp"
#include "input/program_state.hpp"
#include "render/material_presets.hpp"
#include "render/scene_drawing.hpp"
#include "scene/material_textures.hpp"
#include "tools/program_harness.hpp"

namespace {

constexpr int clockSamples = 8;

// The goals, as ratios to the floor: the program's shader should stay within goalRatio; the aim is to come
// within aimRatio of the fixed type's cost.
double goalRatio(bool cubes, int type) {
    if (cubes) {
        return type <= 7 ? 7.0 : 11.0;
    }
    return type <= 3 ? 1.6 : 2.4;
}
constexpr double aimRatio = 1.3;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Every frame ends as the program's do, with the swap and the event poll; glFinish makes sure that the
// rasteriser's threads are done with it before the clock is read.
void presentFrame(GLFWwindow* window) {
    glfwSwapBuffers(window);
    glfwPollEvents();
    glFinish();
}

void floorFrame(GLFWwindow* window) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    presentFrame(window);
}

void sceneFrame(const FrameResources& resources, const std::vector<double>& times) {
    static size_t next = 0;
    freezeSceneClockAt(times[next++ % times.size()]);
    renderFrame(resources);
    presentFrame(resources.window);
}

struct Cost {
    double cpu = 0.0;
    long frames = 0;
    void add(const Cost& batch) {
        cpu += batch.cpu;
        frames += batch.frames;
    }
    double ms() const { return frames > 0 ? 1000.0 * cpu / static_cast<double>(frames) : 0.0; }
};

template <typename Frame>
Cost measure(int frames, Frame frame) {
    const double cpu0 = processCpuSeconds();
    for (int i = 0; i < frames; ++i) {
        frame();
    }
    return {processCpuSeconds() - cpu0, frames};
}

struct Options {
    int rounds = 6;
    int frames = 2 * clockSamples;
    bool oneTime = false;
    double time = 0.0;
    bool squares = true;
    bool cubes = true;
    std::vector<int> types;
    std::string fragment;
    std::string compare;
    std::string runDir = BRIGHTVALE_RUN_DIR;
};

bool parseInt(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

bool parseTypes(const char* text, std::vector<int>& types) {
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        int type = 0;
        if (!parseInt(item.c_str(), 1, renderingTypeCount, type)) {
            return false;
        }
        types.push_back(type);
    }
    return !types.empty();
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* name) -> const char* {
            const size_t n = std::strlen(name);
            return arg.compare(0, n, name) == 0 ? argv[i] + n : nullptr;
        };
        if (const char* v = value("--rounds=")) {
            if (!parseInt(v, 1, 100000, options.rounds)) {
                return false;
            }
        } else if (const char* v = value("--frames=")) {
            if (!parseInt(v, 1, 100000, options.frames)) {
                return false;
            }
        } else if (const char* v = value("--time=")) {
            char* end = nullptr;
            options.time = std::strtod(v, &end);
            if (end == v || *end != '\0') {
                return false;
            }
            options.oneTime = true;
        } else if (const char* v = value("--scene=")) {
            const std::string scene = v;
            if (scene != "squares" && scene != "cubes" && scene != "both") {
                return false;
            }
            options.squares = scene != "cubes";
            options.cubes = scene != "squares";
        } else if (const char* v = value("--types=")) {
            if (!parseTypes(v, options.types)) {
                return false;
            }
        } else if (const char* v = value("--fragment=")) {
            options.fragment = v;
        } else if (const char* v = value("--compare=")) {
            options.compare = v;
        } else if (const char* v = value("--run-dir=")) {
            options.runDir = v;
        } else {
            return false;
        }
    }
    if (options.types.empty()) {
        for (int type = 1; type <= renderingTypeCount; ++type) {
            options.types.push_back(type);
        }
    }
    return true;
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream file(path);
    if (!file) {
        return false;
    }
    std::stringstream content;
    content << file.rdbuf();
    text = content.str();
    return true;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    return static_cast<bool>(file);
}

// A program built beside the harness's, from the run directory's vertex shader and the given fragment
// source, with the samplers pointed at their units as start-up does.
struct BenchProgram {
    std::string fragmentPath;
    std::unique_ptr<ShaderProgram> program;
};

bool buildProgram(const std::string& directory, const std::string& name, const std::string& source,
                  const std::string& vertexPath, BenchProgram& built, std::string& error) {
    built.fragmentPath = directory + "/" + name;
    if (!writeFile(built.fragmentPath, source)) {
        error = "cannot write " + built.fragmentPath;
        return false;
    }
    built.program = std::make_unique<ShaderProgram>(vertexPath.c_str(), built.fragmentPath.c_str());
    if (!built.program->linked()) {
        error = built.fragmentPath + " did not build";
        return false;
    }
    assignSamplerUnits(*built.program);
    return true;
}

struct Case {
    bool cubes;
    int type;
    Cost floor, program, fixed, compare;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void printTable(const std::vector<Case>& cases, bool compared) {
    std::printf("| scene | type | floor ms | program ms | × floor | goal × floor | fixed-type ms | × floor | "
                "program ÷ fixed | aim ≤ %.1f × fixed |",
                aimRatio);
    std::printf(compared ? " compare ms | × floor | program ÷ compare |\n" : "\n");
    std::printf("|---|---:|---:|---:|---:|---|---:|---:|---:|---|%s\n", compared ? "---:|---:|---:|" : "");
    int goalMet = 0;
    int aimMet = 0;
    int cheaper = 0;
    std::vector<double> toCompare[2];
    for (const Case& c : cases) {
        const double programRatio = c.program.ms() / c.floor.ms();
        const double fixedRatio = c.fixed.ms() / c.floor.ms();
        const double toFixed = c.program.ms() / c.fixed.ms();
        const double goal = goalRatio(c.cubes, c.type);
        const bool goalOk = programRatio <= goal;
        const bool aimOk = toFixed <= aimRatio;
        goalMet += goalOk ? 1 : 0;
        aimMet += aimOk ? 1 : 0;
        std::printf("| %s | %d | %.2f | %.2f | %.2f | ≤ %.1f: %s | %.2f | %.2f | %.2f | %s |",
                    c.cubes ? "cubes" : "squares", c.type, c.floor.ms(), c.program.ms(), programRatio, goal,
                    goalOk ? "met" : "not met", c.fixed.ms(), fixedRatio, toFixed,
                    aimOk ? "within" : "not within");
        if (compared) {
            const double ratio = c.program.ms() / c.compare.ms();
            toCompare[c.cubes ? 1 : 0].push_back(ratio);
            cheaper += ratio < 1.0 ? 1 : 0;
            std::printf(" %.2f | %.2f | %.2f |", c.compare.ms(), c.compare.ms() / c.floor.ms(), ratio);
        }
        std::printf("\n");
    }
    std::printf(
        "\ngoal (program × floor within the goal): met in %d of %zu cases; aim (program within %.1f × "
        "its fixed type): met in %d of %zu\n",
        goalMet, cases.size(), aimRatio, aimMet, cases.size());
    if (compared) {
        std::printf("program ÷ compare: below 1 in %d of %zu cases", cheaper, cases.size());
        const char* scenes[2] = {"squares", "cubes"};
        for (int scene = 0; scene < 2; ++scene) {
            if (!toCompare[scene].empty()) {
                std::printf("; median on %s %.3f", scenes[scene], median(toCompare[scene]));
            }
        }
        std::printf("\n");
    }
}

// The frame just drawn, from the back buffer, before any swap.
void readFrame(std::vector<unsigned char>& pixels) {
    pixels.resize(static_cast<size_t>(frameWidth) * frameHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, frameWidth, frameHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
}

// Pixels in which a and b differ in any channel.
long differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    long differing = 0;
    for (size_t i = 0; i + 2 < a.size(); i += 3) {
        differing += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] ? 1 : 0;
    }
    return differing;
}

// The fragment shaders measured, read before the harness changes into the run directory: the program's (or
// --fragment's), whose fixed-type builds replace its one declaration of the type, and --compare's.
struct Sources {
    std::string fragmentPath;
    std::string program;
    DeclarationSpan typeDeclaration{0, 0};
    std::string compare;
};

bool readSources(const Options& options, Sources& sources, std::string& error) {
    sources.fragmentPath =
        options.fragment.empty() ? options.runDir + "/" + fragmentShaderFile : options.fragment;
    if (!readFile(sources.fragmentPath, sources.program)) {
        error = "cannot read " + sources.fragmentPath;
        return false;
    }
    const std::vector<DeclarationSpan> declarations =
        uniformDeclarations(sources.program, "int", "renderingType");
    if (declarations.size() != 1) {
        error = sources.fragmentPath + " does not declare the uniform int renderingType exactly once";
        return false;
    }
    sources.typeDeclaration = declarations[0];
    if (!options.compare.empty() && !readFile(options.compare, sources.compare)) {
        error = "cannot read " + options.compare;
        return false;
    }
    return true;
}

std::string withTypeFixed(const Sources& sources, int type) {
    std::string text = sources.program;
    const DeclarationSpan& declaration = sources.typeDeclaration;
    text.replace(declaration.begin, declaration.end - declaration.begin,
                 "const int renderingType = " + std::to_string(type) + ";");
    return text;
}

struct Programs {
    BenchProgram program;
    BenchProgram comparison;
    // By type; only the types measured are built.
    std::vector<BenchProgram> fixed = std::vector<BenchProgram>(renderingTypeCount + 1);
};

// Builds every program measured from files in a scratch directory, which is gone again afterwards, with the
// run directory's vertex shader (the working directory is the run directory by now).
bool buildPrograms(const Options& options, const Sources& sources, Programs& programs, std::string& error) {
    char scratch[] = "/tmp/frame_time_bench.XXXXXX";
    if (mkdtemp(scratch) == nullptr) {
        error = "cannot make a scratch directory";
        return false;
    }
    const std::string directory = scratch;
    char cwd[4096];
    const std::string vertexPath =
        std::string(getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".") + "/" + vertexShaderFile;
    bool built = buildProgram(directory, "program.fs", sources.program, vertexPath, programs.program, error);
    if (!options.compare.empty()) {
        built = built && buildProgram(directory, "compare.fs", sources.compare, vertexPath,
                                      programs.comparison, error);
    }
    for (int type : options.types) {
        built = built &&
                buildProgram(directory, "fixed_" + std::to_string(type) + ".fs", withTypeFixed(sources, type),
                             vertexPath, programs.fixed[static_cast<size_t>(type)], error);
    }
    for (const BenchProgram* p : {&programs.program, &programs.comparison}) {
        if (!p->fragmentPath.empty()) {
            std::remove(p->fragmentPath.c_str());
        }
    }
    for (const BenchProgram& f : programs.fixed) {
        if (!f.fragmentPath.empty()) {
            std::remove(f.fragmentPath.c_str());
        }
    }
    rmdir(directory.c_str());
    return built;
}

// The frozen times the frames cycle through: one, or clockSamples spread over the scene's period.
std::vector<double> frozenTimes(const Options& options) {
    std::vector<double> times;
    if (options.oneTime) {
        times.push_back(options.time);
    } else {
        for (int i = 0; i < clockSamples; ++i) {
            times.push_back(scenePeriodSeconds * i / clockSamples);
        }
    }
    return times;
}

std::vector<Case> casesOf(const Options& options) {
    std::vector<Case> cases;
    for (int scene = 0; scene < 2; ++scene) {
        if ((scene == 0 && !options.squares) || (scene == 1 && !options.cubes)) {
            continue;
        }
        for (int type : options.types) {
            cases.push_back({scene == 1, type, {}, {}, {}, {}});
        }
    }
    return cases;
}

// What the measuring draws with: the harness's window, meshes and textures, the programs and the times.
struct Bench {
    GLFWwindow* window;
    FrameResources harness;
    const Programs& programs;
    std::vector<double> times;
    bool compared;
};

FrameResources resourcesWith(const Bench& bench, const ShaderProgram& program) {
    return FrameResources{bench.window, program, bench.harness.meshes, bench.harness.materialTextures,
                          bench.harness.materialPresets};
}

void selectCase(const Case& c) {
    inputFlags.toggleS = c.cubes ? 1 : 0;
    lightingTuning.renderingType = c.type;
}

struct FrameComparison {
    long compared = 0;
    long differing = 0;
    long mostPixels = 0;
};

// Warm-up: llvmpipe compiles each program on its first draw, and the window's first swaps allocate; none of
// that belongs to a frame's steady cost. With a second shader, its frames and the program's are compared
// here, at every frozen time of every case.
FrameComparison warmUp(const Bench& bench, const std::vector<Case>& cases) {
    FrameComparison comparison;
    std::vector<unsigned char> programPixels;
    std::vector<unsigned char> comparePixels;
    for (const Case& c : cases) {
        selectCase(c);
        const FrameResources programFrame = resourcesWith(bench, *bench.programs.program.program);
        const FrameResources fixedFrame =
            resourcesWith(bench, *bench.programs.fixed[static_cast<size_t>(c.type)].program);
        const int frames = static_cast<int>(bench.times.size());
        measure(frames, [&] { sceneFrame(programFrame, bench.times); });
        measure(frames, [&] { sceneFrame(fixedFrame, bench.times); });
        if (bench.compared) {
            const FrameResources compareFrame = resourcesWith(bench, *bench.programs.comparison.program);
            for (double time : bench.times) {
                freezeSceneClockAt(time);
                renderFrame(programFrame);
                readFrame(programPixels);
                presentFrame(bench.window);
                renderFrame(compareFrame);
                readFrame(comparePixels);
                presentFrame(bench.window);
                const long differing = differingPixels(programPixels, comparePixels);
                ++comparison.compared;
                comparison.differing += differing > 0 ? 1 : 0;
                comparison.mostPixels = std::max(comparison.mostPixels, differing);
            }
        }
    }
    measure(3, [&] { floorFrame(bench.window); });
    return comparison;
}

// Every round measures, for each case in turn, a batch of floor frames, then the program's, the fixed
// type's and the second shader's batches.
void measureRounds(const Bench& bench, const Options& options, std::vector<Case>& cases) {
    for (int round = 0; round < options.rounds; ++round) {
        for (Case& c : cases) {
            selectCase(c);
            const FrameResources programFrame = resourcesWith(bench, *bench.programs.program.program);
            const FrameResources fixedFrame =
                resourcesWith(bench, *bench.programs.fixed[static_cast<size_t>(c.type)].program);
            const auto programBatch = [&] {
                c.program.add(measure(options.frames, [&] { sceneFrame(programFrame, bench.times); }));
            };
            const auto fixedBatch = [&] {
                c.fixed.add(measure(options.frames, [&] { sceneFrame(fixedFrame, bench.times); }));
            };
            const auto compareBatch = [&] {
                const FrameResources compareFrame = resourcesWith(bench, *bench.programs.comparison.program);
                c.compare.add(measure(options.frames, [&] { sceneFrame(compareFrame, bench.times); }));
            };
            c.floor.add(measure(options.frames, [&] { floorFrame(bench.window); }));
            // Alternate which comes right after the floor, so that none always does; the program and the
            // second shader swap places every round.
            if (round % 2 == 0) {
                programBatch();
                fixedBatch();
                if (bench.compared) {
                    compareBatch();
                }
            } else {
                if (bench.compared) {
                    compareBatch();
                }
                fixedBatch();
                programBatch();
            }
        }
    }
}

void printReport(const Options& options, const Sources& sources, const FrameComparison& comparison,
                 const std::vector<Case>& cases) {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("Frame cost on %s, %u hardware threads; 800 x 600 visible window\n",
                renderer != nullptr ? renderer : "an unnamed renderer", std::thread::hardware_concurrency());
    if (options.oneTime) {
        std::printf("Clock frozen at t = %.2f s. ", options.time);
    } else {
        std::printf("Clock frozen in turn at %d times over the scene's period. ", clockSamples);
    }
    std::printf("%d rounds of %d frames per column and case; process CPU time per frame, all threads.\n",
                options.rounds, options.frames);
    std::printf("Fragment shader: %s\n", sources.fragmentPath.c_str());
    const bool compared = !options.compare.empty();
    if (compared) {
        std::printf(
            "Compared with: %s; frames compared pixel by pixel: %ld, of which %ld differ (at most %ld "
            "pixels)\n",
            options.compare.c_str(), comparison.compared, comparison.differing, comparison.mostPixels);
    }
    std::printf("\n");
    printTable(cases, compared);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--rounds=N] [--frames=N] [--time=SECONDS] [--scene=squares|cubes|both] "
                     "[--types=LIST] [--fragment=FILE] [--compare=FILE] [--run-dir=PATH]\n",
                     argv[0]);
        return 2;
    }
    std::string error;
    Sources sources;
    if (!readSources(options, sources, error)) {
        std::fprintf(stderr, "frame_time_bench: %s\n", error.c_str());
        return 1;
    }
    ProgramHarness harness(options.runDir, true);
    if (!harness.ready()) {
        std::fprintf(stderr, "frame_time_bench: %s\n", harness.error().c_str());
        return 1;
    }
    Programs programs;
    if (!buildPrograms(options, sources, programs, error)) {
        std::fprintf(stderr, "frame_time_bench: %s\n", error.c_str());
        return 1;
    }
    const Bench bench{harness.window(), harness.resources(), programs, frozenTimes(options),
                      !options.compare.empty()};
    std::vector<Case> cases = casesOf(options);
    inputFlags.toggleM = 0;
    inputFlags.wireframeHeld = false;
    const FrameComparison comparison = warmUp(bench, cases);
    measureRounds(bench, options, cases);
    printReport(options, sources, comparison, cases);
    return 0;
}
