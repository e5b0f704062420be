// What start-up builds for the frame loop, built in the test window's context.
#include "tests/support/startup_resources.hpp"

#include "render/material_presets.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/scoped_working_directory.hpp"
#include "tests/support/stdout_capture.hpp"

namespace {

// Builds the pair with the console captured, handing back what was printed.
ShaderProgram buildQuietly(const std::string& directory, std::string& report) {
    StdoutCapture capture;
    ShaderProgram program((directory + "/Brightvale_Lighting_Maps_shader.vs").c_str(),
                          (directory + "/Brightvale_Lighting_Maps_shader.fs").c_str());
    report = capture.text();
    return program;
}

} // namespace

StartupResources::StartupResources(const std::string& directory)
    : directory_(directory), program_(buildQuietly(directory_, shaderReport_)), meshes_(createMeshes()) {}

StartupResources::~StartupResources() {
    deleteMeshes(meshes_);
    // Deleting name 0 is ignored, so textures never loaded need no care.
    glDeleteTextures(materialTextureCount, textures_.data());
    glDeleteProgram(program_.programId);
}

std::string StartupResources::loadTextures() {
    const ScopedWorkingDirectory inDirectory(directory_);
    StdoutCapture capture;
    textures_ = loadMaterialTextures(program_);
    return capture.text();
}

FrameResources StartupResources::frameResources() const {
    return {testWindow(), program_, meshes_, textures_, materialPresets};
}
