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
// "uniform int renderingType;" replaced by a constant, so the compiler drops every other type's code and
// every texture read that the type does not make. The learner's file carries nothing for this; it only has
// to keep that declaration on one line as written.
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
#include "gl/shader_program.hpp"
#include "input/program_state.hpp"
#include "render/material_presets.hpp"
#include "scene/material_textures.hpp"
#include "tools/program_harness.hpp"

namespace {

constexpr int clockSamples = 8;
constexpr double scenePeriod = 6.283185307179586;
constexpr const char* vertexFile = "Brightvale_Lighting_Maps_shader.vs";
constexpr const char* fragmentFile = "Brightvale_Lighting_Maps_shader.fs";
constexpr const char* typeDeclaration = "uniform int renderingType;";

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
    GLint linked = GL_FALSE;
    glGetProgramiv(built.program->programId, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        error = built.fragmentPath + " did not build";
        return false;
    }
    built.program->activate();
    for (const MaterialUnit& unit : materialUnits) {
        built.program->setUniformInt(built.program->uniformLocation(unit.samplerName),
                                     static_cast<int>(&unit - materialUnits.data()));
    }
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
    // Read before the harness changes into the run directory.
    std::string source;
    const std::string fragment =
        options.fragment.empty() ? options.runDir + "/" + fragmentFile : options.fragment;
    if (!readFile(fragment, source)) {
        std::fprintf(stderr, "frame_time_bench: cannot read %s\n", fragment.c_str());
        return 1;
    }
    const size_t declaration = source.find(typeDeclaration);
    if (declaration == std::string::npos ||
        source.find(typeDeclaration, declaration + 1) != std::string::npos) {
        std::fprintf(stderr, "frame_time_bench: %s does not declare \"%s\" exactly once\n", fragment.c_str(),
                     typeDeclaration);
        return 1;
    }
    const bool compared = !options.compare.empty();
    std::string compareSource;
    if (compared && !readFile(options.compare, compareSource)) {
        std::fprintf(stderr, "frame_time_bench: cannot read %s\n", options.compare.c_str());
        return 1;
    }

    ProgramHarness harness(options.runDir, true);
    if (!harness.ready()) {
        std::fprintf(stderr, "frame_time_bench: %s\n", harness.error().c_str());
        return 1;
    }
    const FrameResources harnessResources = harness.resources();
    GLFWwindow* window = harness.window();

    char scratch[] = "/tmp/frame_time_bench.XXXXXX";
    if (mkdtemp(scratch) == nullptr) {
        std::fprintf(stderr, "frame_time_bench: cannot make a scratch directory\n");
        return 1;
    }
    const std::string directory = scratch;
    char cwd[4096];
    const std::string vertexPath =
        std::string(getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".") + "/" + vertexFile;
    std::string error;
    BenchProgram program;
    BenchProgram comparison;
    std::vector<BenchProgram> fixed(renderingTypeCount + 1);
    bool built = buildProgram(directory, "program.fs", source, vertexPath, program, error);
    if (compared) {
        built = built && buildProgram(directory, "compare.fs", compareSource, vertexPath, comparison, error);
    }
    for (int type : options.types) {
        std::string text = source;
        text.replace(declaration, std::strlen(typeDeclaration),
                     "const int renderingType = " + std::to_string(type) + ";");
        built = built && buildProgram(directory, "fixed_" + std::to_string(type) + ".fs", text, vertexPath,
                                      fixed[static_cast<size_t>(type)], error);
    }
    for (const BenchProgram* p : {&program, &comparison}) {
        if (!p->fragmentPath.empty()) {
            std::remove(p->fragmentPath.c_str());
        }
    }
    for (const BenchProgram& f : fixed) {
        if (!f.fragmentPath.empty()) {
            std::remove(f.fragmentPath.c_str());
        }
    }
    rmdir(directory.c_str());
    if (!built) {
        std::fprintf(stderr, "frame_time_bench: %s\n", error.c_str());
        return 1;
    }
    const auto resourcesWith = [&](const ShaderProgram& p) {
        return FrameResources{window, p, harnessResources.meshes, harnessResources.materialTextures,
                              harnessResources.materialPresets};
    };

    std::vector<double> times;
    if (options.oneTime) {
        times.push_back(options.time);
    } else {
        for (int i = 0; i < clockSamples; ++i) {
            times.push_back(scenePeriod * i / clockSamples);
        }
    }
    std::vector<Case> cases;
    for (int scene = 0; scene < 2; ++scene) {
        if ((scene == 0 && !options.squares) || (scene == 1 && !options.cubes)) {
            continue;
        }
        for (int type : options.types) {
            cases.push_back({scene == 1, type, {}, {}, {}, {}});
        }
    }
    inputFlags.toggleM = 0;
    inputFlags.wireframeHeld = false;
    const auto selectCase = [&](const Case& c) {
        inputFlags.toggleS = c.cubes ? 1 : 0;
        lightingTuning.renderingType = c.type;
    };

    // Warm-up: llvmpipe compiles each program on its first draw, and the window's first swaps allocate;
    // none of that belongs to a frame's steady cost. With a second shader, its frames and the program's are
    // compared here, at every frozen time of every case.
    long framesCompared = 0;
    long framesDiffering = 0;
    long mostPixels = 0;
    std::vector<unsigned char> programPixels;
    std::vector<unsigned char> comparePixels;
    for (const Case& c : cases) {
        selectCase(c);
        const FrameResources programFrame = resourcesWith(*program.program);
        const FrameResources fixedFrame = resourcesWith(*fixed[static_cast<size_t>(c.type)].program);
        measure(static_cast<int>(times.size()), [&] { sceneFrame(programFrame, times); });
        measure(static_cast<int>(times.size()), [&] { sceneFrame(fixedFrame, times); });
        if (compared) {
            const FrameResources compareFrame = resourcesWith(*comparison.program);
            for (double time : times) {
                freezeSceneClockAt(time);
                renderFrame(programFrame);
                readFrame(programPixels);
                presentFrame(window);
                renderFrame(compareFrame);
                readFrame(comparePixels);
                presentFrame(window);
                const long differing = differingPixels(programPixels, comparePixels);
                ++framesCompared;
                framesDiffering += differing > 0 ? 1 : 0;
                mostPixels = std::max(mostPixels, differing);
            }
        }
    }
    measure(3, [&] { floorFrame(window); });

    for (int round = 0; round < options.rounds; ++round) {
        for (Case& c : cases) {
            selectCase(c);
            const FrameResources programFrame = resourcesWith(*program.program);
            const FrameResources fixedFrame = resourcesWith(*fixed[static_cast<size_t>(c.type)].program);
            const auto programBatch = [&] {
                c.program.add(measure(options.frames, [&] { sceneFrame(programFrame, times); }));
            };
            const auto fixedBatch = [&] {
                c.fixed.add(measure(options.frames, [&] { sceneFrame(fixedFrame, times); }));
            };
            const auto compareBatch = [&] {
                const FrameResources compareFrame = resourcesWith(*comparison.program);
                c.compare.add(measure(options.frames, [&] { sceneFrame(compareFrame, times); }));
            };
            c.floor.add(measure(options.frames, [&] { floorFrame(window); }));
            // Alternate which comes right after the floor, so that none always does; the program and the
            // second shader swap places every round.
            if (round % 2 == 0) {
                programBatch();
                fixedBatch();
                if (compared) {
                    compareBatch();
                }
            } else {
                if (compared) {
                    compareBatch();
                }
                fixedBatch();
                programBatch();
            }
        }
    }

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
    std::printf("Fragment shader: %s\n", fragment.c_str());
    if (compared) {
        std::printf(
            "Compared with: %s; frames compared pixel by pixel: %ld, of which %ld differ (at most %ld "
            "pixels)\n",
            options.compare.c_str(), framesCompared, framesDiffering, mostPixels);
    }
    std::printf("\n");
    printTable(cases, compared);
    return 0;
}
