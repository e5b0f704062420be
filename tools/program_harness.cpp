// The program's window and start-up resources, built by the program's own start-up code outside its frame
// loop.
#include "tools/program_harness.hpp"

#include <GLFW/glfw3.h>
#include <glad/gl.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "render/material_presets.hpp"

ProgramHarness::ProgramHarness(const std::string& runDir, bool visible) {
    // The program reads its data files relative to the working directory.
    if (chdir(runDir.c_str()) != 0) {
        error_ = "cannot enter the run directory " + runDir + ": " + std::strerror(errno);
        return;
    }
    window_ = openProgramWindow(visible ? WindowVisibility::shown : WindowVisibility::hidden);
    if (window_ == nullptr) {
        error_ = "no 800 x 600 window with an OpenGL 3.3 core context (is there a display?)";
        return;
    }
    enableDepthAndCulling();
    resources_.emplace(buildProgramResources());
    // The program runs on after a failed link; a tool would only render blank frames, so it stops.
    GLint linked = GL_FALSE;
    glGetProgramiv(resources_->program.programId, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        error_ = "the shader pair in " + runDir + " did not link";
    }
}

ProgramHarness::~ProgramHarness() {
    if (resources_) {
        deleteMeshes(resources_->meshes);
    }
    if (window_ != nullptr) {
        glfwTerminate();
    }
}

FrameResources ProgramHarness::resources() const {
    return {window_, resources_->program, resources_->meshes, resources_->materialTextures, materialPresets};
}
