// One frame's scene: ten spinning objects under a circling point light, and the light's marker.
#pragma once

#include <array>

#include "gl/linear_algebra.hpp"
#include "input/program_state.hpp"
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

// The clock drawScene reads (programState's sceneClock), installed by whoever drives the frames before the
// first one: every run of the program installs glfwGetTime (and the page its own clock over it); tests,
// tools and the benchmark a clock that stands still (tools/frozen_clock.hpp).
void installSceneClock(SceneClock clock);

// The scene's period in seconds, 2π: the light circles once in it and every object turns once (one radian
// a second), so the scene at t + scenePeriodSeconds is the scene at t.
constexpr double scenePeriodSeconds = 6.283185307179586;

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
