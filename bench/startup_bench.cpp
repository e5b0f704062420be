// startup_bench [--runs=N] [--against=RUN_DIR]
//
// Start-up time, from spawning a process to its first presented frame, of the program against a floor
// (startup_floor: the window opened and one cleared frame presented), with Mesa's shader cache cold
// (MESA_SHADER_CACHE_DISABLE=true) and warm (a private MESA_SHADER_CACHE_DIR, primed by one run). A third
// subject, the program with a fragment shader that only passes the vertex colour on, shows how much of the
// start-up is the lesson shader's own: its GLSL compile and, above all, llvmpipe's JIT compile on the first
// frame. The rest (the window, decoding the images, glGenerateMipmap, whose first calls compile the driver's
// own mipmap shaders) is the same with any shader.
//
// The first presented frame is seen through the frame probe (libframe_probe.so, preloaded), which writes 'S'
// to a pipe after each glfwSwapBuffers: the time is taken when that byte arrives. The process is then ended.
// Cold and warm runs, and the subjects, alternate so that drift of the machine spreads over all of them.
// --against adds the program of another build's run directory as a subject, for an A/B in one run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shader_files.hpp"

namespace {

constexpr const char* programName = "Brightvale_Lighting_Maps";
// Frames a priming run presents after its first, so that the driver's cache writes, which run on a thread
// of their own, are done before the process is ended.
constexpr int primingFrames = 60;

double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Subject {
    const char* name;
    std::string executable;
    std::string runDir;
};

enum class Cache { cold, warm };

// The output of the last spawn and how it ended, for the message when it presented no frame.
struct SpawnOutcome {
    std::string logPath;
    std::string ending;
};

std::string lastLines(const std::string& path, size_t count) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::string text;
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        text += "  " + lines[i] + "\n";
    }
    return text;
}

// Spawns the subject in its run directory and returns the seconds until it had presented `frames` frames,
// or a negative value when it ended or stalled first (then `outcome` says which).
double timeToFrames(const Subject& subject, Cache cache, const std::string& cacheDir, int frames,
                    SpawnOutcome& outcome) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        outcome.ending = "no pipe could be made";
        return -1.0;
    }
    const double start = wallSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        if (chdir(subject.runDir.c_str()) != 0) {
            _exit(127);
        }
        // By name from its directory: LD_PRELOAD splits its list at spaces, LD_LIBRARY_PATH only at colons.
        const std::filesystem::path probe = BRIGHTVALE_FRAME_PROBE;
        const char* libraryPath = std::getenv("LD_LIBRARY_PATH");
        setenv("LD_LIBRARY_PATH",
               (probe.parent_path().string() +
                (libraryPath != nullptr && *libraryPath != '\0' ? std::string(":") + libraryPath : ""))
                   .c_str(),
               1);
        setenv("LD_PRELOAD", probe.filename().c_str(), 1);
        setenv("BRIGHTVALE_FRAME_PROBE_FD", std::to_string(pipeEnds[1]).c_str(), 1);
        if (cache == Cache::cold) {
            setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        } else {
            unsetenv("MESA_SHADER_CACHE_DISABLE");
            setenv("MESA_SHADER_CACHE_DIR", cacheDir.c_str(), 1);
        }
        const int log = open(outcome.logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        execl(subject.executable.c_str(), subject.executable.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    double elapsed = -1.0;
    int seen = 0;
    outcome.ending = pid > 0 ? "" : "fork failed";
    while (pid > 0) {
        pollfd readable{pipeEnds[0], POLLIN, 0};
        if (poll(&readable, 1, 60000) <= 0) {
            outcome.ending = "no frame within 60 s";
            break;
        }
        char marks[64];
        const ssize_t n = read(pipeEnds[0], marks, sizeof marks);
        if (n <= 0) {
            outcome.ending = "it ended";
            break;
        }
        seen += static_cast<int>(std::count(marks, marks + n, 'S'));
        if (seen >= frames) {
            elapsed = wallSeconds() - start;
            break;
        }
    }
    close(pipeEnds[0]);
    if (pid > 0) {
        // A process that had ended by now keeps its own status; one that still ran shows the kill.
        int status = 0;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        if (elapsed < 0.0 && WIFEXITED(status)) {
            outcome.ending += ", exit status " + std::to_string(WEXITSTATUS(status));
        } else if (elapsed < 0.0 && WTERMSIG(status) != SIGKILL) {
            outcome.ending += ", signal " + std::to_string(WTERMSIG(status));
        }
    }
    return elapsed;
}

void reportNoFrame(const Subject& subject, const SpawnOutcome& outcome) {
    std::fprintf(stderr, "startup_bench: %s presented no frame (%s); its last output:\n%s", subject.name,
                 outcome.ending.c_str(), lastLines(outcome.logPath, 10).c_str());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

bool parseArguments(int argc, char** argv, int& runs, std::string& against) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--against=", 10) == 0 && argv[i][10] != '\0') {
            against = argv[i] + 10;
            continue;
        }
        if (std::strncmp(argv[i], "--runs=", 7) != 0) {
            return false;
        }
        char* end = nullptr;
        const long value = std::strtol(argv[i] + 7, &end, 10);
        if (end == argv[i] + 7 || *end != '\0' || value < 1 || value > 1000) {
            return false;
        }
        runs = static_cast<int>(value);
    }
    return true;
}

// A run directory like the program's, with the lesson shader replaced by one that passes the vertex colour
// on: the resources and the vertex shader are links to the real ones.
bool makeTrivialRunDir(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code failure;
    const fs::path runDir = BRIGHTVALE_RUN_DIR;
    fs::create_directories(dir, failure);
    for (const char* entry : {programName, "resources", vertexShaderFile}) {
        fs::create_symlink(runDir / entry, dir / entry, failure);
        if (failure) {
            return false;
        }
    }
    std::ofstream fragment(dir / fragmentShaderFile);
    fragment << "#version 330 core\n"
                "in vec3 vertexColour;\n"
                "out vec4 fragColour;\n"
                "void main()\n"
                "{\n"
                "    fragColour = vec4(vertexColour, 1.0);\n"
                "}\n";
    return static_cast<bool>(fragment);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::string against;
    if (!parseArguments(argc, argv, runs, against)) {
        std::fprintf(stderr, "usage: %s [--runs=N] [--against=RUN_DIR]\n", argv[0]);
        return 2;
    }
    char scratchTemplate[] = "/tmp/startup_bench.XXXXXX";
    if (mkdtemp(scratchTemplate) == nullptr) {
        std::fprintf(stderr, "startup_bench: cannot make a scratch directory\n");
        return 1;
    }
    const std::filesystem::path scratch = scratchTemplate;
    if (!makeTrivialRunDir(scratch / "trivial_run")) {
        std::fprintf(stderr, "startup_bench: cannot lay out a run directory in %s\n", scratch.c_str());
        return 1;
    }
    std::vector<Subject> subjects = {
        {"the program", std::string(BRIGHTVALE_RUN_DIR) + "/" + programName, BRIGHTVALE_RUN_DIR},
        {"the program, vertex-colour fragment shader", (scratch / "trivial_run" / programName).string(),
         (scratch / "trivial_run").string()},
        {"floor: window and one cleared frame", BRIGHTVALE_STARTUP_FLOOR, BRIGHTVALE_RUN_DIR},
    };
    const std::string againstName = "the program of " + against;
    if (!against.empty()) {
        subjects.insert(subjects.begin() + 1, {againstName.c_str(), against + "/" + programName, against});
    }

    // One private cache per subject, primed by one run that goes on for a while after its first frame.
    SpawnOutcome outcome{(scratch / "spawn.log").string(), ""};
    std::vector<std::string> cacheDirs;
    for (size_t s = 0; s < subjects.size(); ++s) {
        cacheDirs.push_back((scratch / ("cache" + std::to_string(s))).string());
        const int frames = &subjects[s] == &subjects.back() ? 1 : primingFrames;
        if (timeToFrames(subjects[s], Cache::warm, cacheDirs.back(), frames, outcome) < 0.0) {
            reportNoFrame(subjects[s], outcome);
            return 1;
        }
    }

    std::vector<std::vector<double>> cold(subjects.size());
    std::vector<std::vector<double>> warm(subjects.size());
    for (int run = 0; run < runs; ++run) {
        for (size_t s = 0; s < subjects.size(); ++s) {
            for (const Cache cache : {Cache::cold, Cache::warm}) {
                const double seconds = timeToFrames(subjects[s], cache, cacheDirs[s], 1, outcome);
                if (seconds < 0.0) {
                    reportNoFrame(subjects[s], outcome);
                    return 1;
                }
                (cache == Cache::cold ? cold : warm)[s].push_back(seconds);
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);

    std::printf("Start-up, spawn to first presented frame: median (and fastest) of %d runs, seconds\n\n",
                runs);
    std::printf("| subject | cache cold | × floor | cache warm | × floor |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    const double coldFloor = median(cold.back());
    const double warmFloor = median(warm.back());
    for (size_t s = 0; s < subjects.size(); ++s) {
        const double c = median(cold[s]);
        const double w = median(warm[s]);
        std::printf("| %s | %.3f (%.3f) | %.2f | %.3f (%.3f) | %.2f |\n", subjects[s].name, c,
                    *std::min_element(cold[s].begin(), cold[s].end()), c / coldFloor, w,
                    *std::min_element(warm[s].begin(), warm[s].end()), w / warmFloor);
    }
    const double programCold = median(cold[0]) / coldFloor;
    const double programWarm = median(warm[0]) / warmFloor;
    std::printf("\ngoal, cold within 6.5 x the floor: %s (%.2f); goal, warm within 3 x: %s (%.2f)\n",
                programCold <= 6.5 ? "met" : "not met", programCold, programWarm <= 3.0 ? "met" : "not met",
                programWarm);
    return 0;
}
