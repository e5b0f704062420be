// The browser platform: WebGL 2 through GLAD's GL ES 3.0 loader, and frames run as the page's animation
// frames.
//
// What WebGL 2 lacks, or takes differently, is made up here over GLAD's function pointers, so that the
// shared code makes the same calls on both platforms:
//   glShaderSource      the desktop's GLSL 3.30 text is rewritten to GLSL ES 3.00 (render/glsl_es_rewrite)
//   glPolygonMode       absent: GL_LINE makes the triangle draws of the two meshes draw their edges with
//                       GL_LINES, from line index buffers built at start-up from the meshes' triangle tables
//   glTexImage2D        unsized GL_RED and GL_RG are not ES formats (render/es_texture_formats); grey and
//                       alpha images go up as RGBA, since
//   glTexParameteriv    has no GL_TEXTURE_SWIZZLE_RGBA, which is therefore left out
// The wheel arrives in browser pixels and becomes desktop notches (app/browser_wheel.hpp), and the mouse
// looks around only while the page holds the pointer lock.
#include "app/platform.hpp"

#include <GLFW/glfw3.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <glad/gl.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/browser_wheel.hpp"
#include "app/frame_loop.hpp"
#include "app/lifecycle.hpp"
#include "input/camera.hpp"
#include "input/interaction_state.hpp"
#include "input/scroll_tuning.hpp"
#include "render/es_texture_formats.hpp"
#include "render/glsl_es_rewrite.hpp"
#include "render/line_indices.hpp"
#include "render/scene_drawing.hpp"
#include "render/shader_program.hpp"
#include "scene/meshes.hpp"

extern "C" {
PFNGLPOLYGONMODEPROC glad_glPolygonMode = nullptr;
}

// The page's side (app/web/shell.html): the test-only frozen clock from the address's "clock" parameter
// (NaN when there is none), the units of the wheel event being handled, the count of frames drawn, and the
// end of the run.
EM_JS(double, frozenClockFromPage, (), {
    const value = new URLSearchParams(location.search).get('clock');
    return value ? Number(value) : NaN;
});
EM_JS(int, lastWheelDeltaMode, (), { return Module['wheelDeltaMode'] || 0; });
EM_JS(void, reportFrameDrawn, (int frames), { Module['framesDrawn'] = frames; });
EM_JS(void, reportRunEnded, (), {
    Module['programEnded'] = true;
    if (Module['onProgramEnded']) {
        Module['onProgramEnded']();
    }
});

namespace {

// The loader's own entry points, which the replacements below call.
PFNGLSHADERSOURCEPROC esShaderSource = nullptr;
PFNGLTEXIMAGE2DPROC esTexImage2D = nullptr;
PFNGLTEXPARAMETERIVPROC esTexParameteriv = nullptr;
PFNGLBINDVERTEXARRAYPROC esBindVertexArray = nullptr;
PFNGLDRAWELEMENTSPROC esDrawElements = nullptr;
PFNGLDELETEVERTEXARRAYSPROC esDeleteVertexArrays = nullptr;

void GLAD_API_PTR shaderSourceAsEs(GLuint shader, GLsizei count, const GLchar* const* strings,
                                   const GLint* lengths) {
    std::string text;
    for (GLsizei i = 0; i < count; ++i) {
        const bool counted = lengths != nullptr && lengths[i] >= 0;
        text.append(strings[i], counted ? static_cast<std::size_t>(lengths[i]) : std::strlen(strings[i]));
    }
    const std::string esText = rewriteForGlslEs(text);
    const GLchar* esString = esText.c_str();
    esShaderSource(shader, 1, &esString, nullptr);
}

void GLAD_API_PTR texImage2DAsEs(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                 GLsizei height, GLint border, GLenum format, GLenum type,
                                 const void* pixels) {
    if (format == GL_RG && type == GL_UNSIGNED_BYTE && pixels != nullptr) {
        const std::vector<unsigned char> rgba =
            greyAlphaToRgba(static_cast<const unsigned char*>(pixels), width, height);
        esTexImage2D(target, level, GL_RGBA, width, height, border, GL_RGBA, type, rgba.data());
        return;
    }
    esTexImage2D(target, level, esInternalFormat(internalFormat), width, height, border, format, type,
                 pixels);
}

void GLAD_API_PTR texParameterivAsEs(GLenum target, GLenum name, const GLint* values) {
    // The grey-and-alpha upload above already put its channels where the swizzle would.
    if (name == GL_TEXTURE_SWIZZLE_RGBA) {
        return;
    }
    esTexParameteriv(target, name, values);
}

// The outline of one mesh: its vertex array, its triangle index buffer, and the line indices drawn in its
// place while the fill mode is GL_LINE.
struct MeshOutline {
    GLuint vertexArray;
    GLuint triangleBuffer;
    GLuint lineBuffer;
    GLsizei lineIndexCount;
};
std::vector<MeshOutline> outlines;
bool outlinesInsteadOfFill = false;
GLuint boundVertexArray = 0;

void GLAD_API_PTR polygonModeAsEs(GLenum /*face*/, GLenum mode) {
    outlinesInsteadOfFill = mode == GL_LINE;
}

void GLAD_API_PTR bindVertexArrayTracked(GLuint vertexArray) {
    boundVertexArray = vertexArray;
    esBindVertexArray(vertexArray);
}

void GLAD_API_PTR drawElementsOrOutline(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (outlinesInsteadOfFill && mode == GL_TRIANGLES) {
        for (const MeshOutline& outline : outlines) {
            if (outline.vertexArray == boundVertexArray && boundVertexArray != 0) {
                // The element buffer is vertex-array state: lent to the lines, then given back.
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, outline.lineBuffer);
                esDrawElements(GL_LINES, outline.lineIndexCount, GL_UNSIGNED_INT, nullptr);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, outline.triangleBuffer);
                return;
            }
        }
    }
    esDrawElements(mode, count, type, indices);
}

void GLAD_API_PTR deleteVertexArraysWithOutlines(GLsizei count, const GLuint* vertexArrays) {
    for (GLsizei i = 0; i < count; ++i) {
        for (auto outline = outlines.begin(); outline != outlines.end(); ++outline) {
            if (outline->vertexArray == vertexArrays[i]) {
                glDeleteBuffers(1, &outline->lineBuffer);
                outlines.erase(outline);
                break;
            }
        }
    }
    esDeleteVertexArrays(count, vertexArrays);
}

template <typename Table>
MeshOutline buildOutline(GLuint vertexArray, GLuint triangleBuffer, const Table& triangles) {
    const std::vector<unsigned> lines = lineIndicesFromTriangles(triangles.data(), triangles.size());
    MeshOutline outline{vertexArray, triangleBuffer, 0, static_cast<GLsizei>(lines.size())};
    glGenBuffers(1, &outline.lineBuffer);
    // Filled with no vertex array bound, so neither mesh's element binding changes.
    esBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, outline.lineBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(lines.size() * sizeof(unsigned)),
                 lines.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    esBindVertexArray(boundVertexArray);
    return outline;
}

void scrollInDesktopNotches(GLFWwindow* window, double xDelta, double yDelta) {
    // One call per notch with one notch's offset, as GLFW calls back on the desktop, so that the echo
    // lines are the desktop's.
    static WheelNotches wheel;
    const int notches = wheel.add(xDelta, yDelta, lastWheelDeltaMode(), inputFlags.shiftHeld);
    for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
        handleScroll(window, 0.0, notches > 0 ? 1.0 : -1.0);
    }
}

// Without the pointer lock the cursor moves over the page, not the view; the first locked move then starts
// the look afresh, as the desktop's first cursor event does.
void cursorWhileLocked(GLFWwindow* window, double x, double y) {
    EmscriptenPointerlockChangeEvent lock{};
    if (emscripten_get_pointerlock_status(&lock) != EMSCRIPTEN_RESULT_SUCCESS || lock.isActive == 0) {
        firstCursorEvent = true;
        return;
    }
    handleCursor(window, x, y);
}

// What the frames need, kept here: the browser calls the frame function after runApplication has returned.
struct KeptResources {
    GLFWwindow* window;
    ShaderProgram program;
    Meshes meshes;
    MaterialTextures materialTextures;
    const MaterialPresets* materialPresets;
};
KeptResources* kept = nullptr;
// The page's frozen moment, or NaN for the running clock; read once, before the first frame.
double pageClock = 0.0;
int framesDrawn = 0;

void browserFrame() {
    const FrameResources resources{kept->window, kept->program, kept->meshes, kept->materialTextures,
                                   *kept->materialPresets};
    if (glfwWindowShouldClose(kept->window) != 0) {
        emscripten_cancel_main_loop();
        endRun(kept->meshes);
        delete kept;
        kept = nullptr;
        reportRunEnded();
        return;
    }
    if (std::isnan(pageClock)) {
        runFrame(resources);
    } else {
        runFrame(resources, frozenSceneClock);
    }
    reportFrameDrawn(++framesDrawn);
}

} // namespace

int loadGlEntryPoints() {
    const int version = gladLoadGLES2(glfwGetProcAddress);
    if (version == 0) {
        return 0;
    }
    esShaderSource = glad_glShaderSource;
    esTexImage2D = glad_glTexImage2D;
    esTexParameteriv = glad_glTexParameteriv;
    esBindVertexArray = glad_glBindVertexArray;
    esDrawElements = glad_glDrawElements;
    esDeleteVertexArrays = glad_glDeleteVertexArrays;
    glad_glShaderSource = shaderSourceAsEs;
    glad_glTexImage2D = texImage2DAsEs;
    glad_glTexParameteriv = texParameterivAsEs;
    glad_glPolygonMode = polygonModeAsEs;
    glad_glBindVertexArray = bindVertexArrayTracked;
    glad_glDrawElements = drawElementsOrOutline;
    glad_glDeleteVertexArrays = deleteVertexArraysWithOutlines;
    return version;
}

void runFrames(const FrameResources& resources) {
    kept = new KeptResources{resources.window, resources.program, resources.meshes,
                             resources.materialTextures, &resources.materialPresets};
    outlines.push_back(buildOutline(kept->meshes.squareMesh.vertexArray, kept->meshes.squareMesh.indexBuffer,
                                    squareIndices));
    outlines.push_back(
        buildOutline(kept->meshes.cubeMesh.vertexArray, kept->meshes.cubeMesh.indexBuffer, cubeIndices));
    pageClock = frozenClockFromPage();
    freezeSceneClockAt(pageClock);
    glfwSetScrollCallback(kept->window, scrollInDesktopNotches);
    glfwSetCursorPosCallback(kept->window, cursorWhileLocked);
    // No frame rate: the browser's animation frames. Simulating the infinite loop returns to the page here.
    emscripten_set_main_loop(browserFrame, 0, 1);
}
