// The browser's run: the frames as the page's animation frames, each reported to the page. The keys come
// from the picture alone, the wheel arrives in browser units and becomes desktop notches
// (app/browser_wheel.hpp), and the mouse looks around only while the page holds the pointer lock.
#include "app/run_driver.hpp"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include "app/browser_inspector.hpp"
#include "app/browser_page.hpp"
#include "app/browser_wheel.hpp"
#include "input/camera.hpp"
#include "input/interaction_state.hpp"
#include "input/program_state.hpp"
#include "input/scroll_tuning.hpp"

// The page's side (app/web/shell.html): the deltas and units of the wheel event being handled, whether the
// mouse event being handled moved, the count of frames drawn, and the end of the run.
EM_JS(double, lastWheelDeltaX, (), { return Module['wheelDeltaX'] || 0; });
EM_JS(double, lastWheelDeltaY, (), { return Module['wheelDeltaY'] || 0; });
EM_JS(int, lastWheelDeltaMode, (), { return Module['wheelDeltaMode'] || 0; });
EM_JS(int, lastMouseEventMoved, (),
      { return (Module['mouseMovementX'] || 0) != 0 || (Module['mouseMovementY'] || 0) != 0; });
EM_JS(void, reportFrameDrawn, (int frames), { Module['framesDrawn'] = frames; });
EM_JS(void, reportRunEnded, (), {
    Module['programEnded'] = true;
    if (Module['onProgramEnded']) {
        Module['onProgramEnded']();
    }
});

// emscripten's GLFW listens for keys on the whole window, where it would take the keys typed into the page's
// controls and editor and keep Tab from moving the focus; here it listens on the picture alone, which then
// has to have the focus (app/web/page_input.js keeps Tab from it). Its window listeners come back with each
// glfwInit; adding the same functions to the canvas again changes nothing. The keys held are released as
// the focus leaves the picture by GLFW's own blur listener, which the window keeps: it listens in the
// capture phase, so it hears the picture's blur too.
EM_JS(void, listenForKeysOnThePicture, (), {
    const canvas = Module['canvas'];
    const listeners = {keydown : GLFW.onKeydown, keypress : GLFW.onKeyPress, keyup : GLFW.onKeyup};
    Object.keys(listeners).forEach(function(type) {
        window.removeEventListener(type, listeners[type], true);
        canvas.addEventListener(type, listeners[type], true);
    });
});

// A frame over slowFrameSeconds is slow: after one, the next is drawn only once the GPU has finished it (a
// fence after each frame, asked without waiting), so that at most one frame waits on the GPU and what the
// page asks for meanwhile (a click on Reset: a build, a new frame) comes next, not behind a queue of slow
// frames. Fast frames are drawn at each animation frame, with no fence, as before.
EM_JS(void, fenceFrame, (), {
    if (GLctx.frameFence) {
        GLctx.deleteSync(GLctx.frameFence);
    }
    GLctx.frameFence = GLctx.fenceSync(GLctx.SYNC_GPU_COMMANDS_COMPLETE, 0);
});
EM_JS(int, lastFrameFinished, (), {
    const fence = GLctx.frameFence;
    return !fence || GLctx.isContextLost() ||
           GLctx.getSyncParameter(fence, GLctx.SYNC_STATUS) == GLctx.SIGNALED;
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
// the look afresh, as the desktop's first cursor event does. An event without motion is not that move.
void cursorWhileLocked(GLFWwindow* window, double x, double y) {
    EmscriptenPointerlockChangeEvent lock{};
    if (emscripten_get_pointerlock_status(&lock) != EMSCRIPTEN_RESULT_SUCCESS || lock.isActive == 0) {
        firstCursorEvent = true;
        return;
    }
    if (firstCursorEvent && lastMouseEventMoved() == 0) {
        return;
    }
    handleCursor(window, x, y);
}

// The run that the animation frames carry on.
GLFWwindow* runWindow = nullptr;
void (*frameOfRun)() = nullptr;
void (*endOfRun)() = nullptr;
int framesDrawn = 0;
constexpr double slowFrameSeconds = 0.2;
// Frames stay fenced until this many in a row were fast: a browser may take a few slow frames at once before
// it makes the page wait, and those short gaps must not end the fencing.
constexpr int fastFramesToUnfence = 8;
double lastFrameAt = 0.0;
bool fencing = false;
int fastFramesInARow = fastFramesToUnfence;

void animationFrame() {
    if (glfwWindowShouldClose(runWindow) != 0) {
        // The state as the run ends, with what the keys changed since the last frame: the page keeps it
        // for "Run again".
        reportStateToPage();
        emscripten_cancel_main_loop();
        keepResourcesForPage(nullptr);
        releaseInspectorOverlay();
        endOfRun();
        reportRunEnded();
        return;
    }
    if (fencing && lastFrameFinished() == 0) {
        return;
    }
    const double startedAt = glfwGetTime();
    const bool slow = framesDrawn > 0 && startedAt - lastFrameAt > slowFrameSeconds;
    fastFramesInARow = slow ? 0 : std::min(fastFramesInARow + 1, fastFramesToUnfence);
    fencing = fastFramesInARow < fastFramesToUnfence;
    lastFrameAt = startedAt;
    drawPageFrame(frameOfRun);
    drawFrameOverlay();
    reportFrameDrawn(++framesDrawn);
    reportStateToPage();
    if (fencing) {
        fenceFrame();
    }
}

} // namespace

void installInput(GLFWwindow* window) {
    // The cursor is captured by the page, on a click on the picture (app/web/page_input.js): a browser grants
    // the pointer lock only then.
    listenForKeysOnThePicture();
    glfwSetKeyCallback(window, handleKey);
    glfwSetCursorPosCallback(window, cursorWhileLocked);
    glfwSetScrollCallback(window, scrollInDesktopNotches);
}

void installPageControls(ProgramResources& resources, int (*runAgain)()) {
    keepResourcesForPage(&resources);
    keepRunAgainForPage(runAgain);
}

void runFrames(GLFWwindow* window, void (*frame)(), void (*onClosed)()) {
    runWindow = window;
    frameOfRun = frame;
    endOfRun = onClosed;
    // No frame rate: the browser's animation frames. Simulating the infinite loop returns to the page here.
    emscripten_set_main_loop(animationFrame, 0, 1);
}

void drawFrameOverlay() {
    inspectDrawnFrame();
}
