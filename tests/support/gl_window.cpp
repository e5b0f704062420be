// A hidden window with the program's GL 3.3 core context and fixed GL state, opened by the program's own
// start-up code (openWindowForFrames), as the tools open theirs.
#include "tests/support/gl_window.hpp"

#include <cstdlib>

#include "app/startup.hpp"

GLFWwindow* testWindow() {
    static GLFWwindow* window = [] {
        GLFWwindow* opened = openWindowForFrames(WindowVisibility::hidden);
        if (opened != nullptr) {
            std::atexit(glfwTerminate);
        }
        return opened;
    }();
    return window;
}

std::string assetPath(const std::string& relative) {
    return std::string(BRIGHTVALE_ASSETS_DIR) + "/" + relative;
}
