// frame_probe: a library preloaded into the program (LD_PRELOAD) that lets tests and benchmarks watch it from
// outside, so that they wait for exactly what they need and never for a fixed time. The program itself is
// unchanged: the probe interposes GLFW's exported functions and, through glfwGetProcAddress, the GL entry
// points that the loader asks for.
//
// BRIGHTVALE_FRAME_PROBE_FD=N   every return from glfwSwapBuffers writes 'S' and every return from
//                               glfwPollEvents writes 'P' to descriptor N (never blocking the program), and
//                               every key repeat, once the program's key callback has had it, writes 'R'.
// BRIGHTVALE_CALL_TRACE_FD=N    writes one line per traced call, with its arguments, to descriptor N: all of
//                               start-up, the first BRIGHTVALE_CALL_TRACE_FRAMES frames (default 2), and
//                               everything from the close flag being seen set to the end.
// BRIGHTVALE_PROBE_STOP_AT=NAME  at the first call of the traced GL entry point NAME, writes 'Z' to the frame
//                               descriptor and stops the program with SIGSTOP, as a stall would (a test
//                               sends SIGCONT); with BRIGHTVALE_PROBE_STOP_CHILDREN=1 its children (the
//                               shader check's worker) are stopped first, as Ctrl+Z stops the job.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct GLFWwindow;
using GLFWkeyfun = void (*)(GLFWwindow*, int, int, int, int);
using GLFWcursorposfun = void (*)(GLFWwindow*, double, double);
using GLFWscrollfun = void (*)(GLFWwindow*, double, double);
using GLFWsizefun = void (*)(GLFWwindow*, int, int);
using GLFWerrorfun = void (*)(int, const char*);
using GLFWglproc = void (*)();

namespace {

// A process the program forks (its shader check's worker) inherits the probe and the descriptors; only the
// process the probe was loaded into reports.
const pid_t loadedInto = getpid();

bool inLoadedProcess() {
    return getpid() == loadedInto;
}

int descriptorFrom(const char* variable) {
    const char* text = std::getenv(variable);
    if (text == nullptr) {
        return -1;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 1023 ||
        fcntl(static_cast<int>(value), F_GETFL) < 0) {
        return -1;
    }
    return static_cast<int>(value);
}

int frameDescriptor() {
    static const int descriptor = [] {
        const int found = descriptorFrom("BRIGHTVALE_FRAME_PROBE_FD");
        // A reader that falls behind must never stall the program's frame loop.
        if (found >= 0) {
            fcntl(found, F_SETFL, fcntl(found, F_GETFL) | O_NONBLOCK);
        }
        return found;
    }();
    return descriptor;
}

void mark(char what) {
    if (inLoadedProcess() && frameDescriptor() >= 0) {
        const ssize_t ignored = write(frameDescriptor(), &what, 1);
        (void)ignored;
    }
}

// --- The call trace ---

int traceDescriptor() {
    static const int descriptor = descriptorFrom("BRIGHTVALE_CALL_TRACE_FD");
    return descriptor;
}

long tracedFrames() {
    static const long frames = [] {
        const char* text = std::getenv("BRIGHTVALE_CALL_TRACE_FRAMES");
        return text != nullptr ? std::strtol(text, nullptr, 10) : 2L;
    }();
    return frames;
}

// Frames end with their event poll.
long framesSeen = 0;
bool closing = false;

void trace(const char* format, ...) {
    if (!inLoadedProcess() || traceDescriptor() < 0 || (framesSeen >= tracedFrames() && !closing)) {
        return;
    }
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line - 1, format, arguments);
    va_end(arguments);
    if (length < 0) {
        return;
    }
    std::size_t size = std::strlen(line);
    line[size++] = '\n';
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = write(traceDescriptor(), line + done, size - done);
        if (wrote <= 0) {
            return;
        }
        done += static_cast<std::size_t>(wrote);
    }
}

// --- The stop ---

void stopChildren() {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(getpid()));
    std::FILE* children = std::fopen(path, "re");
    if (children == nullptr) {
        return;
    }
    int child = 0;
    while (std::fscanf(children, "%d", &child) == 1) {
        kill(child, SIGSTOP);
    }
    std::fclose(children);
}

void stopIfAsked(const char* name) {
    static const char* const wanted = std::getenv("BRIGHTVALE_PROBE_STOP_AT");
    static bool stopped = false;
    if (wanted == nullptr || stopped || !inLoadedProcess() || std::strcmp(wanted, name) != 0) {
        return;
    }
    stopped = true;
    const char* const children = std::getenv("BRIGHTVALE_PROBE_STOP_CHILDREN");
    if (children != nullptr && std::strcmp(children, "1") == 0) {
        stopChildren();
    }
    mark('Z');
    raise(SIGSTOP);
}

template <typename Function>
Function nextDefinition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// GL entry points handed to the loader: the real one is kept, and the loader gets the traced one.
using GLenum = unsigned int;
using GLuint = unsigned int;
using GLint = int;
using GLsizei = int;
using GLfloat = float;
using GLbitfield = unsigned int;

#define TRACED_GL(returns, name, parameters, arguments, ...)                                                 \
    returns(*real_##name) parameters = nullptr;                                                              \
    returns traced_##name parameters {                                                                       \
        trace(__VA_ARGS__);                                                                                  \
        stopIfAsked(#name);                                                                                  \
        return real_##name arguments;                                                                        \
    }

TRACED_GL(void, glEnable, (GLenum cap), (cap), "glEnable %u", cap)
TRACED_GL(void, glDisable, (GLenum cap), (cap), "glDisable %u", cap)
TRACED_GL(void, glDepthFunc, (GLenum f), (f), "glDepthFunc %u", f)
TRACED_GL(void, glCullFace, (GLenum f), (f), "glCullFace %u", f)
TRACED_GL(void, glFrontFace, (GLenum f), (f), "glFrontFace %u", f)
TRACED_GL(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h), "glViewport %d %d %d %d",
          x, y, w, h)
TRACED_GL(void, glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h), "glScissor %d %d %d %d", x,
          y, w, h)
TRACED_GL(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a),
          "glClearColor %.9g %.9g %.9g %.9g", static_cast<double>(r), static_cast<double>(g),
          static_cast<double>(b), static_cast<double>(a))
TRACED_GL(const unsigned char*, glGetString, (GLenum name), (name), "glGetString %u", name)
TRACED_GL(GLuint, glCreateShader, (GLenum stage), (stage), "glCreateShader %u", stage)
TRACED_GL(GLuint, glCreateProgram, (), (), "glCreateProgram")
TRACED_GL(void, glLinkProgram, (GLuint program), (program), "glLinkProgram")
TRACED_GL(void, glGenVertexArrays, (GLsizei n, GLuint* names), (n, names), "glGenVertexArrays %d", n)
TRACED_GL(void, glDeleteVertexArrays, (GLsizei n, const GLuint* names), (n, names), "glDeleteVertexArrays %d",
          n)
TRACED_GL(void, glDeleteBuffers, (GLsizei n, const GLuint* names), (n, names), "glDeleteBuffers %d", n)
TRACED_GL(void, glGenTextures, (GLsizei n, GLuint* names), (n, names), "glGenTextures %d", n)
TRACED_GL(void, glDeleteTextures, (GLsizei n, const GLuint* names), (n, names), "glDeleteTextures %d", n)
TRACED_GL(void, glDeleteProgram, (GLuint program), (program), "glDeleteProgram")
TRACED_GL(void, glUseProgram, (GLuint program), (program), "glUseProgram")
TRACED_GL(void, glPolygonMode, (GLenum face, GLenum mode), (face, mode), "glPolygonMode %u %u", face, mode)
TRACED_GL(void, glClear, (GLbitfield mask), (mask), "glClear %u", mask)
TRACED_GL(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* offset),
          (mode, count, type, offset), "glDrawElements %u %d", mode, count)

#undef TRACED_GL

struct TracedEntryPoint {
    const char* name;
    GLFWglproc* real;
    GLFWglproc traced;
};

// clang-format off
#define ENTRY(name) \
    TracedEntryPoint{#name, reinterpret_cast<GLFWglproc*>(&real_##name), reinterpret_cast<GLFWglproc>(&traced_##name)}
// clang-format on

const TracedEntryPoint tracedEntryPoints[] = {
    ENTRY(glEnable),          ENTRY(glDisable),
    ENTRY(glDepthFunc),       ENTRY(glCullFace),
    ENTRY(glFrontFace),       ENTRY(glViewport),
    ENTRY(glScissor),         ENTRY(glClearColor),
    ENTRY(glGetString),       ENTRY(glCreateShader),
    ENTRY(glCreateProgram),   ENTRY(glLinkProgram),
    ENTRY(glGenVertexArrays), ENTRY(glDeleteVertexArrays),
    ENTRY(glDeleteBuffers),   ENTRY(glGenTextures),
    ENTRY(glUseProgram),      ENTRY(glPolygonMode),
    ENTRY(glClear),           ENTRY(glDrawElements),
    ENTRY(glDeleteTextures),  ENTRY(glDeleteProgram),
};

#undef ENTRY

} // namespace

// The windowing library's functions: each traced, then passed on to the library's own.
#define FORWARD(returns, name, parameters, arguments, ...)                                                   \
    extern "C" __attribute__((visibility("default"))) returns name parameters {                              \
        static const auto real = nextDefinition<returns(*) parameters>(#name);                               \
        trace(__VA_ARGS__);                                                                                  \
        return real arguments;                                                                               \
    }

FORWARD(int, glfwInit, (), (), "glfwInit")
FORWARD(void, glfwTerminate, (), (), "glfwTerminate")
FORWARD(void, glfwWindowHint, (int hint, int value), (hint, value), "glfwWindowHint %d %d", hint, value)
FORWARD(GLFWwindow*, glfwCreateWindow,
        (int width, int height, const char* title, void* monitor, GLFWwindow* share),
        (width, height, title, monitor, share), "glfwCreateWindow %d %d %s %s %s", width, height, title,
        monitor != nullptr ? "monitor" : "-", share != nullptr ? "share" : "-")
FORWARD(void, glfwMakeContextCurrent, (GLFWwindow * window), (window), "glfwMakeContextCurrent")
FORWARD(void, glfwSwapInterval, (int interval), (interval), "glfwSwapInterval %d", interval)
FORWARD(void, glfwSetInputMode, (GLFWwindow * window, int mode, int value), (window, mode, value),
        "glfwSetInputMode %d %d", mode, value)
FORWARD(GLFWcursorposfun, glfwSetCursorPosCallback, (GLFWwindow * window, GLFWcursorposfun callback),
        (window, callback), "glfwSetCursorPosCallback")
FORWARD(GLFWscrollfun, glfwSetScrollCallback, (GLFWwindow * window, GLFWscrollfun callback),
        (window, callback), "glfwSetScrollCallback")
FORWARD(GLFWsizefun, glfwSetWindowSizeCallback, (GLFWwindow * window, GLFWsizefun callback),
        (window, callback), "glfwSetWindowSizeCallback")
FORWARD(GLFWsizefun, glfwSetFramebufferSizeCallback, (GLFWwindow * window, GLFWsizefun callback),
        (window, callback), "glfwSetFramebufferSizeCallback")
FORWARD(GLFWerrorfun, glfwSetErrorCallback, (GLFWerrorfun callback), (callback), "glfwSetErrorCallback")
FORWARD(int, glfwGetKey, (GLFWwindow * window, int key), (window, key), "glfwGetKey %d", key)
FORWARD(double, glfwGetTime, (), (), "glfwGetTime")

#undef FORWARD

// The ones that also mark frames, close the trace's frame window, or hand out traced GL entry points.
#define EXPORTED extern "C" __attribute__((visibility("default")))

EXPORTED void glfwSwapBuffers(GLFWwindow* window) {
    static const auto real = nextDefinition<void (*)(GLFWwindow*)>("glfwSwapBuffers");
    trace("glfwSwapBuffers");
    real(window);
    mark('S');
}

EXPORTED void glfwPollEvents() {
    static const auto real = nextDefinition<void (*)()>("glfwPollEvents");
    trace("glfwPollEvents");
    real();
    ++framesSeen;
    mark('P');
}

EXPORTED int glfwWindowShouldClose(GLFWwindow* window) {
    static const auto real = nextDefinition<int (*)(GLFWwindow*)>("glfwWindowShouldClose");
    const int result = real(window);
    if (result != 0) {
        closing = true;
    }
    trace("glfwWindowShouldClose %d", result);
    return result;
}

namespace {
GLFWkeyfun programKeyCallback = nullptr;

void watchedKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods) {
    programKeyCallback(window, key, scancode, action, mods);
    constexpr int repeat = 2; // GLFW_REPEAT
    if (action == repeat) {
        mark('R');
    }
}
} // namespace

// The program's key callback is called through the watcher, which marks the repeats it has handled.
EXPORTED GLFWkeyfun glfwSetKeyCallback(GLFWwindow* window, GLFWkeyfun callback) {
    static const auto real = nextDefinition<GLFWkeyfun (*)(GLFWwindow*, GLFWkeyfun)>("glfwSetKeyCallback");
    trace("glfwSetKeyCallback");
    const GLFWkeyfun previous = programKeyCallback;
    programKeyCallback = callback;
    real(window, callback != nullptr ? watchedKeyCallback : nullptr);
    return previous;
}

EXPORTED GLFWglproc glfwGetProcAddress(const char* name) {
    static const auto real = nextDefinition<GLFWglproc (*)(const char*)>("glfwGetProcAddress");
    const GLFWglproc found = real(name);
    if ((traceDescriptor() < 0 && std::getenv("BRIGHTVALE_PROBE_STOP_AT") == nullptr) || found == nullptr) {
        return found;
    }
    for (const TracedEntryPoint& entry : tracedEntryPoints) {
        if (std::strcmp(entry.name, name) == 0) {
            *entry.real = found;
            return entry.traced;
        }
    }
    return found;
}
