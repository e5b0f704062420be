// No shader check: every text passes. The browser validates every shader, with limits on its sizes and
// depths, before its GPU process hands it to the driver, and a driver failure there loses the context rather
// than the page. On Windows the check's worker would be a second start of the executable with its own window
// and context, talking over a pipe, which is not built; the driver compiles the texts in the program's
// process. The fuzz build, which has no display, uses this too.
#include "app/shader_check.hpp"

void startShaderCheck(ShaderCheckTrial&) {}

void submitShaderPair(ShaderCheckTrial&, const std::string&, const std::string&) {}

std::string awaitShaderCheck(ShaderCheckTrial&, ShaderCheckStep) {
    return "";
}

void endShaderCheck(ShaderCheckTrial&) {}
