// The run of the program, start to end.
#include "app/lifecycle.hpp"

#include <GLFW/glfw3.h>

#include <optional>

#include "app/frame_loop.hpp"
#include "app/run_driver.hpp"
#include "app/standard_descriptors.hpp"
#include "app/startup.hpp"
#include "gl/shader_check.hpp"
#include "render/scene_drawing.hpp"

namespace {

// Lives until the frames have stopped, which in the browser is long after runApplication has handed the
// page its frames.
GLFWwindow* window = nullptr;
std::optional<ProgramResources> resources;

} // namespace

int runApplication() {
    openClosedStandardDescriptors();
    startShaderCheck(); // before the windowing library: its worker is forked without a display or GL
    window = openProgramWindow(WindowVisibility::shown);
    if (window == nullptr) {
        return -1;
    }
    enableDepthAndCulling();
    printGlVersion();
    resources.emplace(); // the shader program, the meshes, the material textures
    setClearColour();
    installInput(window);
    installPageControls(*resources);
    installSceneClock(glfwGetTime);
    runFrames(
        window, [] { runFrame(resources->frameResources(window)); },
        [] {
            resources.reset(); // deletes the meshes
            glfwTerminate();
        });
    return 0;
}
