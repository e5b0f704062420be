// The two material texture sets: eight images behind the ten sampler units.
#pragma once

#include <glad/gl.h>

#include <array>
#include <string>
#include <vector>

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

// The eight images as textures, in load order, and the failure line of each load that failed, in that order.
struct MaterialImages {
    MaterialTextures textures{};
    std::vector<std::string> failureLines;
};

// Switches the vertical flip on and loads the eight images within one budget of their own; their lines are
// returned, not printed (the run prints them after what its shader build prints meanwhile).
MaterialImages loadMaterialImages();
// loadMaterialImages, each failure line printed, then the samplers pointed at units 0 to 9. Returns with
// the program in use.
MaterialTextures loadMaterialTextures(const ShaderProgram& program);
// Prints the failure lines, each flushed.
void printImageFailures(const MaterialImages& images);
void deleteMaterialTextures(const MaterialTextures& textures);
// Points the program's ten samplers at units 0 to 9; leaves the program in use.
void assignSamplerUnits(const ShaderProgram& program);
// Binds all ten units; leaves GL_TEXTURE9 active.
void bindMaterialTextures(const MaterialTextures& materialTextures);
