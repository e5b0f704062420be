// What start-up builds for the frame loop (the shader program, the meshes and the material textures),
// built in the test window's context from a directory that holds the shader pair and resources/.
#pragma once

#include <optional>
#include <string>

#include "app/frame_loop.hpp"
#include "render/shader_program.hpp"
#include "scene/material_textures.hpp"
#include "scene/meshes.hpp"

class StartupResources {
  public:
    // Builds the shader pair in directory and the meshes. The build's console output is kept, not
    // printed: callers decide whether a word from the driver fails them.
    explicit StartupResources(const std::string& directory = BRIGHTVALE_ASSETS_DIR);
    // Deletes what was built.
    ~StartupResources();
    StartupResources(const StartupResources&) = delete;
    StartupResources& operator=(const StartupResources&) = delete;

    // What building the shader pair printed; empty when it built silently.
    const std::string& shaderReport() const { return shaderReport_; }

    // Loads the material textures as start-up does: their paths are relative to the working directory,
    // so the directory is made current for the loads and left again afterwards. Returns what the loads
    // printed. Throws std::filesystem::filesystem_error when the directory cannot be entered.
    std::string loadTextures();

    const ShaderProgram& program() const { return program_; }
    const Meshes& meshes() const { return meshes_; }
    // All zero until loadTextures.
    const MaterialTextures& textures() const { return textures_; }
    // The frame loop's view of them, in the test window.
    FrameResources frameResources() const;

  private:
    std::string directory_;
    std::string shaderReport_;
    ShaderProgram program_;
    Meshes meshes_{};
    MaterialTextures textures_{};
};
