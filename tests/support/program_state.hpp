// The program-wide state that the callbacks and the frames share (interaction flags, lighting tuning, the
// camera with its mouse-look memory, the frame timing, the frozen scene clock), held for tests in one way in
// every layer.
#pragma once

#include "input/camera.hpp"
#include "input/interaction_state.hpp"

// Puts every program-wide value back to what the program starts with.
void resetProgramState();

// Saves the program-wide state, starts the holder's scope from the program's start values, and puts the
// saved state back when the scope ends, so tests stay independent even when they share one process.
class ProgramStateGuard {
  public:
    ProgramStateGuard();
    ~ProgramStateGuard();
    ProgramStateGuard(const ProgramStateGuard&) = delete;
    ProgramStateGuard& operator=(const ProgramStateGuard&) = delete;

  private:
    InputFlags inputFlags_;
    LightingTuning lightingTuning_;
    Camera camera_;
    bool firstCursorEvent_;
    float lastCursorX_;
    float lastCursorY_;
    float frameDelta_;
    float lastFrameTime_;
    double frozenSeconds_;
};
