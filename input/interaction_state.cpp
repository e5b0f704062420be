// The interaction flags, the live-tunable lighting values, and the key callback that edits them.
#include "input/interaction_state.hpp"

#include <GLFW/glfw3.h>

#include "input/program_state.hpp"

namespace {

// A held key sets its flag on press and clears it on release.
void follow(bool& flag, int action) {
    // A repeat event matches neither branch, so holding a key down leaves its flag as the press
    // set it.
    if (action == GLFW_PRESS) {
        flag = true;
    } else if (action == GLFW_RELEASE) {
        flag = false;
    }
}

} // namespace

static_assert(renderingTypeCount == 11, "R's row below names the type count");
// The size 15 is also fixed by the extern declaration in the header, so both change together. A
// table with fewer rows than that would still compile and end in rows whose text pointers are
// null.
const Control controls[15] = {
    {"R", "next rendering type (1 to 11, then 1 again)", GLFW_KEY_R},
    {"S", "squares or cubes", GLFW_KEY_S},
    {"M", "one fixed material or a preset material per object", GLFW_KEY_M},
    {"P (held)", "wireframe", GLFW_KEY_P},
    {"arrow keys", "move forward, back, left, right", 0},
    {"mouse (captured)", "look around", 0},
    {"wheel", "zoom", 0},
    {"Shift + wheel", "ambient intensity", 0},
    {"Alt + wheel", "diffuse intensity", 0},
    {"Ctrl + wheel", "specular intensity", 0},
    {"Shift + Ctrl + wheel", "specular exponent, then specular intensity", 0},
    {"Shift + Alt + wheel", "ambient, then diffuse intensity", 0},
    {"Alt + Ctrl + wheel", "diffuse, then specular intensity", 0},
    {"Shift + Alt + Ctrl + wheel", "specular exponent, diffuse, then specular intensity", 0},
    {"Escape", "end the program (while the mouse is captured, the first Escape only releases it)",
     GLFW_KEY_ESCAPE},
};

void handleKey(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/) {
    const bool pressed = action == GLFW_PRESS;
    switch (key) {
    case GLFW_KEY_ESCAPE:
        if (pressed) {
            // This only raises the window's close flag. Nothing is destroyed inside the callback.
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        break;
    case GLFW_KEY_P:
        follow(inputFlags.wireframeHeld, action);
        break;
    case GLFW_KEY_LEFT_SHIFT:
    case GLFW_KEY_RIGHT_SHIFT:
        // Both Shift keys drive the one flag, so the wheel's modifiers do not depend on the side
        // pressed; Alt and Control work the same way.
        follow(inputFlags.shiftHeld, action);
        break;
    case GLFW_KEY_LEFT_ALT:
    case GLFW_KEY_RIGHT_ALT:
        follow(inputFlags.altHeld, action);
        break;
    case GLFW_KEY_LEFT_CONTROL:
    case GLFW_KEY_RIGHT_CONTROL:
        follow(inputFlags.ctrlHeld, action);
        break;
    case GLFW_KEY_R:
        // The increment sits behind the pressed test, so releases and repeats leave the type
        // alone. From 11 it reaches 12, which exceeds the count and becomes 1 before the callback
        // returns.
        if (pressed && ++lightingTuning.renderingType > renderingTypeCount) {
            lightingTuning.renderingType = 1;
        }
        break;
    case GLFW_KEY_S:
        if (pressed) {
            // The value stays 0 or 1: 0 becomes 1, and 1 becomes 2 % 2 = 0. A held key flips it
            // once.
            inputFlags.toggleS = (inputFlags.toggleS + 1) % 2;
        }
        break;
    case GLFW_KEY_M:
        if (pressed) {
            inputFlags.toggleM = (inputFlags.toggleM + 1) % 2;
        }
        break;
    default:
        break;
    }
}
