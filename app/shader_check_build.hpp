// The shader pair built as a step of the run under the shader check: each step of the build waits for the
// check's verdict on it, so a text that brings the driver down never reaches this process's driver.
#pragma once

#include <glad/gl.h>

#include <vector>

#include "app/shader_check.hpp"
#include "gl/shader_program.hpp"

// The program a build left, the record of every step in the order they were printed, and whether the
// check's verdict on the first draw is still to be taken.
struct ShaderBuild {
    GLuint program = 0;
    std::vector<BuildRecord> records;
    bool drawVerdictPending = false;
};

// Reads the pair, hands it to the trial, then for the vertex shader, the fragment shader and the link:
// awaits the check's verdict, then runs the step, printing its block as it ends. A text refused by the check
// is compiled as an empty text with the reason as its log (the fragment shader's is not checked after a
// refused vertex shader). A pair refused at its link is the pair's: the program is left unlinked, and only
// the link's block says why, with no block for a stage that compiled. With a trial never started every
// text passes, as the plain ShaderProgram build.
ShaderBuild buildCheckedShaderPair(ShaderCheckTrial& trial, const char* vertexPath, const char* fragmentPath);

// Awaits the check's verdict on the linked program's first draw (the worker draws while the run makes its
// meshes and images). A refusal is the pair's, as at the link: the linked program is deleted, one that never
// linked takes its place, and the link's block says why. Passes at once when nothing is pending.
void awaitDrawVerdict(ShaderCheckTrial& trial, ShaderBuild& build);
