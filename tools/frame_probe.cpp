// frame_probe: a library preloaded into the program (LD_PRELOAD) that lets tests and benchmarks watch it from
// outside, so that they wait for exactly what they need and never for a fixed time. The program itself is
// unchanged: the probe interposes GLFW's exported functions and, through glfwGetProcAddress, the GL entry
// points that the loader asks for.
//
// BRIGHTVALE_FRAME_PROBE_FD=N   every return from glfwSwapBuffers writes 'S' and every return from
//                               glfwPollEvents writes 'P' to descriptor N (never blocking the program).
// BRIGHTVALE_CALL_TRACE_FD=N    writes one line per traced call, with its arguments, to descriptor N: all of
//                               start-up, the first BRIGHTVALE_CALL_TRACE_FRAMES frames (default 2), and
//                               everything from the close flag being seen set to the end.
#include <dlfcn.h>
#include <fcntl.h>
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
    if (frameDescriptor() >= 0) {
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
    if (traceDescriptor() < 0 || (framesSeen >= tracedFrames() && !closing)) {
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

#define REAL(name) real_##name
#define DECLARE_REAL(returns, name, parameters) returns(*REAL(name)) parameters = nullptr;

DECLARE_REAL(void, glEnable, (GLenum))
DECLARE_REAL(void, glDisable, (GLenum))
DECLARE_REAL(void, glDepthFunc, (GLenum))
DECLARE_REAL(void, glCullFace, (GLenum))
DECLARE_REAL(void, glFrontFace, (GLenum))
DECLARE_REAL(void, glViewport, (GLint, GLint, GLsizei, GLsizei))
DECLARE_REAL(void, glScissor, (GLint, GLint, GLsizei, GLsizei))
DECLARE_REAL(void, glClearColor, (GLfloat, GLfloat, GLfloat, GLfloat))
DECLARE_REAL(const unsigned char*, glGetString, (GLenum))
DECLARE_REAL(GLuint, glCreateShader, (GLenum))
DECLARE_REAL(GLuint, glCreateProgram, ())
DECLARE_REAL(void, glLinkProgram, (GLuint))
DECLARE_REAL(void, glGenVertexArrays, (GLsizei, GLuint*))
DECLARE_REAL(void, glDeleteVertexArrays, (GLsizei, const GLuint*))
DECLARE_REAL(void, glDeleteBuffers, (GLsizei, const GLuint*))
DECLARE_REAL(void, glGenTextures, (GLsizei, GLuint*))
DECLARE_REAL(void, glUseProgram, (GLuint))
DECLARE_REAL(void, glPolygonMode, (GLenum, GLenum))
DECLARE_REAL(void, glClear, (GLbitfield))
DECLARE_REAL(void, glDrawElements, (GLenum, GLsizei, GLenum, const void*))

void tracedEnable(GLenum cap) {
    trace("glEnable %u", cap);
    REAL(glEnable)(cap);
}
void tracedDisable(GLenum cap) {
    trace("glDisable %u", cap);
    REAL(glDisable)(cap);
}
void tracedDepthFunc(GLenum f) {
    trace("glDepthFunc %u", f);
    REAL(glDepthFunc)(f);
}
void tracedCullFace(GLenum f) {
    trace("glCullFace %u", f);
    REAL(glCullFace)(f);
}
void tracedFrontFace(GLenum f) {
    trace("glFrontFace %u", f);
    REAL(glFrontFace)(f);
}
void tracedViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    trace("glViewport %d %d %d %d", x, y, w, h);
    REAL(glViewport)(x, y, w, h);
}
void tracedScissor(GLint x, GLint y, GLsizei w, GLsizei h) {
    trace("glScissor %d %d %d %d", x, y, w, h);
    REAL(glScissor)(x, y, w, h);
}
void tracedClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    trace("glClearColor %.9g %.9g %.9g %.9g", static_cast<double>(r), static_cast<double>(g),
          static_cast<double>(b), static_cast<double>(a));
    REAL(glClearColor)(r, g, b, a);
}
const unsigned char* tracedGetString(GLenum name) {
    trace("glGetString %u", name);
    return REAL(glGetString)(name);
}
GLuint tracedCreateShader(GLenum stage) {
    trace("glCreateShader %u", stage);
    return REAL(glCreateShader)(stage);
}
GLuint tracedCreateProgram() {
    trace("glCreateProgram");
    return REAL(glCreateProgram)();
}
void tracedLinkProgram(GLuint program) {
    trace("glLinkProgram");
    REAL(glLinkProgram)(program);
}
void tracedGenVertexArrays(GLsizei n, GLuint* names) {
    REAL(glGenVertexArrays)(n, names);
    trace("glGenVertexArrays %d", n);
}
void tracedDeleteVertexArrays(GLsizei n, const GLuint* names) {
    trace("glDeleteVertexArrays %d", n);
    REAL(glDeleteVertexArrays)(n, names);
}
void tracedDeleteBuffers(GLsizei n, const GLuint* names) {
    trace("glDeleteBuffers %d", n);
    REAL(glDeleteBuffers)(n, names);
}
void tracedGenTextures(GLsizei n, GLuint* names) {
    REAL(glGenTextures)(n, names);
    trace("glGenTextures %d", n);
}
void tracedUseProgram(GLuint program) {
    trace("glUseProgram");
    REAL(glUseProgram)(program);
}
void tracedPolygonMode(GLenum face, GLenum mode) {
    trace("glPolygonMode %u %u", face, mode);
    REAL(glPolygonMode)(face, mode);
}
void tracedClear(GLbitfield mask) {
    trace("glClear %u", mask);
    REAL(glClear)(mask);
}
void tracedDrawElements(GLenum mode, GLsizei count, GLenum type, const void* offset) {
    trace("glDrawElements %u %d", mode, count);
    REAL(glDrawElements)(mode, count, type, offset);
}

struct TracedEntryPoint {
    const char* name;
    GLFWglproc* real;
    GLFWglproc traced;
};

#define ENTRY(name, traced)                                                                                  \
    { #name, reinterpret_cast < GLFWglproc*>(&REAL(name)), reinterpret_cast < GLFWglproc>(&traced) }

const TracedEntryPoint tracedEntryPoints[] = {
    ENTRY(glEnable, tracedEnable),
    ENTRY(glDisable, tracedDisable),
    ENTRY(glDepthFunc, tracedDepthFunc),
    ENTRY(glCullFace, tracedCullFace),
    ENTRY(glFrontFace, tracedFrontFace),
    ENTRY(glViewport, tracedViewport),
    ENTRY(glScissor, tracedScissor),
    ENTRY(glClearColor, tracedClearColor),
    ENTRY(glGetString, tracedGetString),
    ENTRY(glCreateShader, tracedCreateShader),
    ENTRY(glCreateProgram, tracedCreateProgram),
    ENTRY(glLinkProgram, tracedLinkProgram),
    ENTRY(glGenVertexArrays, tracedGenVertexArrays),
    ENTRY(glDeleteVertexArrays, tracedDeleteVertexArrays),
    ENTRY(glDeleteBuffers, tracedDeleteBuffers),
    ENTRY(glGenTextures, tracedGenTextures),
    ENTRY(glUseProgram, tracedUseProgram),
    ENTRY(glPolygonMode, tracedPolygonMode),
    ENTRY(glClear, tracedClear),
    ENTRY(glDrawElements, tracedDrawElements),
};

#undef ENTRY

} // namespace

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

EXPORTED GLFWglproc glfwGetProcAddress(const char* name) {
    static const auto real = nextDefinition<GLFWglproc (*)(const char*)>("glfwGetProcAddress");
    const GLFWglproc found = real(name);
    if (traceDescriptor() < 0 || found == nullptr) {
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

EXPORTED int glfwInit() {
    static const auto real = nextDefinition<int (*)()>("glfwInit");
    trace("glfwInit");
    return real();
}

EXPORTED void glfwTerminate() {
    static const auto real = nextDefinition<void (*)()>("glfwTerminate");
    trace("glfwTerminate");
    real();
}

EXPORTED void glfwWindowHint(int hint, int value) {
    static const auto real = nextDefinition<void (*)(int, int)>("glfwWindowHint");
    trace("glfwWindowHint %d %d", hint, value);
    real(hint, value);
}

EXPORTED GLFWwindow* glfwCreateWindow(int width, int height, const char* title, void* monitor,
                                      GLFWwindow* share) {
    static const auto real =
        nextDefinition<GLFWwindow* (*)(int, int, const char*, void*, GLFWwindow*)>("glfwCreateWindow");
    trace("glfwCreateWindow %d %d %s %s %s", width, height, title, monitor != nullptr ? "monitor" : "-",
          share != nullptr ? "share" : "-");
    return real(width, height, title, monitor, share);
}

EXPORTED void glfwMakeContextCurrent(GLFWwindow* window) {
    static const auto real = nextDefinition<void (*)(GLFWwindow*)>("glfwMakeContextCurrent");
    trace("glfwMakeContextCurrent");
    real(window);
}

EXPORTED void glfwSwapInterval(int interval) {
    static const auto real = nextDefinition<void (*)(int)>("glfwSwapInterval");
    trace("glfwSwapInterval %d", interval);
    real(interval);
}

EXPORTED void glfwSetInputMode(GLFWwindow* window, int mode, int value) {
    static const auto real = nextDefinition<void (*)(GLFWwindow*, int, int)>("glfwSetInputMode");
    trace("glfwSetInputMode %d %d", mode, value);
    real(window, mode, value);
}

EXPORTED GLFWkeyfun glfwSetKeyCallback(GLFWwindow* window, GLFWkeyfun callback) {
    static const auto real = nextDefinition<GLFWkeyfun (*)(GLFWwindow*, GLFWkeyfun)>("glfwSetKeyCallback");
    trace("glfwSetKeyCallback");
    return real(window, callback);
}

EXPORTED GLFWcursorposfun glfwSetCursorPosCallback(GLFWwindow* window, GLFWcursorposfun callback) {
    static const auto real =
        nextDefinition<GLFWcursorposfun (*)(GLFWwindow*, GLFWcursorposfun)>("glfwSetCursorPosCallback");
    trace("glfwSetCursorPosCallback");
    return real(window, callback);
}

EXPORTED GLFWscrollfun glfwSetScrollCallback(GLFWwindow* window, GLFWscrollfun callback) {
    static const auto real =
        nextDefinition<GLFWscrollfun (*)(GLFWwindow*, GLFWscrollfun)>("glfwSetScrollCallback");
    trace("glfwSetScrollCallback");
    return real(window, callback);
}

EXPORTED GLFWsizefun glfwSetWindowSizeCallback(GLFWwindow* window, GLFWsizefun callback) {
    static const auto real =
        nextDefinition<GLFWsizefun (*)(GLFWwindow*, GLFWsizefun)>("glfwSetWindowSizeCallback");
    trace("glfwSetWindowSizeCallback");
    return real(window, callback);
}

EXPORTED GLFWsizefun glfwSetFramebufferSizeCallback(GLFWwindow* window, GLFWsizefun callback) {
    static const auto real =
        nextDefinition<GLFWsizefun (*)(GLFWwindow*, GLFWsizefun)>("glfwSetFramebufferSizeCallback");
    trace("glfwSetFramebufferSizeCallback");
    return real(window, callback);
}

EXPORTED GLFWerrorfun glfwSetErrorCallback(GLFWerrorfun callback) {
    static const auto real = nextDefinition<GLFWerrorfun (*)(GLFWerrorfun)>("glfwSetErrorCallback");
    trace("glfwSetErrorCallback");
    return real(callback);
}

EXPORTED int glfwGetKey(GLFWwindow* window, int key) {
    static const auto real = nextDefinition<int (*)(GLFWwindow*, int)>("glfwGetKey");
    trace("glfwGetKey %d", key);
    return real(window, key);
}

EXPORTED double glfwGetTime() {
    static const auto real = nextDefinition<double (*)()>("glfwGetTime");
    trace("glfwGetTime");
    return real();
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
