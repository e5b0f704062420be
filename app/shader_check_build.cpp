// The shader pair built as a step of the run under the shader check: each step of the build waits for the
// check's verdict on it, so a text that brings the driver down never reaches this process's driver.
#include "app/shader_check_build.hpp"

#include <string>
#include <utility>

namespace {

void keep(ShaderBuild& build, BuildRecord record) {
    printBuildRecord(record);
    build.records.push_back(std::move(record));
}

// The stage's compile of its text, or of an empty one in place of a refused text.
CompiledStage compileChecked(ShaderBuild& build, GLenum stage, const std::string& text,
                             const std::string& refusal) {
    CompiledStage compiled = compileStage(stage, refusal.empty() ? text : "");
    keep(build, refusal.empty() ? compiled.record : refusedStep(compiled.record.stage.c_str(), refusal));
    return compiled;
}

// What stands for a pair refused as a whole: a program that never linked, so that it draws nothing.
void refusePair(ShaderBuild& build, const std::string& reason) {
    build.program = glCreateProgram();
    keep(build, refusedStep("PROGRAM", reason));
}

} // namespace

ShaderBuild buildCheckedShaderPair(ShaderCheckTrial& trial, const char* vertexPath,
                                   const char* fragmentPath) {
    const ShaderSources sources = readShaderSources(vertexPath, fragmentPath);
    submitShaderPair(trial, sources.vertex, sources.fragment);
    ShaderBuild build;

    const std::string vertexRefusal = awaitShaderCheck(trial, ShaderCheckStep::vertex);
    const CompiledStage vertex = compileChecked(build, GL_VERTEX_SHADER, sources.vertex, vertexRefusal);
    const std::string fragmentRefusal = vertexRefusal.empty()
                                            ? awaitShaderCheck(trial, ShaderCheckStep::fragment)
                                            : "not checked: the check of the vertex shader failed";
    const CompiledStage fragment =
        compileChecked(build, GL_FRAGMENT_SHADER, sources.fragment, fragmentRefusal);

    const bool bothPassed = vertexRefusal.empty() && fragmentRefusal.empty();
    const std::string linkRefusal = bothPassed ? awaitShaderCheck(trial, ShaderCheckStep::link) : "";
    if (!linkRefusal.empty()) {
        // Neither compiled text may reach the link.
        glDeleteShader(vertex.shader);
        glDeleteShader(fragment.shader);
        refusePair(build, linkRefusal);
        return build;
    }
    const LinkedProgram linked = linkProgram(vertex.shader, fragment.shader);
    keep(build, linked.record);
    build.program = linked.program;
    build.drawVerdictPending = bothPassed && !linked.record.failed;
    return build;
}

void awaitDrawVerdict(ShaderCheckTrial& trial, ShaderBuild& build) {
    if (!build.drawVerdictPending) {
        return;
    }
    build.drawVerdictPending = false;
    // llvmpipe makes the machine code at the first draw: a program refused there must never draw.
    const std::string refusal = awaitShaderCheck(trial, ShaderCheckStep::draw);
    if (!refusal.empty()) {
        glDeleteProgram(build.program);
        refusePair(build, refusal);
    }
}
