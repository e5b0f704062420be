// What start-up builds for the frames (app/startup.hpp's ProgramResources), built in the test window's
// context from a directory that holds the shader pair and resources/.
#pragma once

#include <optional>
#include <string>

#include "app/frame_loop.hpp"
#include "app/startup.hpp"

class StartupResources {
  public:
    // Builds the resources with the directory as the working directory, as the program does in its run
    // directory, and leaves it again. The console output is kept, not printed: callers decide whether a
    // word from the driver or a failed image fails them. Throws std::filesystem::filesystem_error when the
    // directory cannot be entered.
    explicit StartupResources(const std::string& directory = BRIGHTVALE_ASSETS_DIR);
    // Deletes the resources (the program, the meshes, the textures) in the context the tests of one
    // process share.
    ~StartupResources();
    StartupResources(const StartupResources&) = delete;
    StartupResources& operator=(const StartupResources&) = delete;

    // What the build printed; empty when the shader pair built and every image loaded silently.
    const std::string& report() const { return report_; }

    const ShaderProgram& program() const { return *resources_->program; }
    const Meshes& meshes() const { return resources_->meshes; }
    const MaterialTextures& textures() const { return resources_->materialTextures; }
    // The frames' view of them, in the test window.
    FrameResources frameResources() const;

  private:
    std::string report_;
    std::optional<ProgramResources> resources_;
};
