// A hidden 800 x 600 window with a GL 3.3 core context, set up as the program sets up its own.
#include "tests/support/gl_window.hpp"

#include <cstdlib>

GLFWwindow* testWindow() {
    static GLFWwindow* window = [] {
        if (glfwInit() == GLFW_FALSE) {
            return static_cast<GLFWwindow*>(nullptr);
        }
        std::atexit(glfwTerminate);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        GLFWwindow* created = glfwCreateWindow(800, 600, "Brightvale_Lighting_Maps tests", nullptr, nullptr);
        if (created == nullptr) {
            return created;
        }
        glfwMakeContextCurrent(created);
        if (gladLoadGL(glfwGetProcAddress) == 0) {
            return static_cast<GLFWwindow*>(nullptr);
        }
        glViewport(0, 0, 800, 600);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
        return created;
    }();
    return window;
}

std::string assetPath(const std::string& relative) {
    return std::string(BRIGHTVALE_ASSETS_DIR) + "/" + relative;
}
