// The page's controls over the running program (the browser build only): what its panel shows and what its
// buttons do, through the same state the keys write and the same clock seam the tests use.
#include "app/browser_page.hpp"

#include <GLFW/glfw3.h>
#include <emscripten/emscripten.h>

#include "app/startup.hpp"
#include "input/interaction_state.hpp"
#include "input/program_state.hpp"
#include "render/scene_drawing.hpp"

EM_JS(void, showProgramState,
      (int renderingType, int toggleS, int toggleM, int wireframe, double ambient, double diffuse,
       double specular, int shinyLog, double shininess, double seconds, int paused),
      {
          if (Module['onProgramState']) {
              Module['onProgramState']({
                  renderingType,
                  toggleS,
                  toggleM,
                  wireframe : wireframe != 0,
                  ambient,
                  diffuse,
                  specular,
                  shinyLog,
                  shininess,
                  seconds,
                  paused : paused != 0
              });
          }
      });

namespace {

// The scene's time as the page sets it (programState's pageClock): running on from the windowing library's
// clock, or standing still.
double pageSceneClock() {
    return pageClock.paused ? pageClock.pausedAt : glfwGetTime() - pageClock.offset;
}

// Installed on the page's first use of the clock in a run; until then the scene runs on glfwGetTime, which
// this continues without a jump.
void takeClock() {
    if (!pageClock.installed) {
        pageClock.installed = true;
        installSceneClock(pageSceneClock);
    }
}

// The keys the panel's buttons stand for, handed to the key callback as the keyboard would.
bool isPanelKey(int key) {
    return key == GLFW_KEY_R || key == GLFW_KEY_S || key == GLFW_KEY_M || key == GLFW_KEY_P;
}

// The page's links to the run: set by each run's start, the resources cleared again at its end.
ProgramResources* runResources = nullptr;
int (*startRun)() = nullptr;

} // namespace

void keepResourcesForPage(ProgramResources* resources) {
    runResources = resources;
}

void keepRunAgainForPage(int (*runAgain)()) {
    startRun = runAgain;
}

void reportStateToPage() {
    const LightingTuning& tuning = lightingTuning;
    showProgramState(tuning.renderingType, inputFlags.toggleS, inputFlags.toggleM, inputFlags.wireframeHeld,
                     tuning.ambientIntensity, tuning.diffuseIntensity, tuning.specularIntensity,
                     tuning.specularShiny_log, tuning.specularShinyness, pageSceneClock(), pageClock.paused);
}

extern "C" {

// A rendering type chosen in the panel: the value R steps through, written where R writes it.
EMSCRIPTEN_KEEPALIVE void pageSelectRenderingType(int type) {
    if (type >= 1 && type <= renderingTypeCount) {
        lightingTuning.renderingType = type;
    }
}

// A panel button for R, S, M or P: a press (pressed 1) or a release (0) through the key callback.
EMSCRIPTEN_KEEPALIVE void pagePressKey(int key, int pressed) {
    if (isPanelKey(key)) {
        handleKey(glfwGetCurrentContext(), key, 0, pressed != 0 ? GLFW_PRESS : GLFW_RELEASE, 0);
    }
}

// Stops the scene's clock where it is (paused 1), or lets it run on from there (0).
EMSCRIPTEN_KEEPALIVE void pagePauseClock(int pause) {
    takeClock();
    if ((pause != 0) == pageClock.paused) {
        return;
    }
    if (pause != 0) {
        pageClock.pausedAt = pageSceneClock();
        pageClock.paused = true;
    } else {
        pageClock.offset = glfwGetTime() - pageClock.pausedAt;
        pageClock.paused = false;
    }
}

// Puts the scene at a moment, paused or running on from it.
EMSCRIPTEN_KEEPALIVE void pageSetClock(double seconds) {
    takeClock();
    if (pageClock.paused) {
        pageClock.pausedAt = seconds;
    } else {
        pageClock.offset = glfwGetTime() - seconds;
    }
}

// Builds the shader pair again from the files the page has written at the program's paths, through the
// start-up's code and with its reports. 1 if the new program linked and is drawn from now on; 0 if the last
// program that linked is kept.
EMSCRIPTEN_KEEPALIVE int pageRebuildShaders() {
    return runResources != nullptr && runResources->rebuildShaderProgram() ? 1 : 0;
}

// After the program has ended: runs it again from its start, in the same page, with the program's state
// (its clocks too) as a new run starts it; the run builds its resources afresh. 0 when it cannot start (the
// run's own failure), 1 otherwise.
EMSCRIPTEN_KEEPALIVE int pageRestart() {
    if (runResources != nullptr) {
        return 1;
    }
    if (startRun == nullptr) {
        return 0;
    }
    programState = ProgramState{};
    return startRun() == 0 ? 1 : 0;
}

} // extern "C"
