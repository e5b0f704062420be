// Start-up, the run and shut-down of the program.
#include "app/lifecycle.hpp"

#include <GLFW/glfw3.h>

#include "app/frame_loop.hpp"
#include "app/platform.hpp"
#include "app/startup.hpp"
#include "render/material_presets.hpp"

int runApplication() {
    GLFWwindow* window = openProgramWindow(WindowVisibility::shown);
    if (window == nullptr) {
        return -1;
    }
    enableDepthAndCulling();
    printGlVersion();
    const ProgramResources resources = buildProgramResources();
    captureInput(window);

    runFrames({window, resources.program, resources.meshes, resources.materialTextures, materialPresets});
    return 0;
}

void endRun(const Meshes& meshes) {
    deleteMeshes(meshes);
    glfwTerminate();
}
