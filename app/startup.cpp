// The steps of start-up: the program's window, the GL state fixed for the whole run, and what start-up
// builds for the frames, written once for the program, its tests and its tools alike.
#include "app/startup.hpp"

#include <GLFW/glfw3.h>
#include <glad/gl.h>

#include <cstdio>
#include <iostream>

#include "app/shader_files.hpp"
#include "app/standard_descriptors.hpp"
#include "gl/platform.hpp"

namespace {

// Standard output stays silent when the window cannot be made; standard error says why, in one line.
void sayWhyTheWindowFailed() {
    const std::string reason = windowingFailureReason();
    if (!reason.empty()) {
        sayWhyTheProgramCannotStart(reason);
    }
}

} // namespace

GLFWwindow* openProgramWindow(WindowVisibility visibility) {
    chooseWindowingPlatform();
    // glfwInit also starts the clock that the first frame's timing measures from.
    if (glfwInit() == GLFW_FALSE) {
        sayWhyTheWindowFailed();
        return nullptr;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    if (visibility == WindowVisibility::hidden) {
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    }
    GLFWwindow* window = glfwCreateWindow(windowWidth, windowHeight, windowTitle, nullptr, nullptr);
    if (window == nullptr) {
        sayWhyTheWindowFailed(); // before glfwTerminate, which forgets the reason
        glfwTerminate();
        return nullptr;
    }
    glfwMakeContextCurrent(window);
    if (loadGlEntryPoints() == 0) {
        std::cout << "Failed to initialize GLAD" << std::endl;
        glfwTerminate();
        return nullptr;
    }
    return window;
}

void enableDepthAndCulling() {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

void printGlVersion() {
    // A driver in trouble may hand back null, which %s must never see.
    const GLubyte* version = glGetString(GL_VERSION);
    std::printf("%s\n", version != nullptr ? reinterpret_cast<const char*>(version) : "");
    std::fflush(stdout);
}

void setClearColour() {
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
}

ProgramResources::ProgramResources(ShaderCheckTrial* trial)
    : program(vertexShaderFile, fragmentShaderFile, trial), meshes(createMeshes()),
      materialTextures(loadMaterialTextures(program)) {}

ProgramResources::~ProgramResources() {
    deleteMaterialTextures(materialTextures);
    deleteMeshes(meshes);
    glDeleteProgram(program.programId);
}

bool ProgramResources::rebuildShaderProgram() {
    const ShaderProgram rebuilt(vertexShaderFile, fragmentShaderFile);
    if (!rebuilt.linked()) {
        glDeleteProgram(rebuilt.programId);
        program.activate();
        return false;
    }
    assignSamplerUnits(rebuilt);
    glDeleteProgram(program.programId);
    program.programId = rebuilt.programId;
    return true;
}

FrameResources ProgramResources::frameResources(GLFWwindow* window) const {
    return {window, program, meshes, materialTextures, materialPresets};
}

GLFWwindow* openWindowForFrames(WindowVisibility visibility) {
    GLFWwindow* window = openProgramWindow(visibility);
    if (window != nullptr) {
        enableDepthAndCulling();
        setClearColour();
    }
    return window;
}
