// What start-up hands the frame loop, built in the test window from the committed shader pair and images.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "app/frame_loop.hpp"
#include "input/interaction_state.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/program_state.hpp"
#include "tests/support/startup_resources.hpp"

class FrameFixture : public testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        startup_.emplace();
        ASSERT_EQ(startup_->report(), "") << "the committed shader pair or an image does not load";
    }

    FrameResources resources() const { return startup_->frameResources(); }
    const ShaderProgram& program() const { return startup_->program(); }
    const MaterialTextures& textures() const { return startup_->textures(); }

    ProgramStateGuard state_;
    std::optional<StartupResources> startup_;
};
