// The frame loop: timing, movement, fill mode, clear, draw, present, events.
#include "app/frame_loop.hpp"

#include <GLFW/glfw3.h>

#include "input/camera.hpp"
#include "input/interaction_state.hpp"
#include "render/scene_drawing.hpp"
#include "render/shader_program.hpp"
#include "scene/meshes.hpp"

float frameDelta = 0.0f;
float lastFrameTime = 0.0f;

void updateFrameTiming() {
    const float now = static_cast<float>(glfwGetTime());
    frameDelta = now - lastFrameTime;
    lastFrameTime = now;
}

void renderFrame(const FrameResources& resources, SceneClock clock) {
    glPolygonMode(GL_FRONT_AND_BACK, inputFlags.wireframeHeld ? GL_LINE : GL_FILL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    resources.program.activate();
    bindMaterialTextures(resources.materialTextures);
    drawScene(resources.program, resources.meshes.squareMesh, resources.meshes.cubeMesh,
              resources.materialPresets, clock);
}

void runFrame(const FrameResources& resources) {
    runFrame(resources, glfwGetTime);
}

void runFrame(const FrameResources& resources, SceneClock clock) {
    updateFrameTiming();
    applyArrowKeys(resources.window, frameDelta);
    renderFrame(resources, clock);
    glfwSwapBuffers(resources.window);
    // The callbacks run here; the next frame sees what they changed.
    glfwPollEvents();
}

void runFrameLoop(const FrameResources& resources) {
    while (!glfwWindowShouldClose(resources.window)) {
        runFrame(resources);
    }
}
