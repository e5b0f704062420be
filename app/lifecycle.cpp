// Start-up, the run and shut-down of the program.
#include "app/lifecycle.hpp"

#include <GLFW/glfw3.h>

#include "app/frame_loop.hpp"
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

    runFrameLoop({window, resources.program, resources.meshes, resources.materialTextures, materialPresets});

    deleteMeshes(resources.meshes);
    glfwTerminate();
    return 0;
}
