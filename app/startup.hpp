// The program's window and the GL state fixed for the whole run: written once, for the program, its tests
// and its tools alike.
#pragma once

#include <array>

#include "render/shader_program.hpp"
#include "scene/material_textures.hpp"
#include "scene/meshes.hpp"

struct GLFWwindow;

constexpr int windowWidth = 800;
constexpr int windowHeight = 600;
constexpr const char* windowTitle = "Brightvale_Lighting_Maps";

// The one clear colour of the run, and the 8-bit value GL stores for it: round(c * 255), so 0.3 (76.5) is 77.
constexpr std::array<float, 4> clearColour = {0.2f, 0.3f, 0.3f, 1.0f};
constexpr std::array<int, 3> clearColourBytes = {
    static_cast<int>(clearColour[0] * 255.0f + 0.5f),
    static_cast<int>(clearColour[1] * 255.0f + 0.5f),
    static_cast<int>(clearColour[2] * 255.0f + 0.5f),
};

enum class WindowVisibility { shown, hidden };

// Starts the windowing library, asks for a 3.3 core context, opens the 800 x 600 window, makes its context
// current and loads the GL entry points. On failure it returns null with the library shut down again, having
// printed "Failed to initialize GLAD" if the loader was what failed. A hidden window (for tests and tools) is
// the only difference from the program's own, which keeps every other hint at the library's default.
GLFWwindow* openProgramWindow(WindowVisibility visibility);

// Depth test (GL_LESS) and back-face culling (counter-clockwise fronts): GL's defaults, switched on once.
void enableDepthAndCulling();

// The driver's version string for the context, on a line of its own.
void printGlVersion();

void setClearColour();

// What start-up builds for the frame loop. Everything lives for the whole run; only the meshes are deleted
// explicitly at shut-down, the rest ends with the context.
struct ProgramResources {
    ShaderProgram program;
    Meshes meshes;
    MaterialTextures materialTextures;
};

// Builds the shader pair (read relative to the working directory), then the meshes, then the material
// textures, and sets the clear colour. Failures are reported on standard output and the build goes on.
ProgramResources buildProgramResources();

// Hides and captures the cursor, then installs the key, cursor and scroll callbacks, in that order.
void captureInput(GLFWwindow* window);
