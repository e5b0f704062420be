// The desktop's run: GLFW's callbacks and a blocking frame loop.
#include "app/run_driver.hpp"

#include <GLFW/glfw3.h>

#include "input/camera.hpp"
#include "input/interaction_state.hpp"
#include "input/scroll_tuning.hpp"

void installInput(GLFWwindow* window) {
    // Disabled before the cursor callback is installed, so it only ever sees unbounded virtual positions.
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    glfwSetKeyCallback(window, handleKey);
    glfwSetCursorPosCallback(window, handleCursor);
    glfwSetScrollCallback(window, handleScroll);
}

void installPageControls(ProgramResources& /*resources*/, int (* /*runAgain*/)()) {}

void runFrames(GLFWwindow* window, void (*frame)(), void (*onClosed)()) {
    while (!glfwWindowShouldClose(window)) {
        frame();
    }
    onClosed();
}

void drawFrameOverlay() {}
