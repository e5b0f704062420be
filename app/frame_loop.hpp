// The frame loop: timing, movement, fill mode, clear, draw, present, events.
#pragma once

#include "render/material_presets.hpp"
#include "render/scene_drawing.hpp"
#include "scene/material_textures.hpp"

struct GLFWwindow;
class ShaderProgram;
struct Meshes;

// Seconds between the starts of the last two frames, and the clock reading at the start of the last one.
extern float frameDelta;
extern float lastFrameTime;

// What the loop is handed by start-up; all of it lives for the whole run.
struct FrameResources {
    GLFWwindow* window;
    const ShaderProgram& program;
    const Meshes& meshes;
    const MaterialTextures& materialTextures;
    const MaterialPresets& materialPresets;
};

// Sets frameDelta from the clock: unclamped and unsmoothed, so the first frame covers all of start-up.
void updateFrameTiming();
// The drawing steps of a frame (fill mode, clear, program, textures, scene) with the scene's clock
// handed in, so that tools can render the program's frame at a frozen time; nothing is presented.
void renderFrame(const FrameResources& resources, SceneClock clock);
// One frame, ending with the event poll; the scene's clock is glfwGetTime unless one is handed in.
void runFrame(const FrameResources& resources);
void runFrame(const FrameResources& resources, SceneClock clock);
// Runs frames until the window is asked to close.
void runFrameLoop(const FrameResources& resources);
