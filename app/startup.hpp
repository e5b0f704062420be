// The steps of start-up: the program's window, the GL state fixed for the whole run, and what start-up
// builds for the frames, written once for the program, its tests and its tools alike.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "app/frame_loop.hpp"
#include "gl/shader_program.hpp"
#include "scene/material_textures.hpp"
#include "scene/meshes.hpp"

struct GLFWwindow;

constexpr int windowWidth = 800;
constexpr int windowHeight = 600;
constexpr const char* windowTitle = "Brightvale_Lighting_Maps";

// The one clear colour of the run.
constexpr std::array<float, 4> clearColour = {0.2f, 0.3f, 0.3f, 1.0f};

enum class WindowVisibility { shown, hidden };

// Asks for the program's context, a 3.3 core profile: the one home of the hints, for the program's window
// and the shader check's alike.
void hintProgramContext();

// Starts the windowing library, asks for a 3.3 core context, opens the 800 x 600 window, makes its context
// current and loads the GL entry points (loadGlEntryPoints). On failure it returns null with the library
// shut down again, having printed "Failed to initialize GLAD" if the loader was what failed. A hidden
// window (for tests and tools) is the only difference from the program's own, which keeps every other hint
// at the library's default.
GLFWwindow* openProgramWindow(WindowVisibility visibility);

// Depth test (GL_LESS) and back-face culling (counter-clockwise fronts): GL's defaults, switched on once.
void enableDepthAndCulling();

// The driver's version string for the context, on a line of its own.
void printGlVersion();

void setClearColour();

// A rebuild's records, and whether its program replaced the one drawn.
struct ShaderRebuild {
    bool replaced = false;
    std::vector<BuildRecord> records;
};

// What start-up builds for the frames, in this order, in the current context: the shader program, the
// meshes, the material textures (built from the working directory, or given by the run, which builds them
// under the shader check). Failures are reported on standard output and the build goes on. The record deletes
// all of it (the program, the meshes, the textures), so it ends while its context is still current.
class ProgramResources {
  public:
    ProgramResources();
    // Takes the built program, meshes and textures, and points the program's samplers at their units.
    ProgramResources(GLuint program, const Meshes& meshes, const MaterialTextures& textures);
    ~ProgramResources();
    ProgramResources(const ProgramResources&) = delete;
    ProgramResources& operator=(const ProgramResources&) = delete;

    FrameResources frameResources(GLFWwindow* window) const;

    // Builds the shader pair of the working directory again, as start-up does, with the same reports, and
    // returns their records. If the new program links it replaces the old one (which is deleted); otherwise
    // the old one stays in use. The browser's page applies a learner's edited shaders through this.
    ShaderRebuild rebuildShaderProgram();

    std::optional<ShaderProgram> program;
    const Meshes meshes;
    const MaterialTextures materialTextures;
};

// For frames drawn outside the program's run (tools and tests): the program's window, with the fixed state
// of a run set (enableDepthAndCulling and setClearColour). Null as openProgramWindow.
GLFWwindow* openWindowForFrames(WindowVisibility visibility);
