// A trial of the shader pair by the same GL driver in a process of its own, before the program hands the
// texts to the driver: a text that crashes the driver's compiler, hangs it or makes it eat the machine's
// memory takes the trial down, not the program. A step of the run (app/shader_check_build.hpp awaits each
// verdict); the build compiles exactly one implementation: app/shader_check_desktop.cpp (a forked worker
// with its own hidden context, which draws the program's first frame with the scene's own code) or
// app/shader_check_none.cpp (the browser, Windows and the fuzz build: everything passes).
#pragma once

#include <string>

// One trial: its worker, and how far the pair has come. Whoever runs the check holds it (the run, a test)
// from startShaderCheck to endShaderCheck. A trial that was never started passes every text.
struct ShaderCheckTrial {
    enum class State { none, started, submitted, ended };
    State state = State::none;
    int pid = -1;
    int socket = -1;
    int passedSteps = 0;
    std::string failure;
};

// Starts the trial's worker. Call it before the windowing library starts, while the process has no display
// connection, GL context or threads to lose in a fork. Without it, or when the worker cannot start, every
// text passes and is compiled in the program's process as before.
void startShaderCheck(ShaderCheckTrial& trial);

// The steps of a trial, in their order: the vertex shader's compile, the fragment shader's, the link, and
// a draw with the linked program (llvmpipe turns the shaders into machine code at the first draw), which
// also draws the program's first frame of each rendering type, small, to judge a frame's cost.
enum class ShaderCheckStep { vertex, fragment, link, draw };

// Hands the pair to the worker. A trial tries one pair; later ones pass unchecked.
void submitShaderPair(ShaderCheckTrial& trial, const std::string& vertexText,
                      const std::string& fragmentText);

// Waits until the trial has passed the step, and returns empty; or returns, in one line, why it did not:
// the worker crashed, ran out of its memory, or spent longer than the step's time limit in the step (its
// own processor time, or running without progress; never time it was stopped or the program was busy
// elsewhere: a report that arrived counts whenever it is read). A refusal at the link or the draw names
// the pair. A step after a failed one fails with the same line. Passes at once when no trial runs. Once the
// last verdict is in, the worker is collected.
std::string awaitShaderCheck(ShaderCheckTrial& trial, ShaderCheckStep step);

// Ends the trial's worker if it still runs, and leaves the trial as one never started.
void endShaderCheck(ShaderCheckTrial& trial);

// The step's time limit, unless the environment variable BRIGHTVALE_SHADER_CHECK_STEP_MS sets another in
// milliseconds (for tests that must not depend on the machine's speed), within the bounds below.
constexpr int shaderCheckStepSeconds = 10;
constexpr long shortestShaderCheckStepMs = 1;
constexpr long longestShaderCheckStepMs = 3600L * 1000;

// The worker's resident size above which its step fails. Under AddressSanitizer the quarantine holds what
// the driver's compiler frees: the program's own pair, compiled without a shader cache, peaks near 290 MB.
#if defined(__SANITIZE_ADDRESS__)
constexpr long shaderCheckResidentLimitMib = 384;
#else
constexpr long shaderCheckResidentLimitMib = 256;
#endif
