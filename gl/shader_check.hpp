// A trial of the shader pair by the same GL driver in a process of its own, before the program hands the
// texts to the driver: a text that crashes the driver's compiler, hangs it or makes it eat the machine's
// memory takes the trial down, not the program. The build compiles exactly one implementation:
// shader_check_desktop.cpp (a forked worker with its own hidden context) or shader_check_web.cpp (the
// browser already validates every shader before its driver sees it, so everything passes).
#pragma once

#include <chrono>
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
    std::chrono::steady_clock::time_point stepStart;
};

// Starts the trial's worker. Call it before the windowing library starts, while the process has no display
// connection, GL context or threads to lose in a fork. Without it, or when the worker cannot start, every
// text passes and is compiled in the program's process as before.
void startShaderCheck(ShaderCheckTrial& trial);

// The steps of a trial, in their order: the vertex shader's compile, the fragment shader's, the link, and
// a draw with the linked program (llvmpipe turns the shaders into machine code at the first draw).
enum class ShaderCheckStep { vertex, fragment, link, draw };

// Hands the pair to the worker. A trial tries one pair; later ones pass unchecked.
void submitShaderPair(ShaderCheckTrial& trial, const std::string& vertexText,
                      const std::string& fragmentText);

// Waits until the trial has passed the step, and returns empty; or returns, in one line, why it did not:
// the worker crashed, ran out of its memory, or took longer than shaderCheckStepSeconds for a step (it is
// then killed). A step after a failed one fails with the same line. Passes at once when no trial runs.
std::string awaitShaderCheck(ShaderCheckTrial& trial, ShaderCheckStep step);

// Ends the trial's worker if it still runs, and leaves the trial as one never started.
void endShaderCheck(ShaderCheckTrial& trial);

constexpr int shaderCheckStepSeconds = 10;
