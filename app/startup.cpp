// The steps of start-up: the program's window, the GL state fixed for the whole run, and what start-up
// builds for the frames, written once for the program, its tests and its tools alike.
#include "app/startup.hpp"

#include <GLFW/glfw3.h>
#include <glad/gl.h>

#include <cstdio>
#include <iostream>
#include <utility>

#include "app/shader_check_build.hpp"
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

void hintProgramContext() {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
}

GLFWwindow* openProgramWindow(WindowVisibility visibility) {
    chooseWindowingPlatform();
    // glfwInit also starts the clock that the first frame's timing measures from.
    if (glfwInit() == GLFW_FALSE) {
        sayWhyTheWindowFailed();
        return nullptr;
    }
    hintProgramContext();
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

ProgramResources::ProgramResources()
    : program(std::in_place, vertexShaderFile, fragmentShaderFile), meshes(createMeshes()),
      materialTextures(loadMaterialTextures(*program)) {}

ProgramResources::ProgramResources(GLuint builtProgram, const Meshes& builtMeshes,
                                   const MaterialTextures& textures)
    : program(builtProgram), meshes(builtMeshes), materialTextures(textures) {
    assignSamplerUnits(*program);
}

ProgramResources::~ProgramResources() {
    deleteMaterialTextures(materialTextures);
    deleteMeshes(meshes);
    glDeleteProgram(program->programId);
}

ShaderRebuild ProgramResources::rebuildShaderProgram() {
    // Never started: the page's rebuild is not checked (app/shader_check_none.cpp says why).
    ShaderCheckTrial unchecked;
    ShaderBuild build = buildCheckedShaderPair(unchecked, vertexShaderFile, fragmentShaderFile);
    awaitDrawVerdict(unchecked, build);
    const ShaderProgram rebuilt(build.program);
    if (!rebuilt.linked()) {
        glDeleteProgram(rebuilt.programId);
        program->activate();
        return {false, std::move(build.records)};
    }
    assignSamplerUnits(rebuilt);
    glDeleteProgram(program->programId);
    program.emplace(rebuilt.programId);
    return {true, std::move(build.records)};
}

FrameResources ProgramResources::frameResources(GLFWwindow* window) const {
    return {window, *program, meshes, materialTextures, materialPresets};
}

GLFWwindow* openWindowForFrames(WindowVisibility visibility) {
    GLFWwindow* window = openProgramWindow(visibility);
    if (window != nullptr) {
        enableDepthAndCulling();
        setClearColour();
    }
    return window;
}
