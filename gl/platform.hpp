// What differs between the desktop and the browser: the operations that the shared code calls on purpose
// where the two differ. The build compiles exactly one implementation, gl/platform_desktop.cpp or
// gl/platform_web.cpp; both define the operations in the order below, so that they read side by side.
#pragma once

#include <glad/gl.h>

#include <string>

#include "scene/meshes.hpp"

struct GLFWwindow;
class ProgramResources;

// Loads the GL entry points of the current context through the windowing library. Non-zero on success.
int loadGlEntryPoints();

// The shader text as this platform's compiler takes it; the shader files are written for the desktop.
std::string shaderTextForPlatform(const std::string& text);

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

// Hides and captures the cursor, then installs the key, cursor and scroll callbacks, in that order.
void installInput(GLFWwindow* window);

// Lets the page around the program act on the run (the browser's panel and shader editor); the desktop has
// no page.
void installPageControls(ProgramResources& resources);

// The fill mode of the draws that follow: their triangles' edges (lines) or their faces.
void setFillMode(bool lines);

// Draws the mesh whose vertex array is bound, in the fill mode set last.
void drawMesh(const MeshIndices& indices);

// Calls frame until the window is asked to close, then onClosed once. The desktop returns after that; in the
// browser the frames are the page's animation frames, and this returns only to the page, never to the
// caller, whose stack stays in place for them.
void runFrames(GLFWwindow* window, void (*frame)(), void (*onClosed)());
