// The program-wide state that the callbacks and the frames share, held for tests in one way in every layer.
#include "tests/support/program_state.hpp"

#include "app/frame_loop.hpp"
#include "render/scene_drawing.hpp"

void resetProgramState() {
    inputFlags = InputFlags{};
    lightingTuning = LightingTuning{};
    camera = Camera{};
    firstCursorEvent = true;
    lastCursorX = cursorStartX;
    lastCursorY = cursorStartY;
    frameDelta = 0.0f;
    lastFrameTime = 0.0f;
    freezeSceneClockAt(0.0);
}

ProgramStateGuard::ProgramStateGuard()
    : inputFlags_(inputFlags), lightingTuning_(lightingTuning), camera_(camera),
      firstCursorEvent_(firstCursorEvent), lastCursorX_(lastCursorX), lastCursorY_(lastCursorY),
      frameDelta_(frameDelta), lastFrameTime_(lastFrameTime), frozenSeconds_(frozenSceneClock()) {
    resetProgramState();
}

ProgramStateGuard::~ProgramStateGuard() {
    inputFlags = inputFlags_;
    lightingTuning = lightingTuning_;
    camera = camera_;
    firstCursorEvent = firstCursorEvent_;
    lastCursorX = lastCursorX_;
    lastCursorY = lastCursorY_;
    frameDelta = frameDelta_;
    lastFrameTime = lastFrameTime_;
    freezeSceneClockAt(frozenSeconds_);
}
