// The program-wide state that the callbacks and the frames share, and the scene clock, held for tests in one
// way in every layer.
#include "tests/support/program_state.hpp"

#include "render/scene_drawing.hpp"

void resetProgramState() {
    programState = ProgramState{};
    freezeSceneClockAt(0.0);
    installSceneClock(frozenSceneClock);
}

ProgramStateGuard::ProgramStateGuard() : saved_(programState), frozenSeconds_(frozenSceneClock()) {
    resetProgramState();
}

ProgramStateGuard::~ProgramStateGuard() {
    programState = saved_;
    freezeSceneClockAt(frozenSeconds_);
}
