// The program's window and start-up resources, built outside its frame loop so that tools can render its
// frames: the gallery into a hidden window, the benchmark into a visible one.
#pragma once

#include <memory>
#include <string>

#include "app/frame_loop.hpp"
#include "render/shader_program.hpp"
#include "scene/material_textures.hpp"
#include "scene/meshes.hpp"

struct GLFWwindow;

class ProgramHarness {
  public:
    // Changes into runDir (which holds the shader pair and resources/), opens the 800 x 600 GL 3.3 core
    // window and builds the shader program, the meshes and the textures in start-up's order, with start-up's
    // fixed GL state. On failure ready() is false and error() says why.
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
    bool glfwStarted_ = false;
    GLFWwindow* window_ = nullptr;
    std::unique_ptr<ShaderProgram> program_;
    Meshes meshes_{};
    MaterialTextures textures_{};
    std::string error_;
};

// The program's frame size: the window's framebuffer, since the viewport is never set.
constexpr int frameWidth = 800;
constexpr int frameHeight = 600;
