// A fixture that puts the program-wide interaction state back after every test, so the tests stay
// independent when they share one process (gtest run directly rather than through ctest).
#pragma once

#include <gtest/gtest.h>

#include "input/camera.hpp"
#include "input/interaction_state.hpp"

class GlobalStateTest : public testing::Test {
  protected:
    // The state as the program starts: every test begins from it, since each one restores it.
    ~GlobalStateTest() override {
        inputFlags = savedFlags_;
        lightingTuning = savedTuning_;
        camera = savedCamera_;
        firstCursorEvent = savedFirstCursorEvent_;
        lastCursorX = savedLastCursorX_;
        lastCursorY = savedLastCursorY_;
    }

  private:
    const InputFlags savedFlags_ = inputFlags;
    const LightingTuning savedTuning_ = lightingTuning;
    const Camera savedCamera_ = camera;
    const bool savedFirstCursorEvent_ = firstCursorEvent;
    const float savedLastCursorX_ = lastCursorX;
    const float savedLastCursorY_ = lastCursorY;
};
