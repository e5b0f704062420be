// The interaction flags, the live-tunable lighting values, and the key callback that edits them.
#pragma once

#include <cmath>

struct GLFWwindow;

struct InputFlags {
    bool wireframeHeld = false;
    bool shiftHeld = false;
    bool altHeld = false;
    bool ctrlHeld = false;
    int toggleS = 0; // 0 squares, 1 cubes
    int toggleM = 0; // 0 the fixed material, 1 preset row i for object i
};

// Both records start, as default-constructed, with the values the program starts with.
struct LightingTuning {
    int renderingType = 1; // 1 to 11
    float ambientIntensity = 0.1f;
    float diffuseIntensity = 1.0f;
    float specularIntensity = 0.5f;
    float specularShinyness = 32.0f;
    // The base-2 exponent of specularShinyness, derived from it whenever a record is made: 5 for 32.
    int specularShiny_log = static_cast<int>(std::roundf(std::log2f(specularShinyness)));
};

constexpr int renderingTypeCount = 11;

// A row of the controls' table, as the page's Keys pane shows it (app/browser_page.cpp hands it the rows):
// what is pressed or turned, what it does, and the key whose press the key callback answers (0 where the
// frame reads the keys, input/camera.cpp, or the wheel's callback answers, input/scroll_tuning.cpp).
struct Control {
    const char* input;
    const char* effect;
    int key;
};

extern const Control controls[15];

// GLFW key callback. Repeats change nothing; scancode and mods are unused, since the modifier flags
// follow the modifier keys' own events.
void handleKey(GLFWwindow* window, int key, int scancode, int action, int mods);
