// One frame's scene: ten spinning objects under a circling point light, and the light's marker.
#pragma once

#include <array>

#include "render/linear_algebra.hpp"
#include "render/material_presets.hpp"

class ShaderProgram;
struct SquareMesh;
struct CubeMesh;

constexpr int sceneObjectCount = 10;
extern const std::array<Vec3, sceneObjectCount> objectPositions;
// Close to unit length but used as they stand.
extern const std::array<Vec3, sceneObjectCount> objectAxes;

struct FixedMaterial {
    Vec3 ambient;
    Vec3 diffuse;
    Vec3 specular;
};
// Its shininess is the tuned specularShinyness.
extern const FixedMaterial fixedMaterial;

extern const Vec3 lightAmbient;
extern const Vec3 lightDiffuse;
extern const Vec3 lightSpecular;
constexpr float lightHeight = 0.95955354f;
// The light circles once per 2 pi seconds of the scene's clock (lightPosition takes its sine and cosine).
constexpr double lightOrbitSeconds = 6.283185307179586;

// Seconds since glfwInit, read afresh for every use.
using SceneClock = double (*)();

// The clock drawScene reads, installed once by whoever drives the frames before the first one: the program
// installs glfwGetTime; tests, tools and the benchmark a clock that stands still (tools/frozen_clock.hpp).
void installSceneClock(SceneClock clock);

// N·m, where N rotates by +angle about the (unnormalised) axis.
Mat4 rotateAboutAxis(const Mat4& m, float angle, Vec3 axis);
// zoom is the horizontal field of view in degrees of the fixed 4:3 view.
Mat4 projectionMatrix(float zoom);
Vec3 lightPosition(SceneClock clock);
Mat4 lampMatrix(Vec3 light);
Mat4 objectModelMatrix(unsigned i, SceneClock clock);

// At the installed clock's time.
void drawScene(const ShaderProgram& program, const SquareMesh& squareMesh, const CubeMesh& cubeMesh,
               const MaterialPresets& presets);
