// The state the callbacks and the frames share, in one record: the interaction flags, the lighting tuning,
// the camera with its mouse-look memory, the frame timing and the scene's clock. The names the code uses
// are references into the one record, so the whole of it is reset, saved or restored by one assignment,
// as a new run (the page's Run again) resets it.
#pragma once

#include "input/camera.hpp"
#include "input/interaction_state.hpp"

// Seconds since glfwInit, read afresh for every use.
using SceneClock = double (*)();

struct ProgramState {
    InputFlags inputFlags;
    // Before the camera: static initialisation derives specularShiny_log first, then the camera its axes.
    LightingTuning lightingTuning;
    Camera camera;
    // The mouse look's memory of the previous cursor event; it starts at the window's centre.
    bool firstCursorEvent = true;
    float lastCursorX = cursorStartX;
    float lastCursorY = cursorStartY;
    // Seconds between the starts of the last two frames, and the clock reading at the start of the last one.
    float frameDelta = 0.0f;
    float lastFrameTime = 0.0f;
    // The clock the scene is drawn at (installSceneClock, render/scene_drawing.hpp).
    SceneClock sceneClock = nullptr;
};

extern ProgramState programState;

// Bound at compile time to the record's members, so they are usable during any static initialisation.
inline InputFlags& inputFlags = programState.inputFlags;
inline LightingTuning& lightingTuning = programState.lightingTuning;
inline Camera& camera = programState.camera;
inline bool& firstCursorEvent = programState.firstCursorEvent;
inline float& lastCursorX = programState.lastCursorX;
inline float& lastCursorY = programState.lastCursorY;
inline float& frameDelta = programState.frameDelta;
inline float& lastFrameTime = programState.lastFrameTime;
inline SceneClock& sceneClock = programState.sceneClock;
