// The scroll callback: zoom without modifiers, lighting tuning with Shift, Alt or Control held.
#include "input/scroll_tuning.hpp"

#include <iostream>

#include "input/program_state.hpp"

namespace {

constexpr float minZoom = 1.0f;
constexpr float maxZoom = 120.0f;
constexpr float minIntensity = 0.1f;
constexpr float maxIntensity = 1.0f;
constexpr int minShinyLog = 1;
constexpr int maxShinyLog = 8;

// The step is taken in double, then narrowed once and clamped.
void stepIntensity(float& intensity, double step) {
    intensity = static_cast<float>(static_cast<double>(intensity) + step);
    if (intensity < minIntensity) {
        intensity = minIntensity;
    }
    if (intensity > maxIntensity) {
        intensity = maxIntensity;
    }
}

} // namespace

void handleScroll(GLFWwindow* /*window*/, double /*xoffset*/, double yoffset) {
    const InputFlags& flags = inputFlags;
    if (!flags.shiftHeld && !flags.altHeld && !flags.ctrlHeld) {
        camera.zoom -= static_cast<float>(yoffset);
        if (camera.zoom < minZoom) {
            camera.zoom = minZoom;
        } else if (camera.zoom > maxZoom) {
            camera.zoom = maxZoom;
        }
        return;
    }

    LightingTuning& tuning = lightingTuning;
    // 0.1f widened, so a step is 0.100000001490116 per unit of offset.
    const double step = yoffset * static_cast<double>(0.1f);
    if (flags.shiftHeld && flags.ctrlHeld) {
        // Truncation toward zero: +0.5 keeps the exponent, -0.5 lowers it. Clamping before the
        // conversion gives the same result and keeps any offset within int's range.
        double sum = tuning.specularShiny_log + yoffset;
        if (!(sum >= minShinyLog)) {
            sum = minShinyLog;
        }
        if (sum > maxShinyLog) {
            sum = maxShinyLog;
        }
        const int exponent = static_cast<int>(sum);
        tuning.specularShiny_log = exponent;
        tuning.specularShinyness = static_cast<float>(1 << exponent);
        std::cout << "Shift and Ctrl held, specularShiny_log " << exponent << ", specularShinyness "
                  << tuning.specularShinyness << std::endl;
    }
    if (flags.shiftHeld && !flags.ctrlHeld) {
        stepIntensity(tuning.ambientIntensity, step);
        std::cout << "Shift held, ambientIntensity " << tuning.ambientIntensity << std::endl;
    }
    if (flags.altHeld) {
        stepIntensity(tuning.diffuseIntensity, step);
        std::cout << "Alt held, diffuseIntensity " << tuning.diffuseIntensity << std::endl;
    }
    if (flags.ctrlHeld) {
        stepIntensity(tuning.specularIntensity, step);
        std::cout << "Ctrl held, specularIntensity " << tuning.specularIntensity << std::endl;
    }
}
