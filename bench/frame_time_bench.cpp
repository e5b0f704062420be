// frame_time_bench [--rounds=N] [--frames=N] [--cubes] [--time=SECONDS] [--run-dir=PATH]
//
// CPU time per frame of each rendering type, beside that of a frame that only clears and swaps, in the
// program's 800 x 600 window (visible, so that every swap presents as the program's do). The time is the
// whole process's CPU time, all threads: Mesa's llvmpipe rasterises on a pool of worker threads, so the
// calling thread's time alone would miss most of the fragment work.
//
// A plain executable rather than Google Benchmark: that library runs each benchmark to completion before
// the next, so a type and the floor would be measured at different times and any drift of the machine
// (frequency, other load) would land on one side of the ratio only. Here every round measures a batch of
// floor frames and then a batch of the type's frames, for each type in turn, and each type is compared
// with the floor batches measured beside it.
//
// The clock is frozen for every frame. What a frame costs depends on how much of the window the objects and
// the light's marker cover, which changes as they move, so by default the frames cycle through eight frozen
// times spread over the scene's period (objects spin at one radian per second and the light circles once
// every 2 pi seconds, so the whole scene repeats every 2 pi seconds): the mean is the cost of an average
// frame of a run. --time=SECONDS freezes every frame at one time instead.
#include <GLFW/glfw3.h>
#include <glad/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/frame_loop.hpp"
#include "input/interaction_state.hpp"
#include "tools/program_harness.hpp"

namespace {

constexpr double targetRatio = 1.5;
constexpr int clockSamples = 8;
constexpr double scenePeriod = 6.283185307179586;

double frozenTime = 0.0;
double frozenClock() {
    return frozenTime;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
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
    frozenTime = times[next++ % times.size()];
    renderFrame(resources, frozenClock);
    presentFrame(resources.window);
}

struct Cost {
    double cpu = 0.0;
    double wall = 0.0;
    long frames = 0;
    void add(const Cost& batch) {
        cpu += batch.cpu;
        wall += batch.wall;
        frames += batch.frames;
    }
    double cpuMs() const { return frames > 0 ? 1000.0 * cpu / static_cast<double>(frames) : 0.0; }
    double wallMs() const { return frames > 0 ? 1000.0 * wall / static_cast<double>(frames) : 0.0; }
};

template <typename Frame>
Cost measure(int frames, Frame frame) {
    const double cpu0 = processCpuSeconds();
    const double wall0 = wallSeconds();
    for (int i = 0; i < frames; ++i) {
        frame();
    }
    return {processCpuSeconds() - cpu0, wallSeconds() - wall0, frames};
}

struct Options {
    int rounds = 10;
    int frames = 2 * clockSamples;
    bool cubes = false;
    bool oneTime = false;
    double time = 0.0;
    std::string runDir = BRIGHTVALE_RUN_DIR;
};

bool positiveNumber(const char* text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 1 || parsed > 100000) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--rounds=", 9) == 0) {
            if (!positiveNumber(arg + 9, options.rounds)) {
                return false;
            }
        } else if (std::strncmp(arg, "--frames=", 9) == 0) {
            if (!positiveNumber(arg + 9, options.frames)) {
                return false;
            }
        } else if (std::strcmp(arg, "--cubes") == 0) {
            options.cubes = true;
        } else if (std::strncmp(arg, "--time=", 7) == 0) {
            char* end = nullptr;
            options.time = std::strtod(arg + 7, &end);
            if (end == arg + 7 || *end != '\0') {
                return false;
            }
            options.oneTime = true;
        } else if (std::strncmp(arg, "--run-dir=", 10) == 0) {
            options.runDir = arg + 10;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--rounds=N] [--frames=N] [--cubes] [--time=SECONDS] [--run-dir=PATH]\n",
                     argv[0]);
        return 2;
    }
    ProgramHarness harness(options.runDir, true);
    if (!harness.ready()) {
        std::fprintf(stderr, "frame_time_bench: %s\n", harness.error().c_str());
        return 1;
    }
    const FrameResources resources = harness.resources();
    GLFWwindow* window = harness.window();
    inputFlags.toggleS = options.cubes ? 1 : 0;
    inputFlags.toggleM = 0;
    inputFlags.wireframeHeld = false;
    std::vector<double> times;
    if (options.oneTime) {
        times.push_back(options.time);
    } else {
        for (int i = 0; i < clockSamples; ++i) {
            times.push_back(scenePeriod * i / clockSamples);
        }
    }

    // Warm-up: llvmpipe compiles each shader variant on its first draw, and the window's first swaps
    // allocate; none of that belongs to a frame's steady cost.
    for (int type = 1; type <= renderingTypeCount; ++type) {
        lightingTuning.renderingType = type;
        measure(static_cast<int>(times.size()), [&] { sceneFrame(resources, times); });
    }
    measure(3, [&] { floorFrame(window); });

    std::vector<Cost> floorBeside(renderingTypeCount + 1);
    std::vector<Cost> typeCost(renderingTypeCount + 1);
    Cost floorTotal;
    for (int round = 0; round < options.rounds; ++round) {
        for (int type = 1; type <= renderingTypeCount; ++type) {
            const Cost floor = measure(options.frames, [&] { floorFrame(window); });
            floorBeside[type].add(floor);
            floorTotal.add(floor);
            lightingTuning.renderingType = type;
            typeCost[type].add(measure(options.frames, [&] { sceneFrame(resources, times); }));
        }
    }

    if (options.oneTime) {
        std::printf("Frame cost, %s, clock frozen at t = %.2f s, 800 x 600 visible window\n",
                    options.cubes ? "cubes" : "squares", options.time);
    } else {
        std::printf("Frame cost, %s, clock frozen in turn at %d times over the scene's period, 800 x 600 "
                    "visible window\n",
                    options.cubes ? "cubes" : "squares", clockSamples);
    }
    std::printf("%d rounds of %d floor frames then %d frames of each type; process CPU time, all threads\n\n",
                options.rounds, options.frames, options.frames);
    std::printf("| type  | CPU ms/frame | floor CPU ms/frame | ratio | within %.1fx | wall ms/frame |\n",
                targetRatio);
    std::printf("|-------|--------------|--------------------|-------|-------------|---------------|\n");
    std::printf("| floor | %12.3f | %18.3f | %5.2f | %-11s | %13.3f |\n", floorTotal.cpuMs(),
                floorTotal.cpuMs(), 1.0, "-", floorTotal.wallMs());
    int over = 0;
    for (int type = 1; type <= renderingTypeCount; ++type) {
        const double ratio = typeCost[type].cpuMs() / floorBeside[type].cpuMs();
        const bool within = ratio <= targetRatio;
        over += within ? 0 : 1;
        std::printf("| %5d | %12.3f | %18.3f | %5.2f | %-11s | %13.3f |\n", type, typeCost[type].cpuMs(),
                    floorBeside[type].cpuMs(), ratio, within ? "yes" : "NO", typeCost[type].wallMs());
    }
    std::printf("\n%d of %d types within %.1fx of the floor\n", renderingTypeCount - over, renderingTypeCount,
                targetRatio);
    return 0;
}
