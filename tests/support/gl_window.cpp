// A hidden window with the program's GL 3.3 core context and fixed GL state, opened by the program's own
// start-up code (openWindowForFrames), as the tools open theirs.
#include "tests/support/gl_window.hpp"

#include <cstdlib>

#include "app/startup.hpp"

GLFWwindow* testWindow() {
    static GLFWwindow* window = [] {
        // A display shared by many test processes at once on a machine of two cores has been seen to refuse
        // one of them its context now and then; a second try tells that apart from a display that has none.
        GLFWwindow* opened = nullptr;
        for (int attempt = 0; attempt < 3 && opened == nullptr; ++attempt) {
            opened = openWindowForFrames(WindowVisibility::hidden);
        }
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
