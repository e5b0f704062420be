// The fly camera: mouse look through the cursor callback, arrow-key movement, and its view matrix.
#pragma once

#include "gl/linear_algebra.hpp"

struct GLFWwindow;

class Camera {
  public:
    Camera();

    // Recomputes front, right and up from yaw, pitch and worldUp.
    void recomputeAxes();
    Mat4 viewMatrix() const;

    Vec3 position{0.0f, 0.0f, 5.0f};
    Vec3 front{0.0f, 0.0f, -1.0f};
    Vec3 up{0.0f, 0.0f, 0.0f};
    Vec3 right{0.0f, 0.0f, 0.0f};
    Vec3 worldUp{0.0f, 1.0f, 0.0f};
    float yaw = 4.712f;                    // radians, never wrapped
    float pitch = 0.0f;                    // radians, within [-pitchLimit, pitchLimit]
    float moveSpeed = 2.5f;                // world units per second
    float lookSensitivity = 0.0017453292f; // radians per cursor unit: a tenth of a degree
    float zoom = 45.0f;                    // degrees: the horizontal field of view
};

constexpr float pitchLimit = 1.553f;

// Where the mouse look's memory of the previous cursor event starts: the window's centre. The camera and
// that memory are part of the program's state (input/program_state.hpp).
constexpr float cursorStartX = 400.0f;
constexpr float cursorStartY = 300.0f;

// A world-to-eye transform looking along the unit direction d, the camera's own -z.
Mat4 lookAtDirection(Vec3 eye, Vec3 d, Vec3 up);

// GLFW cursor-position callback (the window is unused).
void handleCursor(GLFWwindow* window, double x, double y);

// Moves the camera for every arrow key held (glfwGetKey), in the order up, down, left, right.
void applyArrowKeys(GLFWwindow* window, float frameDelta);
