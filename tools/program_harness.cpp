// The program's window and start-up resources, built outside its frame loop.
#include "tools/program_harness.hpp"

#include <GLFW/glfw3.h>
#include <glad/gl.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "render/material_presets.hpp"

ProgramHarness::ProgramHarness(const std::string& runDir, bool visible) {
    // The program reads its data files relative to the working directory.
    if (chdir(runDir.c_str()) != 0) {
        error_ = "cannot enter the run directory " + runDir + ": " + std::strerror(errno);
        return;
    }
    if (glfwInit() == GLFW_FALSE) {
        error_ = "the windowing library failed to start";
        return;
    }
    glfwStarted_ = true;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, visible ? GLFW_TRUE : GLFW_FALSE);
    window_ = glfwCreateWindow(frameWidth, frameHeight, "Brightvale_Lighting_Maps", nullptr, nullptr);
    if (window_ == nullptr) {
        error_ = "no 800 x 600 window with an OpenGL 3.3 core context (is there a display?)";
        return;
    }
    glfwMakeContextCurrent(window_);
    if (gladLoadGL(glfwGetProcAddress) == 0) {
        error_ = "the GL entry points failed to load";
        return;
    }
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);

    program_ = std::make_unique<ShaderProgram>("Brightvale_Lighting_Maps_shader.vs",
                                               "Brightvale_Lighting_Maps_shader.fs");
    // The program runs on after a failed link; a tool would only render blank frames, so it stops.
    GLint linked = GL_FALSE;
    glGetProgramiv(program_->programId, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        error_ = "the shader pair in " + runDir + " did not link";
        return;
    }
    meshes_ = createMeshes();
    textures_ = loadMaterialTextures(*program_);
    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
}

ProgramHarness::~ProgramHarness() {
    if (program_ && ready()) {
        deleteMeshes(meshes_);
    }
    if (glfwStarted_) {
        glfwTerminate();
    }
}

FrameResources ProgramHarness::resources() const {
    return {window_, *program_, meshes_, textures_, materialPresets};
}
