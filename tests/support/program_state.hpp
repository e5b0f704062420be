// The program-wide state that the callbacks and the frames share (input/program_state.hpp), and the scene
// clock, held for tests in one way in every layer.
#pragma once

#include "input/program_state.hpp"
#include "tools/frozen_clock.hpp"

// Puts the program's state back to what the program starts with, and installs the frozen scene clock at 0.
void resetProgramState();

// Saves the program's state and the frozen clock's time, starts the holder's scope from the program's start
// values, and puts the saved state back when the scope ends, so tests stay independent even when they share
// one process.
class ProgramStateGuard {
  public:
    ProgramStateGuard();
    ~ProgramStateGuard();
    ProgramStateGuard(const ProgramStateGuard&) = delete;
    ProgramStateGuard& operator=(const ProgramStateGuard&) = delete;

  private:
    ProgramState saved_;
    double frozenSeconds_;
};
