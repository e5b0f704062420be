// The program's window and start-up resources, built by the program's own start-up code outside its run,
// so that tools can render its frames: the gallery into a hidden window, the benchmark into a visible one.
#pragma once

#include <optional>
#include <string>

#include "app/frame_loop.hpp"
#include "app/startup.hpp"
#include "tools/frozen_clock.hpp"

struct GLFWwindow;

class ProgramHarness {
  public:
    // Changes into runDir (which holds the shader pair and resources/), then starts up as the program does,
    // up to but not including the input callbacks, and installs the frozen scene clock. On failure ready()
    // is false and error() says why.
    ProgramHarness(const std::string& runDir, bool visible);
    ~ProgramHarness();
    ProgramHarness(const ProgramHarness&) = delete;
    ProgramHarness& operator=(const ProgramHarness&) = delete;

    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Valid only when ready().
    FrameResources resources() const;
    GLFWwindow* window() const { return window_; }

  private:
    GLFWwindow* window_ = nullptr;
    std::optional<ProgramResources> resources_;
    std::string error_;
};

// The program's frame size: the window's framebuffer, since the viewport is never set.
constexpr int frameWidth = windowWidth;
constexpr int frameHeight = windowHeight;
