// The shader check on Windows: none. The desktop's check forks a worker that inherits nothing but the texts;
// a Windows worker would be a second start of the executable with its own window and context, talking over
// a pipe, which is not built yet. Every text passes, and the driver compiles it in the program's process.
#include "gl/shader_check.hpp"

void startShaderCheck(ShaderCheckTrial&) {}

void submitShaderPair(ShaderCheckTrial&, const std::string&, const std::string&) {}

std::string awaitShaderCheck(ShaderCheckTrial&, ShaderCheckStep) {
    return "";
}

void endShaderCheck(ShaderCheckTrial&) {}
