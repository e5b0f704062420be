// The scroll callback: zoom without modifiers, lighting tuning with Shift, Alt or Control held.
#pragma once

struct GLFWwindow;

// GLFW scroll callback. Only the y offset is used; every tuned value is echoed on standard output.
void handleScroll(GLFWwindow* window, double xoffset, double yoffset);
