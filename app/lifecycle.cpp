// The run of the program, start to end.
#include "app/lifecycle.hpp"

#include <GLFW/glfw3.h>

#include <optional>

#include "app/frame_loop.hpp"
#include "app/run_driver.hpp"
#include "app/shader_check.hpp"
#include "app/shader_check_build.hpp"
#include "app/shader_files.hpp"
#include "app/standard_descriptors.hpp"
#include "app/startup.hpp"
#include "gl/platform.hpp"
#include "render/scene_drawing.hpp"

namespace {

// What one run holds, from its start until its frames have stopped, which in the browser is long after
// runApplication has handed the page its frames. Every run starts from a fresh one.
struct Run {
    ShaderCheckTrial shaderCheck;
    GLFWwindow* window = nullptr;
    std::optional<ProgramResources> resources;
};

std::optional<Run> run;

} // namespace

int runApplication() {
    run.emplace();
    openClosedStandardDescriptors();
    prepareProcessForTheRun(); // before the fork, so the worker runs with the same settings
    // Before the windowing library: its worker is forked without a display or GL.
    startShaderCheck(run->shaderCheck);
    startStandardOutputLines(); // after the fork: the worker has no part in the program's output
    run->window = openProgramWindow(WindowVisibility::shown);
    if (run->window == nullptr) {
        endShaderCheck(run->shaderCheck);
        run.reset();
        return finishStandardOutputLines(-1);
    }
    boundWindowSize(run->window, windowWidth, windowHeight);
    enableDepthAndCulling();
    printGlVersion();
    // Each step of the shader build after the check's verdict on it. The check's draw goes on while the
    // meshes and images are made; its verdict (the worker then collected) comes before the images' lines.
    ShaderBuild shaders = buildCheckedShaderPair(run->shaderCheck, vertexShaderFile, fragmentShaderFile);
    const Meshes meshes = createMeshes();
    const MaterialImages images = loadMaterialImages();
    awaitDrawVerdict(run->shaderCheck, shaders);
    printImageFailures(images);
    run->resources.emplace(shaders.program, meshes, images.textures); // points the samplers at their units
    setClearColour();
    installInput(run->window);
    installPageControls(*run->resources, runApplication);
    installSceneClock(glfwGetTime);
    runFrames(
        run->window, [] { runFrame(run->resources->frameResources(run->window)); },
        [] {
            run->resources.reset(); // deletes the program, the meshes and the textures
            endShaderCheck(run->shaderCheck);
            glfwTerminate();
            run.reset();
        });
    return finishStandardOutputLines(0);
}
