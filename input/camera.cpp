// The fly camera: mouse look through the cursor callback, arrow-key movement, and its view matrix.
#include "input/camera.hpp"

#include <GLFW/glfw3.h>

#include <cmath>

#include "input/program_state.hpp"

namespace {

// Trigonometry in double on the single-precision angle, then narrowed.
float cosOf(float angle) {
    return static_cast<float>(std::cos(static_cast<double>(angle)));
}
float sinOf(float angle) {
    return static_cast<float>(std::sin(static_cast<double>(angle)));
}

} // namespace

// Replaces the zero defaults of up and right, so the axes are usable before the first cursor
// event.
Camera::Camera() {
    recomputeAxes();
}

void Camera::recomputeAxes() {
    const float cosPitch = cosOf(pitch);
    const float cosYaw = cosOf(yaw);
    const float sinPitch = sinOf(pitch);
    const float sinYaw = sinOf(yaw);
    // Yaw turns from +x towards +z: at the starting 4.712, about three quarters of a turn, the
    // cosine is near 0 and the sine near -1, so front is close to (0, 0, -1).
    front = normalise({cosYaw * cosPitch, sinPitch, sinYaw * cosPitch});
    // Needs front not parallel to worldUp, or the cross product is zero and normalise divides by
    // zero; pitchLimit, just under a quarter turn, ensures this for the default worldUp.
    right = normalise(cross(front, worldUp));
    up = normalise(cross(right, front));
}

Mat4 Camera::viewMatrix() const {
    const Vec3 centre = position + front;
    return lookAtDirection(position, normalise(centre - position), up);
}

Mat4 lookAtDirection(Vec3 eye, Vec3 d, Vec3 up) {
    // The eye looks down its own -z, so the third row is the reverse of d; the last column moves
    // eye to the origin.
    const Vec3 b = d * -1.0f;
    const Vec3 s = normalise(cross(up, b));
    const Vec3 t = normalise(cross(b, s));
    return {
        s.x,  s.y,  s.z,  -dot(s, eye), //
        t.x,  t.y,  t.z,  -dot(t, eye), //
        b.x,  b.y,  b.z,  -dot(b, eye), //
        0.0f, 0.0f, 0.0f, 1.0f,         //
    };
}

void handleCursor(GLFWwindow* /*window*/, double x, double y) {
    float previousX = lastCursorX;
    float previousY = lastCursorY;
    // The first event serves as its own predecessor, so the view does not jump from the assumed
    // start position.
    if (firstCursorEvent) {
        firstCursorEvent = false;
        previousX = static_cast<float>(x);
        previousY = static_cast<float>(y);
    }
    lastCursorX = static_cast<float>(x);
    lastCursorY = static_cast<float>(y);

    // Screen y grows downward, so upward motion gives a positive dy.
    const float dx = static_cast<float>(x - static_cast<double>(previousX));
    const float dy = static_cast<float>(static_cast<double>(previousY) - y);
    camera.yaw += dx * camera.lookSensitivity;
    camera.pitch += dy * camera.lookSensitivity;
    // Clamped in place, so a turn back takes effect at once.
    if (camera.pitch > pitchLimit) {
        camera.pitch = pitchLimit;
    } else if (camera.pitch < -pitchLimit) {
        camera.pitch = -pitchLimit;
    }
    // Must follow the clamp: movement and viewMatrix read the stored axes, not the angles.
    camera.recomputeAxes();
}

void applyArrowKeys(GLFWwindow* window, float frameDelta) {
    // Scaling by frame time keeps speed independent of frame rate: 2.5 units per second over 0.02
    // s moves 0.05.
    const float v = camera.moveSpeed * frameDelta;
    if (glfwGetKey(window, GLFW_KEY_UP) == GLFW_PRESS) {
        camera.position = camera.position + camera.front * v;
    }
    if (glfwGetKey(window, GLFW_KEY_DOWN) == GLFW_PRESS) {
        camera.position = camera.position - camera.front * v;
    }
    if (glfwGetKey(window, GLFW_KEY_LEFT) == GLFW_PRESS) {
        camera.position = camera.position - camera.right * v;
    }
    if (glfwGetKey(window, GLFW_KEY_RIGHT) == GLFW_PRESS) {
        camera.position = camera.position + camera.right * v;
    }
}
