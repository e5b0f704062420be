// What start-up builds for the frames, built in the test window's context.
#include "tests/support/startup_resources.hpp"

#include "tests/support/gl_window.hpp"
#include "tests/support/scoped_working_directory.hpp"
#include "tests/support/stdout_capture.hpp"

StartupResources::StartupResources(const std::string& directory) {
    const ScopedWorkingDirectory inDirectory(directory);
    StdoutCapture capture;
    resources_.emplace();
    report_ = capture.text();
}

StartupResources::~StartupResources() {
    resources_.reset();
}

FrameResources StartupResources::frameResources() const {
    return resources_->frameResources(testWindow());
}
