// The ten material presets that objects take one by one while the material switch is on.
#pragma once

#include <array>

#include "gl/linear_algebra.hpp"

struct MaterialPreset {
    Vec3 ambient;
    Vec3 diffuse;
    Vec3 specular;
    // The exponent three times over: the shader declares it as a vec3.
    Vec3 shinyNess;
};

constexpr int materialPresetCount = 10;
using MaterialPresets = std::array<MaterialPreset, materialPresetCount>;

extern const MaterialPresets materialPresets;
