// The scroll callback: zoom without modifiers, lighting tuning with Shift, Alt or Control held.
#include "input/scroll_tuning.hpp"

#include <iostream>

#include "input/program_state.hpp"

namespace {

// The step is taken in double, then narrowed once and clamped. 0.1f widened, so a step is
// 0.100000001490116 per unit of offset.
void stepIntensity(float& intensity, double yoffset) {
    const double step = yoffset * static_cast<double>(intensityStep);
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

    if (flags.shiftHeld && flags.ctrlHeld) {
        stepSpecularExponent(yoffset);
    }
    if (flags.shiftHeld && !flags.ctrlHeld) {
        stepAmbientIntensity(yoffset);
    }
    if (flags.altHeld) {
        stepDiffuseIntensity(yoffset);
    }
    if (flags.ctrlHeld) {
        stepSpecularIntensity(yoffset);
    }
}

void stepSpecularExponent(double yoffset) {
    LightingTuning& tuning = lightingTuning;
    // Truncation toward zero: +0.5 keeps the exponent, -0.5 lowers it. Clamping before the conversion
    // gives the same result and keeps any offset within int's range.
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

void stepAmbientIntensity(double yoffset) {
    stepIntensity(lightingTuning.ambientIntensity, yoffset);
    std::cout << "Shift held, ambientIntensity " << lightingTuning.ambientIntensity << std::endl;
}

void stepDiffuseIntensity(double yoffset) {
    stepIntensity(lightingTuning.diffuseIntensity, yoffset);
    std::cout << "Alt held, diffuseIntensity " << lightingTuning.diffuseIntensity << std::endl;
}

void stepSpecularIntensity(double yoffset) {
    stepIntensity(lightingTuning.specularIntensity, yoffset);
    std::cout << "Ctrl held, specularIntensity " << lightingTuning.specularIntensity << std::endl;
}
