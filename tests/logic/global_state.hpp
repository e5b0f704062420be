// A fixture whose every test starts from the program's start state and leaves no trace in it.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/program_state.hpp"

class GlobalStateTest : public testing::Test {
  private:
    ProgramStateGuard state_;
};
