// The desktop platform: OpenGL 3.3 core through GLAD's GL loader, and a blocking frame loop.
#include "app/platform.hpp"

#include <GLFW/glfw3.h>
#include <glad/gl.h>

#include "app/frame_loop.hpp"
#include "app/lifecycle.hpp"

int loadGlEntryPoints() {
    return gladLoadGL(glfwGetProcAddress);
}

void runFrames(const FrameResources& resources) {
    runFrameLoop(resources);
    endRun(resources.meshes);
}
