// A hidden window with the program's GL 3.3 core context and fixed GL state, opened by the program's own
// start-up code (openWindowForFrames), as the tools open theirs.
#pragma once

#include <GLFW/glfw3.h>
#include <glad/gl.h>

#include <gtest/gtest.h>

#include <string>

// The process's one test window, created on first use; null when no 3.3 core context can be had.
GLFWwindow* testWindow();
// What GLFW reported while the test window was being opened, one line each: why there is none.
std::string testWindowErrors();

// Every GL test starts with this: it fails (rather than skips) without a context, so a missing display
// never passes silently.
#define REQUIRE_GL_CONTEXT()                                                                                 \
    ASSERT_NE(testWindow(), nullptr)                                                                         \
        << "No OpenGL 3.3 core context: run the GL tests under Xvfb (scripts/test)" << testWindowErrors()

// Path of a file under assets/.
std::string assetPath(const std::string& relative);
