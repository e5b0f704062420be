// One frame: timing, movement, fill mode, clear, draw, present, events.
#pragma once

#include "render/material_presets.hpp"
#include "scene/material_textures.hpp"

struct GLFWwindow;
class ShaderProgram;
struct Meshes;

// What the frames are handed by start-up; all of it lives for the whole run.
struct FrameResources {
    GLFWwindow* window;
    const ShaderProgram& program;
    const Meshes& meshes;
    const MaterialTextures& materialTextures;
    const MaterialPresets& materialPresets;
};

// Sets frameDelta from the clock: unclamped and unsmoothed, so the first frame covers all of start-up.
void updateFrameTiming();
// The drawing steps of a frame (fill mode, clear, program, textures, scene) at the installed scene clock's
// time; nothing is presented, so tools and tests can read back the frame the program would show.
void renderFrame(const FrameResources& resources);
// One whole frame, ending with the event poll.
void runFrame(const FrameResources& resources);
