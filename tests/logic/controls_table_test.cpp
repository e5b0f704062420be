// The controls' table the page shows against what the callbacks do: every key the key callback answers has
// its row, every row's key is answered, and each wheel row names the values its modifiers step.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "input/program_state.hpp"
#include "input/scroll_tuning.hpp"
#include "tests/logic/global_state.hpp"
#include "tests/support/stdout_capture.hpp"

namespace {

using ControlsTable = GlobalStateTest;

// What a key or a notch can change, the wheel's modifier flags apart (they are named in the wheel's rows).
std::string tunedState() {
    const LightingTuning& t = lightingTuning;
    return std::to_string(inputFlags.wireframeHeld) + " " + std::to_string(inputFlags.toggleS) + " " +
           std::to_string(inputFlags.toggleM) + " " + std::to_string(t.renderingType) + " " +
           std::to_string(t.ambientIntensity) + " " + std::to_string(t.diffuseIntensity) + " " +
           std::to_string(t.specularIntensity) + " " + std::to_string(t.specularShiny_log) + " " +
           std::to_string(camera.zoom);
}

bool tableNamesKey(int key) {
    for (const Control& row : controls) {
        if (row.key == key) {
            return true;
        }
    }
    return false;
}

// Escape's press asks the window to close, so it needs a real one (the end-to-end tests press it); with a
// null window the others show whether the callback answers them.
TEST_F(ControlsTable, EveryKeyTheCallbackAnswersHasItsRowAndNoOther) {
    EXPECT_TRUE(tableNamesKey(GLFW_KEY_ESCAPE));
    for (int key = GLFW_KEY_SPACE; key <= GLFW_KEY_LAST; ++key) {
        if (key == GLFW_KEY_ESCAPE) {
            continue;
        }
        const std::string before = tunedState();
        handleKey(nullptr, key, 0, GLFW_PRESS, 0);
        const bool answered = tunedState() != before;
        handleKey(nullptr, key, 0, GLFW_RELEASE, 0);
        EXPECT_EQ(answered, tableNamesKey(key)) << "key " << key;
        programState = ProgramState{};
    }
}

// "Shift + Alt + wheel": the modifiers held, then one notch up from the start values; the values that moved
// are the ones the row's effect names.
TEST_F(ControlsTable, EachWheelRowNamesTheValuesItsModifiersStep) {
    int wheelRows = 0;
    for (const Control& row : controls) {
        const std::string input = row.input;
        if (input.find("wheel") == std::string::npos) {
            continue;
        }
        ++wheelRows;
        SCOPED_TRACE(input);
        programState = ProgramState{};
        // Starts where every value can move up: the exponent below its top, the intensities below 1.
        lightingTuning.diffuseIntensity = 0.5f;
        inputFlags.shiftHeld = input.find("Shift") != std::string::npos;
        inputFlags.altHeld = input.find("Alt") != std::string::npos;
        inputFlags.ctrlHeld = input.find("Ctrl") != std::string::npos;
        const LightingTuning before = lightingTuning;
        const float zoomBefore = camera.zoom;
        {
            StdoutCapture echo;
            handleScroll(nullptr, 0.0, 1.0);
        }
        std::set<std::string> moved;
        if (lightingTuning.ambientIntensity != before.ambientIntensity) {
            moved.insert("ambient");
        }
        if (lightingTuning.diffuseIntensity != before.diffuseIntensity) {
            moved.insert("diffuse");
        }
        if (lightingTuning.specularIntensity != before.specularIntensity) {
            moved.insert("specular intensity");
        }
        if (lightingTuning.specularShiny_log != before.specularShiny_log) {
            moved.insert("specular exponent");
        }
        if (camera.zoom != zoomBefore) {
            moved.insert("zoom");
        }
        std::set<std::string> named;
        const std::string effect = row.effect;
        for (const char* word : {"ambient", "diffuse", "specular intensity", "specular exponent", "zoom"}) {
            if (effect.find(word) != std::string::npos) {
                named.insert(word);
            }
        }
        EXPECT_EQ(moved, named) << effect;
    }
    EXPECT_GT(wheelRows, 0);
}

} // namespace
