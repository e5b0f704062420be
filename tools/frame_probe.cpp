// frame_probe: a library preloaded into the program (LD_PRELOAD) that tells a test or a benchmark when a
// frame has been presented and when an event poll has finished, so they wait for exactly that and never
// for a fixed time. With BRIGHTVALE_FRAME_PROBE_FD=N in the environment, every return from glfwSwapBuffers
// writes 'S' and every return from glfwPollEvents writes 'P' to descriptor N; without it the probe only
// passes the calls on. The program itself is unchanged: the probe interposes GLFW's exported functions.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

struct GLFWwindow;

namespace {

int probeDescriptor() {
    static const int descriptor = [] {
        const char* text = std::getenv("BRIGHTVALE_FRAME_PROBE_FD");
        if (text == nullptr) {
            return -1;
        }
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end == text || *end != '\0' || value < 0 || value > 1023) {
            return -1;
        }
        // A reader that falls behind must never stall the program's frame loop.
        const int flags = fcntl(static_cast<int>(value), F_GETFL);
        if (flags < 0) {
            return -1;
        }
        fcntl(static_cast<int>(value), F_SETFL, flags | O_NONBLOCK);
        return static_cast<int>(value);
    }();
    return descriptor;
}

void report(char mark) {
    const int descriptor = probeDescriptor();
    if (descriptor >= 0) {
        const ssize_t ignored = write(descriptor, &mark, 1);
        (void)ignored;
    }
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void glfwSwapBuffers(GLFWwindow* window) {
    static const auto real = next<void (*)(GLFWwindow*)>("glfwSwapBuffers");
    real(window);
    report('S');
}

__attribute__((visibility("default"))) void glfwPollEvents() {
    static const auto real = next<void (*)()>("glfwPollEvents");
    real();
    report('P');
}

} // extern "C"
