// The browser platform: WebGL 2 through GLAD's GL ES 3.0 loader, and the frames as the page's animation
// frames. Each operation does the desktop's job (app/platform_desktop.cpp, in the same order) with what
// WebGL 2 has: GLSL ES 3.00, no polygon mode and no texture swizzle. The wheel arrives in browser units
// and becomes desktop notches (app/browser_wheel.hpp), and the mouse looks around only while the page
// holds the pointer lock.
#include "app/platform.hpp"

#include <GLFW/glfw3.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <vector>

#include "app/browser_glsl_es_rewrite.hpp"
#include "app/browser_line_indices.hpp"
#include "app/browser_page.hpp"
#include "app/browser_texels.hpp"
#include "app/browser_wheel.hpp"
#include "input/camera.hpp"
#include "input/interaction_state.hpp"
#include "input/program_state.hpp"
#include "input/scroll_tuning.hpp"

// The page's side (app/web/shell.html): the deltas and units of the wheel event being handled, the count of
// frames drawn, and the end of the run.
EM_JS(double, lastWheelDeltaX, (), { return Module['wheelDeltaX'] || 0; });
EM_JS(double, lastWheelDeltaY, (), { return Module['wheelDeltaY'] || 0; });
EM_JS(int, lastWheelDeltaMode, (), { return Module['wheelDeltaMode'] || 0; });
EM_JS(void, reportFrameDrawn, (int frames), { Module['framesDrawn'] = frames; });
EM_JS(void, reportRunEnded, (), {
    Module['programEnded'] = true;
    if (Module['onProgramEnded']) {
        Module['onProgramEnded']();
    }
});

namespace {

void scrollInDesktopNotches(GLFWwindow* window, double /*xOffset*/, double /*yOffset*/) {
    // One call per notch with one notch's offset, as GLFW calls back on the desktop, so that the echo
    // lines are the desktop's. The event's own deltas are taken from the page: emscripten's GLFW passes
    // them on as they are in 3.1.6 (Debian 12), and its own count of steps, rounded away from zero, in
    // 3.1.69 (Debian 13).
    static WheelNotches wheel;
    const int notches =
        wheel.add(lastWheelDeltaX(), lastWheelDeltaY(), lastWheelDeltaMode(), inputFlags.shiftHeld);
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

bool outlinesInsteadOfFaces = false;

// The run that the animation frames carry on.
GLFWwindow* runWindow = nullptr;
void (*frameOfRun)() = nullptr;
void (*endOfRun)() = nullptr;
int framesDrawn = 0;

void animationFrame() {
    if (glfwWindowShouldClose(runWindow) != 0) {
        emscripten_cancel_main_loop();
        keepResourcesForPage(nullptr);
        endOfRun();
        reportRunEnded();
        return;
    }
    frameOfRun();
    reportFrameDrawn(++framesDrawn);
    reportStateToPage();
}

} // namespace

int loadGlEntryPoints() {
    return gladLoadGLES2(glfwGetProcAddress);
}

std::string shaderTextForPlatform(const std::string& text) {
    return rewriteForGlslEs(text);
}

MeshIndices fillMeshIndices(const GLuint* triangles, GLsizei count) {
    // The outline that drawMesh draws in place of the faces follows the triangles in the same buffer.
    std::vector<GLuint> indices(triangles, triangles + count);
    const std::vector<unsigned> outline =
        lineIndicesFromTriangles(triangles, static_cast<std::size_t>(count));
    indices.insert(indices.end(), outline.begin(), outline.end());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLuint) * indices.size()),
                 indices.data(), GL_STATIC_DRAW);
    return {count, static_cast<GLsizei>(outline.size())};
}

void uploadTexture(const DecodedImage& image) {
    // Grey goes up as the texels that the desktop's swizzle samples.
    const bool grey = image.channels == 1 || image.channels == 2;
    const std::vector<unsigned char> colour =
        grey ? greyAsColour(image.pixels, image.width, image.height, image.channels)
             : std::vector<unsigned char>{};
    const unsigned char* pixels = grey ? colour.data() : image.pixels;
    const GLenum format = image.channels == 2 || image.channels == 4 ? GL_RGBA : GL_RGB;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), image.width, image.height, 0, format,
                 GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void installInput(GLFWwindow* window) {
    // The browser asks for the pointer lock here; it is granted only once the page is clicked.
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    glfwSetKeyCallback(window, handleKey);
    glfwSetCursorPosCallback(window, cursorWhileLocked);
    glfwSetScrollCallback(window, scrollInDesktopNotches);
}

void installPageControls(ProgramResources& resources) {
    keepResourcesForPage(&resources);
}

void setFillMode(bool lines) {
    outlinesInsteadOfFaces = lines;
}

void drawMesh(const MeshIndices& indices) {
    if (outlinesInsteadOfFaces) {
        const auto outlineStart = reinterpret_cast<const void*>(sizeof(GLuint) * indices.triangleCount);
        glDrawElements(GL_LINES, indices.outlineCount, GL_UNSIGNED_INT, outlineStart);
        return;
    }
    glDrawElements(GL_TRIANGLES, indices.triangleCount, GL_UNSIGNED_INT, nullptr);
}

void runFrames(GLFWwindow* window, void (*frame)(), void (*onClosed)()) {
    runWindow = window;
    frameOfRun = frame;
    endOfRun = onClosed;
    // No frame rate: the browser's animation frames. Simulating the infinite loop returns to the page here.
    emscripten_set_main_loop(animationFrame, 0, 1);
}
