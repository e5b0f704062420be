// The scroll callback: zoom without modifiers, lighting tuning with Shift, Alt or Control held.
#pragma once

struct GLFWwindow;

// The ranges the wheel keeps its values in, and an intensity's step per notch (the page's sliders show the
// same ranges, app/browser_page.cpp).
constexpr float minZoom = 1.0f;
constexpr float maxZoom = 120.0f;
constexpr float minIntensity = 0.1f;
constexpr float maxIntensity = 1.0f;
constexpr float intensityStep = 0.1f;
constexpr int minShinyLog = 1;
constexpr int maxShinyLog = 8;

// GLFW scroll callback. Only the y offset is used; every tuned value is echoed on standard output.
void handleScroll(GLFWwindow* window, double xoffset, double yoffset);

// One notch of the wheel (offset +1 away from the user, -1 towards) on one tuned value, with its echo line:
// what handleScroll does for each value its modifiers choose. The page's sliders call these alone.
void stepSpecularExponent(double yoffset);
void stepAmbientIntensity(double yoffset);
void stepDiffuseIntensity(double yoffset);
void stepSpecularIntensity(double yoffset);
