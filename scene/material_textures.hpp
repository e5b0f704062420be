// The two material texture sets: eight images behind the ten sampler units.
#pragma once

#include <glad/gl.h>

#include <array>

class ShaderProgram;

constexpr int materialTextureCount = 8;
constexpr int materialUnitCount = 10;

// Texture names in load order.
using MaterialTextures = std::array<GLuint, materialTextureCount>;

extern const std::array<const char*, materialTextureCount> materialTexturePaths;

// Sampler uniform and load index (into MaterialTextures) for each texture unit, in unit order.
struct MaterialUnit {
    const char* samplerName;
    int load;
};
extern const std::array<MaterialUnit, materialUnitCount> materialUnits;

// Switches the vertical flip on, loads the eight images within one budget of their own, and points the
// samplers at units 0 to 9. Returns with the program in use.
MaterialTextures loadMaterialTextures(const ShaderProgram& program);
void deleteMaterialTextures(const MaterialTextures& textures);
// Points the program's ten samplers at units 0 to 9; leaves the program in use.
void assignSamplerUnits(const ShaderProgram& program);
// Binds all ten units; leaves GL_TEXTURE9 active.
void bindMaterialTextures(const MaterialTextures& materialTextures);
