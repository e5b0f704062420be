// The browser's shader check: none of our own. WebGL validates every shader, with limits on its sizes and
// depths, before the browser's GPU process hands it to the driver, and a driver failure there loses the
// context rather than the page.
#include "gl/shader_check.hpp"

void startShaderCheck(ShaderCheckTrial&) {}

void submitShaderPair(ShaderCheckTrial&, const std::string&, const std::string&) {}

std::string awaitShaderCheck(ShaderCheckTrial&, ShaderCheckStep) {
    return "";
}

void endShaderCheck(ShaderCheckTrial&) {}
