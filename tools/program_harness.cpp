// The program's window and start-up resources, built by the program's own start-up code outside its run.
#include "tools/program_harness.hpp"

#include <GLFW/glfw3.h>
#include <glad/gl.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "render/scene_drawing.hpp"

ProgramHarness::ProgramHarness(const std::string& runDir, bool visible) {
    // The program reads its data files relative to the working directory.
    if (chdir(runDir.c_str()) != 0) {
        error_ = "cannot enter the run directory " + runDir + ": " + std::strerror(errno);
        return;
    }
    window_ = openWindowForFrames(visible ? WindowVisibility::shown : WindowVisibility::hidden);
    if (window_ == nullptr) {
        error_ = "no 800 x 600 window with an OpenGL 3.3 core context (is there a display?)";
        return;
    }
    resources_.emplace();
    installSceneClock(frozenSceneClock);
    // The program runs on after a failed link; a tool would only render blank frames, so it stops.
    if (!resources_->program->linked()) {
        error_ = "the shader pair in " + runDir + " did not link";
    }
}

ProgramHarness::~ProgramHarness() {
    resources_.reset();
    if (window_ != nullptr) {
        glfwTerminate();
    }
}

FrameResources ProgramHarness::resources() const {
    return resources_->frameResources(window_);
}
