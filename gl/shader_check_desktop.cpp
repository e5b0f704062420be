// The desktop's shader check: a worker forked at start-up, before the windowing library, opens a hidden
// window with a context of its own from the same driver, then waits for the pair. It compiles the vertex
// shader, the fragment shader, links them and draws one triangle, reporting each step on a socket as it
// passes. The program reads the reports; a worker that ends early, outlives a step's time or outgrows its
// memory is the verdict on the step it was in, and the program never hands that text to its own driver.
//
// The worker's context and its draw overlap the program's own window, meshes and images, and its compiles
// leave the driver's shader cache warm for the program's, so a normal start-up waits for little.
#include "gl/shader_check.hpp"

#include <GLFW/glfw3.h>
#include <fcntl.h>
#include <glad/gl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "gl/shader_program.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The worker's resident size above which it is stopped. A normal check takes under 70 MB (110 MB under
// AddressSanitizer); a text that passes a step costs the program's own compile of it no more than it cost
// the worker, so the program (near 110 MB after a normal start) and the worker together stay below 600 MB.
constexpr long workerResidentLimitMib = 256;
// Its address space may exceed the resident size by this much (the driver maps its threads' stacks and its
// JIT's pages before it uses them). Not set under AddressSanitizer, whose shadow maps terabytes.
constexpr long workerAddressHeadroomMib = 1024;
// How often the worker looks at its own resident size.
constexpr auto residentWatchPeriod = std::chrono::milliseconds(10);
// The worker's exit status when it outgrew its memory.
constexpr int outOfMemoryStatus = 75;

constexpr char readyReport = 'r';
constexpr char stepReports[] = {'v', 'f', 'l', 'd'};

const char* const workerTitle = "Brightvale_Lighting_Maps shader check";

// --- The worker ---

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
    // The resident size is watched from inside, so the bound holds while the program is busy elsewhere.
    const long pageKib = sysconf(_SC_PAGESIZE) / 1024;
    std::thread([pageKib] {
        for (;;) {
            std::this_thread::sleep_for(residentWatchPeriod);
            if (pagesOfField(1) * pageKib > workerResidentLimitMib * 1024) {
                _exit(outOfMemoryStatus);
            }
        }
    }).detach();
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

GLuint compiled(GLenum stage, const std::string& text) {
    const char* source = text.c_str();
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

[[noreturn]] void runWorker(int inheritedSocket, pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(0);
    }
    const int socket = keepOnlyTheSocket(inheritedSocket);
    if (glfwInit() == GLFW_FALSE) {
        _exit(0);
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(16, 16, workerTitle, nullptr, nullptr);
    if (window == nullptr) {
        _exit(0);
    }
    glfwMakeContextCurrent(window);
    if (gladLoadGL(glfwGetProcAddress) == 0) {
        _exit(0);
    }
    limitMemory();
    report(socket, readyReport);

    const std::string vertexText = readText(socket);
    const std::string fragmentText = readText(socket);
    const GLuint vertexShader = compiled(GL_VERTEX_SHADER, vertexText);
    report(socket, stepReports[0]);
    const GLuint fragmentShader = compiled(GL_FRAGMENT_SHADER, fragmentText);
    report(socket, stepReports[1]);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    report(socket, stepReports[2]);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != 0) {
        // No arrays: every attribute reads its constant current value, which is all the compile needs.
        GLuint vertexArray = 0;
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glUseProgram(program);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glFinish();
    }
    report(socket, stepReports[3]);
    // No clean-up: the process ends here, and the driver's exit handlers are not worth their time.
    _exit(0);
}

// --- The program's side ---

using Trial = ShaderCheckTrial;
using TrialState = ShaderCheckTrial::State;

// Ends the worker, if it still runs, and collects it; returns its wait status.
int endWorker(Trial& trial, bool kill) {
    if (kill) {
        ::kill(trial.pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(trial.pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(trial.socket);
    trial.socket = -1;
    return status;
}

enum class Wait { arrived, ended, timedOut };

// Waits for the worker's next report, which must be `expected`, until the deadline.
Wait awaitReport(const Trial& trial, char expected, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return Wait::timedOut;
        }
        pollfd watched{trial.socket, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            return Wait::ended;
        }
        if (ready <= 0) {
            continue;
        }
        char got = 0;
        const ssize_t bytes = read(trial.socket, &got, 1);
        if (bytes < 0 && errno == EINTR) {
            continue;
        }
        return bytes == 1 && got == expected ? Wait::arrived : Wait::ended;
    }
}

// Every text passes from now on, as in a process without the check.
void abandonTrial(Trial& trial) {
    endWorker(trial, true);
    trial.state = TrialState::none;
}

bool sendText(const Trial& trial, const std::string& text) {
    const std::uint64_t size = text.size();
    return writeAll(trial.socket, &size, sizeof size) && writeAll(trial.socket, text.data(), text.size());
}

// The line for a step that did not pass; the link and the draw are the pair's, not one text's.
std::string failureFor(Trial& trial, Wait wait, int step) {
    const std::string seconds = std::to_string(shaderCheckStepSeconds);
    if (wait == Wait::timedOut) {
        endWorker(trial, true);
        return "the driver's compiler did not finish within " + seconds + " s";
    }
    const int status = endWorker(trial, true);
    if (WIFEXITED(status) && WEXITSTATUS(status) == outOfMemoryStatus) {
        return "the driver's compiler needed more than " + std::to_string(workerResidentLimitMib) + " MB";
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
}

void submitShaderPair(ShaderCheckTrial& trial, const std::string& vertexText,
                      const std::string& fragmentText) {
    if (trial.state != TrialState::started) {
        return;
    }
    // A worker that cannot open its context has nothing to say about the texts.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(shaderCheckStepSeconds);
    if (awaitReport(trial, readyReport, deadline) != Wait::arrived || !sendText(trial, vertexText) ||
        !sendText(trial, fragmentText)) {
        abandonTrial(trial);
        return;
    }
    trial.state = TrialState::submitted;
    trial.stepStart = Clock::now();
}

std::string awaitShaderCheck(ShaderCheckTrial& trial, ShaderCheckStep step) {
    const int wanted = static_cast<int>(step) + 1;
    while (trial.state == TrialState::submitted && trial.passedSteps < wanted) {
        const Wait wait = awaitReport(trial, stepReports[trial.passedSteps],
                                      trial.stepStart + std::chrono::seconds(shaderCheckStepSeconds));
        if (wait != Wait::arrived) {
            trial.failure = failureFor(trial, wait, trial.passedSteps);
            trial.state = TrialState::ended;
            break;
        }
        ++trial.passedSteps;
        trial.stepStart = Clock::now();
        if (trial.passedSteps == static_cast<int>(sizeof stepReports)) {
            // Its last act is to end; collected now if it already has, else it leaves only a zombie.
            close(trial.socket);
            trial.socket = -1;
            waitpid(trial.pid, nullptr, WNOHANG);
            trial.state = TrialState::ended;
        }
    }
    return trial.state == TrialState::ended && trial.passedSteps < wanted ? trial.failure : "";
}

void endShaderCheck(ShaderCheckTrial& trial) {
    if (trial.socket >= 0) {
        endWorker(trial, true);
    }
    trial = ShaderCheckTrial{};
}
