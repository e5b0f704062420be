// The page's controls over the running program (the browser build only): what its panel shows and what its
// buttons do, through the same state the keys write and the same clock seam the tests use.
#include "app/browser_page.hpp"

#include <glad/gl.h>

#include <GLFW/glfw3.h>
#include <emscripten/emscripten.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/browser_build_report.hpp"
#include "app/frame_loop.hpp"
#include "app/shader_files.hpp"
#include "app/startup.hpp"
#include "input/interaction_state.hpp"
#include "input/program_state.hpp"
#include "input/scroll_tuning.hpp"
#include "render/highlight_lobe.hpp"
#include "render/scene_drawing.hpp"

EM_JS(void, showProgramState,
      (int renderingType, int toggleS, int toggleM, int wireframe, double ambient, double diffuse,
       double specular, int shinyLog, double shininess, double seconds, int paused, int split, int splitType),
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
                  paused : paused != 0,
                  split : split != 0,
                  splitType
              });
          }
      });

// What the page would otherwise have to repeat: the type count, the key codes its buttons send, the shader
// files it shows and writes, the light's orbit, the sliders' ranges and start values in their steps (each
// [least, most, start]: the exponent's log, tenths of an intensity) and the rows of its Keys pane.
EM_JS(void, tellPageFacts,
      (int typeCount, int keyR, int keyS, int keyM, int keyP, const char* vertexFile,
       const char* fragmentFile, double orbitSeconds, const int* sliderSteps),
      {
          const steps = function(slider) {
              return Array.from(
                  HEAP32.subarray((sliderSteps >> 2) + 3 * slider, (sliderSteps >> 2) + 3 * slider + 3));
          };
          Module['programFacts'] = {
              typeCount,
              keyCodes : {R : keyR, S : keyS, M : keyM, P : keyP},
              shaderFiles : {vertex : UTF8ToString(vertexFile), fragment : UTF8ToString(fragmentFile)},
              orbitSeconds,
              sliders : {exponent : steps(0), ambient : steps(1), diffuse : steps(2), specular : steps(3)},
              controls : []
          };
      });
EM_JS(void, tellPageControl, (const char* input, const char* effect),
      { Module['programFacts']['controls'].push(Array.of(UTF8ToString(input), UTF8ToString(effect))); });

// One error of the last build, for the editor to mark.
EM_JS(void, tellBuildError, (const char* stage, int line, const char* message),
      { Module['buildErrors'].push({stage : UTF8ToString(stage), line, message : UTF8ToString(message)}); });
EM_JS(void, startBuildReport, (), { Module['buildErrors'] = []; });

namespace {

// The page's hold on the scene's time: the windowing library's clock less offset, or standing still at
// pausedAt. It becomes the scene clock at the page's first use of it in a run.
struct PageClock {
    bool installed = false;
    bool paused = false;
    double pausedAt = 0.0;
    double offset = 0.0;
};

// The split view: the picture's right half drawn as another rendering type, at the same moment and from the
// same camera as the left half's type, and with an exponent of its own for the fixed material (0: the left
// half's, the tuned specularShinyness that the wheel and the Tuning slider move).
struct PageSplit {
    bool on = false;
    int rightType = 7;
    float rightExponent = 0.0f;
};

// What the page holds over a run beyond programState, made afresh with it for a new run (pageRestart).
struct PageRecord {
    PageClock clock;
    PageSplit split;
};
PageRecord page;

// The scene's time as the page sets it: running on from the windowing library's clock, or standing still.
double pageSceneClock() {
    return page.clock.paused ? page.clock.pausedAt : glfwGetTime() - page.clock.offset;
}

// Installed on the page's first use of the clock in a run; until then the scene runs on glfwGetTime, which
// this continues without a jump.
void takeClock() {
    if (!page.clock.installed) {
        page.clock.installed = true;
        installSceneClock(pageSceneClock);
    }
}

// A tuned intensity in the sliders' steps: tenths.
int intensitySteps(float intensity) {
    return static_cast<int>(std::lround(intensity / intensityStep));
}

// The keys the panel's buttons stand for, handed to the key callback as the keyboard would.
bool isPanelKey(int key) {
    return key == GLFW_KEY_R || key == GLFW_KEY_S || key == GLFW_KEY_M || key == GLFW_KEY_P;
}

// The page's links to the run: set by each run's start, the resources cleared again at its end.
ProgramResources* runResources = nullptr;
// The moment the split view's two halves are drawn at.
double splitMoment = 0.0;
int (*startRun)() = nullptr;

// The tuned intensities as uniforms of the running program, where its (edited) fragment shader declares
// them: "ambientIntensity", "diffuseIntensity", "specularIntensity". The shipped shader declares none, so
// its frames are the desktop's. Looked up again whenever the program is another one (and after every
// rebuild or new run, since a deleted program's name may be given again); set when a value changes (a
// program keeps its uniforms' values).
struct TunedUniforms {
    GLuint program = 0;
    GLint locations[3] = {-1, -1, -1};
    float values[3] = {-1.0f, -1.0f, -1.0f};
};
TunedUniforms tunedUniforms;
const char* const tunedUniformNames[3] = {"ambientIntensity", "diffuseIntensity", "specularIntensity"};

EM_JS(void, tellTunedUniforms, (int ambient, int diffuse, int specular), {
    if (Module['onTunedUniforms']) {
        Module['onTunedUniforms']({ambient : ambient != 0, diffuse : diffuse != 0, specular : specular != 0});
    }
});

void setTunedUniforms() {
    if (runResources == nullptr) {
        return;
    }
    const GLuint program = runResources->program->programId;
    const float values[3] = {lightingTuning.ambientIntensity, lightingTuning.diffuseIntensity,
                             lightingTuning.specularIntensity};
    if (program != tunedUniforms.program) {
        tunedUniforms = TunedUniforms{};
        tunedUniforms.program = program;
        for (int i = 0; i < 3; ++i) {
            tunedUniforms.locations[i] =
                program != 0 ? glGetUniformLocation(program, tunedUniformNames[i]) : -1;
        }
        tellTunedUniforms(tunedUniforms.locations[0] >= 0, tunedUniforms.locations[1] >= 0,
                          tunedUniforms.locations[2] >= 0);
    }
    for (int i = 0; i < 3; ++i) {
        if (tunedUniforms.locations[i] >= 0 && values[i] != tunedUniforms.values[i]) {
            // The frames activate their program themselves; this one is the same.
            glUseProgram(program);
            glUniform1f(tunedUniforms.locations[i], values[i]);
            tunedUniforms.values[i] = values[i];
        }
    }
}

// The exponent the split's right half is drawn with.
float rightHalfExponent() {
    return page.split.rightExponent > 0.0f ? page.split.rightExponent : lightingTuning.specularShinyness;
}

// The split view's right half takes an exponent of its own from 1 to this: past the Blinn-Phong exponent
// that matches Phong's at the highest that pageMatchingExponent takes.
constexpr double mostSplitExponent = 8192.0;
constexpr double mostMatchedExponent = 1024.0;

EM_JS(void, tellSplitHalves,
      (int split, int leftType, int rightType, double leftExponent, double rightExponent, int ownExponent), {
          if (Module['onSplitHalves']) {
              Module['onSplitHalves']({
                  split : split != 0,
                  leftType,
                  rightType,
                  leftExponent,
                  rightExponent,
                  ownExponent : ownExponent != 0
              });
          }
      });

// The halves as the page last heard of them: told again only after a frame that changed them (the slider's
// exponent included, so that the page's lobe plot follows it with the split off as well).
struct SplitHalves {
    bool split = false;
    int leftType = 0;
    int rightType = 0;
    float leftExponent = -1.0f;
    float rightExponent = -1.0f;
    bool ownExponent = false;
};
SplitHalves toldHalves;

void reportSplitHalves() {
    SplitHalves halves;
    halves.split = page.split.on;
    halves.leftType = lightingTuning.renderingType;
    halves.rightType = page.split.rightType;
    halves.leftExponent = lightingTuning.specularShinyness;
    halves.rightExponent = rightHalfExponent();
    halves.ownExponent = page.split.rightExponent > 0.0f;
    if (halves.split == toldHalves.split && halves.leftType == toldHalves.leftType &&
        halves.rightType == toldHalves.rightType && halves.leftExponent == toldHalves.leftExponent &&
        halves.rightExponent == toldHalves.rightExponent && halves.ownExponent == toldHalves.ownExponent) {
        return;
    }
    toldHalves = halves;
    tellSplitHalves(halves.split, halves.leftType, halves.rightType, halves.leftExponent,
                    halves.rightExponent, halves.ownExponent);
}

// The lobe plot's curves: for each angle between R and V, [angle, Phong's factor, Blinn-Phong's factor].
EM_JS(void, tellLobeCurves, (const double* values, int points), {
    Module['lobeCurves'] = Array.from(
        {length : points}, function(unused, point) {
            return Array.from(HEAPF64.subarray((values >> 3) + 3 * point, (values >> 3) + 3 * point + 3));
        });
});

// An exponent the lobe's functions take from the page: finite and from 0 to a bound far past any slider's.
bool isLobeExponent(double exponent) {
    return std::isfinite(exponent) && exponent >= 0.0 && exponent <= 1e6;
}

} // namespace

void keepResourcesForPage(ProgramResources* resources) {
    runResources = resources;
    tunedUniforms = TunedUniforms{};
}

void drawPageFrame(void (*frame)()) {
    if (!page.split.on || runResources == nullptr || sceneClock == nullptr) {
        frame();
        return;
    }
    // Both halves at one moment: the scene's clock, whichever is installed, stands still over the frame.
    const SceneClock clockBefore = sceneClock;
    splitMoment = clockBefore();
    sceneClock = [] { return splitMoment; };
    frame();
    // The right half again as the split's type: inside the scissor its pixels are that type's whole frame's.
    // The half of what the frame drew into: the viewport, which the program never sets (newer emscripten's
    // window size follows the canvas's size on the page, not its buffer).
    GLFWwindow* const window = glfwGetCurrentContext();
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2];
    const int height = viewport[3];
    const int leftType = lightingTuning.renderingType;
    const float leftExponent = lightingTuning.specularShinyness;
    lightingTuning.renderingType = page.split.rightType;
    lightingTuning.specularShinyness = rightHalfExponent();
    glEnable(GL_SCISSOR_TEST);
    glScissor(width / 2, 0, width - width / 2, height);
    renderFrame(runResources->frameResources(window));
    glDisable(GL_SCISSOR_TEST);
    lightingTuning.renderingType = leftType;
    lightingTuning.specularShinyness = leftExponent;
    sceneClock = clockBefore;
}

pixel::PixelScene pagePixelScene(int x) {
    pixel::PixelScene scene = pixel::currentPixelScene(sceneClock);
    // The halves split the buffer as drawPageFrame's scissor does.
    if (page.split.on && x >= raycast::windowWidth / 2) {
        scene.renderingType = page.split.rightType;
        scene.shininess = rightHalfExponent();
    }
    return scene;
}

void keepRunAgainForPage(int (*runAgain)()) {
    startRun = runAgain;
}

void reportStateToPage() {
    const LightingTuning& tuning = lightingTuning;
    showProgramState(tuning.renderingType, inputFlags.toggleS, inputFlags.toggleM, inputFlags.wireframeHeld,
                     tuning.ambientIntensity, tuning.diffuseIntensity, tuning.specularIntensity,
                     tuning.specularShiny_log, tuning.specularShinyness, pageSceneClock(), page.clock.paused,
                     page.split.on, page.split.rightType);
    reportSplitHalves();
    setTunedUniforms();
}

extern "C" {

// A rendering type chosen in the panel: the value R steps through, written where R writes it.
EMSCRIPTEN_KEEPALIVE void pageSelectRenderingType(int type) {
    if (type >= 1 && type <= renderingTypeCount) {
        lightingTuning.renderingType = type;
    }
}

// The split view on (1) or off (0), its right half drawn as rendering type rightType; a type outside 1 to the
// type count leaves the right half's type as it was.
EMSCRIPTEN_KEEPALIVE void pageSplitView(int on, int rightType) {
    page.split.on = on != 0;
    if (rightType >= 1 && rightType <= renderingTypeCount) {
        page.split.rightType = rightType;
    }
}

// The split view's right half drawn at an exponent of its own (1 to 8192) or, with 0, at the left half's; any
// other value leaves it as it was. Only the fixed material takes it, as it takes the tuned exponent.
EMSCRIPTEN_KEEPALIVE void pageSplitExponent(double rightExponent) {
    if (rightExponent == 0.0 || (rightExponent >= 1.0 && rightExponent <= mostSplitExponent)) {
        page.split.rightExponent = static_cast<float>(rightExponent);
    }
}

// Module.lobeCurves: points (2 to 1441) of Phong's lobe at phongExponent and Blinn-Phong's at
// blinnPhongExponent from 0 to a right angle; empty for an exponent out of range.
EMSCRIPTEN_KEEPALIVE void pageLobeCurves(double phongExponent, double blinnPhongExponent, int points) {
    if (!isLobeExponent(phongExponent) || !isLobeExponent(blinnPhongExponent) || points < 2 ||
        points > 1441) {
        tellLobeCurves(nullptr, 0);
        return;
    }
    std::vector<double> values;
    values.reserve(3 * static_cast<std::size_t>(points));
    for (const lobe::LobePoint& point : lobe::lobeCurves(phongExponent, blinnPhongExponent, points)) {
        values.insert(values.end(), {point.angle, point.phong, point.blinnPhong});
    }
    tellLobeCurves(values.data(), points);
}

// One point of a lobe: Phong's factor (blinnPhong 0) or Blinn-Phong's (1) where V is angleRV from R in the
// plane of incidence; -1 for an angle or exponent out of range.
EMSCRIPTEN_KEEPALIVE double pageLobeFactor(int blinnPhong, double angleRV, double exponent) {
    if (!std::isfinite(angleRV) || std::fabs(angleRV) > 2.0 * lobe::rightAngle || !isLobeExponent(exponent)) {
        return -1.0;
    }
    return blinnPhong != 0 ? lobe::blinnPhongLobe(angleRV, exponent) : lobe::phongLobe(angleRV, exponent);
}

// The Blinn-Phong exponent whose lobe differs least from Phong's at phongExponent (1 to 1024); 0 otherwise.
EMSCRIPTEN_KEEPALIVE double pageMatchingExponent(double phongExponent) {
    if (!std::isfinite(phongExponent) || phongExponent < 1.0 || phongExponent > mostMatchedExponent) {
        return 0.0;
    }
    return lobe::matchingBlinnPhongExponent(phongExponent);
}

// A panel button for R, S, M or P: a press (pressed 1) or a release (0) through the key callback.
EMSCRIPTEN_KEEPALIVE void pagePressKey(int key, int pressed) {
    if (isPanelKey(key)) {
        handleKey(glfwGetCurrentContext(), key, 0, pressed != 0 ? GLFW_PRESS : GLFW_RELEASE, 0);
    }
}

// A slider's notches on one tuned value (0 the specular exponent, 1 ambient, 2 diffuse, 3 specular
// intensity), each as one wheel notch with that value's modifiers, echoed as the wheel echoes it. The value
// after them in the slider's units: the exponent's log, or tenths of the intensity.
EMSCRIPTEN_KEEPALIVE int pageTune(int value, int notches) {
    void (*const steps[4])(double) = {stepSpecularExponent, stepAmbientIntensity, stepDiffuseIntensity,
                                      stepSpecularIntensity};
    if (value < 0 || value > 3) {
        return 0;
    }
    if (notches >= -256 && notches <= 256) {
        for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
            steps[value](notches > 0 ? 1.0 : -1.0);
        }
    }
    const LightingTuning& tuning = lightingTuning;
    const float intensities[3] = {tuning.ambientIntensity, tuning.diffuseIntensity, tuning.specularIntensity};
    return value == 0 ? tuning.specularShiny_log : intensitySteps(intensities[value - 1]);
}

// A tuned value set as it is, with no echo (the lesson state's, set or restored): 0 the specular exponent's
// log, 1 ambient, 2 diffuse, 3 specular intensity. A value outside the sliders' range is left as it was.
EMSCRIPTEN_KEEPALIVE void pageSetTuning(int value, double to) {
    LightingTuning& tuning = lightingTuning;
    if (value == 0 && to >= minShinyLog && to <= maxShinyLog && to == std::floor(to)) {
        tuning.specularShiny_log = static_cast<int>(to);
        tuning.specularShinyness = static_cast<float>(1 << tuning.specularShiny_log);
        return;
    }
    float* const intensities[3] = {&tuning.ambientIntensity, &tuning.diffuseIntensity,
                                   &tuning.specularIntensity};
    const float intensity = static_cast<float>(to);
    if (value >= 1 && value <= 3 && intensity >= minIntensity && intensity <= maxIntensity) {
        *intensities[value - 1] = intensity;
    }
}

// A wheel over the picture while the focus was elsewhere: the modifiers the program's keys never saw, taken
// from the event (with the focus in the picture, the keys themselves say them, as on the desktop).
EMSCRIPTEN_KEEPALIVE void pageWheelModifiers(int shift, int alt, int ctrl) {
    inputFlags.shiftHeld = shift != 0;
    inputFlags.altHeld = alt != 0;
    inputFlags.ctrlHeld = ctrl != 0;
}

EM_JS(void, tellCamera, (double x, double y, double z, double yaw, double pitch, double zoom),
      { Module['camera'] = {x, y, z, yaw, pitch, zoom}; });

// Module.camera: where the camera is and where it looks, for a shared link.
EMSCRIPTEN_KEEPALIVE void pageAskCamera() {
    tellCamera(camera.position.x, camera.position.y, camera.position.z, camera.yaw, camera.pitch,
               camera.zoom);
}

// The camera of a shared link; values outside what the program's own moves reach are left as they are.
EMSCRIPTEN_KEEPALIVE void pageSetCamera(double x, double y, double z, double yaw, double pitch, double zoom) {
    const double values[6] = {x, y, z, yaw, pitch, zoom};
    for (const double value : values) {
        if (!std::isfinite(value) || std::fabs(value) > 1e6) {
            return;
        }
    }
    if (std::fabs(pitch) > pitchLimit || zoom < minZoom || zoom > maxZoom) {
        return;
    }
    camera.position = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    camera.yaw = static_cast<float>(yaw);
    camera.pitch = static_cast<float>(pitch);
    camera.zoom = static_cast<float>(zoom);
    camera.recomputeAxes();
    firstCursorEvent = true;
}

// The camera where a run starts it: position, direction and zoom; the mouse look starts afresh.
EMSCRIPTEN_KEEPALIVE void pageResetCamera() {
    camera = Camera{};
    firstCursorEvent = true;
}

// Stops the scene's clock where it is (paused 1), or lets it run on from there (0).
EMSCRIPTEN_KEEPALIVE void pagePauseClock(int pause) {
    takeClock();
    if ((pause != 0) == page.clock.paused) {
        return;
    }
    if (pause != 0) {
        page.clock.pausedAt = pageSceneClock();
        page.clock.paused = true;
    } else {
        page.clock.offset = glfwGetTime() - page.clock.pausedAt;
        page.clock.paused = false;
    }
}

// Puts the scene at a moment, paused or running on from it.
EMSCRIPTEN_KEEPALIVE void pageSetClock(double seconds) {
    takeClock();
    if (page.clock.paused) {
        page.clock.pausedAt = seconds;
    } else {
        page.clock.offset = glfwGetTime() - seconds;
    }
}

// Builds the shader pair again from the files the page has written at the program's paths, through the
// start-up's code and with its reports. 1 if the new program linked and is drawn from now on; 0 if the last
// program that linked is kept.
// Module.buildErrors then holds the reports' errors as records.
EMSCRIPTEN_KEEPALIVE int pageRebuildShaders() {
    startBuildReport();
    if (runResources == nullptr) {
        return 0;
    }
    // The build prints its reports as it runs and returns them as records.
    const ShaderRebuild rebuild = runResources->rebuildShaderProgram();
    tunedUniforms = TunedUniforms{};
    for (const BuildError& error : buildErrors(rebuild.records)) {
        tellBuildError(error.stage.c_str(), error.line, error.message.c_str());
    }
    return rebuild.replaced ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void pageAskFacts() {
    const LightingTuning start;
    const int sliderSteps[4][3] = {
        {minShinyLog, maxShinyLog, start.specularShiny_log},
        {intensitySteps(minIntensity), intensitySteps(maxIntensity), intensitySteps(start.ambientIntensity)},
        {intensitySteps(minIntensity), intensitySteps(maxIntensity), intensitySteps(start.diffuseIntensity)},
        {intensitySteps(minIntensity), intensitySteps(maxIntensity), intensitySteps(start.specularIntensity)},
    };
    tellPageFacts(renderingTypeCount, GLFW_KEY_R, GLFW_KEY_S, GLFW_KEY_M, GLFW_KEY_P, vertexShaderFile,
                  fragmentShaderFile, scenePeriodSeconds, &sliderSteps[0][0]);
    for (const Control& control : controls) {
        tellPageControl(control.input, control.effect);
    }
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
    page = PageRecord{};
    return startRun() == 0 ? 1 : 0;
}

} // extern "C"
