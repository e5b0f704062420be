// The desktop's shader check: a worker forked at start-up, before the windowing library, opens a hidden
// window with a context of its own from the same driver, then waits for the pair. It compiles the vertex
// shader, the fragment shader, links them and draws the program's first frame, small, for every rendering
// type, reporting each step on a socket as it passes. The program reads the reports; a worker that ends
// early, outlives a step's time, outgrows its memory or draws a frame too slowly is the verdict on the step
// it was in, and the program never hands that text to its own driver.
//
// The worker's context overlaps the program's own window, each of its steps runs one ahead of the program's,
// and its compiles and draw leave the driver's shader cache warm for the program's, so a normal start-up
// waits for little.
#include "app/shader_check.hpp"

#include <GLFW/glfw3.h>
#include <dirent.h>
#include <fcntl.h>
#include <glad/gl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stb_image.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "app/shader_check_limits.hpp"
#include "app/startup.hpp"
#include "gl/platform.hpp"
#include "gl/shader_program.hpp"
#include "input/interaction_state.hpp"
#include "input/program_state.hpp"
#include "render/material_presets.hpp"
#include "render/scene_drawing.hpp"
#include "scene/image_bytes.hpp"
#include "scene/material_textures.hpp"
#include "scene/meshes.hpp"
#include "scene/texture_loading.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The worker's resident size above which it is stopped. A normal check takes under 70 MB (110 MB under
// AddressSanitizer); a text that passes a step costs the program's own compile of it no more than it cost
// the worker, so the program (near 110 MB after a normal start) and the worker together stay below 600 MB.
constexpr long workerResidentLimitMib = shaderCheckResidentLimitMib;
// Its address space may exceed the resident size by this much (the driver maps its threads' stacks and its
// JIT's pages before it uses them). Not set under AddressSanitizer, whose shadow maps terabytes.
constexpr long workerAddressHeadroomMib = 1024;
// How often the worker looks at its own resident size and time.
constexpr milliseconds watchPeriod{10};
// The most one look counts as time passed: a longer gap is time the process was stopped or not scheduled,
// which no step is charged for.
constexpr milliseconds longestCountedGap{100};
// The time the worker may spend blocked (sleeping without progress) while it opens its context, before it
// gives up and leaves the program unchecked: an X server that never answers. Time it waits to be scheduled
// on a busy machine is not counted, so load never leaves a pair unchecked.
constexpr milliseconds workerStartLimit{10000};
// The worker's exit statuses when it outgrew its memory or a step's time.
constexpr int outOfMemoryStatus = 75;
constexpr int outOfTimeStatus = 76;
// And when a frame of the pair, drawn small, showed that the program's full frame would take too long.
constexpr int slowFrameStatus = 77;

// The trial frames are drawn at an eighth of the window's sides, and the time they take is scaled up by
// the pixels (64 times) and down by the program's rasteriser threads: a pair whose full frame would take
// more than this is refused, since the program would not answer for as long.
constexpr milliseconds longestFrame{1000};
constexpr int trialFrameDivisor = 8;
// The processor time one trial frame may take; set at start-up from the program's threads.
Clock::duration trialFrameBudget = longestFrame;

constexpr char readyReport = 'r';
constexpr char stepReports[] = {'v', 'f', 'l', 'd'};

const char* const workerTitle = "Brightvale_Lighting_Maps shader check";

// A step's time limit; a test may set another through the environment.
milliseconds stepLimit{shaderCheckStepSeconds * 1000};

// --- The worker ---

// What the worker's main thread is doing: starting, waiting for the texts (no time counts), in step N (the
// value 2 + N), or, within the draw step, drawing the frame of rendering type T (the value 5 + T). Each
// change starts the clocks of the new phase afresh, from the processor time the main thread read as it
// entered the phase, so a watch that wakes late still charges the phase all it used.
enum Phase : int { startingPhase = 0, waitingPhase = 1, firstStepPhase = 2, firstFramePhase = 6 };
std::atomic<int> workerPhase{startingPhase};
std::atomic<long long> phaseStartCpuNs{0};

bool writeAll(int socket, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t wrote = send(socket, bytes, size, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

bool readAll(int socket, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(socket, bytes, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void report(int socket, char what) {
    if (!writeAll(socket, &what, 1)) {
        _exit(0);
    }
}

std::string readText(int socket) {
    std::uint64_t size = 0;
    if (!readAll(socket, &size, sizeof size) || size > static_cast<std::uint64_t>(maxShaderFileBytes)) {
        _exit(0);
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!readAll(socket, text.data(), text.size())) {
        _exit(0);
    }
    return text;
}

long pagesOfField(int field) {
    const int statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (statm < 0) {
        return -1;
    }
    char text[256] = "";
    const ssize_t got = read(statm, text, sizeof text - 1);
    close(statm);
    if (got <= 0) {
        return -1;
    }
    char* cursor = text;
    long value = -1;
    for (int i = 0; i <= field; ++i) {
        value = std::strtol(cursor, &cursor, 10);
    }
    return value;
}

Clock::duration processCpuTime() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

void enterPhase(int phase) {
    phaseStartCpuNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(processCpuTime()).count());
    workerPhase.store(phase);
}

Clock::duration phaseCpuTime() {
    return processCpuTime() - std::chrono::nanoseconds(phaseStartCpuNs.load());
}

// The state letter of a process's first thread ('R' running or ready, 'S' asleep, 'D' waiting on a disk,
// 'T' stopped, ...) from its /proc stat file; '\0' when it cannot be read. Allocates nothing.
char processState(const char* statPath) {
    const int stat = open(statPath, O_RDONLY | O_CLOEXEC);
    if (stat < 0) {
        return '\0';
    }
    char text[512] = "";
    const ssize_t got = read(stat, text, sizeof text - 1);
    close(stat);
    const char* end = got > 0 ? std::strrchr(text, ')') : nullptr;
    return end != nullptr && end[1] == ' ' ? end[2] : '\0';
}

// Whether the main thread (the process's first) sleeps or waits on the disk, rather than running or being
// ready to run: only then is a lack of progress a compiler blocked rather than a busy machine.
bool mainThreadAsleep() {
    const char state = processState("/proc/self/stat");
    return state == 'S' || state == 'D';
}

// Watches the worker from a thread of its own, so the bounds hold whatever the main thread is stuck in. A
// step ends the worker when it has used the step's limit of processor time, or has slept without progress
// for as long (a compiler blocked for good); time while the worker is stopped, or ready but not scheduled,
// is not charged, so a busy machine or a stopped process group never fails a step.
[[noreturn]] void watchWorker() {
    const long pageKib = sysconf(_SC_PAGESIZE) / 1024;
    int phase = -1;
    Clock::time_point lastLook = Clock::now();
    Clock::duration blocked{};
    Clock::duration cpuAtLastLook{};
    for (;;) {
        std::this_thread::sleep_for(watchPeriod);
        if (pagesOfField(1) * pageKib > workerResidentLimitMib * 1024) {
            _exit(outOfMemoryStatus);
        }
        const Clock::time_point now = Clock::now();
        const Clock::duration gap = std::min<Clock::duration>(now - lastLook, longestCountedGap);
        lastLook = now;
        const Clock::duration cpu = processCpuTime();
        const bool progressed = (cpu - cpuAtLastLook) * 10 >= gap;
        cpuAtLastLook = cpu;
        const int current = workerPhase.load();
        if (current != phase) {
            phase = current;
            blocked = Clock::duration::zero();
            continue;
        }
        blocked = progressed || !mainThreadAsleep() ? Clock::duration::zero() : blocked + gap;
        if (phase == startingPhase && blocked > workerStartLimit) {
            _exit(0);
        }
        const Clock::duration used = phaseCpuTime();
        if (phase >= firstStepPhase && (used > stepLimit || blocked > stepLimit)) {
            _exit(outOfTimeStatus);
        }
        if (phase >= firstFramePhase && used > trialFrameBudget) {
            _exit(slowFrameStatus);
        }
    }
}

void limitMemory() {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#if !defined(__SANITIZE_ADDRESS__)
    const long pages = pagesOfField(0);
    if (pages > 0) {
        const rlim_t bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                             (static_cast<rlim_t>(workerAddressHeadroomMib) << 20);
        const rlimit space{bytes, bytes};
        setrlimit(RLIMIT_AS, &space);
    }
#endif
    std::set_new_handler([] { _exit(outOfMemoryStatus); });
}

// Everything the program had open stays the program's: its console, and any pipe a test reads to its end.
// Returns the socket's new number.
int keepOnlyTheSocket(int socket) {
    const int kept = 3;
    if (socket != kept) {
        dup2(socket, kept);
    }
    const int null = open("/dev/null", O_RDWR);
    for (int standard = 0; standard < 3; ++standard) {
        dup2(null, standard);
    }
    if (close_range(kept + 1, ~0U, 0) != 0) {
        for (int descriptor = kept + 1; descriptor < 1024; ++descriptor) {
            close(descriptor);
        }
    }
    return kept;
}

// What the driver's variant of a material image depends on: its texture format (by the decoded channels)
// and whether its sides are powers of two. Read from the file's first bytes only; a file the header does
// not describe counts as RGB of 512 x 512, like the committed maps.
struct ImageShape {
    int channels = 3;
    bool powerOfTwo = true;
};

ImageShape shapeOfImage(const char* path) {
    ImageShape shape;
    const int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        return shape;
    }
    struct stat status = {};
    ImageBytes head;
    if (fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
        head.resize(static_cast<std::size_t>(std::min<off_t>(status.st_size, 1 << 16)));
        const ssize_t got = read(file, head.data(), head.size());
        head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    close(file);
    int width = 0;
    int height = 0;
    int channels = 0;
    if (head.empty() ||
        stbi_info_from_memory(head.data(), static_cast<int>(head.size()), &width, &height, &channels) == 0) {
        return shape;
    }
    const PngFacts png = mendPng(&head);
    shape.channels = png.isPng && png.channels > channels ? png.channels : channels;
    const auto powerOfTwo = [](int side) { return side > 0 && (side & (side - 1)) == 0; };
    shape.powerOfTwo = powerOfTwo(width) && powerOfTwo(height < 0 ? -height : height);
    return shape;
}

// Draws once as the program's first frame does, so that the driver compiles, and caches, the variant the
// program will draw: the meshes' attribute arrays and an element draw, depth test and culling on, and ten
// units of mipmapped, repeating textures of the images' formats (a few texels each).
void drawAsTheProgram(GLuint program) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glUseProgram(program);
    std::array<GLuint, materialTextureCount> textures{};
    glGenTextures(materialTextureCount, textures.data());
    for (int load = 0; load < materialTextureCount; ++load) {
        const ImageShape shape = shapeOfImage(materialTexturePaths[static_cast<std::size_t>(load)]);
        const unsigned char texels[4 * 3 * 3] = {};
        DecodedImage image{texels, shape.powerOfTwo ? 2 : 3, shape.powerOfTwo ? 2 : 3, shape.channels};
        glBindTexture(GL_TEXTURE_2D, textures[static_cast<std::size_t>(load)]);
        setTextureSampling();
        uploadTexture(image);
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    for (int unit = 0; unit < materialUnitCount; ++unit) {
        const MaterialUnit& material = materialUnits[static_cast<std::size_t>(unit)];
        glUniform1i(glGetUniformLocation(program, material.samplerName), unit);
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, textures[static_cast<std::size_t>(material.load)]);
    }
    const Meshes meshes = createMeshes();
    glBindVertexArray(meshes.cubeMesh.vertexArray);
    glDrawElements(GL_TRIANGLES, cubeIndexCount, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(meshes.squareMesh.vertexArray);
    glDrawElements(GL_TRIANGLES, squareIndexCount, GL_UNSIGNED_INT, nullptr);
    glFinish();
    // The machine code is made; now the program's first frame, small, for every rendering type, with the
    // uniform values the program sets. The watch ends the worker when one takes longer than its budget.
    installSceneClock([] { return 0.0; });
    const ShaderProgram adopted(program);
    for (int type = 1; type <= renderingTypeCount; ++type) {
        lightingTuning.renderingType = type;
        enterPhase(firstFramePhase + type - 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawScene(adopted, meshes.squareMesh, meshes.cubeMesh, materialPresets);
        glFinish();
        // Judged here as well as by the watch, which may not have looked while the frame was drawn.
        if (phaseCpuTime() > trialFrameBudget) {
            _exit(slowFrameStatus);
        }
    }
}

void enterStep(int step) {
    enterPhase(firstStepPhase + step);
}

[[noreturn]] void runWorker(int inheritedSocket, pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(0);
    }
    const int socket = keepOnlyTheSocket(inheritedSocket);
    // llvmpipe then rasterises in the calling thread: the worker takes two threads of the user's, not one
    // per processor.
    setenv("LP_NUM_THREADS", "0", 1);
    try {
        std::thread(watchWorker).detach();
    } catch (...) {
        _exit(0);
    }
    chooseWindowingPlatform(); // the program's own, so that both contexts come from the same driver
    if (glfwInit() == GLFW_FALSE) {
        _exit(0);
    }
    hintProgramContext();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(windowWidth / trialFrameDivisor, windowHeight / trialFrameDivisor,
                                          workerTitle, nullptr, nullptr);
    if (window == nullptr) {
        _exit(0);
    }
    glfwMakeContextCurrent(window);
    if (gladLoadGL(glfwGetProcAddress) == 0) {
        _exit(0);
    }
    limitMemory();
    enterPhase(waitingPhase);
    report(socket, readyReport);

    const std::string vertexText = readText(socket);
    const std::string fragmentText = readText(socket);
    // The very steps of the program's own build, with the very texts it hands its driver.
    enterStep(0);
    const CompiledStage vertex = compileStage(GL_VERTEX_SHADER, vertexText);
    report(socket, stepReports[0]);
    enterStep(1);
    const CompiledStage fragment = compileStage(GL_FRAGMENT_SHADER, fragmentText);
    report(socket, stepReports[1]);
    enterStep(2);
    const LinkedProgram linked = linkProgram(vertex.shader, fragment.shader);
    report(socket, stepReports[2]);
    enterStep(3);
    if (!linked.record.failed) {
        drawAsTheProgram(linked.program);
    }
    // Closing the display ends the driver's screen, which first writes what its shader cache still queues:
    // the program's own first draw then finds the variant there.
    glfwTerminate();
    report(socket, stepReports[3]);
    _exit(0);
}

// --- The program's side ---

long tasksOfUser(uid_t user) {
    DIR* processes = opendir("/proc");
    if (processes == nullptr) {
        return -1;
    }
    long tasks = 0;
    while (const dirent* entry = readdir(processes)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const std::string path = std::string("/proc/") + entry->d_name + "/status";
        std::FILE* status = std::fopen(path.c_str(), "re");
        if (status == nullptr) {
            continue;
        }
        char line[256];
        long uid = -1;
        long threads = 0;
        while (std::fgets(line, sizeof line, status) != nullptr) {
            std::sscanf(line, "Uid: %ld", &uid);
            std::sscanf(line, "Threads: %ld", &threads);
        }
        std::fclose(status);
        if (uid == static_cast<long>(user)) {
            tasks += threads;
        }
    }
    closedir(processes);
    return tasks;
}

// The processors this process may run on (its affinity), which llvmpipe also counts its threads by.
long usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return CPU_COUNT(&set);
    }
    return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

std::string firstLineOf(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The processors the cgroup of this process, or any above it, allows (0: no limit): cgroup v2's cpu.max
// up its path, or v1's cpu quota.
long cgroupProcessorLimit() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    long limit = 0;
    const auto tighten = [&limit](long found) {
        if (found > 0 && (limit == 0 || found < limit)) {
            limit = found;
        }
    };
    while (std::getline(groups, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (controllers.empty()) {
            for (;;) {
                tighten(cpuLimitOfCpuMax(firstLineOf("/sys/fs/cgroup" + path + "/cpu.max")));
                if (path.empty() || path == "/") {
                    break;
                }
                path.erase(path.rfind('/'));
            }
        } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
            const std::string directory = "/sys/fs/cgroup/" + controllers + path;
            const std::string quota = firstLineOf(directory + "/cpu.cfs_quota_us");
            const std::string period = firstLineOf(directory + "/cpu.cfs_period_us");
            tighten(cpuLimitOfQuota(std::atol(quota.c_str()), std::atol(period.c_str())));
        }
    }
    return limit;
}

// The worker starts only when the user's tasks leave room for the program's beside its own.
bool roomForTheWorker() {
    rlimit limit{};
    if (getuid() == 0 || getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return true;
    }
    const long driverThreads = llvmpipeThreads(std::getenv("LP_NUM_THREADS"), usableProcessors());
    return roomForShaderCheckWorker(tasksOfUser(getuid()), driverThreads, static_cast<long>(limit.rlim_cur));
}

using Trial = ShaderCheckTrial;
using TrialState = ShaderCheckTrial::State;

// Ends the worker, if it still runs, and collects it; returns its wait status.
int endWorker(Trial& trial) {
    ::kill(trial.pid, SIGKILL);
    int status = 0;
    while (waitpid(trial.pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(trial.socket);
    trial.socket = -1;
    return status;
}

enum class Wait { arrived, ended, silent };

// Whether the process is stopped (on its own, or traced) or waits on a disk: the states in which its own
// watch cannot end it.
bool beyondItsWatch(pid_t pid) {
    const char state = processState(("/proc/" + std::to_string(pid) + "/stat").c_str());
    return state == 'T' || state == 't' || state == 'D';
}

// Waits for the worker's next report, which must be `expected`. A report that is there counts, however
// late it is read. The worker's own watch judges its steps, by the processor time it used, whatever the
// load; only time this process spends waiting while the worker is beyond its watch counts towards
// `silence`, the bound for a worker that neither reports nor ends (stopped on its own, say).
Wait awaitReport(const Trial& trial, char expected, Clock::duration silence) {
    Clock::duration waited{};
    Clock::time_point lastLook = Clock::now();
    for (;;) {
        pollfd watched{trial.socket, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(longestCountedGap.count()));
        if (ready < 0 && errno != EINTR) {
            return Wait::ended;
        }
        if (ready > 0) {
            char got = 0;
            const ssize_t bytes = read(trial.socket, &got, 1);
            if (bytes < 0 && errno == EINTR) {
                continue;
            }
            return bytes == 1 && got == expected ? Wait::arrived : Wait::ended;
        }
        const Clock::time_point now = Clock::now();
        if (beyondItsWatch(trial.pid)) {
            waited += std::min<Clock::duration>(now - lastLook, longestCountedGap);
        }
        lastLook = now;
        if (waited > silence) {
            return Wait::silent;
        }
    }
}

// Every text passes from now on, as in a process without the check.
void abandonTrial(Trial& trial) {
    endWorker(trial);
    trial.state = TrialState::none;
}

bool sendText(const Trial& trial, const std::string& text) {
    const std::uint64_t size = text.size();
    return writeAll(trial.socket, &size, sizeof size) && writeAll(trial.socket, text.data(), text.size());
}

std::string limitText() {
    const long ms = static_cast<long>(stepLimit.count());
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03ld", ms % 1000);
        text += fraction;
        while (text.back() == '0') {
            text.pop_back();
        }
    }
    return text + " s";
}

// The line for a step that did not pass; a refusal at the link or the draw names the pair, whatever ended
// the worker.
std::string failureFor(Trial& trial, Wait wait, int step) {
    const int status = endWorker(trial);
    if (wait == Wait::silent || (WIFEXITED(status) && WEXITSTATUS(status) == outOfTimeStatus)) {
        const char* const unfinished[] = {"", "", " linking this shader pair",
                                          " this shader pair's first draw"};
        return std::string("the driver's compiler did not finish") + unfinished[step] + " within " +
               limitText();
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == slowFrameStatus) {
        return "a frame of this shader pair would take the driver more than " +
               std::to_string(longestFrame.count() / 1000) + " s";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == outOfMemoryStatus) {
        const char* const outgrown[] = {"", "", " linking this shader pair",
                                        " for this shader pair's first draw"};
        return "the driver's compiler needed more than " + std::to_string(workerResidentLimitMib) + " MB" +
               outgrown[step];
    }
    const char* const crashedOn[] = {"this shader", "this shader", "linking this shader pair",
                                     "this shader pair's first draw"};
    return std::string("the driver's compiler crashed on ") + crashedOn[step];
}

} // namespace

void startShaderCheck(ShaderCheckTrial& trial) {
    if (trial.state != TrialState::none) {
        return;
    }
    stepLimit = milliseconds(shaderCheckStepSeconds * 1000);
    if (const char* limit = std::getenv("BRIGHTVALE_SHADER_CHECK_STEP_MS")) {
        if (const std::optional<long> ms = parseStepLimitMs(limit)) {
            stepLimit = milliseconds(*ms);
        } else {
            std::cerr << refusedStepLimitLine(limit) << std::endl;
        }
    }
    if (!roomForTheWorker()) {
        return;
    }
    // The program's frame is drawn by the threads llvmpipe starts, as many at once as the processors and
    // the cgroup allow.
    const long processors = usableProcessors();
    const long rasterisers = parallelRasterisers(llvmpipeThreads(std::getenv("LP_NUM_THREADS"), processors),
                                                 processors, cgroupProcessorLimit());
    trialFrameBudget = longestFrame * rasterisers / (trialFrameDivisor * trialFrameDivisor);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return;
    }
    // Whatever the program has buffered is printed once, by the program.
    std::fflush(nullptr);
    const pid_t program = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        runWorker(ends[1], program);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return;
    }
    trial.state = TrialState::started;
    trial.pid = pid;
    trial.socket = ends[0];
    trial.passedSteps = 0;
}

void submitShaderPair(ShaderCheckTrial& trial, const std::string& vertexText,
                      const std::string& fragmentText) {
    if (trial.state != TrialState::started) {
        return;
    }
    // A worker that cannot open its context has nothing to say about the texts; it gives up by itself.
    if (awaitReport(trial, readyReport, workerStartLimit + std::chrono::seconds(2)) != Wait::arrived ||
        !sendText(trial, vertexText) || !sendText(trial, fragmentText)) {
        abandonTrial(trial);
        return;
    }
    trial.state = TrialState::submitted;
}

std::string awaitShaderCheck(ShaderCheckTrial& trial, ShaderCheckStep step) {
    const int wanted = static_cast<int>(step) + 1;
    while (trial.state == TrialState::submitted && trial.passedSteps < wanted) {
        const Wait wait =
            awaitReport(trial, stepReports[trial.passedSteps], 3 * stepLimit + std::chrono::seconds(2));
        if (wait != Wait::arrived) {
            trial.failure = failureFor(trial, wait, trial.passedSteps);
            trial.state = TrialState::ended;
            break;
        }
        ++trial.passedSteps;
        if (trial.passedSteps == static_cast<int>(sizeof stepReports)) {
            // The verdict is in and the worker has nothing left but to end: ended and collected now.
            endWorker(trial);
            trial.state = TrialState::ended;
        }
    }
    return trial.state == TrialState::ended && trial.passedSteps < wanted ? trial.failure : "";
}

void endShaderCheck(ShaderCheckTrial& trial) {
    if (trial.socket >= 0) {
        endWorker(trial);
    }
    trial = ShaderCheckTrial{};
}
