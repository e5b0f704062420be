// One frame: timing, movement, fill mode, clear, draw, present, events.
#include "app/frame_loop.hpp"

#include <GLFW/glfw3.h>

#include "app/standard_descriptors.hpp"
#include "gl/platform.hpp"
#include "gl/shader_program.hpp"
#include "input/program_state.hpp"
#include "render/scene_drawing.hpp"
#include "scene/meshes.hpp"

void updateFrameTiming() {
    const float now = static_cast<float>(glfwGetTime());
    frameDelta = now - lastFrameTime;
    lastFrameTime = now;
}

void renderFrame(const FrameResources& resources) {
    setFillMode(inputFlags.wireframeHeld);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    resources.program.activate();
    bindMaterialTextures(resources.materialTextures);
    drawScene(resources.program, resources.meshes.squareMesh, resources.meshes.cubeMesh,
              resources.materialPresets);
}

void runFrame(const FrameResources& resources) {
    updateFrameTiming();
    applyArrowKeys(resources.window, frameDelta);
    renderFrame(resources);
    // The frame is shown after the lines that came before it, wherever the console keeps up.
    pumpStandardOutputLines();
    glfwSwapBuffers(resources.window);
    // The callbacks run here; the next frame sees what they changed.
    glfwPollEvents();
}
