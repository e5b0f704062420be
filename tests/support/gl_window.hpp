// A hidden window with the program's GL 3.3 core context and fixed GL state, opened by the program's own
// start-up code (openWindowForFrames), as the tools open theirs.
#pragma once

#include <GLFW/glfw3.h>
#include <glad/gl.h>

#include <gtest/gtest.h>

// The process's one test window, created on first use; null when no 3.3 core context can be had.
GLFWwindow* testWindow();

// Every GL test starts with this: it fails (rather than skips) without a context, so a missing display
// never passes silently.
#define REQUIRE_GL_CONTEXT()                                                                                 \
    ASSERT_NE(testWindow(), nullptr)                                                                         \
        << "No OpenGL 3.3 core context: run the GL tests under Xvfb (scripts/test)"

// Path of a file under assets/.
std::string assetPath(const std::string& relative);
