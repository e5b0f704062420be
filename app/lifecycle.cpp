// Start-up, the run and shut-down of the program.
#include "app/lifecycle.hpp"

#include <GLFW/glfw3.h>
#include <glad/gl.h>

#include <cstdio>
#include <iostream>

#include "app/frame_loop.hpp"
#include "input/camera.hpp"
#include "input/interaction_state.hpp"
#include "input/scroll_tuning.hpp"
#include "render/material_presets.hpp"
#include "render/shader_program.hpp"
#include "scene/material_textures.hpp"
#include "scene/meshes.hpp"

int runApplication() {
    // glfwInit also starts the clock that the first frame's timing measures from.
    if (glfwInit() == GLFW_FALSE) {
        return -1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(800, 600, "Brightvale_Lighting_Maps", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return -1;
    }
    glfwMakeContextCurrent(window);
    if (gladLoadGL(glfwGetProcAddress) == 0) {
        std::cout << "Failed to initialize GLAD" << std::endl;
        glfwTerminate();
        return -1;
    }

    // The GL defaults stay: counter-clockwise front faces, back faces culled, GL_LESS.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    std::printf("%s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::fflush(stdout);

    const ShaderProgram program("Brightvale_Lighting_Maps_shader.vs", "Brightvale_Lighting_Maps_shader.fs");
    const Meshes meshes = createMeshes();
    const MaterialTextures materialTextures = loadMaterialTextures(program);
    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);

    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    glfwSetKeyCallback(window, handleKey);
    glfwSetCursorPosCallback(window, handleCursor);
    glfwSetScrollCallback(window, handleScroll);

    runFrameLoop({window, program, meshes, materialTextures, materialPresets});

    deleteMeshes(meshes);
    glfwTerminate();
    return 0;
}
