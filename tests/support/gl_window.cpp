// A hidden window with the program's GL 3.3 core context and fixed GL state, opened by the program's own
// start-up code (openWindowForFrames), as the tools open theirs.
#include "tests/support/gl_window.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup.hpp"

namespace {

// What GLFW said while the window was being opened, for the failure message.
std::string& windowErrors() {
    static std::string errors;
    return errors;
}

void recordGlfwError(int code, const char* description) {
    char line[512];
    std::snprintf(line, sizeof line, "GLFW error %#x: %s", static_cast<unsigned>(code),
                  description != nullptr ? description : "");
    windowErrors() += std::string("\n  ") + line;
    std::fprintf(stderr, "%s\n", line);
}

} // namespace

GLFWwindow* testWindow() {
    static GLFWwindow* window = [] {
        glfwSetErrorCallback(recordGlfwError);
        GLFWwindow* opened = openWindowForFrames(WindowVisibility::hidden);
        if (opened != nullptr) {
            std::atexit(glfwTerminate);
        }
        return opened;
    }();
    return window;
}

std::string testWindowErrors() {
    testWindow();
    return windowErrors().empty() ? std::string(" (GLFW reported no error)") : windowErrors();
}

std::string assetPath(const std::string& relative) {
    return std::string(BRIGHTVALE_ASSETS_DIR) + "/" + relative;
}
