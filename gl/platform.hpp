// What differs in GL between the desktop and the browser: the operations that the shared code calls on
// purpose where the two differ. The build compiles exactly one implementation, gl/platform_desktop.cpp or
// gl/platform_web.cpp; both define the operations in the order below, so that they read side by side.
// What drives the run (input, the page, the frames) differs too, one floor up: app/run_driver.hpp.
#pragma once

#include <glad/gl.h>

#include <string>

struct GLFWwindow;

// Chooses the windowing library's platform before it starts: X11 where DISPLAY is set and WAYLAND_DISPLAY
// is not, so that a library that probes Wayland first says nothing about a Wayland it will not use.
void chooseWindowingPlatform();

// Why the windowing library failed to start or to make the window, as one line for the user (the GL version
// the driver offers when it has none of 3.3 core). Asked right after the failure, before glfwTerminate,
// which forgets it.
std::string windowingFailureReason();

// Keeps the window within the largest monitor (and never below 800 x 600): another program resizing it to
// 16384 x 16384 would make the driver allocate gigabytes of framebuffer, or crash it. A window manager is
// given the limits; where none runs, resizes by other programs are refused.
void boundWindowSize(GLFWwindow* window, int leastWidth, int leastHeight);

// Loads the GL entry points of the current context through the windowing library. Non-zero on success.
int loadGlEntryPoints();

// The shader text of the stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER) as this platform's compiler takes
// it; the shader files are written for the desktop.
std::string shaderTextForPlatform(GLenum stage, const std::string& text);

// What a draw of a mesh reads from its index buffer: the triangles, and after them the outline that a
// platform without a line fill mode draws in their place (none on the desktop).
struct MeshIndices {
    GLsizei triangleCount;
    GLsizei outlineCount;
};

// Fills the bound element array buffer with a mesh's triangle indices (count of them), and with whatever
// else drawMesh reads from it on this platform.
MeshIndices fillMeshIndices(const GLuint* triangles, GLsizei count);

// A decoded image: rows tightly packed, 1 to 4 channels of 8 bits (grey, grey and alpha, RGB, RGBA).
struct DecodedImage {
    const unsigned char* pixels;
    int width;
    int height;
    int channels;
};

// Uploads the image as level 0 of the texture bound to GL_TEXTURE_2D of the active unit, so that it samples
// as its channels mean: grey as (grey, grey, grey, 1), grey and alpha as (grey, grey, grey, alpha).
void uploadTexture(const DecodedImage& image);

// The fill mode of the draws that follow: their triangles' edges (lines) or their faces.
void setFillMode(bool lines);

// Draws the mesh whose vertex array is bound, in the fill mode set last.
void drawMesh(const MeshIndices& indices);
