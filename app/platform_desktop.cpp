// The desktop platform: OpenGL 3.3 core through GLAD's GL loader.
#include "app/platform.hpp"

#include <GLFW/glfw3.h>
#include <glad/gl.h>

int loadGlEntryPoints() {
    return gladLoadGL(glfwGetProcAddress);
}
